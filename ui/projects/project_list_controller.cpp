/*
 * Carries out the project list's work as coroutines over injected services, records the results in
 * state_ and tells the page through signals. A load replaces the projects first and then fills in
 * the summaries as they arrive; an attempted erase, a successful reopening and a selection check
 * that received something end in another load. The controller can be destroyed while a coroutine
 * is suspended, so those that use members after a wait hold a QPointer and test it first.
 * generation_ marks which load is current, and BusyProjects keeps deletions and selection checks
 * off a project in use.
 */
#include "ui/projects/project_list_controller.h"

#include <algorithm>
#include <exception>

#include <QPointer>
#include <QtDebug>

#include "core/util/files.h"
#include "ui/projects/busy_projects.h"

namespace sorvia::ui {

namespace {

// Needs a non-null pointer, since rethrowing a null one is undefined; the callers pass one only
// after a catch.
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace

ProjectListController::ProjectListController(ProjectListServices services, StartupRecovery recovery,
                                             std::optional<RetentionReport> retention, Clock clock,
                                             QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      recovery_(std::move(recovery)),
      retention_(std::move(retention)),
      clock_(std::move(clock)) {
  state_.startupAttention = recovery_.attentionProjectIds();
}

std::vector<RecoveryBanner> ProjectListController::recoveryBanners() const {
  if (recovery_.isQuiet()) return {};
  return ui::recoveryBanners(recovery_, state_.projects.value_or(std::vector<Project>{}), state_.infoDismissed,
                             state_.attentionDismissed);
}

std::vector<RetentionNotice> ProjectListController::retentionNotices() const {
  if (!state_.projects) return {};
  return ui::retentionNotices(*state_.projects, retention_, state_.erasedDismissed, clock_());
}

QCoro::Task<> ProjectListController::load() {
  QPointer<ProjectListController> self(this);
  const int generation = generation_.begin();
  std::exception_ptr failure;
  try {
    // Tasks are named, never temporaries of the co_await: GCC 12 destroys those twice.
    auto listing = services_.list();
    std::vector<Project> projects = co_await listing;
    if (!self || !generation_.isCurrent(generation)) co_return;
    // try_emplace keeps the summary a project already has, so a reload leaves its row as it was
    // until the new summary lands; just new ids start as loading.
    for (const Project& project : projects) state_.summaries.try_emplace(project.projectId, SummaryLoading{});
    state_.projects = projects;
    state_.error.reset();
    Q_EMIT changed();

    // All at once; each lands as it arrives, unless a newer load has begun.
    std::vector<QCoro::Task<>> summaries;
    // A QCoro task starts running as soon as it is called, so this loop starts the summary reads
    // and the next one merely waits for them. loadSummary catches a failed read itself, so one bad
    // project does not end the load.
    for (const Project& project : projects) summaries.push_back(loadSummary(project, generation));
    for (std::size_t i = 0; i < summaries.size(); ++i) co_await summaries[i];
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || !generation_.isCurrent(generation)) co_return;
  // The projects of an earlier load stay in state_; the next successful listing clears the error.
  state_.error = QStringLiteral("Could not load projects: ") + failureText(failure);
  Q_EMIT changed();
}

QCoro::Task<> ProjectListController::loadSummary(Project project, int generation) {
  QPointer<ProjectListController> self(this);
  SummaryState summary = SummaryFailed{};
  std::exception_ptr failure;
  try {
    auto loading = services_.loadSummary(project);
    ProjectSummary loaded = co_await loading;
    summary = SummaryReady{std::move(loaded)};
  } catch (...) {
    failure = std::current_exception();
  }
  // A result that belongs to an older load is dropped, so it cannot overwrite what the newer one
  // stored.
  if (!self || !generation_.isCurrent(generation)) co_return;
  if (failure) qWarning() << "Reading a project's summary failed:" << failureText(failure);
  state_.summaries[project.projectId] = std::move(summary);
  Q_EMIT summaryChanged(project.projectId);
}

QCoro::Task<> ProjectListController::deleteProject(Project project) {
  QPointer<ProjectListController> self(this);
  BusyProjects& busy = BusyProjects::instance();
  if (busy.isBusy(project.projectId)) {
    Q_EMIT message(list_messages::projectBusy);
    co_return;
  }
  if (!confirm_) co_return;
  bool ok = false;
  // Tells a failed question from a failed erase: the first ends quietly after the log line, the
  // second is reported and followed by a reload.
  bool erasing = false;
  std::exception_ptr failure;
  try {
    auto asking = confirm_(project);
    const bool yes = co_await asking;
    if (!self || !yes) co_return;
    // Work may have started on it while the dialog was open.
    if (busy.isBusy(project.projectId)) {
      Q_EMIT message(list_messages::projectBusy);
      co_return;
    }
    // The hold's scope is the try block, covering the erase but not the message and the reload
    // after it.
    const BusyProjects::Hold hold = busy.hold(project.projectId);
    auto erase = services_.eraseProject(project);
    erasing = true;
    ok = co_await erase;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    qWarning() << "Deleting a project failed:" << failureText(failure);
    if (!erasing) co_return;  // the question failed: nothing was touched
  }
  // The share goes only after the local erase succeeded; a failed erase leaves it in place.
  if (ok && services_.deleteProjectShare) services_.deleteProjectShare(project.projectId);
  Q_EMIT message(ok ? list_messages::deleted : list_messages::deleteFailed);
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<> ProjectListController::checkSelections(SelectionChecker checker) {
  if (!checker || !state_.projects || state_.checking) co_return;
  QPointer<ProjectListController> self(this);
  state_.checking = true;
  Q_EMIT changed();
  // A copy, because load may replace state_.projects while a check is awaited.
  const std::vector<Project> projects = *state_.projects;
  int received = 0;
  int problems = 0;
  std::optional<QString> failure;
  for (const Project& project : projects) {
    // Deleted since the run began: its folder is gone, so nothing may be imported into it.
    const auto& listed = *state_.projects;
    const bool stillListed = std::any_of(listed.begin(), listed.end(),
                                         [&](const Project& p) { return p.projectId == project.projectId; });
    // Kept as a named local since summary points into it. It is read afresh for each project, so
    // one whose summary is still loading is passed over.
    const SummaryState summaryState = state_.summaryOf(project.projectId);
    const ProjectSummary* summary = readySummary(summaryState);
    if (!stillListed || !summary || !summary->packagePath) continue;
    // Busy is a deletion under way, or work its open workspace does: that workspace checks
    // its own inbox. Held, the project cannot be deleted under the check.
    BusyProjects& busy = BusyProjects::instance();
    if (busy.isBusy(project.projectId)) continue;
    const BusyProjects::Hold hold = busy.hold(project.projectId);
    SelectionCheckOutcome outcome = SelectionCheckOutcome::nothing;
    try {
      auto checking = checker(project);
      outcome = co_await checking;
    } catch (const SelectionCheckFailed& failed) {
      if (!self) co_return;
      // The first failure's text is the one reported; later ones do not replace it.
      if (!failure) failure = QString::fromStdString(failed.what());
    } catch (...) {
      if (!self) co_return;
      qWarning() << "Checking for selections failed:" << failureText(std::current_exception());
      if (!failure) failure = list_messages::checkFailed;
    }
    if (!self) co_return;
    if (outcome == SelectionCheckOutcome::received) ++received;
    if (outcome == SelectionCheckOutcome::problem) ++problems;
  }
  // Cleared before the reload, so the page can enable its button again while the list is read.
  state_.checking = false;
  Q_EMIT changed();
  if (received > 0) {
    auto reloading = load();
    co_await reloading;
    if (!self) co_return;
  }
  Q_EMIT message(checkSelectionsMessage(received, problems, failure));
}

QCoro::Task<> ProjectListController::reopen(Project project) {
  QPointer<ProjectListController> self(this);
  std::exception_ptr failure;
  try {
    // An empty completion time is what reopens the project. On failure the message is the
    // exception's own text and the list is not reloaded.
    auto reopening = services_.setCompleted(project.projectId, std::nullopt);
    co_await reopening;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    qWarning() << "Reopening a project failed:" << failureText(failure);
    Q_EMIT message(failureText(failure));
    co_return;
  }
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<> ProjectListController::showPhotoFolder(Project project) {
  if (!project.sourceFolder || project.sourceFolder->empty()) co_return;
  auto showing = showFolder(services_.openFolder, *project.sourceFolder);
  co_await showing;
}

QCoro::Task<> ProjectListController::showPackageFolder(std::optional<std::string> packagePath) {
  if (!packagePath) co_return;
  auto showing = showFolder(services_.openPackageFolder, *packagePath);
  co_await showing;
}

// Takes open and path by value, so both live in the coroutine's frame until the folder service
// answers. A returned problem and a thrown one reach the user as the same kind of message.
QCoro::Task<> ProjectListController::showFolder(
    std::function<QCoro::Task<std::optional<std::string>>(std::string)> open, std::string path) {
  QPointer<ProjectListController> self(this);
  std::optional<std::string> problem;
  try {
    auto opening = open(std::move(path));
    problem = co_await opening;
  } catch (...) {
    problem = failureText(std::current_exception()).toStdString();
  }
  if (self && problem) Q_EMIT message(QString::fromStdString(*problem));
}

QCoro::Task<> ProjectListController::menu(Project project, ProjectMenuAction action,
                                          std::optional<ProjectSummary> summary) {
  // Calling a step starts it, and the task is kept here to be awaited after the switch. It stays
  // empty for a package entry without a path, and menu then does nothing.
  std::optional<QCoro::Task<>> step;
  switch (action) {
    case ProjectMenuAction::showPhotoFolder:
      step.emplace(showPhotoFolder(std::move(project)));
      break;
    case ProjectMenuAction::showPackageFolder:
      if (summary && summary->packagePath) step.emplace(showPackageFolder(pathToUtf8(*summary->packagePath)));
      break;
    case ProjectMenuAction::deleteProject:
      step.emplace(deleteProject(std::move(project)));
      break;
  }
  if (step) co_await *step;
}

void ProjectListController::setQuery(const QString& query) {
  if (state_.query == query) return;
  state_.query = query;
  Q_EMIT changed();
}

void ProjectListController::dismissRecoveryInfo() {
  // Nothing here resets the flag, so the banner stays dismissed for this controller's life,
  // reloads included.
  state_.infoDismissed = true;
  Q_EMIT changed();
}

void ProjectListController::dismissRecoveryAttention() {
  state_.attentionDismissed = true;
  Q_EMIT changed();
}

void ProjectListController::dismissErased() {
  state_.erasedDismissed = true;
  Q_EMIT changed();
}

}  // namespace sorvia::ui
