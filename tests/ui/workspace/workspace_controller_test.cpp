// The workspace page's steps through its controller, against the in-memory records: the
// folder, the scan, the previews and the package as the project's jobs, attaching to a running
// job, the share, open-folder failures, completion and leaving.

#include <QtTest>

#include "core/package/package.h"
#include "core/package/signing.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/testing.h"
#include "ui/workspace/workspace_controller.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

namespace {

// The share tests hand this code to the page through readAccessCode. One compares it with the
// share that is sent, another searches the captured log lines for it.
const std::string kCode = "ABCDEFGHJKMN";

// The base record for the tests: it has no source folder and no completion time, so a Bench built
// with it alone is a page where no folder was chosen yet. Tests that need a folder wrap it in
// withFolder().
Project freshProject() {
  Project p;
  p.projectId = "prj_" + std::string(32, 'a');
  p.projectName = "Anna";
  p.customerName = "Anna K";
  p.eventName = "Wedding";
  p.sheetMin = 3;
  p.sheetMax = 15;
  return p;
}

// Works on its own copy and returns that, so a project read from the page's state can be passed in
// without the page's record changing under it.
Project withFolder(Project p, std::string folder) {
  p.sourceFolder = std::move(folder);
  return p;
}

// Gives each photo an id and a path of its own by counting up: scanOf(2) holds img0.jpg and
// img1.jpg with ids ending in 0 and 1. The scan's folder is fixed to /photos, even when the test
// chose another one, so tests check the folder through the arguments of the scan call and not
// through this result.
ScanResult scanOf(int photos) {
  ScanResult scan;
  scan.sourceFolder = "/photos";
  for (int i = 0; i < photos; ++i) {
    PhotoRecord photo;
    photo.photoId = "p_" + std::to_string(1000000000000000LL + i);
    photo.relativeSourcePath = "img" + std::to_string(i) + ".jpg";
    scan.photos.push_back(photo);
  }
  return scan;
}

// The processed photos are default records, since the tests look only at how many there are.
// Failures are listed apart from them: runOf(3, 1) holds three photos and one issue, which the
// page reports as "1 not included".
ProcessingResult runOf(int processed, int failed = 0, bool cancelled = false) {
  ProcessingResult run;
  run.photos.resize(static_cast<std::size_t>(processed));
  for (int i = 0; i < failed; ++i) run.issues.push_back({PhotoRecord{}, "Unsupported or corrupt image"});
  run.cancelled = cancelled;
  return run;
}

// The path ends in r1 while diskWithPackage() names an r0 file, so a package made during a test
// differs from one that was there when the page opened.
PackageResult packageOf() {
  PackageResult result;
  result.path = "/root/prj/packages/prj_r1.qvet";
  result.bytes = 4096;
  result.info.packageId = "pkg_1";
  result.info.photoCount = 3;
  result.info.signingKeyId = "dev-key";
  return result;
}

// A selection with one chosen photo. Passing false for intact stands for a file that was changed,
// which must not move the page past its package stage.
ImportedSelection received(std::string id, bool intact = true) {
  ImportedSelection selection;
  selection.submission.submissionId = std::move(id);
  selection.submission.submissionMode = SubmissionMode::completeItMyself;
  SubmissionPhotoV2 photo;
  photo.photoId = "p1";
  photo.classification = "selected";
  selection.submission.photos.push_back(photo);
  selection.intact = intact;
  return selection;
}

// The submission id ties the arrangement to a selection from received(), so both have to be given
// the same id, such as "s1". Only an active arrangement is marked as present; an undone one keeps
// its path but not the mark.
ArrangementInfo arrangementOf(ArrangementState state, std::string submissionId) {
  ArrangementInfo info;
  info.id = "arr_1";
  info.state = state;
  info.submissionId = std::move(submissionId);
  info.arrangedPath = "/out/Anna";
  info.present = state == ArrangementState::active;
  return info;
}

// Previews and a package both on disk. With these facts a page opens at the packageReady stage,
// and creating a package asks for a confirmation first.
DiskFacts diskWithPackage() {
  DiskFacts facts;
  facts.manifestCount = 3;
  facts.package = DiskPackage{"/root/prj/packages/prj_r0.qvet", 100, {}, 3};
  return facts;
}

// Awaits a step and notes whether it raised (a coroutine of its own: a lambda's captures would
// die before it ends).
template <class T>
QCoro::Task<> raisedInto(QCoro::Task<T> step, bool* raised) {
  // Awaiting the step rethrows whatever it ended with, and the catch-all also takes values that
  // are no std::exception. The result is written through the pointer, so the caller's flag has to
  // outlive the task.
  try {
    co_await step;
  } catch (...) {
    *raised = true;
  }
}

// One page's controller over fakes; every question waits for the test too.
struct Bench {
  // Declared first because the fake records keep a reference to it and run their jobs through it.
  // Members are destroyed in reverse order, so the registry also outlives everything that uses it.
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  // The operations from here to pickFolder are the ones the page gets beside its workspace
  // records: the project store, the share, the mailbox and the questions put to the user. Each
  // call stays open until the test answers or fails it, unless a standing answer was set.
  FakeOp<Project, std::string, std::string> updateSourceFolder;
  FakeOp<std::optional<std::string>, std::string> readAccessCode;
  FakeOp<void, ProjectShare> putShare;
  FakeOp<void, Project> openMailbox;
  FakeOp<bool, Question> confirm;
  FakeOp<void, Question> tell;
  FakeOp<bool> askFinished;
  FakeOp<std::optional<std::string>> pickFolder;
  QStringList messages;
  int errorsShown = 0;
  // Declared last and so destroyed first, while the fakes, the registry and the message list it
  // reports to still exist.
  std::unique_ptr<WorkspaceController> controller;

  explicit Bench(Project project = freshProject(), DiskFacts disk = {}, bool inShell = true) {
    // make() starts the page and lets its events run, so these standing answers must be set before
    // it. They give a quiet page: the given disk facts, no access code, no selections, no
    // arrangements and no output folder. Tests that need other answers replace them later and
    // refresh.
    fake.readDisk.answerAlways(disk);
    readAccessCode.answerAlways(std::nullopt);
    fake.listImports.answerAlways({});
    fake.listArrangements.answerAlways({});
    fake.outputFolder.answerAlways(std::nullopt);
    controller = make(std::move(project), inShell);
  }

  // Builds a started page over this bench's registry and fakes. It can be called again for a
  // second or a reopened page of the same project, which then sees the jobs of the first. All
  // pages made here add to the same messages and errorsShown, so counts cover them together.
  std::unique_ptr<WorkspaceController> make(Project project, bool inShell = true) {
    WorkspacePageServices services;
    services.workspace = fake.services();
    services.updateSourceFolder = updateSourceFolder.member();
    services.readAccessCode = readAccessCode.member();
    // Outside the shell these three members stay unset. That is the whole difference between the
    // two kinds of page here, and the tests for no share and no mailbox rest on it.
    if (inShell) {
      services.putShare = putShare.member();
      services.relay = [] { return std::optional<RelayAccess>(RelayAccess{}); };
      services.openMailbox = openMailbox.member();
    }
    services.projectFolder = [](const std::string& id) { return "/root/" + id; };
    // The clock stands still, so a completion time can be compared exactly. The completion tests
    // build the same value themselves, and both places must change together.
    services.now = [] { return Timestamp(std::chrono::seconds(1'800'000'000)); };
    services.jobs = &jobs;
    // Filled by position: confirm, tell, askFinished, pickFolder. The controllers built by hand in
    // stepsThatThrowBecomeErrorBlocks() use the same order.
    WorkspaceQuestions questions{confirm.member(), tell.member(), askFinished.member(), pickFolder.member()};
    auto made = std::make_unique<WorkspaceController>(std::move(project), std::move(services), std::move(questions));
    // Connected before start(), so that nothing the page says while it opens is missed.
    QObject::connect(made.get(), &WorkspaceController::message, [this](const QString& text) { messages << text; });
    QObject::connect(made.get(), &WorkspaceController::errorShown, [this] { ++errorsShown; });
    made->start();
    settleEvents();
    return made;
  }

  // Ends what a test left open, so that no waiting flow stays suspended.
  ~Bench() {
    // A destructor's body runs before the members are destroyed, so the controller is still alive
    // when its suspended steps are resumed with a failure and can unwind normally.
    failWhatIsOpen(fake.scan, fake.processPreviews, fake.createPackage, confirm, tell, askFinished, pickFolder,
                   updateSourceFolder, putShare, openMailbox, fake.setCompleted, fake.openFolder);
  }

  const WorkspacePageState& state() const { return controller->state(); }

  // Answers the folder dialog and the save, up to the running scan.
  void pickAndSave(const std::string& folder) {
    // Each answer needs its own settleEvents(): the flow resumes through the event loop, and the
    // save is not asked for until the dialog's answer has been taken in. The save is answered with
    // the page's own record plus the folder, as a store returning the updated project would.
    pickFolder.answer(folder);
    settleEvents();
    updateSourceFolder.answer(withFolder(state().project, folder));
    settleEvents();
  }
  // Chooses a folder on a project without previews.
  void chooseAndScan(const std::string& folder) {
    controller->chooseFolder();
    settleEvents();
    pickAndSave(folder);
  }
  // Also ends a cancelled or partly failed run, since those are ordinary results and not
  // exceptions. A run that throws is ended with processPreviews.fail() instead.
  void finishPreviews(ProcessingResult run) {
    fake.processPreviews.answer(std::move(run));
    settleEvents();
  }
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<ImportedSelection>)
Q_DECLARE_METATYPE(std::vector<ArrangementInfo>)

class WorkspaceControllerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test calls these private slots itself. A slot whose name ends in _data is not a test: it
  // runs before the slot of the same name and supplies rows, and that test then runs once for each
  // row. Renaming one of a pair without the other breaks the link.
  void chooseFolderScansIt();
  void cancelledFolderDialogChangesNothing();
  void changingFolderWithPreviewsAsksFirst();
  void folderChangedFlag_data();
  void folderChangedFlag();
  void nothingRunsOnTheOldFolderWhileTheNewIsSaved();
  void failedFolderSaveKeepsTheOldFolder();
  void scanOutcomes_data();
  void scanOutcomes();
  void createPreviewsScansFirst();
  void previewRunOutcomes_data();
  void previewRunOutcomes();
  void packageAsksOnlyWhenOneExists_data();
  void packageAsksOnlyWhenOneExists();
  void packageOutcomes_data();
  void packageOutcomes();
  void stepsThatThrowBecomeErrorBlocks_data();
  void stepsThatThrowBecomeErrorBlocks();
  void reopenedPageAttachesToTheRunningJob();
  void secondPressStartsNoSecondWriter();
  void anOlderReadFinishingLastChangesNothing();
  void shareIsSentOncePerKey();
  void shareFailureIsRetriedAndNeverLogged();
  void noShareOutsideTheShell();
  void openFolderFailureShowsUntilTheNextRun();
  void completion_data();
  void completion();
  void completionInTheEditorBecomesThePagesRecord_data();
  void completionInTheEditorBecomesThePagesRecord();
  void runsFromTheEditorReloadTheSelections_data();
  void runsFromTheEditorReloadTheSelections();
  void stepsRefusedForAnotherJobSayWhy_data();
  void stepsRefusedForAnotherJobSayWhy();
  void aFolderPickerThatThrowsGivesTheStepsBack();
  void selectionStages_data();
  void selectionStages();
  void newPackageOpensTheMailboxInTheShell_data();
  void newPackageOpensTheMailboxInTheShell();
  void leaving_data();
  void leaving();
};

// Follows one choice from the dialog through the save to the finished scan. The scan must get the
// folder that was saved, show its progress while it runs, and then stop without a message and
// without going on to the previews.
void WorkspaceControllerTest::chooseFolderScansIt() {
  Bench b;
  b.chooseAndScan("/photos");
  QCOMPARE(b.confirm.asked().size(), 0u);  // no folder before: nothing to ask
  // asked() keeps the arguments of each call as a tuple, in call order. Index 1 is the folder in
  // both the save and the scan.
  QCOMPARE(std::get<1>(b.updateSourceFolder.asked().at(0)), std::string("/photos"));
  QCOMPARE(std::get<1>(b.fake.scan.asked().at(0)), std::string("/photos"));
  QVERIFY(b.state().scanning);
  // The first number is the count of files checked so far. It must reach the state while the scan
  // is still open.
  b.fake.scan.progress(400, 0);
  settleEvents();
  QCOMPARE(b.state().filesChecked, 400);
  b.fake.scan.answer(scanOf(3));
  settleEvents();
  QVERIFY(!b.state().scanning);
  QCOMPARE(b.state().scan->photos.size(), 3u);
  QVERIFY(b.messages.isEmpty());
  QCOMPARE(b.fake.processPreviews.asked().size(), 0u);  // no automatic next step
}

// An empty answer from the dialog means the user backed out. The flow has to end there, with no
// save and no scan, and the project still without a folder.
void WorkspaceControllerTest::cancelledFolderDialogChangesNothing() {
  Bench b;
  b.controller->chooseFolder();
  settleEvents();
  b.pickFolder.answer(std::nullopt);
  settleEvents();
  QCOMPARE(b.updateSourceFolder.asked().size(), 0u);
  QCOMPARE(b.fake.scan.asked().size(), 0u);
  QVERIFY(!b.state().project.sourceFolder);
}

void WorkspaceControllerTest::changingFolderWithPreviewsAsksFirst() {
  DiskFacts disk;
  // A manifest count above zero is what tells the page that previews exist, and so that changing
  // the folder needs a question first.
  disk.manifestCount = 5;
  Bench b(withFolder(freshProject(), "/old"), disk);
  b.controller->chooseFolder();
  settleEvents();
  QCOMPARE(b.confirm.asked().size(), 1u);
  QCOMPARE(std::get<0>(b.confirm.asked()[0]).title, QString("Change photo folder?"));
  QCOMPARE(b.pickFolder.asked().size(), 0u);  // the question comes before the dialog
  b.confirm.answer(false);
  settleEvents();
  QCOMPARE(b.pickFolder.asked().size(), 0u);
}

// Only a real change of folder may raise the flag. The same path written in other letter case or
// with forward slashes counts as the same folder, so the first two rows expect false.
void WorkspaceControllerTest::folderChangedFlag_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("after");
  QTest::addColumn<bool>("changed");
  QTest::newRow("letter case") << "C:\\Photos\\Anna" << "c:\\photos\\anna" << false;
  QTest::newRow("slashes") << "C:\\Photos\\Anna" << "C:/Photos/Anna" << false;
  QTest::newRow("another folder") << "C:\\Photos\\Anna" << "C:\\Photos\\Ben" << true;
}

void WorkspaceControllerTest::folderChangedFlag() {
  QFETCH(QString, before);
  QFETCH(QString, after);
  QFETCH(bool, changed);
  DiskFacts disk;
  disk.manifestCount = 5;
  Bench b(withFolder(freshProject(), before.toStdString()), disk);
  b.controller->chooseFolder();
  settleEvents();
  // Saying yes lets the dialog open. Without this answer pickAndSave() would have no open dialog
  // to answer.
  b.confirm.answer(true);
  settleEvents();
  b.pickAndSave(after.toStdString());
  QCOMPARE(b.state().folderChanged, changed);
  // It stays set once new previews are made.
  b.fake.scan.answer(scanOf(2));
  settleEvents();
  // The scan that followed the save is finished, so the previews start from its result at once and
  // finishPreviews() can answer them without a second scan.
  b.controller->createPreviews();
  settleEvents();
  b.finishPreviews(runOf(2));
  QCOMPARE(b.state().folderChanged, changed);
}

void WorkspaceControllerTest::nothingRunsOnTheOldFolderWhileTheNewIsSaved() {
  Bench b(withFolder(freshProject(), "/old"));
  // Builds the menu rows from the page's current state, as the page itself would, and reads
  // whether the scan entry can be pressed. If the row were missing it returns true, so the two
  // checks that expect a disabled entry fail instead of passing by accident.
  const auto scanEntry = [&b] {
    for (const MoreMenuRow& row :
         moreMenuRows(b.state(), b.controller->view(), b.controller->stage(), true, b.controller->workflowFacts())) {
      if (row.value == MoreEntry::scan) return row.enabled;
    }
    return true;
  };
  QVERIFY(scanEntry());
  b.controller->chooseFolder();
  settleEvents();
  QVERIFY(!scanEntry());  // the folder dialog is open
  b.pickFolder.answer(std::string("/new"));
  settleEvents();
  QVERIFY(!scanEntry());  // the new folder is being saved
  // These calls go past the disabled menu entry on purpose: the controller itself has to refuse
  // them while the save is open, not just the menu.
  b.controller->runScan();
  b.controller->createPreviews();
  settleEvents();
  QCOMPARE(b.fake.scan.asked().size(), 0u);
  b.updateSourceFolder.answer(withFolder(b.state().project, "/new"));
  settleEvents();
  // Exactly one scan, the one the folder choice starts after its save. The two refused calls must
  // not have been queued to run later.
  QCOMPARE(b.fake.scan.asked().size(), 1u);
  QCOMPARE(std::get<1>(b.fake.scan.asked().at(0)), std::string("/new"));
  // Arranging from here on reads the new folder.
  QCOMPARE(b.controller->workflow()->project().sourceFolder, std::optional<std::string>("/new"));
}

// The new folder counts only once it is saved. When the save throws, the page keeps the old one,
// shows the failure in the scan's error block with the exception's text as detail, offers the
// folder choice again and starts no scan.
void WorkspaceControllerTest::failedFolderSaveKeepsTheOldFolder() {
  Bench b(withFolder(freshProject(), "/old"));
  b.controller->chooseFolder();
  settleEvents();
  b.pickFolder.answer(std::string("/new"));
  settleEvents();
  b.updateSourceFolder.fail(std::make_exception_ptr(std::runtime_error("read-only disk")));
  settleEvents();
  QCOMPARE(b.state().project.sourceFolder, std::optional<std::string>("/old"));
  QVERIFY(b.state().scanError);
  QCOMPARE(b.state().scanError->message, std::string("We couldn't save the photo folder. Try choosing it again."));
  QCOMPARE(b.state().scanError->detail, std::string("read-only disk"));
  QCOMPARE(b.state().scanError->actionLabel, std::string("Choose photo folder"));
  QCOMPARE(b.fake.scan.asked().size(), 0u);
  // One failure gives one errorShown signal.
  QCOMPARE(b.errorsShown, 1);
}

void WorkspaceControllerTest::scanOutcomes_data() {
  QTest::addColumn<int>("outcome");  // 0 found, 1 cancelled, 2 cannot start, 3 other failure
  QTest::addColumn<QString>("error");
  QTest::addColumn<bool>("hasScan");
  // An empty error text means that no error block is expected. Cancelling leaves neither an error
  // nor a result, so it is the only row where both are missing.
  QTest::newRow("found") << 0 << "" << true;
  QTest::newRow("cancelled: no error, no result") << 1 << "" << false;
  QTest::newRow("cannot start") << 2 << "Folder does not exist: /photos" << false;
  QTest::newRow("other failure") << 3 << "disk on fire" << false;
}

void WorkspaceControllerTest::scanOutcomes() {
  QFETCH(int, outcome);
  QFETCH(QString, error);
  QFETCH(bool, hasScan);
  Bench b(withFolder(freshProject(), "/photos"));
  b.controller->runScan();
  settleEvents();
  // A cancelled scan arrives as an exception of its own type and has to be told apart from the
  // other two, which both end as an error block with the exception's text as its detail.
  if (outcome == 0) b.fake.scan.answer(scanOf(2));
  if (outcome == 1) b.fake.scan.fail(std::make_exception_ptr(ScanCancelledException()));
  if (outcome == 2) b.fake.scan.fail(std::make_exception_ptr(ScanException("Folder does not exist: /photos")));
  if (outcome == 3) b.fake.scan.fail(std::make_exception_ptr(std::runtime_error("disk on fire")));
  settleEvents();
  QVERIFY(!b.state().scanning);
  QCOMPARE(b.state().scan.has_value(), hasScan);
  // A missing error block is read as an empty string, so one comparison serves the rows with and
  // without an error.
  QCOMPARE(b.state().scanError ? QString::fromStdString(b.state().scanError->detail) : QString(), error);
  QCOMPARE(b.errorsShown, error.isEmpty() ? 0 : 1);
}

void WorkspaceControllerTest::createPreviewsScansFirst() {
  // Each pass builds its own Bench, so the call counts start from zero again. With 2 photos found
  // the preview run starts; with 0 the flow ends after the scan and the page must not be left
  // showing a run.
  for (const int found : {2, 0}) {
    Bench b(withFolder(freshProject(), "/photos"));
    b.controller->createPreviews();
    settleEvents();
    QCOMPARE(b.fake.scan.asked().size(), 1u);
    b.fake.scan.answer(scanOf(found));
    settleEvents();
    // A scan that found nothing prepares nothing.
    QCOMPARE(b.fake.processPreviews.asked().size(), found > 0 ? 1u : 0u);
    QCOMPARE(b.state().creatingPreviews, found > 0);
  }
}

void WorkspaceControllerTest::previewRunOutcomes_data() {
  QTest::addColumn<int>("outcome");  // 0 all ready, 1 some failed, 2 cancelled, 3 failure
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("error");
  // The message is what the page announces, the flag whether it shows an error block. A failed run
  // has the block and no message, a cancelled one has neither, and photos that failed one by one
  // are no error of the run.
  QTest::newRow("all ready") << 0 << "Previews are ready." << false;
  QTest::newRow("some failed") << 1 << "Previews done \u2014 1 not included." << false;
  QTest::newRow("cancelled: no message") << 2 << "" << false;
  QTest::newRow("failure") << 3 << "" << true;
}

void WorkspaceControllerTest::previewRunOutcomes() {
  QFETCH(int, outcome);
  QFETCH(QString, message);
  QFETCH(bool, error);
  Bench b(withFolder(freshProject(), "/photos"));
  b.controller->createPreviews();
  settleEvents();
  b.fake.scan.answer(scanOf(4));
  settleEvents();
  // The total comes from the scan's four photos and is already known before the run reports any
  // progress.
  QCOMPARE(b.state().previewsTotal, 4);
  b.fake.processPreviews.progress(2, 4);
  settleEvents();
  QCOMPARE(b.state().previewsDone, 2);
  // Counted just before the run ends, so the reads made while the page opened do not matter and
  // the last check sees only what the end of the run adds.
  const int readsBefore = static_cast<int>(b.fake.readDisk.asked().size());
  if (outcome == 0) b.finishPreviews(runOf(4));
  if (outcome == 1) b.finishPreviews(runOf(3, 1));
  if (outcome == 2) b.finishPreviews(runOf(2, 0, true));
  // fail() does not run the events by itself as finishPreviews() does, hence the settleEvents()
  // after these lines for this case.
  if (outcome == 3) b.fake.processPreviews.fail(std::make_exception_ptr(std::runtime_error("disk full")));
  settleEvents();
  QVERIFY(!b.state().creatingPreviews);
  QCOMPARE(b.messages.join("|"), message);
  QCOMPARE(b.state().previewError.has_value(), error);
  if (error) QCOMPARE(b.state().previewError->detail, std::string("disk full"));
  // Every run ends with a fresh look at the project folder.
  QCOMPARE(static_cast<int>(b.fake.readDisk.asked().size()), readsBefore + 1);
}

// The read at the end of a package creation can finish before the one started with the page:
// the older facts (no package yet) must not come back over the newer.
void WorkspaceControllerTest::anOlderReadFinishingLastChangesNothing() {
  DiskFacts previewsOnly;
  previewsOnly.manifestCount = 3;
  previewsOnly.previewIds = {"p_a", "p_b", "p_c"};
  Bench b(withFolder(freshProject(), "/photos"), previewsOnly);
  // Replaces the standing answer set by Bench, so that reads from here on stay open and can be
  // answered in any order.
  b.fake.readDisk.answerLater();
  // Two reads in a known order: the first started is the older one. Both must be open at once,
  // which the check below makes sure of, or the test would not show any overlap.
  kit::startFlow("older", nullptr, b.controller->refreshDisk());
  kit::startFlow("newer", nullptr, b.controller->refreshDisk());
  settleEvents();
  QCOMPARE(b.fake.readDisk.open(), 2);

  DiskFacts withPackage = diskWithPackage();
  withPackage.previewIds = {"p_a", "p_b", "p_c"};
  // The newer read finishes first and brings the package. The plain answer() further down then
  // reaches the older read, the only one still open, whose facts have no package.
  QVERIFY(b.fake.readDisk.answerNewest(withPackage));
  settleEvents();
  QVERIFY(b.state().diskPackage);
  QVERIFY(b.fake.readDisk.answer(previewsOnly));
  settleEvents();
  QVERIFY(b.state().diskPackage);
  QCOMPARE(b.state().diskPackage->path, withPackage.package->path);
  // The stage is worked out from the facts, so it would fall back as well if the older ones had
  // been taken.
  QCOMPARE(b.controller->stage(), WorkspaceStage::packageReady);
}

// The question guards a package that would be replaced, whether it was found on disk or made since
// the page opened. The first package of a project is made without asking.
void WorkspaceControllerTest::packageAsksOnlyWhenOneExists_data() {
  QTest::addColumn<bool>("onDisk");
  QTest::addColumn<bool>("madeHere");
  QTest::addColumn<bool>("asked");
  QTest::newRow("none yet") << false << false << false;
  QTest::newRow("a file on disk") << true << false << true;
  QTest::newRow("made since the page opened") << false << true << true;
}

void WorkspaceControllerTest::packageAsksOnlyWhenOneExists() {
  QFETCH(bool, onDisk);
  QFETCH(bool, madeHere);
  QFETCH(bool, asked);
  DiskFacts disk;
  disk.manifestCount = 3;
  if (onDisk) disk = diskWithPackage();
  Bench b(withFolder(freshProject(), "/photos"), disk);
  // The disk fake goes on reporting no package even after this creation. The question that follows
  // can therefore come only from the page remembering its own result.
  if (madeHere) {
    b.controller->createPackage();
    settleEvents();
    b.fake.createPackage.answer(packageOf());
    settleEvents();
  }
  b.controller->createPackage();
  settleEvents();
  QCOMPARE(b.confirm.asked().size(), asked ? 1u : 0u);
  if (asked) {
    QCOMPARE(std::get<0>(b.confirm.asked()[0]).confirmLabel, QString("Replace"));
    b.confirm.answer(false);
    settleEvents();
  }
  // The question is answered with no, so a call that was asked about creates nothing. Worked out
  // for the rows: none yet gives 0 + 1 = 1, a file on disk 0 + 0 = 0, and made here 1 + 0 = 1,
  // which is the creation from the setup.
  QCOMPARE(b.fake.createPackage.asked().size(), (madeHere ? 1u : 0u) + (asked ? 0u : 1u));
}

void WorkspaceControllerTest::packageOutcomes_data() {
  QTest::addColumn<int>("outcome");  // 0 made, 1 signing, 2 verification, 3 other
  QTest::addColumn<QString>("error");
  // The user reads a text chosen by the kind of failure, not the exception's own words. Each of
  // the three texts ends by saying that no package was created.
  QTest::newRow("made") << 0 << "";
  QTest::newRow("signing") << 1
                           << "We couldn't create the project package because the protection step isn't available "
                              "right now. No project package was created.";
  QTest::newRow("verification") << 2
                                << "The project package didn't pass its safety check, so it was not kept. No project "
                                   "package was created.";
  QTest::newRow("other") << 3 << "We couldn't create the project package. No project package was created.";
}

void WorkspaceControllerTest::packageOutcomes() {
  QFETCH(int, outcome);
  QFETCH(QString, error);
  DiskFacts disk;
  disk.manifestCount = 3;
  Bench b(withFolder(freshProject(), "/photos"), disk);
  b.controller->createPackage();
  settleEvents();
  QVERIFY(b.state().packaging);
  // The types of the exceptions select the message: one for signing, one for packaging and a
  // general one for the rest.
  if (outcome == 0) b.fake.createPackage.answer(packageOf());
  if (outcome == 1) b.fake.createPackage.fail(std::make_exception_ptr(SigningException("signer down")));
  if (outcome == 2) b.fake.createPackage.fail(std::make_exception_ptr(PackageException("Package verification failed: x")));
  if (outcome == 3) b.fake.createPackage.fail(std::make_exception_ptr(std::runtime_error("boom")));
  settleEvents();
  QVERIFY(!b.state().packaging);
  QCOMPARE(b.state().packageError ? QString::fromStdString(b.state().packageError->message) : QString(), error);
  if (outcome == 0) {
    // The summary shown by the page must carry over the package id and the signing key id from the
    // result given by packageOf().
    QCOMPARE(b.state().packageSummary->packageId, std::optional<std::string>("pkg_1"));
    QCOMPARE(b.state().packageSummary->signingKeyId, std::optional<std::string>("dev-key"));
    QCOMPARE(b.messages, QStringList{"Project package ready."});
  }
}

void WorkspaceControllerTest::stepsThatThrowBecomeErrorBlocks_data() {
  QTest::addColumn<int>("step");  // 0 scan, 1 previews, 2 package
  QTest::addColumn<bool>("foreign");  // a value that is not a std::exception
  // Three steps with two kinds of thrown value give six rows. addRow() formats the row's name, so
  // a failing row can be read by step and kind.
  for (int step = 0; step < 3; ++step) {
    const char* names[] = {"scan", "previews", "package"};
    QTest::addRow("%s throws a std::exception", names[step]) << step << false;
    QTest::addRow("%s throws something else", names[step]) << step << true;
  }
}

void WorkspaceControllerTest::stepsThatThrowBecomeErrorBlocks() {
  QFETCH(int, step);
  QFETCH(bool, foreign);
  DiskFacts disk;
  disk.manifestCount = 3;
  Bench b(withFolder(freshProject(), "/photos"), disk);
  // The records' members throw before any job starts.
  WorkspacePageServices services;
  // Throws in the call itself, before there is a job that could report the failure. The return
  // type is written out because a body that only throws would otherwise be taken as returning
  // void, and the members assigned below have to return a started job.
  const auto thrower = [foreign]() -> kit::JobRegistry::Started {
    if (foreign) throw 42;
    throw std::runtime_error("no such device");
  };
  WorkspaceServices broken = b.fake.services();
  // The three steps all throw, so each row can press its own step on the same set of records. The
  // remaining members are the ordinary fakes.
  broken.scan = [thrower](Project, std::string) { return thrower(); };
  broken.processPreviews = [thrower](Project, ScanResult) { return thrower(); };
  broken.createPackage = [thrower](Project) { return thrower(); };
  services.workspace = broken;
  services.jobs = &b.jobs;
  WorkspaceController controller(withFolder(freshProject(), "/photos"), services,
                                 {b.confirm.member(), b.tell.member(), b.askFinished.member(), b.pickFolder.member()});
  int shown = 0;
  QObject::connect(&controller, &WorkspaceController::errorShown, [&shown] { ++shown; });
  if (step == 1) {
    // Previews need a scan first; that one goes through.
    WorkspaceServices scanning = broken;
    // Takes back the working scan alone. With the throwing one, creating previews would already
    // fail at its scan, and the error would land in the wrong block.
    scanning.scan = b.fake.services().scan;
    services.workspace = scanning;
  }
  WorkspaceController previews(withFolder(freshProject(), "/photos"), services,
                               {b.confirm.member(), b.tell.member(), b.askFinished.member(), b.pickFolder.member()});
  QObject::connect(&previews, &WorkspaceController::errorShown, [&shown] { ++shown; });
  // Both controllers exist in every row but only one is used, so the shared counter sees the
  // signals of that one. The second is there for the previews row with its working scan.
  WorkspaceController& target = step == 1 ? previews : controller;
  if (step == 0) target.runScan();
  if (step == 1) {
    target.createPreviews();
    settleEvents();
    b.fake.scan.answer(scanOf(2));
  }
  if (step == 2) target.createPackage();
  settleEvents();
  const WorkspacePageState& s = target.state();
  QVERIFY(!s.busy());
  // Each step has its own error slot in the state, and the failure has to be in the slot of the
  // step that was pressed.
  const std::optional<StepError>& error = step == 0 ? s.scanError : step == 1 ? s.previewError : s.packageError;
  QVERIFY(error);
  // A std::exception gives its text as detail. The thrown int has none, so the page falls back to
  // a fixed text.
  QCOMPARE(QString::fromStdString(error->detail), foreign ? QString("Unknown error") : QString("no such device"));
  QCOMPARE(shown, 1);
}

void WorkspaceControllerTest::reopenedPageAttachesToTheRunningJob() {
  Bench b(withFolder(freshProject(), "/photos"));
  b.controller->createPreviews();
  settleEvents();
  b.fake.scan.answer(scanOf(10));
  settleEvents();
  b.fake.processPreviews.progress(3, 10);
  settleEvents();
  // The page closes while its run goes on; a new page of the project finds the run.
  b.controller.reset();
  // No page is listening now. This progress can reach the new page only through the registry,
  // which is why the check below expects 6 and not the 3 that the first page saw.
  b.fake.processPreviews.progress(6, 10);
  settleEvents();
  b.controller = b.make(withFolder(freshProject(), "/photos"));
  QVERIFY(b.state().creatingPreviews);
  QCOMPARE(b.state().previewsDone, 6);
  QCOMPARE(b.state().previewsTotal, 10);
  b.finishPreviews(runOf(10));
  QVERIFY(!b.state().creatingPreviews);
  // The result and the closing message go to the page that attached, though it did not start the
  // run. One message in the list shows that the closed page no longer speaks.
  QCOMPARE(b.state().previews->photos.size(), 10u);
  QCOMPARE(b.messages, QStringList{"Previews are ready."});
}

// Two pages of one project share a registry, and the project may have one writing job at a time.
// Both a different step and the same step are pressed on the second page while the first page's
// package is being made.
void WorkspaceControllerTest::secondPressStartsNoSecondWriter() {
  Bench b(withFolder(freshProject(), "/photos"));
  // Another page of the same project runs its package.
  DiskFacts disk;
  disk.manifestCount = 3;
  // A second page over the same registry and fakes. It is declared after the bench and so
  // destroyed before it, which matters because its signals write into the bench.
  auto other = b.make(withFolder(freshProject(), "/photos"));
  other->createPackage();
  settleEvents();
  QCOMPARE(b.fake.createPackage.open(), 1);
  b.controller->runScan();
  b.controller->createPackage();
  settleEvents();
  QCOMPARE(b.fake.scan.asked().size(), 0u);
  QCOMPARE(b.fake.createPackage.asked().size(), 1u);
  // The refused press follows the running job instead.
  QVERIFY(b.state().packaging);
  // One answer ends the job, and both pages must stop showing it as running.
  b.fake.createPackage.answer(packageOf());
  settleEvents();
  QVERIFY(!b.state().packaging);
  QVERIFY(!other->state().packaging);
}

void WorkspaceControllerTest::shareIsSentOncePerKey() {
  Bench b(withFolder(freshProject(), "/photos"));
  QCOMPARE(b.putShare.asked().size(), 0u);  // no access code, nothing sent
  // The bench opened with no access code. Changing the standing answer has no effect until the
  // page reads again, so refreshDisk() follows.
  b.readAccessCode.answerAlways(kCode);
  b.controller->refreshDisk();
  settleEvents();
  QCOMPARE(b.putShare.asked().size(), 1u);
  const ProjectShare sent = std::get<0>(b.putShare.asked()[0]);
  QCOMPARE(sent.accessCode, kCode);
  QCOMPARE(sent.projectName, std::string("Anna"));
  QCOMPARE(sent.eventName, std::string("Wedding"));
  b.putShare.answer();
  settleEvents();
  // The code and the project are the same as in the share that went through, so this second
  // refresh must not send anything.
  b.controller->refreshDisk();
  settleEvents();
  QCOMPARE(b.putShare.asked().size(), 1u);
}

namespace {
// Qt takes a plain function as message handler, which cannot hold a capture, so the handler finds
// its list through this pointer. It must be set whenever capture() is installed, as capture() uses
// it without a check.
QStringList* captured = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& message) { captured->append(message); }
}  // namespace

void WorkspaceControllerTest::shareFailureIsRetriedAndNeverLogged() {
  QStringList log;
  captured = &log;
  // Returns the handler that was active before, to be put back at the end.
  const QtMessageHandler before = qInstallMessageHandler(capture);
  {
    // The bench lives in a block of its own, so that its teardown also happens while messages are
    // being captured and is covered by the search at the end.
    Bench b(withFolder(freshProject(), "/photos"));
    b.readAccessCode.answerAlways(kCode);
    b.controller->refreshDisk();
    settleEvents();
    // The failure's own text contains the access code. Logging the exception as it stands would
    // put the code into the log, and that is what the last loop looks for.
    b.putShare.fail(std::make_exception_ptr(
        std::runtime_error("PUT /projects/prj failed: {\"access_code\":\"" + kCode + "\"}")));
    settleEvents();
    b.controller->refreshDisk();
    settleEvents();
    // A share that failed does not count as sent, so the next refresh tries again: one failed call
    // and one retry make two.
    QCOMPARE(b.putShare.asked().size(), 2u);
    b.putShare.answer();
    settleEvents();
  }
  // The old handler goes back first and the pointer is cleared after it, since a message arriving
  // in the other order would reach capture() with no list.
  qInstallMessageHandler(before);
  captured = nullptr;
  for (const QString& line : log) QVERIFY2(!line.contains(QString::fromStdString(kCode)), qPrintable(line));
}

// The access code is there, which inside the shell would be enough to send the share. Only the
// missing shell members keep it from being sent.
void WorkspaceControllerTest::noShareOutsideTheShell() {
  Bench b(withFolder(freshProject(), "/photos"), {}, false);
  b.readAccessCode.answerAlways(kCode);
  b.controller->refreshDisk();
  settleEvents();
  QCOMPARE(b.putShare.asked().size(), 0u);
}

void WorkspaceControllerTest::openFolderFailureShowsUntilTheNextRun() {
  Bench b(withFolder(freshProject(), "/photos"));
  b.controller->showSourceFolder();
  settleEvents();
  QCOMPARE(std::get<0>(b.fake.openFolder.asked()[0]), std::string("/photos"));
  // This operation hands back its failure as a text and does not throw, and the page shows the
  // text as it is.
  b.fake.openFolder.answer(std::string("Folder does not exist: /photos"));
  settleEvents();
  QCOMPARE(b.state().openError, std::optional<std::string>("Folder does not exist: /photos"));
  // The message is no lasting state: by the time a new preview run is under way it has to be gone.
  b.controller->createPreviews();
  settleEvents();
  b.fake.scan.answer(scanOf(1));
  settleEvents();
  QVERIFY(!b.state().openError);
}

void WorkspaceControllerTest::completion_data() {
  QTest::addColumn<bool>("confirmed");
  QTest::addColumn<bool>("saved");
  QTest::addColumn<QString>("message");
  // Only a confirmed and saved completion changes the record. A successful save says nothing,
  // while a failed one is announced, since nothing else would show that the press had no effect.
  QTest::newRow("not yet") << false << false << "";
  QTest::newRow("marked") << true << true << "";
  QTest::newRow("save failed") << true << false << "Couldn't save that. Please try again.";
}

void WorkspaceControllerTest::completion() {
  QFETCH(bool, confirmed);
  QFETCH(bool, saved);
  QFETCH(QString, message);
  Bench b(withFolder(freshProject(), "/photos"));
  b.controller->markComplete();
  settleEvents();
  b.askFinished.answer(confirmed);
  settleEvents();
  QCOMPARE(b.fake.setCompleted.asked().size(), confirmed ? 1u : 0u);
  if (confirmed) {
    // The same value as the fixed clock in make(), so this checks that the page takes the time
    // from its own clock service.
    const Timestamp now(std::chrono::seconds(1'800'000'000));
    QCOMPARE(std::get<1>(b.fake.setCompleted.asked()[0]), std::optional<Timestamp>(now));
    // The store answers with the whole updated project, and the page is expected to take over that
    // record. When the save fails, the record stays without a completion time.
    Project done = b.state().project;
    done.completedAt = now;
    if (saved) b.fake.setCompleted.answer(done);
    else b.fake.setCompleted.fail(std::make_exception_ptr(std::runtime_error("disk")));
    settleEvents();
  }
  QCOMPARE(b.state().project.completedAt.has_value(), saved);
  // The workflow holds a project of its own, which has to follow the page's. Both are checked so
  // that they cannot drift apart.
  QCOMPARE(b.controller->workflow()->project().completedAt.has_value(), saved);
  QCOMPARE(b.messages.join("|"), message);
}

void WorkspaceControllerTest::completionInTheEditorBecomesThePagesRecord_data() {
  QTest::addColumn<bool>("saved");
  QTest::newRow("marked complete in the editor") << true;
  QTest::newRow("the editor's save failed") << false;
}

void WorkspaceControllerTest::completionInTheEditorBecomesThePagesRecord() {
  QFETCH(bool, saved);
  Bench b(withFolder(freshProject(), "/photos"));
  const Timestamp now(std::chrono::seconds(1'800'000'000));
  // What the editor calls after "Mark complete" in its finished question.
  ArrangeServices editor = b.controller->editorServices();
  bool failed = false;
  // The wrapped operation must still pass its failure on, because the editor has to know of it:
  // the flag ends up true exactly when the save failed.
  QCoro::Task<> marking = raisedInto(editor.setCompleted(b.state().project, now), &failed);
  settleEvents();
  QCOMPARE(b.fake.setCompleted.asked().size(), 1u);
  Project done = b.state().project;
  done.completedAt = now;
  if (saved) b.fake.setCompleted.answer(done);
  else b.fake.setCompleted.fail(std::make_exception_ptr(std::runtime_error("disk")));
  settleEvents();
  QCOMPARE(failed, !saved);
  // The page's card, a later "Mark project complete" and a reopened editor read this record.
  QCOMPARE(b.state().project.completedAt, saved ? std::optional<Timestamp>(now) : std::nullopt);
  QCOMPARE(b.controller->workflow()->project().completedAt.has_value(), saved);
  QVERIFY(b.messages.isEmpty());  // the editor says it itself
}

void WorkspaceControllerTest::runsFromTheEditorReloadTheSelections_data() {
  QTest::addColumn<bool>("undo");
  QTest::newRow("an arrangement") << false;
  QTest::newRow("an undo") << true;
}

void WorkspaceControllerTest::runsFromTheEditorReloadTheSelections() {
  QFETCH(bool, undo);
  Bench b(withFolder(freshProject(), "/photos"));
  const Project project = b.state().project;
  ArrangeServices editor = b.controller->editorServices();
  // The page has already loaded selections while opening, so only the difference from here on
  // counts.
  const int loads = b.controller->workflow()->loadCount();
  if (undo) {
    QVERIFY(editor.undo(project, "arr_1").fresh);
  } else {
    QVERIFY(editor.execute(project, ImportedSelection{}, IssuedPackageRecord{}, ArrangePlan{}, "/out", std::nullopt).fresh);
  }
  settleEvents();
  QCOMPARE(b.controller->workflow()->loadCount(), loads);  // nothing new on disk yet
  // The reload belongs to the end of the run. At its start there is nothing new to read, which the
  // check before this line pins down, and afterwards exactly one more load is expected.
  if (undo) b.fake.undo.answer({});
  else b.fake.execute.answer({});
  settleEvents();
  // The all-selections dialog, open over the editor or opened next, reads what the run left.
  QCOMPARE(b.controller->workflow()->loadCount(), loads + 1);
}

void WorkspaceControllerTest::stepsRefusedForAnotherJobSayWhy_data() {
  QTest::addColumn<int>("running");  // 0 import, 1 arrangement, 2 undo
  QTest::addColumn<int>("step");     // 0 "Scan again", 1 "Redo previews", 2 "Create a new project package"
  QTest::addColumn<QString>("text");
  const char* steps[] = {"scan again", "redo previews", "new package"};
  const char* jobs[] = {"import", "arrangement", "undo"};
  // The first sentence depends only on the job that is running and the rest is the same for each
  // row. "redo previews during an undo" is running 2 with step 1, so it expects the third sentence
  // followed by the common ending.
  const QString said[] = {"A customer selection is being imported into this project.",
                          "Photos of this project are being arranged.", "An arrangement of this project is being undone."};
  for (int running = 0; running < 3; ++running) {
    for (int step = 0; step < 3; ++step) {
      QTest::addRow("%s during an %s", steps[step], jobs[running])
          << running << step << said[running] + " Nothing was changed. Try again when it has finished.";
    }
  }
}

void WorkspaceControllerTest::stepsRefusedForAnotherJobSayWhy() {
  QFETCH(int, running);
  QFETCH(int, step);
  QFETCH(QString, text);
  Bench b(withFolder(freshProject(), "/photos"));
  // Brings the page to a finished scan and a finished preview run first. The refused step could
  // otherwise destroy results without the test noticing.
  b.controller->runScan();
  settleEvents();
  b.fake.scan.answer(scanOf(3));
  settleEvents();
  b.controller->createPreviews();
  settleEvents();
  b.finishPreviews(runOf(3));
  // Drops "Previews are ready." from the setup, so that the refusal must be the only message left.
  b.messages.clear();
  const Project project = b.state().project;
  // Started on the fakes directly and not through this controller. The page can learn of the job
  // only from the shared registry, where it is held under the same project.
  if (running == 0) b.fake.importBytes.member()("{}", project.projectId, "selection.json");
  if (running == 1) {
    b.fake.execute.member()(project, ImportedSelection{}, IssuedPackageRecord{}, ArrangePlan{}, "/out", std::nullopt);
  }
  if (running == 2) b.fake.undo.member()(project, "arr_1");
  if (step == 0) b.controller->runScan();
  if (step == 1) b.controller->createPreviews();
  if (step == 2) b.controller->createPackage();
  settleEvents();
  QCOMPARE(b.messages, QStringList{text});
  // One scan and one preview run are those of the setup, so the refused step has called neither of
  // them again.
  QCOMPARE(b.fake.scan.asked().size(), 1u);
  QCOMPARE(b.fake.processPreviews.asked().size(), 1u);
  QCOMPARE(b.fake.createPackage.asked().size(), 0u);
  // What the page showed stays: the last scan and preview run, no error, nothing running.
  QVERIFY(!b.state().busy());
  QCOMPARE(b.state().scan->photos.size(), 3u);
  QCOMPARE(b.state().previews->photos.size(), 3u);
  QVERIFY(!b.state().scanError && !b.state().previewError && !b.state().packageError);
  // The bench's destructor does not end these three operations, so the test does it here. Which of
  // them is open depends on the row.
  b.fake.importBytes.answer({});
  b.fake.execute.answer({});
  b.fake.undo.answer({});
  settleEvents();
}

void WorkspaceControllerTest::aFolderPickerThatThrowsGivesTheStepsBack() {
  Bench b(withFolder(freshProject(), "/old"));
  // Here a missing row counts as disabled, the opposite of the helper in the test for saving a
  // folder, because the checks that matter at the end expect enabled entries.
  const auto enabled = [&b](MoreEntry entry) {
    for (const MoreMenuRow& row :
         moreMenuRows(b.state(), b.controller->view(), b.controller->stage(), true, b.controller->workflowFacts())) {
      if (row.value == entry) return row.enabled;
    }
    return false;
  };
  int changes = 0;
  QObject::connect(b.controller.get(), &WorkspaceController::changed, [&changes] { ++changes; });
  bool raised = false;
  // Unlike a failed save, which becomes an error block, a failing dialog is passed on to the
  // caller. Awaiting the step through raisedInto() makes that visible.
  QCoro::Task<> choosing = raisedInto(b.controller->chooseFolder(), &raised);
  settleEvents();
  QVERIFY(!enabled(MoreEntry::folder));
  // Opening the dialog may already have sent the signal, so only signals after this point show
  // that the page was told of the failure.
  const int before = changes;
  b.pickFolder.fail(std::make_exception_ptr(std::runtime_error("no dialog")));
  settleEvents();
  QVERIFY(raised);  // the window's message bar says it
  // The page is told, so "Change photo folder" and "Scan again" come back at once.
  QVERIFY(changes > before);
  QVERIFY(enabled(MoreEntry::folder));
  QVERIFY(enabled(MoreEntry::scan));
}

void WorkspaceControllerTest::leaving_data() {
  QTest::addColumn<int>("running");  // 0 nothing, 1 scan, 2 package
  QTest::addColumn<bool>("answer");  // the answer to "Stop and leave?"
  QTest::addColumn<bool>("leaves");
  // The answer matters only for a running scan. With nothing running no question comes up, and
  // during a package the page only tells the user to wait and stays, whatever the column holds.
  QTest::newRow("idle") << 0 << false << true;
  QTest::newRow("scan, keep working") << 1 << false << false;
  QTest::newRow("scan, stop and leave") << 1 << true << true;
  QTest::newRow("package: almost done") << 2 << false << false;
}

void WorkspaceControllerTest::leaving() {
  QFETCH(int, running);
  QFETCH(bool, answer);
  QFETCH(bool, leaves);
  DiskFacts disk;
  disk.manifestCount = 3;
  Bench b(withFolder(freshProject(), "/photos"), disk);
  if (running == 1) b.controller->runScan();
  if (running == 2) b.controller->createPackage();
  settleEvents();
  // Stays empty until mayLeave() has finished, so a question that never ends fails the comparison
  // below instead of passing for a no.
  std::optional<bool> result;
  // The coroutine reaches the test's variables through the lambda object, so that object needs a
  // name and must live until the coroutine has ended. Called as a temporary it would be gone while
  // the question is still open.
  auto asking = [&]() -> QCoro::Task<> { result = co_await b.controller->mayLeave(); };
  asking();
  settleEvents();
  if (running == 1) {
    QCOMPARE(std::get<0>(b.confirm.asked().at(0)).title, QString("Stop and leave?"));
    b.confirm.answer(answer);
  }
  if (running == 2) {
    QCOMPARE(std::get<0>(b.tell.asked().at(0)).title, QString("Almost done"));
    b.tell.answer();
  }
  settleEvents();
  QCOMPARE(result, std::optional<bool>(leaves));
  if (running == 1) {
    // Stopping only raises the job's cancel flag. "Keep working" must leave the flag down, so it
    // equals the answer in both rows.
    QCOMPARE(*b.fake.scan.oldest()->cancelled, answer);
    QCOMPARE(b.state().scanning, true);  // the scan ends through its job
  }
}

void WorkspaceControllerTest::selectionStages_data() {
  QTest::addColumn<std::vector<ImportedSelection>>("selections");
  QTest::addColumn<std::vector<ArrangementInfo>>("arrangements");
  QTest::addColumn<int>("stage");
  QTest::addColumn<int>("pill");
  // The two enums go through the table as ints, and the test converts its own values in the same
  // way before comparing.
  const auto stage = [](WorkspaceStage s) { return static_cast<int>(s); };
  const auto pill = [](DashboardStatus s) { return static_cast<int>(s); };
  QTest::newRow("no selection") << std::vector<ImportedSelection>{} << std::vector<ArrangementInfo>{}
                                << stage(WorkspaceStage::packageReady) << pill(DashboardStatus::packageReady);
  QTest::newRow("received") << std::vector{received("s1")} << std::vector<ArrangementInfo>{}
                            << stage(WorkspaceStage::selectionReceived) << pill(DashboardStatus::selectionReceived);
  QTest::newRow("arranged") << std::vector{received("s1")}
                            << std::vector{arrangementOf(ArrangementState::active, "s1")}
                            << stage(WorkspaceStage::arranged) << pill(DashboardStatus::arrangementCompleted);
  // The stage and the pill are separate readings: after an undo the stage says so, while the pill
  // goes back to showing a received selection.
  QTest::newRow("undone") << std::vector{received("s1")} << std::vector{arrangementOf(ArrangementState::undone, "s1")}
                          << stage(WorkspaceStage::arrangementUndone) << pill(DashboardStatus::selectionReceived);
  // A changed file never takes the page past its package, and the pill says why.
  QTest::newRow("tampered") << std::vector{received("s1", false)} << std::vector<ArrangementInfo>{}
                            << stage(WorkspaceStage::packageReady) << pill(DashboardStatus::needsAttention);
}

void WorkspaceControllerTest::selectionStages() {
  QFETCH(std::vector<ImportedSelection>, selections);
  QFETCH(std::vector<ArrangementInfo>, arrangements);
  QFETCH(int, stage);
  QFETCH(int, pill);
  Bench bench(withFolder(freshProject(), "/photos"), diskWithPackage());
  QCOMPARE(bench.controller->stage(), WorkspaceStage::packageReady);
  // The page opened with empty lists, as the check above shows. The new lists reach it only
  // through the refresh further down.
  bench.fake.listImports.answerAlways(selections);
  bench.fake.listArrangements.answerAlways(arrangements);
  // Created after the page has opened, so it records only the signals that the refresh causes.
  QSignalSpy changed(bench.controller.get(), &WorkspaceController::changed);
  bench.controller->workflow()->refresh();
  settleEvents();
  QVERIFY(!changed.isEmpty());  // the page rebuilds on the workflow's changes
  QCOMPARE(static_cast<int>(bench.controller->stage()), stage);
  const SelectionFacts facts = bench.controller->selectionFacts();
  // The pill depends on the stage and on whether a selection needs attention. That second part is
  // how the tampered row gets a warning though its stage stays at packageReady.
  QCOMPARE(static_cast<int>(pillFor(bench.controller->stage(), facts.needsAttention())), pill);
  // A tampered selection still counts as held, so this follows the list alone and not the stage.
  QCOMPARE(bench.controller->workflowFacts().holdsSelections, !selections.empty());
}

void WorkspaceControllerTest::newPackageOpensTheMailboxInTheShell_data() {
  QTest::addColumn<bool>("inShell");
  QTest::newRow("in the shell") << true;
  QTest::newRow("outside it: no relay") << false;
}

void WorkspaceControllerTest::newPackageOpensTheMailboxInTheShell() {
  QFETCH(bool, inShell);
  Bench bench(withFolder(freshProject(), "/photos"), {}, inShell);
  // The relay given by the bench must arrive in the workflow. Outside the shell the member is
  // unset and the workflow has to report no relay.
  QCOMPARE(bench.controller->workflow()->relay().has_value(), inShell);
  bench.controller->createPackage();
  settleEvents();
  bench.fake.createPackage.answer(packageOf());
  settleEvents();
  // The mailbox is opened as a follow-up to a finished package, once, and only when the page has
  // the shell's members.
  QCOMPARE(bench.openMailbox.asked().size(), std::size_t(inShell ? 1 : 0));
  // Its failure is silent.
  if (inShell) bench.openMailbox.fail(std::make_exception_ptr(std::runtime_error("offline")));
  settleEvents();
  // The same single message is expected in both rows: neither a missing mailbox nor one that
  // failed to open may change what the user is told about the package.
  QCOMPARE(bench.messages, QStringList{"Project package ready."});
}

// Supplies main() with the application object, whose event loop the steps need to resume. The moc
// include after it is required because the test class with its Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(WorkspaceControllerTest)
#include "workspace_controller_test.moc"
