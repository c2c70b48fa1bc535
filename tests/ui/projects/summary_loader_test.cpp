// The summary of one project over small project folders written by the core's own stores,
// damaged ones included.

#include <QtTest>

#include <optional>
#include <string>
#include <vector>

#include "core/arrange/finish_draft.h"
#include "core/arrange/finish_draft_store.h"
#include "core/package/issued_packages.h"
#include "core/package/package.h"
#include "core/photos/manifest.h"
#include "core/project/project_repository.h"
#include "core/selection/import_store.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "tests/arrange/arrange_recovery_support.h"
#include "tests/support/temp_dir.h"
#include "ui/kit/testing.h"
#include "ui/projects/summary_loader.h"

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

namespace {

// A projects root of bare projects: folders, previews and packages only as a test adds them.
struct Root {
  // Declared first because projects and repository are built from it, and members are initialised
  // in the order they stand.
  test::TempDir temp;
  fs::path projects = temp / "projects";
  // The clock is the fixtures' fixed time, so no project record depends on when the test runs.
  ProjectRepository repository{projects, [] { return test::worldTime(); }};

  // Makes a project with a limit of 1 for everything. The optional folder is set in a second step,
  // and p is replaced by what that step returns, so the caller's copy already knows the folder.
  Project add(std::optional<std::string> sourceFolder = std::nullopt) {
    NewProject fields;
    fields.projectName = "Autumn";
    fields.sheetMin = fields.sheetMax = fields.highlightMax = fields.creationMax = 1;
    Project p = repository.create(fields);
    if (sourceFolder) p = repository.updateSourceFolder(p.projectId, *sourceFolder);
    return p;
  }
  fs::path folder(const Project& p) const { return projects / p.projectId; }
  // A new loader for each call, so a test that reads, changes files and reads again gets its
  // second answer from the disk.
  ProjectSummary read(const Project& p) const { return ProjectSummaryLoader(projects).read(p); }
};

// Manifest entries whose thumbnails sit at the given relative paths; the files exist only for
// the indices listed.
void writePreviews(const fs::path& folder, const std::vector<std::string>& thumbnails,
                   const std::vector<std::size_t>& existing) {
  // The thumbnail paths are taken as given, even ones that leave the project folder: the manifest
  // is where a bad path would come from, and the loader has to cope with it.
  std::vector<ProcessedPhoto> photos;
  for (std::size_t i = 0; i < thumbnails.size(); ++i) {
    ProcessedPhoto p;
    // The index becomes a letter for the tens and a digit for the ones: 0 ends in a0, 9 in a9, 12
    // in b2. The ids stay distinct and sort in the order of the list.
    p.photo.photoId = "p_00000000000000" + std::string(1, static_cast<char>('a' + i / 10)) + std::to_string(i % 10);
    p.photo.originalFilename = "IMG_" + std::to_string(i) + ".jpg";
    p.photo.relativeSourcePath = p.photo.originalFilename;
    p.photo.fileSize = 100;
    p.previewPath = "previews/" + p.photo.photoId + ".jpg";
    p.thumbnailPath = thumbnails[i];
    // Filler hashes: they match no file, and no preview file is written at all. Only the entries
    // and the chosen thumbnails matter to these tests.
    p.previewSha256 = p.thumbnailSha256 = std::string(64, 'a');
    photos.push_back(p);
  }
  writeManifest(photos, folder);
  // Joining a path with an absolute one drops the left side, so an absolute thumbnail is written
  // where it says, and "../outside.jpg" lands beside the project folder. Those files really exist,
  // which is what the rows about skipped paths need.
  for (std::size_t i : existing) test::writeFile(folder / utf8ToPath(thumbnails[i]), "jpeg");
}

// Stands for the test's own temporary folder in a path of a row: an absolute path there is the
// test's alone, whatever else runs beside it.
const QString kInTheTempFolder = QStringLiteral("<temp>");

// Relative names t0, t1 and so on, so the index in a name is also the entry's place in the
// manifest.
std::vector<std::string> thumbnailsNamed(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("thumbnails/t" + std::to_string(i) + ".jpg");
  return names;
}

// Puts bytes that do not parse where the draft of this submission is stored, bypassing the draft
// store, which would write a well-formed one.
void damageDraft(const test::World& world, const ImportedSelection& selection) {
  test::writeFile(world.projectDirectory() / "finish_drafts" / selection.record.submissionId / "draft.json", "{not json");
}

ProjectSummary readWorld(const test::World& world) { return ProjectSummaryLoader(world.projectsRoot()).read(world.project); }

}  // namespace

class SummaryLoaderTest : public QObject {
  Q_OBJECT

 private slots:
  void bareProjects() {
    Root root;
    // A project with nothing on disk has to equal a default summary, so any field set without
    // cause fails here.
    QCOMPARE(root.read(root.add()), ProjectSummary{});

    ProjectSummary withFolder;
    withFolder.hasSourceFolder = true;
    QCOMPARE(root.read(root.add("/photos/autumn")), withFolder);
  }

  void previewsGiveCountAndThumbnail() {
    Root root;
    const Project p = root.add("/photos/autumn");
    // Manifest and files agree here: three entries and three thumbnails, so the count is 3 and the
    // first entry's picture is used.
    writePreviews(root.folder(p), thumbnailsNamed(3), {0, 1, 2});
    const ProjectSummary s = root.read(p);
    QCOMPARE(s.photoCount, std::optional<int>(3));
    QCOMPARE(s.thumbnailPath, std::optional<fs::path>(root.folder(p) / "thumbnails" / "t0.jpg"));
    // Previews alone do not make a package: the path stays unset until a package file is there.
    QVERIFY(!s.packagePath);
  }

  // Each row gives the manifest's thumbnail paths, the indices whose files are written, and the
  // entry the loader has to pick.
  void thumbnailChoice_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<int>("expected");  // index of the entry used, -1 for none

    const auto named = [](int n) {
      QStringList list;
      for (const auto& t : thumbnailsNamed(n)) list << QString::fromStdString(t);
      return list;
    };
    QTest::newRow("first missing, second there") << named(3) << QList<int>{1, 2} << 1;
    // Nine entries, t0 to t8, of which only the last two have files. Index 7 is the eighth entry,
    // still within the search.
    QTest::newRow("eighth is the last tried") << named(9) << QList<int>{7, 8} << 7;
    // The only file belongs to index 8, the ninth entry. The search gives up after eight misses,
    // which bounds the file checks for a large project whose thumbnails are gone.
    QTest::newRow("ninth is never tried") << named(9) << QList<int>{8} << -1;
    QTest::newRow("none exists") << named(2) << QList<int>{} << -1;
    // Both files exist, so a loader that only asked whether the file is there would choose index
    // 0. Index 1 is right because the first path leaves the project folder.
    QTest::newRow("climbing out is skipped")
        << QStringList{"../outside.jpg", "thumbnails/t1.jpg"} << QList<int>{0, 1} << 1;
    // The path starts inside the project and then climbs two levels, ending beside the project
    // folder. Looking at its first part alone would let it through.
    QTest::newRow("climbing out through a sub-folder")
        << QStringList{"thumbnails/../../outside.jpg"} << QList<int>{0} << -1;
    QTest::newRow("an absolute path is skipped")
        << QStringList{kInTheTempFolder + "/absolute-thumbnail.jpg", "thumbnails/t1.jpg"} << QList<int>{0, 1} << 1;
    // Writing t1.jpg makes the thumbnails folder, so the first entry names something that exists
    // but is a directory. The search has to go on to index 1.
    QTest::newRow("a folder is no thumbnail") << QStringList{"thumbnails", "thumbnails/t1.jpg"} << QList<int>{1} << 1;
  }

  void thumbnailChoice() {
    QFETCH(QStringList, paths);
    QFETCH(QList<int>, existing);
    QFETCH(int, expected);
    Root root;
    const Project p = root.add("/photos/autumn");
    std::vector<std::string> thumbnails;
    const QString temp = QString::fromStdString(pathToUtf8(root.temp.path()));
    // The loop takes each path by value because replace changes it in place. Paths without the
    // marker pass through unchanged.
    for (QString path : paths) thumbnails.push_back(path.replace(kInTheTempFolder, temp).toStdString());
    std::vector<std::size_t> there;
    for (int i : existing) there.push_back(static_cast<std::size_t>(i));
    writePreviews(root.folder(p), thumbnails, there);

    // The static search is checked first by itself, then the full read below has to come to the
    // same answer, so the two cannot drift apart.
    const auto chosen = ProjectSummaryLoader::readFirstThumbnail(root.folder(p));
    if (expected < 0) {
      QCOMPARE(chosen, std::nullopt);
    } else {
      QCOMPARE(chosen, std::optional<fs::path>(root.folder(p) / utf8ToPath(thumbnails[static_cast<std::size_t>(expected)])));
    }
    QCOMPARE(root.read(p).thumbnailPath, chosen);
  }

  // Three kinds of damage: text cut off in the middle of the list, a well-formed file of another
  // schema version, and an object where the list of photos belongs.
  void damagedManifestGivesNoPhotos_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("{\"schema_version\": 2, \"photos\": [");
    QTest::newRow("other schema") << QByteArray(R"({"schema_version": 1, "photos": []})");
    QTest::newRow("photos not a list") << QByteArray(R"({"schema_version": 2, "photos": {}})");
  }

  void damagedManifestGivesNoPhotos() {
    QFETCH(QByteArray, bytes);
    Root root;
    const Project p = root.add("/photos/autumn");
    // A usable thumbnail lies on disk, so its absence from the summary can only come from the
    // manifest. The loader must not go looking through the folder instead.
    test::writeFile(root.folder(p) / "thumbnails" / "t0.jpg", "jpeg");
    test::writeFile(root.folder(p) / "manifest.json", bytes.toStdString());
    // The whole summary is compared: a damaged manifest gives no count, no thumbnail and no
    // exception, while the source folder is still reported.
    ProjectSummary expected;
    expected.hasSourceFolder = true;
    QCOMPARE(root.read(p), expected);
  }

  void newestPackageFile() {
    Root root;
    const Project p = root.add("/photos/autumn");
    const fs::path packages = root.folder(p) / "packages";
    const fs::path older = test::writeFile(packages / (p.projectId + "_r1.zip"), "old");
    const fs::path newer = test::writeFile(packages / (p.projectId + "_r2.qvet"), "new");
    // Written last and left with the current time, this is the newest file of the three. It must
    // still be passed over, because its name does not start with the project's id.
    test::writeFile(packages / "someone_else_r3.qvet", "other");
    // The times are set by hand, two hours and one hour back, since files written in quick
    // succession could share a timestamp.
    fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::last_write_time(newer, fs::file_time_type::clock::now() - std::chrono::hours(1));
    QCOMPARE(root.read(p).packagePath, std::optional<fs::path>(newer));
  }

  // A preview run killed after 2 of 5 photos, over a package its record says held the
  // previews then on disk; then the missing previews made.
  void aPackageOfPreviewsThatChangedIsOutOfDate() {
    Root root;
    const Project p = root.add("/photos/autumn");
    const fs::path folder = root.folder(p);
    writePreviews(folder, thumbnailsNamed(2), {0, 1});
    // Read back from the stored manifest, so the record below is built from the entries the loader
    // will find.
    const std::vector<ProcessedPhoto> packaged = readManifestEntries(folder).inOrder();
    const fs::path file = test::writeFile(folder / "packages" / (p.projectId + "_r1_0123abcd.qvet"), "sealed");
    IssuedPackageRecord record;
    record.projectId = p.projectId;
    record.packageId = "pkg_0123abcd" + std::string(24, '0');
    const PackageLimits limits{p.sheetMin, p.sheetMax, p.highlightMax, p.creationMax};
    // The record keeps the hash of the package manifest built from the project id, package id,
    // limits and photos. Each of these has to match the project for the package to count as
    // current; here the limits are copied from p.
    record.manifestSha256 = sha256Hex(buildPackageManifest(p.projectId, record.packageId, limits, packaged));
    record.signingKeyId = "dev";
    record.packageFilename = file.filename().string();
    record.packageSha256 = std::string(64, 'c');
    // The length of "sealed", the content written to the package file above.
    record.packageBytes = 6;
    record.createdAt = test::worldTime();
    for (const ProcessedPhoto& photo : packaged) {
      // The 100 is the file size writePreviews gives each photo.
      record.photos.push_back({photo.photo.photoId, photo.photo.originalFilename, photo.photo.relativeSourcePath, 100});
    }
    IssuedPackageStore(folder).create(record);

    ProjectSummary s = root.read(p);
    QCOMPARE(s.previewsMissing, 0);
    QVERIFY(!s.packageOutOfDate);
    // The same two entries again, now with three previews recorded as missing: 2 made of 5. The
    // package still holds exactly the previews on disk, so it is not out of date yet.
    writeManifest(packaged, folder, std::nullopt, 3);
    s = root.read(p);
    QCOMPARE(s.previewsMissing, 3);
    QVERIFY(!s.packageOutOfDate);
    // All five previews now exist and the manifest is replaced. Nothing is missing, but the
    // package holds two photos of five, so the flag must turn on.
    writePreviews(folder, thumbnailsNamed(5), {0, 1, 2, 3, 4});
    s = root.read(p);
    QCOMPARE(s.previewsMissing, 0);
    QCOMPARE(s.photoCount, std::optional<int>(5));
    QVERIFY(s.packageOutOfDate);
  }

  void importedSelectionCounts() {
    test::World world;
    const ProjectSummary s = readWorld(world);
    QVERIFY(s.hasSourceFolder);
    // The fixture world has one import of eight photos, six selected and two rejected. The tests
    // below count from these numbers.
    QCOMPARE(s.selectionCount, 1);
    QCOMPARE(s.selectedCount, std::optional<int>(6));
    QCOMPARE(s.rejectedCount, std::optional<int>(2));
    QVERIFY(!s.arranged);
    QVERIFY(!s.needsAttention);
  }

  // Counts are the newest import's; the count of imports covers both.
  void countsComeFromTheNewestImport() {
    test::World world;
    SelectionSubmissionV2 later = world.submission;
    // A new submission id makes this a second import beside the first.
    later.submissionId = "sub_" + std::string(32, 'e');
    // Three of the six selected photos become rejected: 6 - 3 = 3 selected and 2 + 3 = 5 rejected,
    // numbers that differ from the first import's 6 and 2.
    for (std::size_t i = 0; i < 3; ++i) later.photos[i].classification = "rejected";
    later.photos[0].highlight = later.photos[1].creation = false;
    const auto result = SelectionImportStore::forProjectsRoot(world.projectsRoot())
                            .import(later.toFileBytes(), world.project.projectId, "later.json");
    // Checked before the summary: if the import were refused, the counts below would fail for a
    // reason that is hard to see.
    QCOMPARE(result.status, SelectionImportStatus::imported);

    const ProjectSummary s = readWorld(world);
    QCOMPARE(s.selectionCount, 2);
    QCOMPARE(s.selectedCount, std::optional<int>(3));
    QCOMPARE(s.rejectedCount, std::optional<int>(5));
  }

  // A selected photo that the photographer set aside in the editor is not arranged: the
  // summary counts it as rejected, and a photo the customer rejected only once.
  void setAsidePhotosCountAsRejected_data() {
    QTest::addColumn<QList<int>>("bin");  // indices of the world's photos
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("rejected");
    QTest::newRow("nothing set aside") << QList<int>{} << 6 << 2;
    // One selected photo moves over: 6 - 1 = 5 and 2 + 1 = 3.
    QTest::newRow("one selected set aside") << QList<int>{0} << 5 << 3;
    // Index 7 is already rejected by the customer. Adding the set-aside photos to the rejected
    // ones without looking for overlap would give 3.
    QTest::newRow("a rejected one set aside") << QList<int>{7} << 6 << 2;
  }

  void setAsidePhotosCountAsRejected() {
    QFETCH(QList<int>, bin);
    QFETCH(int, selected);
    QFETCH(int, rejected);
    test::World world;
    FinishDraft::PhotoIds ids;
    for (int i : bin) ids.push_back(world.submission.photos.at(static_cast<std::size_t>(i)).photoId);
    // Saved through the real store, so the summary has to find the draft on disk as it would in
    // the program.
    FinishDraftStore(world.projectDirectory(), [] { return test::worldTime(); })
        .save(world.selection, *FinishDraft::empty(world.selection)->binPhotos(ids));
    const ProjectSummary s = readWorld(world);
    QCOMPARE(s.selectedCount, std::optional<int>(selected));
    QCOMPARE(s.rejectedCount, std::optional<int>(rejected));
  }

  void activeArrangement() {
    test::RecoveryWorld w;
    // Without a committed run the arranged flag below would prove nothing.
    QCOMPARE(w.arrange().outcome, std::optional(ArrangeOutcome::committed));
    const ProjectSummary s = readWorld(w.world);
    QVERIFY(s.arranged);
    QVERIFY(!s.needsAttention);
  }

  void selectionChangedAfterImport() {
    test::World world;
    const fs::path stored = world.projectsRoot() / world.project.projectId / "selections" /
                            world.selection.record.submissionId;
    // The stored import is made writable before the test changes it behind the store's back.
    SelectionImportStore::makeTreeWritable(stored);
    std::string text = readFileBytes(stored / "submission.json");
    // The new name is also 12 characters long, so the file keeps its size and stays valid JSON;
    // only its content tells of the change. If the name were not found, replace would throw and
    // the test would fail.
    text.replace(text.find("IMG_0001.JPG"), 12, "IMG_0001.JPX");
    writeFileReplacing(stored / "submission.json", text);

    const ProjectSummary s = readWorld(world);
    // A changed import is still counted; it is reported through needsAttention instead of
    // vanishing from the summary.
    QCOMPARE(s.selectionCount, 1);
    QVERIFY(s.needsAttention);
  }

  void interruptedArrangement() {
    test::RecoveryWorld w;
    try {
      // The callback throws once the second photo is copied, which leaves the run's files on disk
      // as a killed program would, without a committed outcome.
      w.arrange([](ArrangeStep step, std::int64_t copied) {
        if (step == ArrangeStep::photoCopied && copied == 2) throw test::Crash{};
      });
      QFAIL("the run was not cut off");
    } catch (const test::Crash&) {
    }
    // First the catalog has to see the run as interrupted, then the summary has to pass that on.
    QCOMPARE(w.catalog().at(0).state, ArrangementState::interrupted);
    QVERIFY(readWorld(w.world).needsAttention);
  }

  // A record that is not the engine's shape is damaged, not a reason to hide the status.
  void arrangementRecordOfTheWrongShape() {
    test::RecoveryWorld w;
    // Taken before the run, because it is the id that run will use for its record folder.
    const std::string id = w.nextId();
    QCOMPARE(w.arrange().outcome, std::optional(ArrangeOutcome::committed));
    const fs::path operation = w.recordFolder(id) / "operation.json";
    SelectionImportStore::makeTreeWritable(w.recordFolder(id));
    // This parses as JSON and even claims to be committed, but output is a number. The claim must
    // not be believed: the project needs attention and does not count as arranged.
    writeFileReplacing(operation, R"({"output": 5, "outcome": "committed"})");
    const ProjectSummary s = readWorld(w.world);
    QVERIFY(s.needsAttention);
    QVERIFY(!s.arranged);
  }

  void damagedDraft_data() {
    QTest::addColumn<bool>("photographerFinish");
    QTest::addColumn<bool>("attention");
    QTest::newRow("photographer finishes") << true << true;
    // When the customer did the arranging, a broken draft has no say in the status, so the same
    // damage raises nothing.
    QTest::newRow("customer arranged: not looked at") << false << false;
  }

  void damagedDraft() {
    QFETCH(bool, photographerFinish);
    QFETCH(bool, attention);
    test::WorldOptions options;
    options.mode = photographerFinish ? SubmissionMode::photographerFinish : SubmissionMode::completeItMyself;
    test::World world(options);
    // Shows that the world starts without a complaint, so the flag read afterwards comes from the
    // damaged draft alone.
    QVERIFY(!readWorld(world).needsAttention);
    damageDraft(world, world.selection);
    QCOMPARE(readWorld(world).needsAttention, attention);
  }

  // The pool hands the summary, or the store's own exception, back on the UI thread.
  void loadsOnThePool() {
    test::World world;
    const ProjectSummaryLoader loader(world.projectsRoot());
    std::optional<ProjectSummary> loaded;
    // Starts with a value, so that nullopt afterwards proves the coroutine ran to its end and
    // found no thumbnail.
    std::optional<fs::path> thumbnail = fs::path("unset");
    // The lambda is kept in a variable because its coroutine reaches the captures through the
    // lambda object, which has to live until the coroutine has finished.
    const auto run = [&]() -> QCoro::Task<> {
      loaded = co_await loader.load(world.project);
      thumbnail = co_await ProjectSummaryLoader::firstThumbnail(world.projectDirectory());
    };
    auto task = run();
    // Nothing is awaited in this plain function, so the pool's work and its return to this thread
    // have to be settled before the results are read.
    kit::settleEvents();
    QCOMPARE(loaded, std::optional(readWorld(world)));
    QCOMPARE(thumbnail, std::nullopt);

    const fs::path selections = world.projectDirectory() / "selections";
    SelectionImportStore::makeTreeWritable(selections);
    fs::remove_all(selections);
    // A file now stands where the folder of selections should be, so listing it fails.
    test::writeFile(selections, "not a folder");
    bool failed = false;
    const auto fail = [&]() -> QCoro::Task<> {
      // Only the file system's own exception type is caught. An error wrapped on its way from the
      // pool would leave failed as false.
      try {
        co_await loader.load(world.project);
      } catch (const fs::filesystem_error&) {
        failed = true;
      }
    };
    auto failing = fail();
    kit::settleEvents();
    QVERIFY(failed);
  }

  void unreadableStoreFailsTheSummary() {
    test::World world;
    const fs::path selections = world.projectsRoot() / world.project.projectId / "selections";
    SelectionImportStore::makeTreeWritable(selections);
    fs::remove_all(selections);
    test::writeFile(selections, "not a folder");
    // The same damage read directly: the error has to reach the caller, since a summary showing no
    // selections would look like a project that never had one.
    QVERIFY_THROWS_EXCEPTION(std::exception, readWorld(world));
  }
};

// No window is needed, so the test runs on a core application without a display. The moc include
// below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SummaryLoaderTest)
#include "summary_loader_test.moc"
