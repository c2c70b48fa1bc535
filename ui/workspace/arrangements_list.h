#pragma once
// The arrangement runs of a project, or of one selection, with their state, their folders and
// an undo button for each active run. It keeps nothing beyond what it shows: every load
// rebuilds it from the catalog and repeats the undo pre-checks, so the buttons follow the
// folders on disk at that moment.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/project/project.h"
#include "ui/kit/kept_rows.h"
#include "ui/workspace/arrange_flows.h"
#include "ui/workspace/arrange_services.h"
#include "ui/workspace/arrangements_list_state.h"

class QVBoxLayout;

namespace sorvia::ui {

// Loads and undoes for the list; no widget of its own.
class ArrangementsListController : public QObject {
  Q_OBJECT
 public:
  ArrangementsListController(Project project, ArrangeServices services, std::optional<std::string> submissionId,
                             QObject* parent = nullptr);

  const ArrangementsListState& state() const { return state_; }
  const std::optional<std::string>& submissionId() const { return submissionId_; }
  void setSubmissionId(std::optional<std::string> submissionId) { submissionId_ = std::move(submissionId); }

  // A failed listing keeps the old contents; a failed pre-check leaves its run without one. A
  // load overtaken by a newer one is dropped.
  QCoro::Task<> load();
  // Runs the undo flow for the run with id over screen, unless an undo already runs. onUndone
  // gets the flow's result, then the list loads again. A failure is raised after busy clears.
  QCoro::Task<> undo(QWidget* screen, std::string id, std::function<void(ArrangeFlowResult)> onUndone,
                     std::function<void(bool)> onBusyChanged);

 signals:
  void changed();

 private:
  void setBusy(bool busy, const std::function<void(bool)>& onBusyChanged);

  Project project_;
  ArrangeServices services_;
  std::optional<std::string> submissionId_;
  ArrangementsListState state_;
  std::uint64_t generation_ = 0;
};

class ArrangementsList : public QWidget {
  Q_OBJECT
 public:
  // reloadKey: the list loads again whenever it changes; busy: the host is busy, so undo is
  // disabled. onUndone is required; onBusyChanged hears when an undo starts and ends here.
  ArrangementsList(Project project, ArrangeServices services, std::optional<std::string> submissionId,
                   std::int64_t reloadKey, bool busy, std::function<void(ArrangeFlowResult)> onUndone,
                   std::function<void(bool)> onBusyChanged = {}, QWidget* parent = nullptr);

  void setReloadKey(std::int64_t reloadKey);
  void setSubmissionId(std::optional<std::string> submissionId);
  void setBusy(bool busy);

  ArrangementsListController& controller() { return *controller_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  QWidget* rowWidget(const ArrangementRow& row, QWidget* parent);
  QCoro::Task<> openPressed(std::string path);
  void reload();

  ArrangeServices services_;
  ArrangementsListController* controller_;
  std::int64_t reloadKey_;
  bool hostBusy_;
  bool loadedOnce_ = false;
  std::function<void(ArrangeFlowResult)> onUndone_;
  std::function<void(bool)> onBusyChanged_;
  QVBoxLayout* layout_;
  QPointer<QWidget> column_;
  std::unique_ptr<kit::KeptRows<ArrangementRow, std::string>> rows_;
};

}  // namespace sorvia::ui
