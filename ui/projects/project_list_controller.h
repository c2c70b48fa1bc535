#pragma once
// Runs the project list's steps (loads, deletion, reopening, folder opening) against its
// services and keeps the list's state; no widget.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include "core/project/project.h"
#include "core/project/retention.h"
#include "core/util/time.h"
#include "ui/projects/project_card_state.h"
#include "ui/projects/project_list_state.h"
#include "ui/projects/startup_banners.h"

namespace sorvia::ui {

// What the list does on disk and on the server, each step run off the UI thread by the real
// record. A coroutine that outlives its caller must hold copies, not references.
struct ProjectListServices {
  std::function<QCoro::Task<std::vector<Project>>()> list;
  // Any failure makes the row's summary a failed one.
  std::function<QCoro::Task<ProjectSummary>(Project)> loadSummary;
  std::function<QCoro::Task<bool>(Project)> eraseProject;
  std::function<QCoro::Task<Project>(std::string projectId, std::optional<Timestamp> completedAt)> setCompleted;
  // Both answer a message for the user, or nothing when the folder was shown.
  std::function<QCoro::Task<std::optional<std::string>>(std::string folder)> openFolder;
  std::function<QCoro::Task<std::optional<std::string>>(std::string packagePath)> openPackageFolder;
  // Started without waiting; empty while no account service is there.
  std::function<void(std::string projectId)> deleteProjectShare;
};

// Checks one project's relay inbox silently and imports what arrived. Made once per run, so a
// run's projects share one relay client.
using SelectionChecker = std::function<QCoro::Task<SelectionCheckOutcome>(Project)>;

// Asks the photographer to confirm a deletion: true for yes, false for no or a dismissal.
using DeleteConfirmation = std::function<QCoro::Task<bool>(Project)>;

class ProjectListController : public QObject {
  Q_OBJECT

 public:
  ProjectListController(ProjectListServices services, StartupRecovery recovery,
                        std::optional<RetentionReport> retention, Clock clock, QObject* parent = nullptr);

  void setDeleteConfirmation(DeleteConfirmation confirm) { confirm_ = std::move(confirm); }

  const ProjectListState& state() const { return state_; }
  const StartupRecovery& recovery() const { return recovery_; }

  // The recovery banners (over an empty list while none is loaded), and the retention
  // notices, which show only once the projects are loaded.
  std::vector<RecoveryBanner> recoveryBanners() const;
  std::vector<RetentionNotice> retentionNotices() const;

  QCoro::Task<> load();
  QCoro::Task<> deleteProject(Project project);
  QCoro::Task<> reopen(Project project);
  QCoro::Task<> showPhotoFolder(Project project);
  QCoro::Task<> showPackageFolder(std::optional<std::string> packagePath);
  // Checks every packaged project's inbox, one after another, then reloads after a receipt and
  // reports the run. Does nothing while the list is not loaded or a run is under way.
  QCoro::Task<> checkSelections(SelectionChecker checker);
  // A row's menu entry; the summary is the row's when it was ready.
  QCoro::Task<> menu(Project project, ProjectMenuAction action, std::optional<ProjectSummary> summary);

  void setQuery(const QString& query);
  void dismissRecoveryInfo();
  void dismissRecoveryAttention();
  void dismissErased();

 Q_SIGNALS:
  // Everything but one row's summary; the page rebuilds from the state.
  void changed();
  // Only this project's summary changed.
  void summaryChanged(const std::string& projectId);
  // A short message for the bottom of the window; a newer one replaces it.
  void message(const QString& text);

 private:
  QCoro::Task<> loadSummary(Project project, int generation);
  QCoro::Task<> showFolder(std::function<QCoro::Task<std::optional<std::string>>(std::string)> open,
                           std::string path);

  ProjectListServices services_;
  StartupRecovery recovery_;
  std::optional<RetentionReport> retention_;
  Clock clock_;
  DeleteConfirmation confirm_;
  ProjectListState state_;
  LoadGeneration generation_;
};

}  // namespace sorvia::ui
