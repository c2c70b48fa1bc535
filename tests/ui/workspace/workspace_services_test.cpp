// The real records over a data folder of their own: the core runs on the pool, long steps are
// jobs of one registry, one per project, whichever record or window asks.

#include <QTest>

#include "core/arrange/finish_draft_store.h"
#include "core/package/issued_packages.h"
#include "core/util/files.h"
#include "tests/support/devserver_process.h"
#include "tests/ui/workspace/workspace_test_support.h"
#include "ui/projects/busy_projects.h"
#include "ui/workspace/workspace_services.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
namespace fs = std::filesystem;

namespace {

// Builds a record whose identity rests on one digit: 'c' gives "pkg_" plus 32 c's and a file name
// ending in "_r1_cccccccc.qvet". Records for one project therefore need different digits to stay
// distinct; both hashes are the same in all of them.
IssuedPackageRecord issued(const Project& project, char digit, const std::string& createdAt) {
  IssuedPackageRecord r;
  r.projectId = project.projectId;
  r.packageId = "pkg_" + std::string(32, digit);
  r.manifestSha256 = std::string(64, '1');
  r.signingKeyId = "k_5c940f24c19c0763";
  r.packageFilename = project.projectId + "_r1_" + std::string(8, digit) + ".qvet";
  r.packageSha256 = std::string(64, '2');
  r.packageBytes = 10;
  // The parse result is dereferenced unchecked, so createdAt must be in the full form the tests
  // use, such as "2025-03-02T09:00:00.000Z".
  r.createdAt = *parseIsoStrict(createdAt);
  r.photos = {{"p_0000000000000001", "A.jpg", "A.jpg", 100}};
  return r;
}

// Answers the file dialog as the test says, remembering what it was asked.
struct FileAnswers {
  // Empty means the dialog was cancelled. It is read at the time of the question, so a test can
  // change it between two picks over the same services.
  std::optional<QString> answer;
  // Grows by two entries per question, the title and then the filter.
  QStringList asked;
  // The returned function keeps a pointer to this object, so the FileAnswers must outlive the
  // services it is given to.
  FileQuestion question() {
    return [this](QWidget*, QString title, QString filter) -> QCoro::Task<std::optional<QString>> {
      asked << title << filter;
      co_return answer;
    };
  }
};

}  // namespace

// There are no fields: the tests set up their own folders and registries, so they do not depend on
// the order of the slots. State such as BusyProjects::instance() is shared by the whole process,
// which is why jobs are run to their end.
class WorkspaceServicesTest : public QObject {
  Q_OBJECT
 private slots:
  void scanThenPreviews() {
    DataFolder data;
    kit::JobRegistry jobs;
    const Project project = data.project(3);
    const auto services = WorkspaceServices::real(data.repository, {}, jobs);

    // The start carries two things: fresh tells whether this call began the job, and job is the
    // handle that finishJob waits on for the typed result.
    const auto scanning = services.scan(project, *project.sourceFolder);
    QVERIFY(scanning.fresh);
    QCOMPARE(scanning.job->kind(), QString("scan"));
    const ScanResult scan = finishJob<ScanResult>(scanning.job);
    QCOMPARE(scan.photos.size(), 3u);

    const auto previews = services.processPreviews(project, scan);
    std::vector<long long> totals;
    // Connected before finishJob waits, so that progress delivered during the wait is recorded.
    connect(previews.job.get(), &kit::Job::progressChanged, this,
            [&](long long, long long total) { totals.push_back(total); });
    const auto result = finishJob<ProcessingResult>(previews.job);
    QCOMPARE(result.photos.size(), 3u);
    QVERIFY(!result.cancelled);
    QCOMPARE(previews.job->done(), 3);
    // The emptiness check comes first because back() on an empty vector is undefined. Three photos
    // must give a last total of 3.
    QVERIFY(!totals.empty() && totals.back() == 3);
    // Read back from the data folder, so this shows that the previews were recorded on disk and
    // not just returned by the job.
    QCOMPARE(finish(services.readDisk(project)).manifestCount, std::optional<std::int64_t>(3));
    QVERIFY(jobs.idle());
  }

  void oneWriterPerProject() {
    // A second press, a second window's record or a reopened page's record: the running job.
    DataFolder data;
    kit::JobRegistry jobs;
    const Project project = data.project(2);
    const auto page = WorkspaceServices::real(data.repository, {}, jobs);
    // A separate record over the same registry. Since the registry is what the two have in common,
    // it is what must keep them to one job per project.
    const auto otherWindow = WorkspaceServices::real(data.repository, {}, jobs);
    // The scan has to finish before the pool is held: it is a job of this project itself, and
    // would otherwise be the running job that the later calls get back.
    const ScanResult scan = finishJob<ScanResult>(page.scan(project, *project.sourceFolder).job);

    PoolHold hold;  // the first run is started but not yet on a worker
    const auto first = page.processPreviews(project, scan);
    QVERIFY(first.fresh);
    struct Attempt {
      const char* what;
      JobStart start;
    };
    // All five calls are made while this list is built, with the first job still held. Package,
    // scan and import also get the previews job back, so a caller must look at fresh before
    // reading the result as its own type.
    const Attempt attempts[] = {
        {"second press", page.processPreviews(project, scan)},
        {"second window", otherWindow.processPreviews(project, scan)},
        {"package meanwhile", otherWindow.createPackage(project)},
        {"scan meanwhile", page.scan(project, *project.sourceFolder)},
        {"import meanwhile", page.imports.importBytes("{}", project.projectId, "selection.json")},
    };
    for (const auto& attempt : attempts) {
      QVERIFY2(!attempt.start.fresh, attempt.what);
      QVERIFY2(attempt.start.job == first.job, attempt.what);
    }
    // The project list does not delete a project under its running job.
    QVERIFY(BusyProjects::instance().isBusy(project.projectId));
    // Must come before the wait below: while the pool is held the job cannot reach a worker, and
    // finishJob would have nothing to wait for.
    hold.release();
    QCOMPARE(finishJob<ProcessingResult>(first.job).photos.size(), 2u);
    QVERIFY(jobs.idle());
    QVERIFY(!BusyProjects::instance().isBusy(project.projectId));
    // Once the job has ended the project is free again, so the same call that was turned away
    // above now starts a new run.
    QVERIFY(page.processPreviews(project, scan).fresh);
    kit::settleEvents();
  }

  void packageFromThePreviews() {
    test::DevServerProcess server;
    DataFolder data;
    kit::JobRegistry jobs;
    const Project project = data.project(2);
    // Counted through a reference in the token function, so it is declared before the services
    // that hold that function.
    int tokensAsked = 0;
    FileAnswers files;
    const auto services = WorkspaceServices::real(
        data.repository,
        [&]() -> std::optional<std::string> {
          ++tokensAsked;
          return std::nullopt;  // signed out: the development signer signs
        },
        jobs, std::make_shared<kit::FakeFolderPicker>(), files.question(),
        SigningAddresses{server.signingUrl(), server.apiBaseUrl()});

    // Without previews the core refuses, and the refusal reaches the job.
    const auto early = services.createPackage(project);
    QCOMPARE(early.job->kind(), QString("package"));
    QCOMPARE(early.job->onSwitch(), kit::OnSwitch::wait);
    // The exception keeps its type on the way through the job, so callers can catch
    // PackageException at the point where they wait.
    QVERIFY_THROWS_EXCEPTION(PackageException, finishJob<PackageResult>(early.job));

    const ScanResult scan = finishJob<ScanResult>(services.scan(project, *project.sourceFolder).job);
    // Run for its effect on disk: createPackage is given just the project and finds the previews
    // there, so this step must precede it.
    finishJob<ProcessingResult>(services.processPreviews(project, scan).job);
    const auto package = finishJob<PackageResult>(services.createPackage(project).job);
    QCOMPARE(package.info.photoCount, 2);
    // The refused attempt counts as well: one for it and one for the successful package make 2.
    // The scan and the previews ask for no token.
    QCOMPARE(tokensAsked, 2);  // once per creation, when it was asked for
    const DiskFacts facts = finish(services.readDisk(project));
    QVERIFY(facts.package);
    QCOMPARE(facts.package->path, package.path);
    QCOMPARE(facts.package->sizeBytes, package.bytes);
    QCOMPARE(facts.package->photoCount, std::optional<std::int64_t>(2));
  }

  void cancelledJobsStopTheCore() {
    DataFolder data;
    kit::JobRegistry jobs;
    const Project project = data.project(2);
    const auto services = WorkspaceServices::real(data.repository, {}, jobs);
    const ScanResult scan = finishJob<ScanResult>(services.scan(project, *project.sourceFolder).job);

    // Declared outside the braces because the jobs are awaited after the hold has gone.
    std::shared_ptr<kit::Job> scanning, previewing;
    {
      // Keeps the scan from reaching a worker until cancel() has been called, so the outcome does
      // not depend on timing. The closing brace ends the hold before the wait.
      PoolHold hold;
      scanning = services.scan(project, *project.sourceFolder).job;
      scanning->cancel();
    }
    // A cancelled scan throws, whereas cancelled previews below return a normal result with
    // cancelled set. Callers have to handle both forms.
    QVERIFY_THROWS_EXCEPTION(ScanCancelledException, finishJob<ScanResult>(scanning));
    {
      PoolHold hold;
      previewing = services.processPreviews(project, scan).job;
      previewing->cancel();
    }
    const auto stopped = finishJob<ProcessingResult>(previewing);
    QVERIFY(stopped.cancelled);
    // Empty because the cancel came before the first photo; the hold guarantees that order.
    QVERIFY(stopped.photos.empty());
  }

  void scanErrorsReachTheJob() {
    DataFolder data;
    kit::JobRegistry jobs;
    const Project project = data.project(0);
    const auto services = WorkspaceServices::real(data.repository, {}, jobs);
    // Starting the scan does not throw for a folder that does not exist; the error comes out when
    // the job is awaited.
    const auto missing = services.scan(project, pathToUtf8(data.dir / "nowhere"));
    QVERIFY_THROWS_EXCEPTION(ScanException, finishJob<ScanResult>(missing.job));
  }

  void importsOverTheProjectsRoot() {
    DataFolder data;
    kit::JobRegistry jobs;
    const Project project = data.project(0);
    const auto imports = SelectionImports::real(data.root, jobs);
    QVERIFY(finish(imports.list(project.projectId)).empty());

    // Valid JSON that is no selection is an ordinary result with the status rejected, not an
    // exception.
    const auto refused = finishJob<SelectionImportStoreResult>(
        imports.importBytes("{\"not\": \"a selection\"}", project.projectId, "selection.json").job);
    QCOMPARE(refused.status, SelectionImportStatus::rejected);

    // A file read to its limit is one byte over what the import takes: refused as too large.
    const fs::path big = test::writeFile(data.dir / "big.json", std::string(kSelectionFileReadLimit + 10, ' '));
    const PickedSelectionFile picked = readSelectionFile(big);
    QCOMPARE(picked.name, std::string("big.json"));
    // The file is ten bytes longer than the limit, and those ten are left unread. The reader cuts
    // silently; the refusal comes from the import that follows.
    QCOMPARE(picked.bytes.size(), kSelectionFileReadLimit);
    const auto tooLarge = finishJob<SelectionImportStoreResult>(
        imports.importBytes(picked.bytes, project.projectId, picked.name).job);
    QCOMPARE(tooLarge.failure, std::optional(SelectionImportFailure::tooLarge));
    // Reading happens outside any job, so a missing file throws straight from the call.
    QVERIFY_THROWS_EXCEPTION(std::exception, readSelectionFile(data.dir / "missing.json"));
  }

  void pickingASelectionFile() {
    DataFolder data;
    kit::JobRegistry jobs;
    FileAnswers answers;
    const auto imports = SelectionImports::real(data.root, jobs, answers.question());
    // No answer has been set yet, which acts as a cancelled dialog: no file and no error.
    QCOMPARE(finish(imports.pickFile(nullptr)), std::nullopt);
    QCOMPARE(answers.asked, QStringList({"Choose the customer's selection file", "*.json"}));

    test::writeFile(data.dir / "Auswahl.json", "{\"a\":1}");
    answers.answer = QString::fromStdString(pathToUtf8(data.dir / "Auswahl.json"));
    // The picked name is the bare file name without its folder, next to the unchanged bytes.
    QCOMPARE(finish(imports.pickFile(nullptr)), std::optional(PickedSelectionFile{"Auswahl.json", "{\"a\":1}"}));
  }

  void arrangeRecords() {
    DataFolder data;
    kit::JobRegistry jobs;
    const Project project = data.project(0);
    const fs::path folder = data.repository.projectDirectory(project.projectId);
    const auto arrange = ArrangeServices::real(data.repository, jobs);

    QCOMPARE(finish(arrange.latestIssuedPackage(project)), std::nullopt);
    const IssuedPackageStore store(folder);
    // Stored in the order c, a, b with the latest date on a, so neither the first nor the last one
    // stored is the right answer: createdAt must decide.
    store.create(issued(project, 'c', "2025-03-02T09:00:00.000Z"));
    store.create(issued(project, 'a', "2025-03-03T09:00:00.000Z"));
    store.create(issued(project, 'b', "2025-03-01T09:00:00.000Z"));
    QCOMPARE(finish(arrange.latestIssuedPackage(project))->packageId, "pkg_" + std::string(32, 'a'));

    QCOMPARE(finish(arrange.outputFolder(project)), std::nullopt);
    finish(arrange.saveOutputFolder(project, pathToUtf8(data.dir / "Out")));
    QCOMPARE(finish(arrange.outputFolder(project)), std::optional(pathToUtf8(data.dir / "Out")));

    QVERIFY(finish(arrange.listArrangements(project)).empty());
    // The check answers directly with the reason, while undo below runs as a job. For an unknown
    // arrangement both report a refusal as a result and do not throw.
    const UndoResult check = finish(arrange.checkUndo(project, "arr_" + std::string(32, '0')));
    QCOMPARE(check.refusal, std::optional(UndoRefusal::unknownArrangement));
    const auto undo = arrange.undo(project, "arr_" + std::string(32, '0'));
    QCOMPARE(undo.job->kind(), QString("undo"));
    QCOMPARE(finishJob<UndoResult>(undo.job).outcome, UndoOutcome::refused);

    const Project completed = finish(arrange.setCompleted(project, Timestamp{std::chrono::seconds{1'750'000'000}}));
    QVERIFY(completed.completedAt);
    // Passing no time clears the completion, so the same call both completes and reopens a
    // project.
    QVERIFY(!finish(arrange.setCompleted(completed, std::nullopt)).completedAt);
    QCOMPARE(arrange.draftStore(project).projectDirectory(), folder);
    QCOMPARE(arrange.reviewStore(project).projectDirectory(), folder);
  }

  void foldersArePickedWithTheirTitles() {
    DataFolder data;
    kit::JobRegistry jobs;
    auto picker = std::make_shared<kit::FakeFolderPicker>();
    const auto services = WorkspaceServices::real(data.repository, {}, jobs, picker);
    // The outer optional tells whether the question has returned, the inner one whether a folder
    // was chosen. A cancelled pick is thus a set outer value with nothing inside.
    std::optional<std::optional<std::string>> photoFolder, outputFolder;
    // The coroutine uses its captures by reference across suspensions, so this named lambda and
    // the locals above must live until the flow has ended.
    auto asking = [&]() -> QCoro::Task<> {
      auto photos = services.pickFolder(nullptr);
      photoFolder = co_await photos;
      auto output = services.arrange.pickOutputFolder(nullptr);
      outputFolder = co_await output;
    };
    auto flow = asking();
    // Lets the first question reach the picker. The second is asked only after the first answer
    // has resumed the flow, hence the settling between the answers; the last one lets the result
    // be stored.
    kit::settleEvents();
    QVERIFY(picker->answer(QString("/photos/Taufe")));
    kit::settleEvents();
    QVERIFY(picker->answer(std::nullopt));
    kit::settleEvents();
    QCOMPARE(photoFolder, std::optional<std::optional<std::string>>(std::string("/photos/Taufe")));
    QVERIFY(outputFolder && !*outputFolder);  // cancelled: asked, no folder
    QCOMPARE(picker->asked().size(), 2u);
    QCOMPARE(picker->asked()[0].title, QString());
    QCOMPARE(picker->asked()[1].title, QString("Choose where the arranged sheets are created"));
  }

  void isDirectory_data() {
    QTest::addColumn<QString>("name");
    // Column names and types must match the QFETCH lines of isDirectory, which Qt Test runs once
    // per row.
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder") << "Photos" << true;
    QTest::newRow("a file") << "note.txt" << false;
    QTest::newRow("nothing") << "missing" << false;
  }
  void isDirectory() {
    QFETCH(QString, name);
    QFETCH(bool, folder);
    DataFolder data;
    kit::JobRegistry jobs;
    data.project(0);
    test::writeFile(data.dir / "note.txt", "x");
    const auto arrange = ArrangeServices::real(data.repository, jobs);
    QCOMPARE(finish(arrange.isDirectory(pathToUtf8(data.dir / name.toStdString()))), folder);
  }

  // A truncated photo still starts as one and is named only under its changed size; an empty
  // one, another kind of file, or one gone since the check is damaged.
  void damagedOriginalsByTheirFirstBytes() {
    DataFolder data;
    kit::JobRegistry jobs;
    data.project(3);
    // Maps a number to a photo of the project: photo(1) is IMG_1001.jpg.
    const auto photo = [&](int n) { return pathToUtf8(data.photos / ("IMG_" + std::to_string(1000 + n) + ".jpg")); };
    const std::string whole = readFileBytes(utf8ToPath(photo(0)));
    // Half the file keeps its opening bytes, so it must not be reported, just like the untouched
    // photo(2).
    test::writeFile(utf8ToPath(photo(0)), whole.substr(0, whole.size() / 2));
    test::writeFile(utf8ToPath(photo(1)), "");
    // The .jpg ending does not help: the content decides.
    test::writeFile(data.photos / "IMG_2000.jpg", "Not a photo");
    const std::string missing = pathToUtf8(data.photos / "IMG_3000.jpg");
    const std::string text = pathToUtf8(data.photos / "IMG_2000.jpg");
    const auto arrange = ArrangeServices::real(data.repository, jobs);
    const std::set<std::string> damaged =
        finish(arrange.damagedOriginals({photo(0), photo(1), photo(2), text, missing}));
    QCOMPARE(damaged, (std::set<std::string>{photo(1), text, missing}));
  }

  void binnedPhotosLeaveOutNothingByMistake() {
    DataFolder data;
    const Project project = data.project(0);
    const fs::path folder = data.repository.projectDirectory(project.projectId);
    ImportedSelection selection;
    // The id is what leads to the draft's folder, so the rest of the selection can stay at its
    // defaults.
    selection.submission.submissionId = "sub_" + std::string(32, 'd');
    const DraftPages pages = std::vector<std::vector<std::string>>{{"p_0000000000000001"}};
    QVERIFY(binnedPhotos(folder, selection, std::nullopt).empty());
    QVERIFY(binnedPhotos(folder, selection, pages).empty());  // no draft
    const fs::path draftFolder = FinishDraftStore(folder, systemNow).directoryFor(selection.submission.submissionId);
    // An unreadable draft gives an empty set and no exception, so a damaged file cannot cause
    // photos to be left out.
    test::writeFile(draftFolder / "draft.json", "{ damaged");
    QVERIFY(binnedPhotos(folder, selection, pages).empty());
  }

  void reviewSyncCopiesTheRecord() {
    DataFolder data;
    kit::JobRegistry jobs;
    const auto arrange = ArrangeServices::real(data.repository, jobs);
    // The real record comes without review functions, so callers must test them before calling.
    QVERIFY(!arrange.publishReview);
    QVERIFY(!arrange.withdrawReview);
    int published = 0;
    const auto synced = arrange.withReviewSync(
        [&](Project, std::int64_t, std::string) -> QCoro::Task<> {
          ++published;
          co_return;
        },
        [](Project, std::int64_t) -> QCoro::Task<> { co_return; });
    // withReviewSync leaves the record it is called on unchanged; the functions are in the
    // returned copy.
    QVERIFY(!arrange.publishReview);
    finish(synced.publishReview(Project{}, 1, "bytes"));
    QCOMPARE(published, 1);
    QVERIFY(synced.withdrawReview);
    // The copy still carries the other functions, here the folder check.
    QVERIFY(!finish(synced.isDirectory(pathToUtf8(data.dir / "missing"))));
  }
};

// Supplies main() with the application object and event loop that the jobs' signals and the
// coroutines rely on.
QTEST_MAIN(WorkspaceServicesTest)
#include "workspace_services_test.moc"
