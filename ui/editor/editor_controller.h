#pragma once
// The finish editor's steps over its services: the load, the saves of every applied draft in
// one serial chain, undo and redo, and the notices with their timer. Reaches files only
// through ArrangeServices; owns the editor's state.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "core/project/project.h"
#include "core/selection/import_store.h"
#include "ui/editor/editor_state.h"
#include "ui/kit/async.h"
#include "ui/kit/clock.h"
#include "ui/kit/pending_writes.h"
#include "ui/workspace/arrange_services.h"

namespace sorvia::ui {

inline constexpr std::string_view kLoadFailedText = "The saved arrangement couldn't be read.";
inline constexpr std::string_view kSaveFailedText = "The change couldn't be saved. Check the disk and try again.";
inline constexpr std::chrono::milliseconds kNoticeShown{3000};
inline constexpr std::chrono::milliseconds kNoticeFadeEnd{450};

// Runs saves one after the other, each on the pool once every earlier one has finished,
// whether it failed or not. Shared by whoever appends, so queued saves outlive the editor; each
// save, queued or running, is a pending write that closing the window waits for.
class DraftSaveChain : public std::enable_shared_from_this<DraftSaveChain> {
 public:
  // work runs on the pool; done(ok) on the UI thread afterwards.
  void append(std::function<void()> work, std::function<void(bool ok)> done);
  bool idle() const { return !running_ && queue_.empty(); }
  // Resumes once no save is queued or running.
  QCoro::Task<> whenIdle();

 private:
  struct Entry {
    std::function<void()> work;
    std::function<void(bool)> done;
    kit::PendingWrites::Hold pending;
  };
  QCoro::Task<> drain();

  std::deque<Entry> queue_;
  bool running_ = false;
  std::vector<kit::Deferred<std::monostate>> waiters_;
};

class FinishEditorController : public QObject {
  Q_OBJECT

 public:
  FinishEditorController(Project project, ImportedSelection selection, ArrangeServices services, kit::Clock& clock,
                         QObject* parent = nullptr);
  ~FinishEditorController() override;

  const Project& project() const { return project_; }
  // The project as it is now, after the editor marked it complete.
  void setProject(Project project) { project_ = std::move(project); }
  const ArrangeServices& services() const { return services_; }
  const ImportedSelection& selection() const { return *selection_; }
  kit::Clock& clock() const { return clock_; }
  FinishEditorState& state() { return state_; }
  const FinishEditorState& state() const { return state_; }

  // Starts the load; its end and the thumbnails arrive as changed().
  void start();
  // After this nothing is stored or told; queued saves still run.
  void dispose();
  bool disposed() const { return disposed_; }

  // Runs a change of the state (a page operation, a key) and tells it once.
  template <class F>
  decltype(auto) update(F&& change) {
    if constexpr (std::is_void_v<decltype(change(state_))>) {
      change(state_);
      if (!disposed_) emit changed();
    } else {
      decltype(auto) result = change(state_);
      if (!disposed_) emit changed();
      return result;
    }
  }
  std::optional<std::string> undo();
  std::optional<std::string> redo();

  // Every save asked so far has finished.
  QCoro::Task<> saved();
  // The last save that finished failed: the file holds an older draft than the one shown.
  bool lastSaveFailed() const { return lastSaveFailed_; }
  // Saves the draft shown once more, after the chain's earlier saves.
  void saveAgain();

  // The draft's report while a draft and its package record are loaded; valid until the next
  // change of the draft.
  const DraftReport* report() const;
  // "Start a new arrangement" over a draft that can't be used: an empty draft, then one page.
  // While busy only the empty draft is shown and nothing is saved.
  void startNewDraft();

  // The arrangements list loads again whenever this rises: after each arrangement and undo.
  std::int64_t arrangementsKey() const { return arrangementsKey_; }
  void raiseArrangementsKey() { ++arrangementsKey_; }

  // The notice timer: after 3 s the notices fade, 450 ms later they are cleared. With
  // keepError the error shown stays until it is closed; only the success notice goes.
  void scheduleFade(bool keepError = false);
  void closeError();
  void closeNotice();
  void closeRecovered();

 signals:
  void changed();

 private:
  QCoro::Task<> load();
  void loadThumbnails();
  void save(const FinishDraftPtr& draft);

  Project project_;
  ArrangeServices services_;
  kit::Clock& clock_;
  FinishEditorState state_;
  // Shared with the queued saves, which may outlive the editor.
  std::shared_ptr<const ImportedSelection> selection_;
  std::shared_ptr<DraftSaveChain> saves_ = std::make_shared<DraftSaveChain>();
  std::unique_ptr<kit::Timer> fadeTimer_;
  std::int64_t arrangementsKey_ = 0;
  bool disposed_ = false;
  bool lastSaveFailed_ = false;
};

}  // namespace sorvia::ui
