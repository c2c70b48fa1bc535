// The workspace page's decisions from its state: the setup cards, the menu, the other actions,
// the details rows, the pill, the short messages, leaving, and the inline editor's selection,
// stages, close decision and sidebar fields.

#include <functional>

#include <QtTest>

#include "core/review/review_round_store.h"
#include "ui/workspace/workspace_state.h"

using namespace sorvia;
using namespace sorvia::ui;

using Setup = std::function<void(WorkspacePageState&)>;
// Setup travels through QTest data tables, which store values in a QVariant, so the type must be
// declared as a metatype before the first addColumn or QFETCH uses it. The macro has to stand at
// global scope, which is why these lines come before the unnamed namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(sorvia::ui::LeaveStep)
Q_DECLARE_METATYPE(sorvia::ui::DashboardStatus)
Q_DECLARE_METATYPE(sorvia::ui::WorkspaceStage)

namespace {

// Each photo made here carries the same id, "p_" and sixteen zeros; only the path tells two of
// them apart. That is enough where photos are counted or named, but a test that matches photos by
// id needs distinctPhoto instead.
PhotoRecord photo(const std::string& path) {
  PhotoRecord p;
  p.photoId = "p_" + std::string(16, '0');
  p.relativeSourcePath = path;
  return p;
}

// Builds a finished scan with img0.jpg, img1.jpg and so on, and no issues. All its photos share
// one id, so counts of missing previews are tested with distinctScan.
ScanResult scanOf(int photos, int skipped = 0) {
  ScanResult scan;
  scan.sourceFolder = "/photos";
  for (int i = 0; i < photos; ++i) scan.photos.push_back(photo("img" + std::to_string(i) + ".jpg"));
  scan.skipped = skipped;
  return scan;
}

// The two counts are separate: processed gives the number of default-made results, and each
// failure text adds one issue on top, for bad0.jpg, bad1.jpg and so on. runOf(40, {"a", "b"},
// true) is therefore a cancelled run that dealt with 42 photos.
ProcessingResult runOf(int processed, std::vector<std::string> failures = {}, bool cancelled = false) {
  ProcessingResult run;
  run.photos.resize(static_cast<std::size_t>(processed));
  for (std::size_t i = 0; i < failures.size(); ++i) {
    run.issues.push_back({photo("bad" + std::to_string(i) + ".jpg"), failures[i]});
  }
  run.cancelled = cancelled;
  return run;
}

// The base state for rows that must start from nothing: the project has an id, a name and a sheet
// range but no source folder. Rows that need a folder set it themselves or start from withFolder.
WorkspacePageState fresh() {
  WorkspacePageState s;
  s.project.projectId = "prj_" + std::string(32, 'a');
  s.project.projectName = "Anna";
  s.project.sheetMin = 3;
  s.project.sheetMax = 15;
  return s;
}

WorkspacePageState withFolder() {
  WorkspacePageState s = fresh();
  s.project.sourceFolder = "/photos";
  return s;
}

// The two empty values at the end are the signing key and the package id, which a package read
// from disk does not show. The out-of-date flag keeps its default, so a test that wants a stale
// package sets it afterwards.
PackageSummary packageAt(const std::string& path) { return {path, 2048, 12, std::nullopt, std::nullopt}; }

// The stage is always derived from the state's own facts, so a test changes the state and lets the
// stage follow. Tests that need a stage the state would not lead to pass it to the tested function
// directly.
WorkspaceStage stageOf(const WorkspacePageState& s) {
  return deriveWorkspaceStage(WorkspaceViewState::from(s.facts()), {}).stage;
}

// Stage and view both come from the same state, so a setup row cannot pair a card with a stage its
// state does not produce.
SetupCardView cardOf(const WorkspacePageState& s) {
  return setupCard(stageOf(s), s, WorkspaceViewState::from(s.facts()));
}

// Flattens the menu to one list of strings, so that a single comparison covers the rows, their
// order, the dividers and whether each row is enabled. A disabled "more-scan" reads "more-scan!".
QStringList keysOf(const std::vector<MoreMenuRow>& rows) {
  QStringList keys;
  for (const MoreMenuRow& row : rows) {
    keys << (row.value == MoreEntry::divider ? QString("-") : QString::fromStdString(row.key) + (row.enabled ? "" : "!"));
  }
  return keys;
}

}  // namespace

// Qt Test finds the slots through the meta-object and runs them in the order declared. A slot
// ending in _data fills the table for the slot of the same name without the suffix, so the two
// must be renamed together; otherwise the test runs without its rows.
class WorkspaceStateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void previewRunMessage_data();
  void previewRunMessage();
  void pill_data();
  void pill();
  void setupCards_data();
  void setupCards();
  void selectionCards_data();
  void selectionCards();
  void failedPhotosReasons();
  void packageFromDiskHasNoSigningFacts();
  void missingPreviews_data();
  void missingPreviews();
  void aPackageNoLongerCurrent();
  void moreMenu_data();
  void moreMenu();
  void otherActionsFollowTheFolder();
  void detailRows_data();
  void detailRows();
  void leaving_data();
  void leaving();
  void arrangeable_data();
  void arrangeable();
  void closingTheEditor_data();
  void closingTheEditor();
  void hostLocation_data();
  void hostLocation();
};

void WorkspaceStateTest::previewRunMessage_data() {
  QTest::addColumn<int>("failed");
  QTest::addColumn<bool>("cancelled");
  QTest::addColumn<QString>("message");  // empty: none
  QTest::newRow("all ready") << 0 << false << "Previews are ready.";
  QTest::newRow("some failed") << 2 << false << "Previews done \u2014 2 not included.";
  // Four digits are needed to see the grouping: 1234 must come out as 1,234.
  QTest::newRow("grouped count") << 1234 << false << "Previews done \u2014 1,234 not included.";
  // The failure count is above zero on purpose: a cancelled run gives no message even when some
  // photos failed.
  QTest::newRow("stopped: nothing") << 2 << true << "";
}

void WorkspaceStateTest::previewRunMessage() {
  QFETCH(int, failed);
  QFETCH(bool, cancelled);
  QFETCH(QString, message);
  // Only the number of failures matters to the message, so every issue gets the same reason text.
  // The three processed photos are the same in every row.
  const ProcessingResult run = runOf(3, std::vector<std::string>(static_cast<std::size_t>(failed), "x"), cancelled);
  // The ui:: is needed because the test slot has the same name, and inside the class the plain
  // name would find the slot. A missing message turns into an empty string in the comparison
  // below, which is what the stopped row expects.
  const std::optional<std::string> text = ui::previewRunMessage(run);
  QCOMPARE(text ? QString::fromStdString(*text) : QString(), message);
}

void WorkspaceStateTest::pill_data() {
  QTest::addColumn<WorkspaceStage>("stage");
  QTest::addColumn<bool>("attention");
  QTest::addColumn<DashboardStatus>("status");
  // The stage is one that has a pill of its own, packageReady, as a later row shows without
  // attention. Getting needsAttention here proves that attention overrides the stage.
  QTest::newRow("attention wins") << WorkspaceStage::packageReady << true << DashboardStatus::needsAttention;
  QTest::newRow("choose folder") << WorkspaceStage::chooseFolder << false << DashboardStatus::draft;
  // Finding photos and creating previews share one pill: the dashboard status tells only that
  // there is no package yet.
  QTest::newRow("find photos") << WorkspaceStage::findPhotos << false << DashboardStatus::noPackage;
  QTest::newRow("create previews") << WorkspaceStage::createPreviews << false << DashboardStatus::noPackage;
  QTest::newRow("create package") << WorkspaceStage::createPackage << false << DashboardStatus::previewsReady;
  QTest::newRow("package ready") << WorkspaceStage::packageReady << false << DashboardStatus::packageReady;
  QTest::newRow("arranging") << WorkspaceStage::arranging << false << DashboardStatus::selectionReceived;
  QTest::newRow("arranged") << WorkspaceStage::arranged << false << DashboardStatus::arrangementCompleted;
}

void WorkspaceStateTest::pill() {
  QFETCH(WorkspaceStage, stage);
  QFETCH(bool, attention);
  QFETCH(DashboardStatus, status);
  QCOMPARE(pillFor(stage, attention), status);
}

// Every row starts from fresh(), so each sets the folder and whatever else its stage needs. The
// stage is not a column: it follows from the state, which makes these rows a check of the
// derivation as well as of the card's words.
void WorkspaceStateTest::setupCards_data() {
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("subtitle");  // empty: none
  QTest::addColumn<QString>("body");      // "progress: <label> / <footnote>", "error: ...", notices joined by " | "
  QTest::addColumn<QString>("primary");   // empty: none
  QTest::addColumn<bool>("changeFolder");

  QTest::newRow("fresh project") << Setup([](WorkspacePageState&) {}) << "Choose your photo folder"
                                 << "The folder with your customer's original photos." << "" << "Choose photo folder"
                                 << false;
  // While a scan runs, the card offers neither a primary button nor a change of folder. The count
  // 1250 is shown grouped, as 1,250.
  QTest::newRow("scanning") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.scanning = true;
    s.filesChecked = 1250;
  }) << "Finding your photos"
                            << "" << "progress: Looking for photos / 1,250 files checked" << "" << false;
  QTest::newRow("folder chosen, not scanned") << Setup([](WorkspacePageState& s) { s.project.sourceFolder = "/p"; })
                                              << "Find your photos"
                                              << "We'll look through the folder and its subfolders." << ""
                                              << "Scan photos" << true;
  // The raw scan text goes through describeScanError first, so the row covers the translation too:
  // the customer-facing message must not carry the path. The primary button turns from scanning
  // into choosing another folder.
  QTest::newRow("scan failed") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.scanError = describeScanError("Folder does not exist: /photos");
  }) << "Find your photos"
                               << ""
                               << "error: We can't open this folder. It may have been moved, renamed or the drive is "
                                  "disconnected."
                               << "Choose another folder" << true;
  // A scan that found no photos does not move the page on to previews, and the four skipped files
  // do not count as photos. The card stays on the search step with a notice instead of an error.
  QTest::newRow("no photos found") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.scan = scanOf(0, 4);
  }) << "Find your photos"
                                   << "" << "No photos found. Supported types: JPG, PNG, WEBP."
                                   << "Choose another folder" << true;
  // 49 of 100 reads as 40 percent, neither the exact figure nor the nearest ten, so the label
  // moves in coarse steps and never runs ahead of the work. An implementation that rounds to the
  // nearest ten would show 50 and fail here.
  QTest::newRow("previews running") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.scan = scanOf(100);
    s.creatingPreviews = true;
    s.previewsDone = 49;
    s.previewsTotal = 100;
  }) << "Creating previews"
                                    << ""
                                    << "progress: Preparing previews, 40 percent / You can leave this running. Photos "
                                       "already done are kept if you cancel."
                                    << "" << false;
  QTest::newRow("previews ready to start") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.scan = scanOf(3);
  }) << "Create previews"
                                           << "A small preview of every photo, for your customer." << ""
                                           << "Create previews" << true;
  // The figure counts failures as dealt with: 40 made and 2 failed give 42, out of the 100 in
  // previewRunSize. The primary button offers to continue rather than to start over.
  QTest::newRow("stopped run") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.scan = scanOf(100);
    s.previews = runOf(40, {"a", "b"}, true);
    s.previewRunSize = 100;
  }) << "Create previews"
                               << "" << "Stopped at 42 / 100. Nothing was lost." << "Continue previews" << true;
  // This run ended by itself but made nothing, so the page stays on the preview step. The
  // differing reasons are not listed on the card; a single notice covers them all.
  QTest::newRow("nothing could be prepared") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.scan = scanOf(2);
    s.previews = runOf(0, {"Unsupported or corrupt image: a", "b"});
    s.previewRunSize = 2;
  }) << "Create previews"
                                             << "" << "No previews could be prepared from these photos."
                                             << "Try again" << true;
  // A manifest count of 3 would normally take the card on to packaging, as in the last row of this
  // table. The changed folder holds it at the preview step, because those previews belong to the
  // old folder.
  QTest::newRow("folder changed") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.scan = scanOf(3);
    s.folderChanged = true;
    s.manifestCount = 3;
  }) << "Create previews"
                                  << "A small preview of every photo, for your customer."
                                  << "You changed the photo folder. Your earlier previews and project package were "
                                     "made from the old folder."
                                  << "Create previews" << true;
  QTest::newRow("packaging") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.manifestCount = 3;
    s.packaging = true;
  }) << "Creating the package"
                             << "" << "progress: Creating and checking the project package / This can't be cancelled; it only takes a moment."
                             << "" << false;
  // No scan is set here: previews known from the manifest are enough to reach the package step, as
  // when a project is opened again.
  QTest::newRow("package not made yet") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.manifestCount = 3;
  }) << "Create the package"
                                        << "Bundle the previews into one file to send." << ""
                                        << "Create project package" << false;
}

// Whatever the card shows between subtitle and buttons is joined into one string in a fixed order:
// progress, error, then notices. A part that should not be there therefore fails the row just as a
// missing one does.
void WorkspaceStateTest::setupCards() {
  QFETCH(Setup, setup);
  QFETCH(QString, title);
  QFETCH(QString, subtitle);
  QFETCH(QString, body);
  QFETCH(QString, primary);
  QFETCH(bool, changeFolder);
  WorkspacePageState s = fresh();
  setup(s);
  const SetupCardView card = cardOf(s);
  QCOMPARE(QString::fromStdString(card.title), title);
  QCOMPARE(card.subtitle ? QString::fromStdString(*card.subtitle) : QString(), subtitle);
  QStringList parts;
  if (card.progress) {
    parts << QString::fromStdString("progress: " + card.progress->label + " / " + card.progress->footnote);
    // Only the package cannot be stopped.
    QCOMPARE(card.progress->cancellable, !s.packaging);
  }
  if (card.error) parts << QString::fromStdString("error: " + card.error->message);
  for (const NoticeView& notice : card.notices) parts << QString::fromStdString(notice.message);
  QCOMPARE(parts.join(" | "), body);
  QCOMPARE(card.primary ? QString::fromStdString(card.primary->label) : QString(), primary);
  QCOMPARE(card.changeFolder, changeFolder);
}

// Reasons are translated before they are shown: a text starting with "Unsupported or corrupt
// image" becomes a photo that couldn't be read, while "disk full" falls back to the general
// wording and does not appear itself.
void WorkspaceStateTest::failedPhotosReasons() {
  WorkspacePageState s = withFolder();
  s.previews = runOf(5, {"Unsupported or corrupt image: bad0.jpg", "disk full"});
  const std::optional<FailedPhotosNotice> notice = failedPhotosNotice(s);
  QVERIFY(notice);
  QCOMPARE(notice->message, std::string("2 photos are not included in this package."));
  QCOMPARE(notice->lines, (std::vector<std::string>{"bad0.jpg \u2014 This image couldn't be read.",
                                                    "bad1.jpg \u2014 This photo couldn't be prepared."}));
  // A single failure switches both the noun and the verb to the singular, and a run without
  // failures gives no notice at all.
  s.previews = runOf(5, {"x"});
  QCOMPARE(failedPhotosNotice(s)->message, std::string("1 photo is not included in this package."));
  s.previews = runOf(5);
  QVERIFY(!failedPhotosNotice(s));
}

void WorkspaceStateTest::packageFromDiskHasNoSigningFacts() {
  WorkspacePageState s = withFolder();
  QVERIFY(!s.package());
  // The disk package is given a key and an id on purpose, to show that package() drops both when
  // the package comes from disk.
  s.diskPackage = PackageSummary{"/p/prj_r1.qvet", 10, 3, std::string("key"), std::string("pkg_1")};
  QCOMPARE(s.package(), (std::optional<PackageSummary>(PackageSummary{"/p/prj_r1.qvet", 10, 3, {}, {}})));
  // Once a package has been made here it takes precedence over the one on disk, and its key and id
  // are kept. The different path and counts make sure the comparison cannot pass with the disk
  // package.
  s.packageSummary = PackageSummary{"/p/prj_r2.qvet", 20, 4, std::string("key"), std::string("pkg_2")};
  QCOMPARE(s.package(), s.packageSummary);
}

namespace {

// Photos told apart by their ids, as a scan gives them.
PhotoRecord distinctPhoto(int i) {
  PhotoRecord p = photo("img" + std::to_string(i) + ".jpg");
  const std::string digits = std::to_string(i);
  // The number is padded to sixteen digits, so every id has the same length and sorting by text
  // equals sorting by number. Photo 25 gets "p_", fourteen zeros and "25".
  p.photoId = "p_" + std::string(16 - digits.size(), '0') + digits;
  return p;
}

// Keeps the folder and the file names of scanOf and only swaps in photos whose ids differ.
ScanResult distinctScan(int photos) {
  ScanResult scan = scanOf(photos);
  for (int i = 0; i < photos; ++i) scan.photos[static_cast<std::size_t>(i)] = distinctPhoto(i);
  return scan;
}

}  // namespace

void WorkspaceStateTest::missingPreviews_data() {
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<int>("missing");
  // Gives the ids of the first photos as the manifest would list them, in sorted order. They match
  // distinctScan, since both take their ids from distinctPhoto.
  const auto manifestOf = [](int photos) {
    std::vector<std::string> ids;
    for (int i = 0; i < photos; ++i) ids.push_back(distinctPhoto(i).photoId);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // With diskRead still false the answer is 0, even though the scan has 80 photos and the last run
  // left 55. Nothing is reported missing before the disk has been read.
  QTest::newRow("nothing read yet") << Setup([](WorkspacePageState& s) {
    s.scan = distinctScan(80);
    s.missingFromRun = 55;
  }) << 0;
  // Without a scan there are no photo ids to compare, so the number left by the interrupted run is
  // taken as it is.
  QTest::newRow("no scan: what the killed run left") << Setup([](WorkspacePageState& s) {
    s.diskRead = true;
    s.manifestCount = 25;
    s.missingFromRun = 55;
  }) << 55;
  // With a scan, the count comes from comparing ids: 80 photos less the 25 in the manifest leave
  // 55, and the stored 3 is ignored. The helper is captured by copy because the row runs after
  // this function has returned.
  QTest::newRow("scanned: the photos the manifest lacks") << Setup([manifestOf](WorkspacePageState& s) {
    s.diskRead = true;
    s.scan = distinctScan(80);
    s.previewIds = manifestOf(25);
    s.missingFromRun = 3;  // the scan knows better
  }) << 55;
  QTest::newRow("scanned, all have one") << Setup([manifestOf](WorkspacePageState& s) {
    s.diskRead = true;
    s.scan = distinctScan(4);
    s.previewIds = manifestOf(4);
  }) << 0;
  // The manifest covers photo 0, the run made photos 1 to 3 and failed on photo 4, so 5 - 1 - 3 -
  // 1 leaves 0. A failed photo counts as settled; otherwise it would keep the page asking for a
  // preview that cannot be made.
  QTest::newRow("a run here: what it made or could not make is not missing")
      << Setup([manifestOf](WorkspacePageState& s) {
           s.diskRead = true;
           s.scan = distinctScan(5);
           s.previewIds = manifestOf(1);  // read before the run ended
           s.previews = ProcessingResult{};
           for (int i = 1; i < 4; ++i) s.previews->photos.push_back({distinctPhoto(i)});
           s.previews->issues.push_back({distinctPhoto(4), "Unsupported or corrupt image"});
         })
      << 0;
}

// Follows one number through the page: the state's own count, the facts built from it, the menu
// row for a new package, and the pill.
void WorkspaceStateTest::missingPreviews() {
  QFETCH(Setup, setup);
  QFETCH(int, missing);
  WorkspacePageState s = withFolder();
  setup(s);
  QCOMPARE(s.missingPreviews(), missing);
  QCOMPARE(s.facts().missingPreviews, missing);
  // Only what has a preview goes into a new package.
  s.diskPackage = packageAt("/p/a.qvet");
  // The view is built only after the disk package is set, since the menu row looked for below
  // belongs to a project that has a package.
  const WorkspaceViewState view = WorkspaceViewState::from(s.facts());
  const auto rows = moreMenuRows(s, view, stageOf(s), true, {});
  const auto newPackage = std::find_if(rows.begin(), rows.end(), [](const MoreMenuRow& r) { return r.key == "more-newpackage"; });
  // A failed QVERIFY returns from the test, so the iterator is not dereferenced when the row is
  // absent.
  QVERIFY(newPackage != rows.end());
  QCOMPARE(newPackage->enabled, missing == 0);
  // Attention is passed as false, so the warning pill has to come from the missing previews in the
  // view.
  if (missing > 0) QCOMPARE(pillFor(stageOf(s), false, view), DashboardStatus::needsAttention);
}

void WorkspaceStateTest::aPackageNoLongerCurrent() {
  WorkspacePageState s = withFolder();
  s.diskRead = true;
  s.manifestCount = 12;
  s.diskPackage = packageAt("/p/a.qvet");
  QVERIFY(!stalePackageNotice(s));
  // The stage is passed by hand here, because the state itself already has a package and would
  // lead to packageReady.
  QCOMPARE(pillFor(WorkspaceStage::createPackage, false, WorkspaceViewState::from(s.facts())),
           DashboardStatus::previewsReady);
  s.diskPackage->outOfDate = true;
  QVERIFY(stalePackageNotice(s));
  QVERIFY(stalePackageNotice(s)->message.starts_with("This package is out of date"));
  // Being out of date adds a notice but does not move the page back a stage.
  QCOMPARE(stageOf(s), WorkspaceStage::packageReady);
  // The package made here is the one on disk: the disk tells when previews changed since.
  s.packageSummary = PackageSummary{"/p/a.qvet", 2048, 12, std::string("key"), std::string("pkg_1")};
  // The package made here does not carry the flag itself; package() takes it from the disk package
  // when both have the same path.
  QVERIFY(s.package()->outOfDate);
  // With another path the two are different packages, so the stale flag of a.qvet must not reach
  // b.qvet.
  s.packageSummary->path = "/p/b.qvet";
  QVERIFY(!s.package()->outOfDate);
}

// The menu has three groups. Wide pages leave the middle one out, and the divider before the
// details row stays even when the group above it is empty, which is why the fresh rows begin with
// "-".
void WorkspaceStateTest::moreMenu_data() {
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<bool>("wide");
  QTest::addColumn<QStringList>("keys");  // "!" marks a disabled row, "-" a divider
  QTest::newRow("fresh, wide") << Setup([](WorkspacePageState&) {}) << true << QStringList{"-", "more-details"};
  QTest::newRow("fresh, narrow: the middle group")
      << Setup([](WorkspacePageState&) {}) << false << QStringList{"-", "more-import!", "-", "more-details"};
  QTest::newRow("package ready, wide") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.manifestCount = 3;
    s.diskPackage = packageAt("/p/a.qvet");
  }) << true
                                       << QStringList{"more-folder", "more-scan", "more-previews", "more-newpackage",
                                                      "more-pkgfolder", "-", "more-details"};
  // During a scan, the rows that would change the folder, the scan or the package are disabled,
  // while sending the package and opening folders stay available. Sending appears here and not in
  // the wide row above.
  QTest::newRow("scanning with a package, narrow") << Setup([](WorkspacePageState& s) {
    s.project.sourceFolder = "/photos";
    s.diskPackage = packageAt("/p/a.qvet");
    s.scanning = true;
  }) << false
                                                   << QStringList{"more-folder!",  "more-scan!",   "more-newpackage!",
                                                                  "more-send",     "more-pkgfolder", "-",
                                                                  "more-import!",  "more-photofolder", "-",
                                                                  "more-details"};
}

void WorkspaceStateTest::moreMenu() {
  QFETCH(Setup, setup);
  QFETCH(bool, wide);
  QFETCH(QStringList, keys);
  WorkspacePageState s = fresh();
  setup(s);
  const WorkspaceViewState view = WorkspaceViewState::from(s.facts());
  QCOMPARE(keysOf(moreMenuRows(s, view, stageOf(s), wide, {})), keys);
}

// Showing the photo folder is the one action that depends on a folder. It is left out rather than
// disabled when there is none, and takes second place when there is.
void WorkspaceStateTest::otherActionsFollowTheFolder() {
  const auto keys = [](const WorkspacePageState& s) {
    QStringList list;
    for (const OtherActionView& action : otherActions(s, {})) list << QString::fromStdString(action.key);
    return list;
  };
  QCOMPARE(keys(fresh()), (QStringList{"import-selection", "all-selections", "project-details"}));
  QCOMPARE(keys(withFolder()),
           (QStringList{"import-selection", "show-photo-folder", "all-selections", "project-details"}));
}

// The first four rows are there for any state; the others are added only when there is something
// to tell. A package made here adds three, because its key and id are known.
void WorkspaceStateTest::detailRows_data() {
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<QStringList>("labels");
  QTest::newRow("fresh project: four rows") << Setup([](WorkspacePageState&) {})
                                            << QStringList{"Project ID", "Photo folder", "Updated",
                                                           "Project data folder"};
  QTest::newRow("package made here") << Setup([](WorkspacePageState& s) {
    s.packageSummary = PackageSummary{"/p/a.qvet", 1, 1, std::string("dev-key"), std::string("pkg_1")};
  }) << QStringList{"Project ID", "Photo folder", "Updated", "Project data folder", "Package file", "Package ID",
                    "Signing key"};
  // Two errors are set but only one gets a row: the preview error has the detail "disk full",
  // while the second text of the package error is empty.
  QTest::newRow("scan facts and errors") << Setup([](WorkspacePageState& s) {
    s.scan = scanOf(1, 3);
    s.scan->issues.push_back({"/photos/locked", "Permission denied"});
    s.previewError = StepError{"We couldn't save the previews.", "disk full", ActionKind::createPreviews, "Try again"};
    s.packageError = StepError{"x", "", ActionKind::createPackage, "Try again"};
    s.openError = "Folder does not exist: /photos";
  }) << QStringList{"Project ID",       "Photo folder",  "Updated",   "Project data folder",
                    "Skipped files",    "Unreadable files", "Preview error", "Open error"};
}

void WorkspaceStateTest::detailRows() {
  QFETCH(Setup, setup);
  QFETCH(QStringList, labels);
  WorkspacePageState s = fresh();
  setup(s);
  const std::vector<DetailLine> lines = detailLines(s, "/root/prj", {});
  QStringList got;
  for (const DetailLine& line : lines) got << QString::fromStdString(line.label);
  QCOMPARE(got, labels);
  // Relies on the label comparison above, which ends the test if the rows are not as expected.
  // Index 1 is the photo folder row, shown as the plain path or as "Not chosen yet".
  QCOMPARE(lines[1].value, s.project.sourceFolder.value_or("Not chosen yet"));
  for (const DetailLine& line : lines) {
    if (line.label == "Skipped files") QCOMPARE(line.value, std::string("3 files that are not photos"));
    if (line.label == "Unreadable files") {
      // The value gives the number of unreadable files and then only the first of them, with its
      // path and reason.
      QCOMPARE(line.value, std::string("1; first: /photos/locked \u2014 Permission denied"));
    }
  }
}

void WorkspaceStateTest::leaving_data() {
  QTest::addColumn<bool>("editor");
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<LeaveStep>("step");
  QTest::newRow("idle") << false << Setup([](WorkspacePageState&) {}) << LeaveStep::pop;
  // A scan is running as well, so this row fixes the order: an open editor is closed first, before
  // any question about stopping work.
  QTest::newRow("editor open") << true << Setup([](WorkspacePageState& s) { s.scanning = true; })
                               << LeaveStep::closeEditor;
  // Packaging cannot be cancelled, so leaving gets its own step here instead of the offer to stop
  // that a scan or a preview run gets.
  QTest::newRow("packaging") << false << Setup([](WorkspacePageState& s) { s.packaging = true; })
                             << LeaveStep::almostDone;
  QTest::newRow("scanning") << false << Setup([](WorkspacePageState& s) { s.scanning = true; }) << LeaveStep::askStop;
  QTest::newRow("previews") << false << Setup([](WorkspacePageState& s) { s.creatingPreviews = true; })
                            << LeaveStep::askStop;
  // Nothing to stop: the save finishes without the page.
  QTest::newRow("saving a new folder") << false << Setup([](WorkspacePageState& s) { s.changingFolder = true; })
                                       << LeaveStep::pop;
}

void WorkspaceStateTest::leaving() {
  QFETCH(bool, editor);
  QFETCH(Setup, setup);
  QFETCH(LeaveStep, step);
  WorkspacePageState s = fresh();
  setup(s);
  QCOMPARE(leaveStep(editor, s), step);
}

namespace {

// The defaults describe a selection nobody has started to arrange: no draft and no counts. Only
// the rows about finishing pages pass the other arguments.
LatestSelection latestOf(SubmissionMode mode, DraftState draft = DraftState::none, int selected = 0, int unassigned = 0) {
  LatestSelection latest;
  latest.submissionId = "s1";
  latest.mode = mode;
  latest.selected = selected;
  latest.draftState = draft;
  latest.unassigned = unassigned;
  return latest;
}

// The cards show only the date. Nine o'clock in UTC falls on 14 March in every zone from UTC-9 to
// UTC+14, so a row would hold there even if the date were formatted in local time.
const Timestamp kMarch14 = Timestamp(std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) + std::chrono::hours(9));

}  // namespace

Q_DECLARE_METATYPE(sorvia::ui::SelectionFacts)

void WorkspaceStateTest::selectionCards_data() {
  QTest::addColumn<WorkspaceStage>("stage");
  QTest::addColumn<SelectionFacts>("facts");
  QTest::addColumn<bool>("hasArrange");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("subtitle");
  QTest::addColumn<double>("pages");  // -1: no bar
  QTest::addColumn<QString>("primary");  // key, "!" when disabled
  QTest::addColumn<QString>("secondary");
  QTest::addColumn<bool>("completion");

  // Most of the facts below are copies of this one or of incomplete with one or two fields
  // changed. A change to either base therefore reaches the later rows too.
  SelectionFacts received;
  received.count = 1;
  received.latest = latestOf(SubmissionMode::photographerFinish);
  QTest::newRow("received, photographer arranges")
      << WorkspaceStage::selectionReceived << received << true << "Customer selection received"
      << "You arrange the pages." << -1.0 << "stage-arrange" << "stage-edit-pages" << false;
  // Without the arrange services both buttons disappear. They are not merely disabled, as they are
  // in the next row while arranging runs.
  QTest::newRow("received without arrange services")
      << WorkspaceStage::selectionReceived << received << false << "Customer selection received"
      << "You arrange the pages." << -1.0 << "" << "" << false;
  SelectionFacts arranging = received;
  arranging.latest->mode = SubmissionMode::completeItMyself;
  arranging.arranging = true;
  QTest::newRow("received while arranging: both disabled")
      << WorkspaceStage::selectionReceived << arranging << true << "Customer selection received"
      << "They arranged the pages." << -1.0 << "stage-arrange!" << "stage-edit-pages!" << false;
  // The bar shows the share of photos that have a page: 12 selected less 3 without one is 9 of 12,
  // or 0.75.
  SelectionFacts incomplete;
  incomplete.count = 1;
  incomplete.latest = latestOf(SubmissionMode::photographerFinish, DraftState::incomplete, 12, 3);
  QTest::newRow("three of twelve without a page")
      << WorkspaceStage::finishPages << incomplete << true << "Finish the pages" << "3 photos still need a page." << 0.75
      << "stage-edit-pages" << "" << false;
  // Covers the singular wording, and 11 of 12 photos placed for the bar.
  SelectionFacts one = incomplete;
  one.latest->unassigned = 1;
  QTest::newRow("one without a page")
      << WorkspaceStage::finishPages << one << true << "Finish the pages" << "1 photo still needs a page."
      << 11.0 / 12 << "stage-edit-pages" << "" << false;
  // The counts of 12 and 3 are still there, but without a draft they are not used: the card
  // invites to begin and shows no bar.
  SelectionFacts none = incomplete;
  none.latest->draftState = DraftState::none;
  QTest::newRow("no draft yet") << WorkspaceStage::finishPages << none << true << "Arrange the pages"
                                << "Put the selected photos on pages." << -1.0 << "stage-edit-pages" << "" << false;
  SelectionFacts busy = received;
  busy.arranging = true;
  QTest::newRow("arranging") << WorkspaceStage::arranging << busy << true << "Arranging photos\u2026" << "" << -1.0
                             << "" << "" << false;
  SelectionFacts arranged = received;
  arranged.arranged = ArrangedFacts{"/out/Anna", true, kMarch14};
  QTest::newRow("arranged") << WorkspaceStage::arranged << arranged << true << "Photos arranged"
                            << "Arranged 2026-03-14." << -1.0 << "stage-open-arranged" << "stage-undo" << true;
  // When the folder is gone its button stays but is disabled, and without a time there is no
  // subtitle. The undo button is missing as well, in a row that also has no arrange services.
  SelectionFacts gone = received;
  gone.arranged = ArrangedFacts{"/out/Anna", false, std::nullopt};
  QTest::newRow("arranged folder gone") << WorkspaceStage::arranged << gone << false << "Photos arranged" << ""
                                        << -1.0 << "stage-open-arranged!" << "" << true;
  SelectionFacts undone = received;
  undone.undone = UndoneFacts{"/out/Anna (undone)", kMarch14};
  QTest::newRow("undone") << WorkspaceStage::arrangementUndone << undone << true << "Arrangement undone"
                          << "Kept until 2026-03-14. Nothing was deleted." << -1.0 << "stage-arrange"
                          << "stage-open-undone" << false;
  // Each fact drops its own part: no time removes the "Kept until" sentence, and no path removes
  // the button that opens the folder.
  SelectionFacts undoneNowhere = received;
  undoneNowhere.undone = UndoneFacts{};
  QTest::newRow("undone, no time or path") << WorkspaceStage::arrangementUndone << undoneNowhere << true
                                           << "Arrangement undone" << "Nothing was deleted." << -1.0 << "stage-arrange"
                                           << "" << false;
}

// Stage and facts are handed to selectionCard directly instead of being derived from a page state,
// so each row can name exactly the pair it is about.
void WorkspaceStateTest::selectionCards() {
  QFETCH(WorkspaceStage, stage);
  QFETCH(SelectionFacts, facts);
  QFETCH(bool, hasArrange);
  QFETCH(QString, title);
  QFETCH(QString, subtitle);
  QFETCH(double, pages);
  QFETCH(QString, primary);
  QFETCH(QString, secondary);
  QFETCH(bool, completion);
  const SelectionCardView card = selectionCard(stage, facts, hasArrange);
  const auto shown = [](const std::optional<CardButton>& button) {
    return button ? QString::fromStdString(button->key) + (button->enabled ? "" : "!") : QString();
  };
  QCOMPARE(QString::fromStdString(card.title), title);
  QCOMPARE(QString::fromStdString(card.subtitle.value_or("")), subtitle);
  // A card without a bar is read as -1, a value no share of pages can have. QCOMPARE compares
  // doubles with a tolerance, so 11.0 / 12 need not match to the last bit.
  QCOMPARE(card.pagesProgress.value_or(-1.0), pages);
  QCOMPARE(shown(card.primary), primary);
  QCOMPARE(shown(card.secondary), secondary);
  QCOMPARE(card.completion, completion);
  // This is the progress of a running job, apart from the bar for placed pages compared above. It
  // belongs to the arranging stage alone.
  QCOMPARE(card.progress.has_value(), stage == WorkspaceStage::arranging);
  // Only a missing arranged folder warns.
  QCOMPARE(card.notices.size(), std::size_t(stage == WorkspaceStage::arranged && !facts.arranged->present ? 1 : 0));
}

namespace {

// One selection per letter, oldest first: p photographerFinish, c completeItMyself, a a
// correction round's answer in completeItMyself mode; upper case when its import is broken.
// Ids are the letters and the index, so that the answers of one row are no other row's.
std::string idOf(const QString& letters, qsizetype index) { return letters.toStdString() + "-" + std::to_string(index); }

// Turns the letters of a row into selections in the same order, so the last letter is the newest.
std::vector<ImportedSelection> selectionsOf(const QString& letters) {
  std::vector<ImportedSelection> selections;
  for (qsizetype i = 0; i < letters.size(); ++i) {
    const QChar letter = letters[i];
    ImportedSelection selection;
    selection.submission.submissionId = idOf(letters, i);
    // An answer to a correction round gets the same mode as the customer's own pages, so only its
    // registration below sets "a" apart from "c".
    selection.submission.submissionMode = letter.toLower() == QChar('p') ? SubmissionMode::photographerFinish
                                                                         : SubmissionMode::completeItMyself;
    selection.intact = letter.isLower();
    // Writes to a shared set that outlives this call, and nothing here takes the id out again. Ids
    // such as "pa-1" contain the whole row, which keeps one row's answers from marking another
    // row's selections.
    if (letter.toLower() == QChar('a')) reviewAnswerSubmissionIds().add(selection.submission.submissionId);
    selections.push_back(std::move(selection));
  }
  return selections;
}

}  // namespace

void WorkspaceStateTest::arrangeable_data() {
  QTest::addColumn<QString>("selections");
  QTest::addColumn<bool>("hasArrange");
  QTest::addColumn<int>("expected");  // index of the selection found, -1 for none
  QTest::newRow("none received") << "" << true << -1;
  // Both the first and the last selection would do, so index 2 shows that the newest one is taken.
  QTest::newRow("the newest photographer's own") << "pcp" << true << 2;
  // Only the newest selection is considered. When it does not qualify, here because of its mode
  // and in a later row because its import is broken, the search does not fall back to an older
  // one.
  QTest::newRow("not an older one when the newest is the customer's") << "pc" << true << -1;
  QTest::newRow("a round's answer counts") << "pa" << true << 1;
  QTest::newRow("not an older one when the newest is broken") << "pP" << true << -1;
  QTest::newRow("a broken answer does not") << "cA" << true << -1;
  QTest::newRow("only the customer's pages") << "cc" << true << -1;
  QTest::newRow("no arrange services") << "p" << false << -1;
}

void WorkspaceStateTest::arrangeable() {
  QFETCH(QString, selections);
  QFETCH(bool, hasArrange);
  QFETCH(int, expected);
  const std::optional<ImportedSelection> found = newestArrangeable(selectionsOf(selections), hasArrange);
  // Compares ids, with an empty one standing for no selection: the row "pcp" with index 2 expects
  // "pcp-2".
  QCOMPARE(found ? found->submission.submissionId : std::string(), expected < 0 ? std::string() : idOf(selections, expected));
}

// Two answers per row: whether the stage is one the editor belongs to, and whether closing the
// editor also leaves the page. In these rows leaving needs the first answer to be yes and no work
// to be running.
void WorkspaceStateTest::closingTheEditor_data() {
  QTest::addColumn<WorkspaceStage>("stage");
  QTest::addColumn<bool>("arrangeable");
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<bool>("editorStage");
  QTest::addColumn<bool>("leave");
  const Setup idle = [](WorkspacePageState&) {};
  QTest::newRow("finish pages") << WorkspaceStage::finishPages << true << idle << true << true;
  QTest::newRow("selection received") << WorkspaceStage::selectionReceived << true << idle << true << true;
  QTest::newRow("arrangement undone: its card offers arranging again")
      << WorkspaceStage::arrangementUndone << true << idle << false << false;
  QTest::newRow("arranged: the page shows its result") << WorkspaceStage::arranged << true << idle << false << false;
  QTest::newRow("arranging") << WorkspaceStage::arranging << true << idle << false << false;
  QTest::newRow("package ready") << WorkspaceStage::packageReady << true << idle << false << false;
  // The same stage as the first row, but with nothing to arrange: the stage alone does not make it
  // an editor stage.
  QTest::newRow("nothing page-editable") << WorkspaceStage::finishPages << false << idle << false << false;
  // A running job does not change what the stage is, but it keeps the page open after the editor
  // closes. The packaging row below shows the same for work that cannot be stopped.
  QTest::newRow("a scan runs") << WorkspaceStage::finishPages << true
                               << Setup([](WorkspacePageState& s) { s.scanning = true; }) << true << false;
  QTest::newRow("a package is made") << WorkspaceStage::finishPages << true
                                     << Setup([](WorkspacePageState& s) { s.packaging = true; }) << true << false;
}

void WorkspaceStateTest::closingTheEditor() {
  QFETCH(WorkspaceStage, stage);
  QFETCH(bool, arrangeable);
  QFETCH(Setup, setup);
  QFETCH(bool, editorStage);
  QFETCH(bool, leave);
  WorkspacePageState s = withFolder();
  setup(s);
  QCOMPARE(isEditorStage(stage, arrangeable), editorStage);
  QCOMPARE(leaveAfterClose(stage, arrangeable, s), leave);
}

// Declared just before its first use in the table below, and at global scope like the others.
Q_DECLARE_METATYPE(sorvia::ui::HostLocation)

void WorkspaceStateTest::hostLocation_data() {
  QTest::addColumn<bool>("open");
  QTest::addColumn<bool>("arrangeable");
  QTest::addColumn<HostLocation>("expected");
  // The editor's bin values are 4 photos and the Rejected view showing in every row.
  QTest::newRow("open") << true << true << HostLocation{true, true, true, 4, true};
  // The test passes 4 photos and an open Rejected view here too, yet the result holds 0 and false:
  // the bin values count only while the editor is open. Whether there is something to arrange is
  // passed on all the same.
  QTest::newRow("closed: the bin is not the sidebar's") << false << true << HostLocation{false, true, false, 0, false};
  QTest::newRow("closed, nothing to arrange") << false << false << HostLocation{false, false, false, 0, false};
}

void WorkspaceStateTest::hostLocation() {
  QFETCH(bool, open);
  QFETCH(bool, arrangeable);
  QFETCH(HostLocation, expected);
  // The ui:: keeps the call from finding the test slot of the same name. The bin values are fixed,
  // so that a closed editor has something to hide.
  QCOMPARE(ui::hostLocation(open, arrangeable, 4, true), expected);
}

// Creates the application object and runs the test class. The include below brings in the
// meta-object code that Q_OBJECT needs for a class defined in a .cpp file, and it has to come
// after the class.
QTEST_MAIN(WorkspaceStateTest)
#include "workspace_state_test.moc"
