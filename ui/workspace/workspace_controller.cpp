/*
 * Drives one project's page: it starts the setup steps as jobs, follows each to its end and writes
 * the outcome into state_, the shared record the page is drawn from. A step goes from its start
 * method through follow to the matching finish method; the preview and package ends also read the
 * disk again. State changes are published through update, which signals changed. The methods are
 * coroutines that can outlive the page or be overtaken while they wait, so after a wait they check
 * self and disposed_ before touching members. Selections and arrangements belong to workflow_,
 * which must be handed each new project record through setProject.
 */
#include "ui/workspace/workspace_controller.h"

#include <QPointer>

#include "core/photos/scanner.h"
#include "core/package/package.h"
#include "ui/kit/flow_starter.h"

namespace sorvia::ui {

namespace {

// An empty path counts as no folder, so a caller may dereference sourceFolder once this holds and
// gets a non-empty string.
bool hasFolder(const Project& project) { return project.sourceFolder && !project.sourceFolder->empty(); }

// What a failure says, whatever was thrown.
std::string textOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

StepError scanErrorOf(std::exception_ptr error) {
  // A ScanException passes on its own message(); anything else goes through textOf, which rethrows
  // the exception now being handled to read its text. Both end as the same kind of StepError.
  try {
    std::rethrow_exception(error);
  } catch (const ScanException& e) {
    return describeScanError(e.message());
  } catch (...) {
    return describeScanError(textOf(std::current_exception()));
  }
}

bool isCancelledScan(std::exception_ptr error) {
  // Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be null,
  // as rethrowing a null one is undefined; finishScan tests for that first.
  try {
    std::rethrow_exception(error);
  } catch (const ScanCancelledException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Fits a plain call into a callback that has to return a task: it finishes without waiting for
// anything.
QCoro::Task<> nothingToWait() { co_return; }

// Reloads the arrangement state, then says it has ended; a failure counts as an end.
QCoro::Task<> reloadThenSay(QPointer<SelectionWorkflow> workflow, kit::Deferred<bool> ended) {
  // The parameters are taken by value so that they live in the coroutine's frame after the caller
  // has moved on. The failure is logged and not passed on, because closeArrange waits for ended
  // and needs an answer either way.
  try {
    if (workflow) {
      auto loading = workflow->loadArrangeState();
      co_await loading;
    }
  } catch (const std::exception& error) {
    qWarning("workspace: the selections could not be reloaded: %s", error.what());
  }
  ended.resolve(true);
}

bool isKind(const kit::Job& job, std::string_view kind) {
  // The length is passed along because a string_view need not end in a null character.
  return job.kind() == QLatin1String(kind.data(), static_cast<qsizetype>(kind.size()));
}

// The steps this page follows itself; the selection workflow follows the others.
bool isPageStep(const kit::Job& job) {
  return isKind(job, jobkind::scan) || isKind(job, jobkind::previews) || isKind(job, jobkind::package);
}

// The signing key and package ids stay empty here because the disk record carries neither;
// finishPackage fills them from the job's own result. A missing photo count stays missing and does
// not become 0.
PackageSummary summaryOf(const DiskPackage& disk) {
  std::optional<int> photos;
  if (disk.photoCount) photos = static_cast<int>(*disk.photoCount);
  return {disk.path, disk.sizeBytes, photos, std::nullopt, std::nullopt, disk.outOfDate};
}

}  // namespace

WorkspaceController::WorkspaceController(Project project, WorkspacePageServices services,
                                         WorkspaceQuestions questions, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      questions_(std::move(questions)),
      toolbar_(new ToolbarSlot({}, this)),
      binActive_(new HostFlag(false, this)),
      binCount_(new HostCount(0, this)) {
  // The project has to be in state_ before the workflow is built, since the workflow is
  // constructed from state_.project.
  state_.project = std::move(project);
  std::optional<RelayAccess> relay;
  if (services_.relay) relay = services_.relay();
  workflow_ = new SelectionWorkflow(services_.workspace.imports, state_.project, std::move(relay),
                                    services_.workspace.arrange, this);
  // Connected last, so update cannot run on a half-built controller. From here a change in the
  // workflow reaches the page by the same signal as a change in state_.
  connect(workflow_, &SelectionWorkflow::changed, this, &WorkspaceController::update);
}

WorkspaceController::~WorkspaceController() { dispose(); }

std::string WorkspaceController::projectFolder() const {
  return services_.projectFolder ? services_.projectFolder(state_.project.projectId) : std::string();
}

WorkflowFacts WorkspaceController::workflowFacts() const {
  WorkflowFacts facts;
  facts.available = true;
  facts.hasArrange = workflow_->arrange().has_value();
  facts.holdsSelections = !workflow_->selections().empty();
  facts.hasOwnChoice = workflow_->hasOwnChoice();
  facts.importing = workflow_->importing();
  facts.arranging = workflow_->arrangingId().has_value();
  return facts;
}

// Three independent flows, none waiting for another. A job already running for this project, for
// example previews started before the page was opened, is followed with started = false, so its
// size is taken from the job and not from a scan.
void WorkspaceController::start() {
  kit::startFlow("Reading the project folder", nullptr, refreshDisk());
  kit::startFlow("Reading the selections", nullptr, workflow_->refresh());
  if (std::shared_ptr<kit::Job> running = services_.jobs->running(QString::fromStdString(state_.project.projectId))) {
    kit::startFlow("Following the running job", nullptr, follow(std::move(running), false));
  }
}

void WorkspaceController::dispose() {
  // Set first, so that a coroutine resuming later stops at its own check. The progress connection
  // is cut by hand because the job is shared and can go on running after the page has closed.
  disposed_ = true;
  QObject::disconnect(progress_);
  workflow_->dispose();
}

void WorkspaceController::update() {
  // The missing count is derived from other facts in state_, so it is worked out again before
  // listeners read it. Code that changes state_ should end here and not emit changed itself.
  state_.countMissingPreviews();
  if (alive()) emit changed();
}

// The slot is one of the error fields in state_. It is filled and published with changed before
// errorShown is emitted, so a listener to errorShown finds the error already in place. A listener
// may dispose the page in between, hence the second alive check.
void WorkspaceController::setError(std::optional<StepError>& slot, StepError error) {
  slot = std::move(error);
  update();
  if (alive()) emit errorShown();
}

QCoro::Task<> WorkspaceController::run(ActionKind kind) {
  switch (kind) {
    case ActionKind::chooseFolder:
      co_await chooseFolder();
      break;
    case ActionKind::scan:
      co_await runScan();
      break;
    case ActionKind::createPreviews:
      co_await createPreviews();
      break;
    case ActionKind::createPackage:
      co_await createPackage();
      break;
    case ActionKind::openPackageFolder:
      co_await openPackageFolder();
      break;
  }
}

QCoro::Task<> WorkspaceController::chooseFolder() {
  if (state_.busy() || disposed_) co_return;
  QPointer<WorkspaceController> self(this);
  const WorkspaceViewState before = view();
  // Read before anything is reset, because it is needed twice: to decide whether to ask, and at
  // the end to decide whether the old previews now belong to another folder. With no previews the
  // folder changes without a question.
  const bool hadPreviews = before.previewCount.value_or(0) > 0;
  if (hasFolder(state_.project) && hadPreviews) {
    Question question{QStringLiteral("change-folder-dialog"),
                      QStringLiteral("Change photo folder?"),
                      QStringLiteral("Your existing previews and project package stay as they are, but they were made "
                                     "from the old folder. The new folder will be scanned and you'll need to create "
                                     "previews again."),
                      QStringLiteral("Cancel"),
                      QStringLiteral("Change folder"),
                      QStringLiteral("change-folder-cancel"),
                      QStringLiteral("change-folder-confirm")};
    auto asking = questions_.confirm(std::move(question));
    const bool change = co_await asking;
    if (!self || disposed_ || !change) co_return;
  }
  // No step may start on the old folder until the new one is saved (or none was chosen).
  state_.changingFolder = true;
  update();
  std::optional<std::string> picked;
  try {
    auto picking = questions_.pickFolder();
    picked = co_await picking;
  } catch (...) {
    // The steps the folder change held back are offered again.
    if (self) {
      state_.changingFolder = false;
      update();
    }
    throw;
  }
  if (!self || disposed_) co_return;
  // No choice means the picker was closed: only the hold is lifted, and the scan, previews and
  // errors stay as they were.
  if (!picked) {
    state_.changingFolder = false;
    update();
    co_return;
  }
  const bool changed = !samePhotoFolder(state_.project.sourceFolder.value_or(std::string()), *picked);
  std::optional<Project> saved;
  std::exception_ptr failure;
  try {
    auto saving = services_.updateSourceFolder(state_.project.projectId, *picked);
    saved = co_await saving;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || disposed_) co_return;
  // Lifted on success and on failure alike, before the scan below, since runScan returns at once
  // while state_ is busy. On failure the old project record and its results are kept.
  state_.changingFolder = false;
  if (failure) {
    setError(state_.scanError, StepError{"We couldn't save the photo folder. Try choosing it again.", textOf(failure),
                                         ActionKind::chooseFolder, "Choose photo folder"});
    co_return;
  }
  // The new record goes in before the scan because runScan takes the folder from state_.project.
  // The results and errors cleared after it were about the old folder.
  setProject(std::move(*saved));
  state_.scan.reset();
  state_.scanError.reset();
  state_.previews.reset();
  state_.previewError.reset();
  state_.packageError.reset();
  state_.openError.reset();
  // Example: 50 previews from folder A and a pick of folder B set the flag; picking A again leaves
  // it alone, though the folder is still scanned anew.
  if (hadPreviews && changed) state_.folderChanged = true;
  update();
  co_await runScan();
}

QCoro::Task<> WorkspaceController::runScan() {
  if (!hasFolder(state_.project) || state_.busy() || disposed_) co_return;
  kit::JobRegistry::Started started;
  try {
    started = services_.workspace.scan(state_.project, *state_.project.sourceFolder);
  } catch (...) {
    setError(state_.scanError, scanErrorOf(std::current_exception()));
    co_return;
  }
  // The job may already have been running, which fresh = false tells. If it is a step this page
  // follows, it is followed as if joined; otherwise refused has told the user and nothing in
  // state_ changes.
  if (!started.job || refused(started)) co_return;
  co_await follow(started.job, started.fresh);
}

bool WorkspaceController::refused(const JobStart& started) {
  // Only a running job that is not a page step counts as a refusal. Asking for a scan while
  // previews run gives false, and the caller then follows the preview job it was handed; asking
  // during a job of another kind gives true and a message.
  if (started.fresh || !started.job || isPageStep(*started.job)) return false;
  emit message(projectBusyText(started.job->kind()));
  return true;
}

QCoro::Task<> WorkspaceController::createPreviews() {
  if (state_.busy() || disposed_) co_return;
  QPointer<WorkspaceController> self(this);
  // Previews are made from a scan result, so one press does both steps when none is held. The scan
  // can fail, be cancelled or find no photos, so its result is tested again before generate.
  if (!state_.scan) {
    co_await runScan();
    if (!self || disposed_) co_return;
  }
  if (state_.scan && !state_.scan->photos.empty()) co_await generate();
}

QCoro::Task<> WorkspaceController::generate() {
  if (!state_.scan || state_.scan->photos.empty() || state_.busy() || disposed_) co_return;
  const int photos = static_cast<int>(state_.scan->photos.size());
  // Prepares the counters and drops the last result. With 120 scanned photos the progress starts
  // at 0 of 120 and the run size is 120. It is kept apart because it may run only once the start
  // has failed or been accepted, not when it was refused.
  auto clearLastRun = [this, photos] {
    state_.previewsDone = 0;
    state_.previewsTotal = photos;
    state_.previewRunSize = photos;
    state_.previews.reset();
    state_.previewError.reset();
    state_.openError.reset();
  };
  kit::JobRegistry::Started started;
  try {
    started = services_.workspace.processPreviews(state_.project, *state_.scan);
  } catch (...) {
    clearLastRun();
    setError(state_.previewError, describePreviewError(std::current_exception()));
    co_return;
  }
  // A refused run leaves the last run's result as it was.
  if (!started.job || refused(started)) co_return;
  clearLastRun();
  co_await follow(started.job, started.fresh);
}

QCoro::Task<> WorkspaceController::createPackage() {
  if (state_.busy() || disposed_) co_return;
  QPointer<WorkspaceController> self(this);
  if (state_.package()) {
    Question question{QStringLiteral("replace-package-dialog"),
                      QStringLiteral("Create a new project package?"),
                      QStringLiteral("A project package already exists. Creating a new one replaces it. Customers who "
                                     "already have the old one are not affected."),
                      QStringLiteral("Cancel"),
                      QStringLiteral("Replace"),
                      QStringLiteral("replace-package-cancel"),
                      QStringLiteral("replace-package-confirm")};
    auto asking = questions_.confirm(std::move(question));
    const bool replace = co_await asking;
    // The busy check is repeated because another step may have started while the question was
    // open.
    if (!self || disposed_ || !replace || state_.busy()) co_return;
  }
  kit::JobRegistry::Started started;
  try {
    started = services_.workspace.createPackage(state_.project);
  } catch (...) {
    state_.openError.reset();
    setError(state_.packageError, describePackageError(std::current_exception()));
    co_return;
  }
  if (!started.job || refused(started)) co_return;
  state_.packageError.reset();
  state_.openError.reset();
  co_await follow(started.job, started.fresh);
}

QCoro::Task<> WorkspaceController::follow(std::shared_ptr<kit::Job> job, bool started) {
  QPointer<WorkspaceController> self(this);
  // The selection workflow follows its own jobs.
  if (!isPageStep(*job)) co_return;
  const bool scan = isKind(*job, jobkind::scan);
  const bool previews = isKind(*job, jobkind::previews);
  job_ = job;
  if (scan) {
    state_.scanning = true;
    state_.filesChecked = static_cast<int>(job->done());
    state_.scan.reset();
    state_.scanError.reset();
  } else if (previews) {
    state_.creatingPreviews = true;
    state_.previewsDone = static_cast<int>(job->done());
    // Example: joining a run at 40 of 200 shows 40 of 200 with a run size of 200, and the result
    // of an earlier run is dropped. For a run started here, generate has already set these.
    if (!started) {
      // A run this page did not start: its size is what it reports.
      state_.previewsTotal = static_cast<int>(job->total());
      state_.previewRunSize = state_.previewsTotal;
      state_.previews.reset();
      state_.previewError.reset();
    }
  } else {
    state_.packaging = true;
  }
  // One progress connection is kept at a time; without this, an earlier job could go on writing
  // its counts over those of the new one.
  QObject::disconnect(progress_);
  progress_ = connect(job.get(), &kit::Job::progressChanged, this, [this, scan](long long done, long long total) {
    if (!alive()) return;
    if (scan) {
      state_.filesChecked = static_cast<int>(done);
    } else {
      state_.previewsDone = static_cast<int>(done);
      state_.previewsTotal = static_cast<int>(total);
      // A job joined before it knew its total reports 0, so the first progress with a total
      // supplies the run size. Once it is above 0, later progress leaves it alone.
      if (state_.previewRunSize == 0) state_.previewRunSize = state_.previewsTotal;
    }
    emit progressed();
  });
  update();
  auto finishing = job->whenFinished();
  co_await finishing;
  if (!self || disposed_) co_return;
  QObject::disconnect(progress_);
  // Another job may have been taken up during the wait; its pointer must stay, or cancelRunning
  // would lose it.
  if (job_ == job) job_.reset();
  if (scan) {
    finishScan(*job);
  } else if (previews) {
    finishPreviews(*job);
  } else {
    finishPackage(*job);
  }
}

void WorkspaceController::finishScan(const kit::Job& job) {
  state_.scanning = false;
  if (const ScanResult* result = job.result<ScanResult>()) {
    state_.scan = *result;
    update();
    return;
  }
  const std::exception_ptr error = job.error();
  // A cancelled scan is not shown as an error. follow has already cleared the old result, so the
  // step ends with no scan and no message, ready to be started again.
  if (!error || isCancelledScan(error)) {
    update();
    return;
  }
  setError(state_.scanError, scanErrorOf(error));
}

void WorkspaceController::finishPreviews(const kit::Job& job) {
  state_.creatingPreviews = false;
  if (const ProcessingResult* result = job.result<ProcessingResult>()) {
    state_.previews = *result;
    update();
    if (const std::optional<std::string> text = previewRunMessage(*result)) emit message(QString::fromStdString(*text));
  } else {
    setError(state_.previewError, describePreviewError(job.error()));
  }
  // Read again after a failure too, since a run that stopped early may have left previews on disk.
  kit::startFlow("Reading the project folder", nullptr, refreshDisk());
}

void WorkspaceController::finishPackage(const kit::Job& job) {
  state_.packaging = false;
  if (const PackageResult* result = job.result<PackageResult>()) {
    // The last field, outOfDate, keeps its default of false, as the package has just been made.
    // The mailbox is opened only on this path; the disk is read again on both.
    state_.packageSummary = PackageSummary{result->path, result->bytes, static_cast<int>(result->info.photoCount),
                                           result->info.signingKeyId, result->info.packageId};
    update();
    kit::startFlow("Opening the mailbox", nullptr, openMailbox());
    emit message(QStringLiteral("Project package ready."));
  } else {
    setError(state_.packageError, describePackageError(job.error()));
  }
  kit::startFlow("Reading the project folder", nullptr, refreshDisk());
}

void WorkspaceController::cancelRunning() {
  // Packaging cannot be cancelled from here. The call only asks the job to stop; state_ changes
  // when follow sees it finish.
  if (job_ && (state_.scanning || state_.creatingPreviews)) job_->cancel();
}

QCoro::Task<> WorkspaceController::refreshDisk() {
  QPointer<WorkspaceController> self(this);
  // Reads overlap (the start, the end of each step): only the one started last may set the
  // facts, or an older read finishing late would bring back what it saw.
  const std::uint64_t generation = ++diskGeneration_;
  try {
    auto reading = services_.workspace.readDisk(state_.project);
    const DiskFacts facts = co_await reading;
    if (!self || disposed_) co_return;
    if (generation != diskGeneration_) co_return;
    state_.diskRead = true;
    // Each optional fact is cleared before it is set, so something that has gone from the disk
    // also goes from the page.
    state_.manifestCount.reset();
    if (facts.manifestCount) state_.manifestCount = static_cast<int>(*facts.manifestCount);
    state_.previewIds = facts.previewIds;
    state_.missingFromRun.reset();
    if (facts.missingFromRun) state_.missingFromRun = static_cast<int>(*facts.missingFromRun);
    state_.diskPackage.reset();
    if (facts.package) state_.diskPackage = summaryOf(*facts.package);
    // Previews made from another folder than the project's count as made before a change.
    if (facts.fromOtherFolder) state_.folderChanged = true;
    update();
  } catch (...) {
    // The facts stay as they were.
  }
  // Reached after a failed read as well, so sharing and the cover are still tried. An overtaken
  // read stops here and leaves both to the newer one.
  if (!self || disposed_ || generation != diskGeneration_) co_return;
  kit::startFlow("Sharing", nullptr, syncShare());
  if (!services_.coverPath) co_return;
  try {
    auto looking = services_.coverPath(state_.project.projectId);
    std::optional<std::string> cover = co_await looking;
    if (!self || disposed_ || generation != diskGeneration_) co_return;
    if (cover != state_.coverPath) {
      state_.coverPath = std::move(cover);
      update();
    }
  } catch (...) {
  }
}

QCoro::Task<> WorkspaceController::openMailbox() {
  if (!services_.openMailbox || !workflow_->relay()) co_return;
  try {
    auto opening = services_.openMailbox(state_.project);
    co_await opening;
  } catch (...) {
    // The next relay check opens it when the server does not know it.
  }
}

QCoro::Task<> WorkspaceController::syncShare() {
  if (!services_.putShare || !services_.readAccessCode || disposed_) co_return;
  QPointer<WorkspaceController> self(this);
  std::optional<std::string> code;
  try {
    auto reading = services_.readAccessCode(state_.project.projectId);
    code = co_await reading;
  } catch (...) {
    co_return;
  }
  if (!self || disposed_ || !code) co_return;
  const Project& project = state_.project;
  const std::string key = shareKey(project, *code);
  // Skips details that were already sent or are on their way, so the frequent disk reads do not
  // repeat the request. A changed key, for example after a new access code, is sent even while the
  // older one is under way.
  if (key == lastShareKey_ || key == sendingKey_) co_return;
  sendingKey_ = key;
  bool sent = false;
  try {
    auto sending = services_.putShare(
        ProjectShare{project.projectId, project.projectName, project.customerName, project.eventName, *code});
    co_await sending;
    sent = true;
  } catch (...) {
    // Silent, and not logged: the failure may quote the request, and with it the access code.
    // The next refresh tries again.
  }
  if (!self) co_return;
  // A newer send may have put its own key here during the wait, and that one must stay.
  // lastShareKey_ is set only after success, so a failed send is tried again.
  if (sendingKey_ == key) sendingKey_.reset();
  if (sent) lastShareKey_ = key;
}

QCoro::Task<> WorkspaceController::openPackageFolder() {
  const std::optional<PackageSummary> package = state_.package();
  if (!package) co_return;
  co_await openFolderWith(services_.workspace.openPackageFolder, package->path);
}

QCoro::Task<> WorkspaceController::showSourceFolder() {
  if (!hasFolder(state_.project)) co_return;
  co_await openFolder(*state_.project.sourceFolder);
}

QCoro::Task<> WorkspaceController::openFolder(std::string path) {
  co_await openFolderWith(services_.workspace.openFolder, std::move(path));
}

QCoro::Task<> WorkspaceController::openFolderWith(
    std::function<QCoro::Task<std::optional<std::string>>(std::string)> open, std::string path) {
  QPointer<WorkspaceController> self(this);
  std::optional<std::string> problem;
  try {
    auto opening = open(std::move(path));
    problem = co_await opening;
  } catch (...) {
    problem = textOf(std::current_exception());
  }
  if (!self || disposed_) co_return;
  // The opener returns a problem text or nothing, and a thrown error is turned into the same text.
  // Storing the answer as it is also clears the message of an earlier failure.
  state_.openError = std::move(problem);
  update();
}

QCoro::Task<> WorkspaceController::markComplete() {
  QPointer<WorkspaceController> self(this);
  auto asking = questions_.askFinished();
  const bool finished = co_await asking;
  if (!self || disposed_ || !finished) co_return;
  // Taken after the answer, so the time is that of the confirmation and not of the press.
  // services_.now can replace the system clock.
  const Timestamp now = services_.now ? services_.now() : systemNow();
  auto saving = setCompleted(now);
  co_await saving;
}

QCoro::Task<> WorkspaceController::setCompleted(std::optional<Timestamp> time) {
  QPointer<WorkspaceController> self(this);
  std::optional<Project> saved;
  try {
    auto saving = services_.workspace.arrange.setCompleted(state_.project, time);
    saved = co_await saving;
  } catch (...) {
  }
  if (!self || disposed_) co_return;
  // A failed save leaves saved empty; the project record in use then stays unchanged and the user
  // is told.
  if (!saved) {
    emit message(QStringLiteral("Couldn't save that. Please try again."));
    co_return;
  }
  setProject(std::move(*saved));
  update();
}

void WorkspaceController::setProject(Project project) {
  // Publishes nothing itself: callers call update once their other changes are in place.
  state_.project = std::move(project);
  // The workflow arranges from the project's photo folder: it follows the saved record.
  workflow_->setProject(state_.project);
}

QCoro::Task<bool> WorkspaceController::mayLeave() {
  QPointer<WorkspaceController> self(this);
  // True lets the page be left now. An open editor takes the first request for itself: closing it
  // runs as its own flow, and closeArrange decides whether the page is left as well.
  switch (leaveStep(editorOpen(), state_)) {
    case LeaveStep::pop:
      co_return true;
    case LeaveStep::closeEditor:
      kit::startFlow("Closing the editor", nullptr, closeArrange());
      co_return false;
    case LeaveStep::almostDone: {
      Question notice{QStringLiteral("almost-done-dialog"), QStringLiteral("Almost done"),
                      QStringLiteral("The project package is being created. Please wait a moment."), QString(),
                      QStringLiteral("OK"), QString(), QStringLiteral("almost-done-ok")};
      auto telling = questions_.tell(std::move(notice));
      co_await telling;
      co_return false;
    }
    case LeaveStep::askStop: {
      Question question{QStringLiteral("stop-leave-dialog"),   QStringLiteral("Stop and leave?"),
                        QStringLiteral("Previews already created are kept."), QStringLiteral("Keep working"),
                        QStringLiteral("Stop and leave"),      QStringLiteral("stop-leave-keep"),
                        QStringLiteral("stop-leave-confirm")};
      auto asking = questions_.confirm(std::move(question));
      const bool leave = co_await asking;
      if (!self || !leave) co_return false;
      // The page is left without waiting for the job to end. If the job finished while the
      // question was open, this does nothing.
      cancelRunning();
      co_return true;
    }
  }
  co_return true;
}

void WorkspaceController::hostEditorInline() {
  hostsEditor_ = true;
  QPointer<WorkspaceController> self(this);
  // The workflow calls back into this page in place of opening an editor itself. The guarded
  // pointer turns a late call into nothing once the controller is gone.
  workflow_->setOnOpenEditor([self](QWidget*, ImportedSelection selection) {
    if (self) self->openEditor(std::move(selection));
    return nothingToWait();
  });
}

std::optional<ImportedSelection> WorkspaceController::arrangeable() const {
  return newestArrangeable(workflow_->selections(), workflow_->arrange().has_value());
}

bool WorkspaceController::editorStage() const { return hostsEditor_ && isEditorStage(stage(), arrangeable().has_value()); }

void WorkspaceController::openEditor(ImportedSelection selection) {
  if (disposed_) return;
  state_.editorSelection = std::move(selection);
  update();
}

void WorkspaceController::openArrangeable() {
  binActive_->set(false);
  if (editorOpen()) return;
  if (std::optional<ImportedSelection> selection = arrangeable()) openEditor(std::move(*selection));
}

bool WorkspaceController::takeAutoOpen() {
  // Gives true at most once. Before the first load the selections are not known yet, so false is
  // returned without using up the one chance; only a true answer sets autoOpened.
  if (disposed_ || state_.autoOpened || editorOpen() || workflow_->loadCount() == 0 || !editorStage()) return false;
  state_.autoOpened = true;
  return true;
}

QCoro::Task<> WorkspaceController::closeArrange() {
  if (disposed_ || !editorOpen()) co_return;
  QPointer<WorkspaceController> self(this);
  {
    kit::Deferred<bool> ended;
    std::unique_ptr<kit::Timer> bound = services_.clock->makeTimer();
    // The reload and the timer share ended, and whichever comes first lets the editor close, so a
    // slow reload cannot hold it open beyond the bound. The timer belongs to this block and is
    // destroyed when the wait is over.
    bound->start(kEditorCloseReloadBound, [ended]() mutable { ended.resolve(false); });
    kit::startFlow("Reloading the selections", nullptr, reloadThenSay(workflow_, ended));
    co_await ended;
  }
  if (!self || disposed_ || !editorOpen()) co_return;
  // Decided after the reload, so it rests on fresh selections where they arrived in time, and
  // before the editor selection is cleared, because state_ is part of the decision.
  const bool leave = leaveAfterClose(stage(), arrangeable().has_value(), state_);
  binActive_->set(false);
  state_.editorSelection.reset();
  update();
  if (leave && !disposed_) emit leaveToProjects();
}

ArrangeServices WorkspaceController::editorServices() {
  ArrangeServices services = services_.workspace.arrange;
  if (const std::optional<ArrangeServices>& own = workflow_->editorServices()) services = *own;
  QPointer<WorkspaceController> self(this);
  // An arrangement or undo run from the editor: the page's selections reload once it has
  // ended, so the all-selections dialog (reachable while the editor is open) and the cards
  // behind the editor say what the run left on disk.
  const auto reloadAfter = [self](JobStart started) {
    // Only a job this call started is hooked; one that was already running gets no reload from
    // here.
    if (started.fresh && started.job) {
      QObject::connect(started.job.get(), &kit::Job::finished, self, [self] {
        if (self && !self->disposed_) kit::startFlow("Reading the selections", nullptr, self->workflow_->loadArrangeState());
      });
    }
    return started;
  };
  if (services.execute) {
    // The original function is copied into the lambda before the member is replaced, so the
    // wrapper calls the original and not itself.
    services.execute = [reloadAfter, execute = services.execute](Project project, ImportedSelection selection,
                                                                 IssuedPackageRecord record, ArrangePlan plan,
                                                                 std::string output, DraftPages pages) {
      return reloadAfter(execute(std::move(project), std::move(selection), std::move(record), std::move(plan),
                                 std::move(output), std::move(pages)));
    };
  }
  if (services.undo) {
    services.undo = [reloadAfter, undo = services.undo](Project project, std::string arrangementId) {
      return reloadAfter(undo(std::move(project), std::move(arrangementId)));
    };
  }
  // The page takes the record the editor's completion wrote, so its card, a later "Mark
  // project complete" and a reopened editor know the project is complete.
  if (services.setCompleted) {
    services.setCompleted = [self, save = services.setCompleted](Project project, std::optional<Timestamp> time) {
      return saveCompletion(self, save, std::move(project), time);
    };
  }
  return services;
}

QCoro::Task<Project> WorkspaceController::saveCompletion(
    QPointer<WorkspaceController> self, std::function<QCoro::Task<Project>(Project, std::optional<Timestamp>)> save,
    Project project, std::optional<Timestamp> time) {
  // The arguments are parameters and not lambda captures, so they live in the coroutine's frame
  // while it waits. The saved record is returned even if the page has closed meanwhile; a failed
  // save passes to the caller and leaves the page's record as it was.
  auto saving = save(std::move(project), time);
  Project saved = co_await saving;
  if (self && !self->disposed_) {
    self->setProject(saved);
    self->update();
  }
  co_return saved;
}

}  // namespace sorvia::ui
