#pragma once
// The application's entry point, called by the runner with the arguments after the program's
// name.

#include <QObject>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/app/startup_view.h"
#include "ui/kit/clock.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/pending_writes.h"

namespace sorvia::app {

enum class StartMode { photoViewer, application };

// With "--photo-viewer" anywhere among the arguments the viewer window runs and nothing else:
// no account, preferences, update check or pass over the projects. Otherwise the window shows
// the start-up view, whose passes run as `start` says; the runner then shows the window and
// runs the event loop. A start-up that cannot make the services ends the loop with code 1; one
// that finds another copy running over the data folder says so until the message is read, and
// its window's close ends the loop with code 0.
StartMode main(const std::vector<std::string>& arguments, QWidget& window,
               StartupView::Start start = startCoreServices,
               std::function<std::unique_ptr<ui::SystemColorScheme>()> systemScheme = [] {
                 return ui::SystemColorScheme::forPlatform();
               });

// How long closing the window waits for running jobs before the program ends anyway. A
// cancelled arrangement stops within the photo it copies and removes its staging folder, well
// inside this; whatever a slower job leaves cut short, the next start's recovery settles.
inline constexpr std::chrono::seconds kCloseWaitBound{10};

// A close held no longer than this shows nothing; a longer one says that it is saving.
inline constexpr std::chrono::milliseconds kSavingShownAfter{400};
inline constexpr std::string_view kSavingText = "Saving\u2026";

// Holds the window's close while jobs run or writes are pending: it cancels arrangements (and
// what a gate switch cancels), waits for every job at most the bound, then for every pending
// write (queued saves included, however long they take: cutting one would lose an edit), then
// closes the window for good. Without it the process would end in the middle of a copy or a
// save. main() installs one on the window.
class CloseGuard : public QObject {
  Q_OBJECT
 public:
  CloseGuard(QWidget& window, kit::JobRegistry& jobs, kit::Clock& clock,
             std::chrono::milliseconds bound = kCloseWaitBound,
             kit::PendingWrites& writes = kit::PendingWrites::instance());

  // A close was asked and is held until the jobs have stopped.
  bool holding() const { return holding_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> settleThenClose();
  void showSaving();

  QWidget& window_;
  kit::JobRegistry& jobs_;
  kit::Clock& clock_;
  kit::PendingWrites& writes_;
  std::unique_ptr<kit::Timer> savingTimer_;
  std::chrono::milliseconds bound_;
  bool holding_ = false;
  bool released_ = false;
};

// Fills window with the separate photo viewer of the hand-off file the arguments name.
void runPhotoViewerWindow(const std::vector<std::string>& arguments, QWidget& window);

}  // namespace sorvia::app
