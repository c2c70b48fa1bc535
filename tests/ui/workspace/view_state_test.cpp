// The workspace's steps, current step, main button and stage from their facts; the step
// errors; the attention items; the number formats at their boundaries.

#include <QtTest>

#include <filesystem>
#include <system_error>

#include <climits>
#include <stdexcept>

#include "core/package/package_verification.h"
#include "core/package/signing.h"
#include "ui/workspace/view_state.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

// One step as a row expects it.
struct Step {
  // Status and text are what the rows compare per step. The text is a QString, so a mismatch
  // prints readably, and the view's std::string is converted before the comparison.
  StepStatus status;
  QString text;
};

// Built by the real describeScanError, so rows that use it follow the production wording. It is
// initialised before main, so that function must not depend on a global of another source file
// that is itself set up at run time.
const StepError kScanError = describeScanError("Folder does not exist: D:/Photos");
// Written by hand with its own label, so a row can show that the main button takes kind and label
// from the error.
const StepError kPreviewError{"We couldn't save the previews.", "disk full", ActionKind::createPreviews, "Try again"};
// The action is createPreviews although the package step failed. That difference lets a row tell
// the error's own fix from the package step's usual createPackage button.
const StepError kPackageError{"We couldn't create the project package.", "x", ActionKind::createPreviews,
                              "Create previews"};

// Facts with their default values. The rows that build on this rely on the defaults meaning no
// folder, nothing running, no errors and no results.
WorkspaceFacts noFolder() { return {}; }

// Sets the folder and nothing else, so the scan has neither run nor failed. The whole path is what
// the source step shows.
WorkspaceFacts withFolder() {
  WorkspaceFacts f;
  f.sourceFolder = "D:/Photos/Wedding";
  return f;
}

// A finished scan. scanned(0) is not the same as withFolder(): the first ran and found nothing,
// the second has no scan result at all.
WorkspaceFacts scanned(int found, int skipped = 0) {
  WorkspaceFacts f = withFolder();
  f.scan = ScanSummary{found, skipped};
  return f;
}

// A finished or stopped run on the page. The summary reads ready, not included, total, stopped:
// {40, 2, 100, true} is 40 made and 2 left out of 100, then stopped. The scan gets the same total,
// so scan and run agree unless a row changes one of them.
WorkspaceFacts previewed(PreviewSummary p) {
  WorkspaceFacts f = scanned(p.total);
  f.previews = p;
  return f;
}

// Takes 64-bit bytes because one row needs 2 GB, which no longer fits a 32-bit int. Without a
// photo count the step's text leaves that part out.
PackageSummary package(std::int64_t bytes, std::optional<int> photos) {
  return {"D:/p/packages/prj_r1.qvet", bytes, photos, std::nullopt, std::nullopt};
}

// A reopened project: previews and a package on disk, nothing run on the page.
WorkspaceFacts reopened() {
  // Scan and run results stay unset, so whatever the view says about photos must come from the
  // manifest count. 52,428,800 bytes is 50 x 1024 x 1024, which the rows expect as "50.0 MB".
  WorkspaceFacts f = withFolder();
  f.manifestCount = 1200;
  f.package = package(52'428'800, 1200);
  return f;
}

// Lets a row adjust a fixture inside one streamed expression. The facts come in by value, so the
// change touches a copy and the fixture or shared constant stays as it was for the next row.
template <class F>
WorkspaceFacts with(WorkspaceFacts f, F change) {
  // Whatever the callable returns is ignored, so it has to change its argument by reference. The
  // rows use auto& for that; with plain auto the edit would be lost.
  change(f);
  return f;
}

// Reads the bytes as UTF-8, which the expected texts need for the ellipsis, the dash and the
// middle dot.
QString text(const std::string& s) { return QString::fromStdString(s); }

// The defaults give an unchanged selection whose pages the customer completed, the plainest case.
// A row passes just the argument it is about; the mode comes first because it varies most.
SelectionFacts received(SubmissionMode mode = SubmissionMode::completeItMyself, bool intact = true,
                        DraftState draft = DraftState::none) {
  // Sets count and latest together, so the facts never claim a selection without describing it.
  // Arranged, undone and the running flags keep their defaults until a helper in stages_data sets
  // them.
  SelectionFacts s;
  s.count = 1;
  s.latest = LatestSelection{"sub_1", mode, 40, 60, intact, draft, 0};
  return s;
}

}  // namespace

// Test columns hold their values by meta type, so the project's own types are registered here. The
// macro has to stand at global scope, after the full type is known and before the first addColumn
// or QFETCH that uses it.
Q_DECLARE_METATYPE(WorkspaceFacts)
Q_DECLARE_METATYPE(SelectionFacts)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(StepKey)
Q_DECLARE_METATYPE(StepStatus)
Q_DECLARE_METATYPE(ActionKind)
Q_DECLARE_METATYPE(WorkspaceStage)
Q_DECLARE_METATYPE(std::optional<PrimaryAction>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(StepError)
Q_DECLARE_METATYPE(std::vector<ArrangementInfo>)
Q_DECLARE_METATYPE(std::vector<SelectionHealth>)

class ViewStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before steps() and then runs steps() once per row. Values are streamed in
  // the order of the columns and must have exactly the column's type, so a new column means a new
  // value in every row.
  void steps_data() {
    QTest::addColumn<WorkspaceFacts>("facts");
    QTest::addColumn<Step>("source");
    QTest::addColumn<Step>("scan");
    QTest::addColumn<Step>("previews");
    QTest::addColumn<Step>("package");

    using S = StepStatus;
    // These four steps recur in many rows. Changing one of the texts here changes the expectation
    // of every row that uses it.
    const Step folderDone{S::done, "D:/Photos/Wedding"};
    // Expected whenever there are no known photos to make previews from: before a scan, during it,
    // after a failure and after a scan that found none.
    const Step noPreviewsYet{S::waiting, "Scan your photos first"};
    const Step locked{S::waiting, "Locked until previews are ready"};
    const Step packageReady{S::ready, "Ready to create"};

    // Each step waits for the one before it, so just the first is ready.
    QTest::newRow("no folder") << noFolder() << Step{S::ready, "No photo folder chosen yet"}
                               << Step{S::waiting, "Choose a photo folder first"} << noPreviewsYet << locked;
    QTest::newRow("an empty folder text counts as none")
        << with(noFolder(), [](auto& f) { f.sourceFolder = ""; }) << Step{S::ready, "No photo folder chosen yet"}
        << Step{S::waiting, "Choose a photo folder first"} << noPreviewsYet << locked;
    QTest::newRow("folder chosen") << withFolder() << folderDone << Step{S::ready, "Ready to look for photos"}
                                   << noPreviewsYet << locked;
    // 12345 must come out as "12,345": the progress text uses the same grouping as the totals.
    QTest::newRow("scanning") << with(withFolder(), [](auto& f) { f.scanning = true; f.filesChecked = 12345; })
                              << folderDone << Step{S::inProgress, "Looking for photos\u2026 12,345 files checked"}
                              << noPreviewsYet << locked;
    // An old error may still be set when a new scan starts. Progress has to win, or the row would
    // go on showing the failure; the count starts at its default of 0.
    QTest::newRow("scanning wins over an earlier error")
        << with(withFolder(), [](auto& f) { f.scanning = true; f.scanError = kScanError; }) << folderDone
        << Step{S::inProgress, "Looking for photos\u2026 0 files checked"} << noPreviewsYet << locked;
    QTest::newRow("scan failed") << with(withFolder(), [](auto& f) { f.scanError = kScanError; }) << folderDone
                                 << Step{S::failed, text(kScanError.message)} << noPreviewsYet << locked;
    // With nothing skipped the text ends after the count; the part about other files is left out.
    QTest::newRow("found, none skipped") << scanned(1500) << folderDone << Step{S::done, "1,500 photos found"}
                                         << Step{S::ready, "Ready to create"} << locked;
    QTest::newRow("found, one skipped")
        << scanned(3, 1) << folderDone << Step{S::done, "3 photos found \u00B7 1 other files skipped"}
        << Step{S::ready, "Ready to create"} << locked;
    // The 7 skipped files are not mentioned when there are no photos. A scan without a result also
    // leaves the previews step waiting, as if no scan had run.
    QTest::newRow("nothing found") << scanned(0, 7) << folderDone << Step{S::needsAttention, "No photos found"}
                                   << noPreviewsYet << locked;
    // With no scan on the page, the manifest count of 1200 completes both the scan and the
    // previews step. The wording differs so the user can tell earlier work from a fresh scan.
    QTest::newRow("reopened with previews and a package on disk")
        << reopened() << folderDone << Step{S::done, "1,200 photos prepared earlier"}
        << Step{S::done, "1,200 photos ready"} << Step{S::done, "Project package ready \u2014 50.0 MB \u00B7 1,200 photos"};
    // A count of 0 is treated like no manifest; otherwise the scan step would claim to be done
    // with nothing behind it.
    QTest::newRow("an empty manifest is no previews")
        << with(withFolder(), [](auto& f) { f.manifestCount = 0; }) << folderDone
        << Step{S::ready, "Ready to look for photos"} << noPreviewsYet << locked;
    // The 1200 previews belong to the old folder, so the previews step is open again although they
    // are still on disk. The package stays visible but is marked. 1536 bytes is 1.5 KB, and
    // without a photo count that part of the text disappears.
    QTest::newRow("folder changed: previews on disk no longer count, the package is stale")
        << with(scanned(20), [](auto& f) {
             f.manifestCount = 1200;
             f.folderChanged = true;
             f.package = package(1536, std::nullopt);
           })
        << folderDone << Step{S::done, "20 photos found"} << Step{S::ready, "Folder changed \u2014 create previews again"}
        << Step{S::needsAttention, "Project package ready \u2014 1.5 KB (created from the previous folder)"};
    // Without a new scan the manifest can't stand in for one any more, so the flow falls back to
    // the scan step.
    QTest::newRow("folder changed, not scanned yet")
        << with(reopened(), [](auto& f) { f.folderChanged = true; f.package.reset(); }) << folderDone
        << Step{S::ready, "Ready to look for photos"} << noPreviewsYet << locked;
    // folderChanged is still true here. The finished run on the page is what makes previews and
    // package count for the new folder; 900 bytes stays below 1 KB and is shown in bytes.
    QTest::newRow("folder changed, a run finished since: the package is not stale")
        << with(previewed({20, 0, 20, false}), [](auto& f) { f.folderChanged = true; f.package = package(900, 20); })
        << folderDone << Step{S::done, "20 photos found"} << Step{S::done, "All 20 photos are ready"}
        << Step{S::done, "Project package ready \u2014 900 B \u00B7 20 photos"};
    // 1999 of 3000 is 66.6 percent and shows as 66%, because the percentage rounds down.
    QTest::newRow("creating previews")
        << with(scanned(3000), [](auto& f) { f.creatingPreviews = true; f.previewsDone = 1999; f.previewsTotal = 3000; })
        << folderDone << Step{S::done, "3,000 photos found"}
        << Step{S::inProgress, "Preparing previews \u2014 1,999 / 3,000 \u00B7 66%"} << locked;
    // Done and total are both still 0 just after the start. The percentage must come out as 0
    // rather than divide by zero.
    QTest::newRow("creating previews of nothing yet")
        << with(scanned(5), [](auto& f) { f.creatingPreviews = true; }) << folderDone << Step{S::done, "5 photos found"}
        << Step{S::inProgress, "Preparing previews \u2014 0 / 0 \u00B7 0%"} << locked;
    QTest::newRow("previews failed") << with(scanned(5), [](auto& f) { f.previewError = kPreviewError; })
                                     << folderDone << Step{S::done, "5 photos found"}
                                     << Step{S::failed, text(kPreviewError.message)} << locked;
    // Stopped at 42 because photos that were tried and left out count as handled: 40 ready plus 2
    // not included, of 100. The package stays locked.
    QTest::newRow("previews stopped") << previewed({40, 2, 100, true}) << folderDone << Step{S::done, "100 photos found"}
                                      << Step{S::needsAttention, "Stopped at 42 / 100"} << locked;
    QTest::newRow("all previews ready") << previewed({1000, 0, 1000, false}) << folderDone
                                        << Step{S::done, "1,000 photos found"}
                                        << Step{S::done, "All 1,000 photos are ready"} << packageReady;
    // One photo left out asks for attention but does not block the package, which is ready to
    // create.
    QTest::newRow("some not included") << previewed({99, 1, 100, false}) << folderDone
                                       << Step{S::done, "100 photos found"}
                                       << Step{S::needsAttention, "99 ready \u00B7 1 not included"} << packageReady;
    // The run went to its end yet made nothing, so the package stays locked, unlike the row above
    // where 99 were made.
    QTest::newRow("no preview made") << previewed({0, 4, 4, false}) << folderDone << Step{S::done, "4 photos found"}
                                     << Step{S::needsAttention, "No previews could be prepared"} << locked;
    // The manifest says 4, but the run on the page says 0. The newer result decides; otherwise the
    // package would unlock after a run that produced nothing.
    QTest::newRow("a run in this page wins over previews on disk")
        << with(previewed({0, 4, 4, false}), [](auto& f) { f.manifestCount = 4; }) << folderDone
        << Step{S::done, "4 photos found"} << Step{S::needsAttention, "No previews could be prepared"} << locked;
    QTest::newRow("packaging") << with(previewed({10, 0, 10, false}), [](auto& f) { f.packaging = true; })
                               << folderDone << Step{S::done, "10 photos found"}
                               << Step{S::done, "All 10 photos are ready"}
                               << Step{S::inProgress, "Creating and checking the project package\u2026"};
    QTest::newRow("package failed")
        << with(previewed({10, 0, 10, false}), [](auto& f) { f.packageError = kPackageError; }) << folderDone
        << Step{S::done, "10 photos found"} << Step{S::done, "All 10 photos are ready"}
        << Step{S::failed, text(kPackageError.message)};
    // 2,147,483,648 bytes is exactly 2 x 1024 x 1024 x 1024, and one more than a signed 32-bit int
    // can hold, so the row also guards against a narrowed size.
    QTest::newRow("package made on the page")
        << with(previewed({10, 0, 10, false}), [](auto& f) { f.package = package(2'147'483'648, 10); }) << folderDone
        << Step{S::done, "10 photos found"} << Step{S::done, "All 10 photos are ready"}
        << Step{S::done, "Project package ready \u2014 2.0 GB \u00B7 10 photos"};
    // A run killed after 25 of 80: the manifest holds what was finished, the rest is missing.
    QTest::newRow("reopened after a killed run")
        << with(reopened(), [](auto& f) { f.manifestCount = 25; f.missingPreviews = 55; f.package = package(9, 25); })
        << folderDone << Step{S::done, "25 photos prepared earlier"}
        << Step{S::needsAttention, "55 photos have no preview yet"}
        << Step{S::needsAttention, "Project package ready \u2014 9 B \u00B7 25 photos (out of date)"};
    // The found count is the fresh scan's 80, not the manifest's 25. The 55 missing previews keep
    // the package locked.
    QTest::newRow("scanned again: photos without a preview")
        << with(scanned(80), [](auto& f) { f.manifestCount = 25; f.missingPreviews = 55; }) << folderDone
        << Step{S::done, "80 photos found"} << Step{S::needsAttention, "55 photos have no preview yet"} << locked;
    // A single photo takes the singular: "photo has" instead of "photos have".
    QTest::newRow("one photo without a preview")
        << with(scanned(3), [](auto& f) { f.manifestCount = 2; f.missingPreviews = 1; }) << folderDone
        << Step{S::done, "3 photos found"} << Step{S::needsAttention, "1 photo has no preview yet"} << locked;
    // The run finished all of its 10 photos, but the later scan knows 12. The 2 missing ones
    // override the run's success and lock the package again.
    QTest::newRow("a run here, then more photos scanned")
        << with(previewed({10, 0, 10, false}), [](auto& f) { f.scan = ScanSummary{12, 0}; f.missingPreviews = 2; })
        << folderDone << Step{S::done, "12 photos found"} << Step{S::needsAttention, "2 photos have no preview yet"}
        << locked;
    // Both messages would apply: 42 were handled, so 58 of 100 are missing. The stop message wins
    // because it also tells how far the run came.
    QTest::newRow("a stopped run says where it stopped")
        << with(previewed({40, 2, 100, true}), [](auto& f) { f.missingPreviews = 58; }) << folderDone
        << Step{S::done, "100 photos found"} << Step{S::needsAttention, "Stopped at 42 / 100"} << locked;
    // Here the flag on the package alone makes it out of date while the previews stay done. In the
    // row of the killed run the flag was not set; there the missing previews led to the same text.
    QTest::newRow("previews changed after the package")
        << with(reopened(), [](auto& f) { f.package->outOfDate = true; }) << folderDone
        << Step{S::done, "1,200 photos prepared earlier"} << Step{S::done, "1,200 photos ready"}
        << Step{S::needsAttention, "Project package ready \u2014 50.0 MB \u00B7 1,200 photos (out of date)"};
  }

  // Derives the view once from the row's facts and compares all four steps, so a row also shows
  // what a fact does to the steps it is not named after.
  void steps() {
    QFETCH(WorkspaceFacts, facts);
    QFETCH(Step, source);
    QFETCH(Step, scan);
    QFETCH(Step, previews);
    QFETCH(Step, package);
    const WorkspaceViewState view = WorkspaceViewState::from(facts);
    // The order matters: the index into this array is also used as the index into view.steps.
    const std::pair<StepKey, Step> expected[] = {
        {StepKey::source, source}, {StepKey::scan, scan}, {StepKey::previews, previews}, {StepKey::package, package}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const auto& [key, step] = expected[i];
      // Checks the position in view.steps; the next two lines look the step up by key. Together
      // they cover both ways of reaching a step. A failed QCOMPARE leaves the function, so the
      // first wrong step ends the row.
      QCOMPARE(view.steps[i].key, key);
      QCOMPARE(view.step(key).status, step.status);
      QCOMPARE(text(view.step(key).text), step.text);
    }
  }

  // Pairs the step the user is at with the button offered for it. An empty primary means no main
  // button, which is expected while a step is running.
  void currentAndPrimary_data() {
    QTest::addColumn<WorkspaceFacts>("facts");
    QTest::addColumn<StepKey>("current");
    QTest::addColumn<std::optional<PrimaryAction>>("primary");

    using A = ActionKind;
    // Wraps the action in the optional explicitly because a streamed value must have the column's
    // exact type; a bare PrimaryAction would not match.
    const auto act = [](A kind, const char* label) { return std::optional<PrimaryAction>(PrimaryAction{kind, label}); };
    // A typed empty value for the same reason: std::nullopt has a type of its own and would not
    // fit the column.
    const std::optional<PrimaryAction> none;

    QTest::newRow("no folder") << noFolder() << StepKey::source << act(A::chooseFolder, "Choose photo folder");
    QTest::newRow("folder, not scanned") << withFolder() << StepKey::scan << act(A::scan, "Scan photos");
    QTest::newRow("scanning") << with(withFolder(), [](auto& f) { f.scanning = true; }) << StepKey::scan << none;
    QTest::newRow("scan failed: the error's fix")
        << with(withFolder(), [](auto& f) { f.scanError = kScanError; }) << StepKey::scan
        << act(A::chooseFolder, "Choose another folder");
    // Scanning the same folder again is not what is offered after an empty result; the button
    // leads back to choosing a folder while the scan stays current.
    QTest::newRow("nothing found") << scanned(0) << StepKey::scan << act(A::chooseFolder, "Choose another folder");
    QTest::newRow("found") << scanned(8) << StepKey::previews << act(A::createPreviews, "Create previews");
    QTest::newRow("creating previews") << with(scanned(8), [](auto& f) { f.creatingPreviews = true; })
                                       << StepKey::previews << none;
    QTest::newRow("previews failed: the error's fix")
        << with(scanned(8), [](auto& f) { f.previewError = kPreviewError; }) << StepKey::previews
        << act(A::createPreviews, "Try again");
    // The same action as a first run, with a label that says the work goes on from where it
    // stopped. The next row has the same action again, but its run made nothing.
    QTest::newRow("stopped") << previewed({40, 2, 100, true}) << StepKey::previews
                             << act(A::createPreviews, "Continue previews");
    QTest::newRow("none made") << previewed({0, 3, 3, false}) << StepKey::previews << act(A::createPreviews, "Try again");
    QTest::newRow("all ready") << previewed({3, 0, 3, false}) << StepKey::package
                               << act(A::createPackage, "Create project package");
    // The previews step needs attention here, yet the flow moves on: 2 ready previews are enough
    // to create a package.
    QTest::newRow("some not included, still ready")
        << previewed({2, 1, 3, false}) << StepKey::package << act(A::createPackage, "Create project package");
    QTest::newRow("packaging") << with(previewed({3, 0, 3, false}), [](auto& f) { f.packaging = true; })
                               << StepKey::package << none;
    // The button follows the error's action, createPreviews, while the package stays the current
    // step. A button chosen from the step alone would say createPackage and fail this row.
    QTest::newRow("package failed: the error's fix")
        << with(previewed({3, 0, 3, false}), [](auto& f) { f.packageError = kPackageError; }) << StepKey::package
        << act(A::createPreviews, "Create previews");
    // When everything is done the package step stays current and the button opens its folder.
    QTest::newRow("package made") << with(previewed({3, 0, 3, false}), [](auto& f) { f.package = package(10, 3); })
                                  << StepKey::package << act(A::openPackageFolder, "Open package folder");
    QTest::newRow("reopened") << reopened() << StepKey::package << act(A::openPackageFolder, "Open package folder");
    QTest::newRow("reopened, previews only")
        << with(reopened(), [](auto& f) { f.package.reset(); }) << StepKey::package
        << act(A::createPackage, "Create project package");
    // A package and 1200 previews exist, but both belong to the previous folder, so the scan
    // becomes current again.
    QTest::newRow("folder changed: back to the scan")
        << with(reopened(), [](auto& f) { f.folderChanged = true; }) << StepKey::scan << act(A::scan, "Scan photos");
    QTest::newRow("folder changed and scanned: previews again")
        << with(reopened(), [](auto& f) { f.folderChanged = true; f.scan = ScanSummary{9, 0}; }) << StepKey::previews
        << act(A::createPreviews, "Create previews");
    // The action is the usual createPreviews; the label tells the user that the existing previews
    // are not made again.
    QTest::newRow("photos without a preview: only those are made")
        << with(reopened(), [](auto& f) { f.missingPreviews = 5; }) << StepKey::previews
        << act(A::createPreviews, "Create missing previews");
    QTest::newRow("scanned, photos without a preview")
        << with(scanned(8), [](auto& f) { f.manifestCount = 6; f.missingPreviews = 2; }) << StepKey::previews
        << act(A::createPreviews, "Create missing previews");
    // The step itself needs attention, but the button still opens the existing package.
    QTest::newRow("an out-of-date package is still the package")
        << with(reopened(), [](auto& f) { f.package->outOfDate = true; }) << StepKey::package
        << act(A::openPackageFolder, "Open package folder");
    // The failed previews step comes first in order, yet the running package step is current.
    // Running is looked at before failed, and there is no button meanwhile.
    QTest::newRow("a running step is current over a failed one")
        << with(scanned(8), [](auto& f) { f.packaging = true; f.previewError = kPreviewError; }) << StepKey::package
        << none;
    // Two steps failed. The earlier one is current and supplies the button, since the later one
    // depends on it.
    QTest::newRow("the first failed step is current")
        << with(scanned(8), [](auto& f) { f.previewError = kPreviewError; f.packageError = kPackageError; })
        << StepKey::previews << act(A::createPreviews, "Try again");
  }

  void currentAndPrimary() {
    QFETCH(WorkspaceFacts, facts);
    QFETCH(StepKey, current);
    QFETCH(std::optional<PrimaryAction>, primary);
    const WorkspaceViewState view = WorkspaceViewState::from(facts);
    QCOMPARE(view.current, current);
    // Compared before the contents: on a mismatch QCOMPARE returns, so the optional below is never
    // read while empty.
    QCOMPARE(view.primaryAction.has_value(), primary.has_value());
    if (primary) {
      QCOMPARE(view.primaryAction->kind, primary->kind);
      QCOMPARE(text(view.primaryAction->label), text(primary->label));
    }
  }

  // Found comes from a scan on the page alone. Previews come from the run on the page, or else
  // from the manifest. Empty means not known, which is different from a known 0.
  void counts_data() {
    QTest::addColumn<WorkspaceFacts>("facts");
    QTest::addColumn<std::optional<int>>("found");
    QTest::addColumn<std::optional<int>>("previews");
    QTest::addColumn<int>("notIncluded");
    QTest::addColumn<bool>("ready");

    const std::optional<int> none;
    QTest::newRow("nothing yet") << withFolder() << none << none << 0 << false;
    QTest::newRow("scanned") << scanned(12) << std::optional(12) << none << 0 << false;
    // Reopening gives a preview count without a found count, because nothing was scanned on the
    // page.
    QTest::newRow("on disk") << reopened() << none << std::optional(1200) << 0 << true;
    // The folder change takes away the manifest's 1200 and with it readiness; the count goes back
    // to unknown, not to 0.
    QTest::newRow("on disk, folder changed")
        << with(reopened(), [](auto& f) { f.folderChanged = true; }) << none << none << 0 << false;
    // 7 ready and 3 left out make up the 10. Failures don't stop the previews from being ready as
    // long as the run ended by itself and made some.
    QTest::newRow("a run with failures") << previewed({7, 3, 10, false}) << std::optional(10) << std::optional(7) << 3
                                         << true;
    // The same 7 previews as above, but the run was stopped: the count is still reported while
    // ready stays false.
    QTest::newRow("a stopped run is not ready")
        << previewed({7, 0, 10, true}) << std::optional(10) << std::optional(7) << 0 << false;
    // The count is a known 0 from the run. If the manifest's 10 were used instead, the package
    // would be offered although the last run made nothing.
    QTest::newRow("a run that made nothing is not ready, even over previews on disk")
        << with(previewed({0, 10, 10, false}), [](auto& f) { f.manifestCount = 10; }) << std::optional(10)
        << std::optional(0) << 10 << false;
  }

  // Optionals are compared whole, so an unknown count and a count of 0 are not taken for each
  // other.
  void counts() {
    QFETCH(WorkspaceFacts, facts);
    QFETCH(std::optional<int>, found);
    QFETCH(std::optional<int>, previews);
    QFETCH(int, notIncluded);
    QFETCH(bool, ready);
    const WorkspaceViewState view = WorkspaceViewState::from(facts);
    QCOMPARE(view.foundCount, found);
    QCOMPARE(view.previewCount, previews);
    QCOMPARE(view.notIncluded, notIncluded);
    QCOMPARE(view.previewsReady, ready);
  }

  // The stage joins the setup steps with the received selection. Read together, the rows set this
  // precedence: a running or failed step, then a changed selection, which keeps to the setup
  // stages, then copying, arranged, pages to finish, undone, and last a plain received selection.
  void stages_data() {
    QTest::addColumn<WorkspaceFacts>("facts");
    QTest::addColumn<SelectionFacts>("selection");
    QTest::addColumn<WorkspaceStage>("stage");

    using W = WorkspaceStage;
    using M = SubmissionMode;
    // A finished setup with a package on disk, so in the rows using it unchanged a different stage
    // can come just from the selection.
    const WorkspaceFacts sent = reopened();
    const SelectionFacts nothing;
    // These helpers take and return the facts by value, so they can be nested:
    // undone(arrangedTo(received())) holds both results at once.
    const auto arrangedTo = [](SelectionFacts s) {
      s.arranged = ArrangedFacts{"E:/Albums/Wedding", true, std::nullopt};
      return s;
    };
    // Adds the undone facts and leaves an arranged result in place, which is how a row gets both
    // and can check which one wins.
    const auto undone = [](SelectionFacts s) {
      s.undone = UndoneFacts{"E:/Albums/.tervane_undone/arr_1", std::nullopt};
      return s;
    };
    // Sets arranging without copying: the questions are open and no file has been written yet. The
    // stage must not change to arranging for this alone.
    const auto asking = [](SelectionFacts s) {
      s.arranging = true;
      return s;
    };
    // Builds on asking, as copying takes place within an arranging that has begun. Both flags set
    // is the one state that counts as arranging.
    const auto arranging = [asking](SelectionFacts s) {
      s = asking(s);
      s.copying = true;
      return s;
    };

    QTest::newRow("no folder") << noFolder() << nothing << W::chooseFolder;
    QTest::newRow("folder chosen") << withFolder() << nothing << W::findPhotos;
    QTest::newRow("nothing found") << scanned(0) << nothing << W::findPhotos;
    QTest::newRow("found") << scanned(4) << nothing << W::createPreviews;
    QTest::newRow("previews ready") << previewed({4, 0, 4, false}) << nothing << W::createPackage;
    QTest::newRow("package failed") << with(previewed({4, 0, 4, false}), [](auto& f) { f.packageError = kPackageError; })
                                    << nothing << W::createPackage;
    QTest::newRow("package made") << sent << nothing << W::packageReady;
    // The stopped run has all 9 of 9 previews, but a stopped run does not count as ready, so the
    // stage stays at the previews and the old package does not bring it forward.
    QTest::newRow("stale package") << with(sent, [](auto& f) { f.folderChanged = true; f.scan = ScanSummary{9, 0}; f.previews = PreviewSummary{9, 0, 9, true}; })
                                   << nothing << W::createPreviews;
    QTest::newRow("stale package, previews on disk gone, not yet rescanned")
        << with(sent, [](auto& f) { f.folderChanged = true; }) << nothing << W::findPhotos;
    QTest::newRow("received") << sent << received() << W::selectionReceived;
    // A received selection stands by itself: it gives its stage even when the setup has no folder
    // at all.
    QTest::newRow("received without a package on disk") << noFolder() << received() << W::selectionReceived;
    // In this mode the pages are still the photographer's to finish. No draft and an incomplete
    // draft lead to the same stage; a ready draft moves on.
    QTest::newRow("received, photographer to finish") << sent << received(M::photographerFinish) << W::finishPages;
    QTest::newRow("received, pages incomplete")
        << sent << received(M::photographerFinish, true, DraftState::incomplete) << W::finishPages;
    QTest::newRow("received, pages ready")
        << sent << received(M::photographerFinish, true, DraftState::ready) << W::selectionReceived;
    // The same incomplete draft as two rows above with the other mode. The mode is what makes a
    // draft matter.
    QTest::newRow("customer's pages: the draft does not matter")
        << sent << received(M::completeItMyself, true, DraftState::incomplete) << W::selectionReceived;
    // An earlier arranged result exists too, but copying in progress comes first.
    QTest::newRow("arranging") << sent << arranging(arrangedTo(received())) << W::arranging;
    QTest::newRow("arrange questions open, nothing copied yet")
        << sent << asking(received()) << W::selectionReceived;
    // Open questions leave the earlier result showing; compare the row above, where without a
    // result the stage stays at the received selection.
    QTest::newRow("arranging again, its questions open") << sent << asking(arrangedTo(received())) << W::arranged;
    // Both facts are set: an arranged result counts over an undone one.
    QTest::newRow("arranged") << sent << undone(arrangedTo(received())) << W::arranged;
    QTest::newRow("arranged over pages to finish")
        << sent << arrangedTo(received(M::photographerFinish)) << W::arranged;
    QTest::newRow("undone") << sent << undone(received()) << W::arrangementUndone;
    // Unfinished pages come before the notice about the undo, since they have to be done before
    // arranging again.
    QTest::newRow("undone, pages to finish first")
        << sent << undone(received(M::photographerFinish)) << W::finishPages;
    // The selection file is no longer intact, so even an arranged result is ignored and the stage
    // is that of the setup, here the finished package.
    QTest::newRow("a changed selection stays in the setup stages")
        << sent << arrangedTo(received(M::completeItMyself, false)) << W::packageReady;
    // The scan flag alone outranks an arranged selection, so running work stays in view.
    QTest::newRow("a running step wins over a received selection")
        << with(sent, [](auto& f) { f.scanning = true; }) << arrangedTo(received()) << W::findPhotos;
    QTest::newRow("a failed step wins over a received selection")
        << with(sent, [](auto& f) { f.packageError = kPackageError; }) << received() << W::createPackage;
  }

  // Goes through WorkspaceViewState::from first, as the stage is derived from the view and not
  // from the raw facts. A wrong view therefore also shows up here.
  void stages() {
    QFETCH(WorkspaceFacts, facts);
    QFETCH(SelectionFacts, selection);
    QFETCH(WorkspaceStage, stage);
    QCOMPARE(deriveWorkspaceStage(WorkspaceViewState::from(facts), selection).stage, stage);
  }

  // Each row pairs a failure with four outputs: the message for the user, the raw text kept as
  // detail, and the action and label of the button. The detail must come through unchanged
  // whatever message is chosen.
  void errors_data() {
    QTest::addColumn<StepError>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<ActionKind>("action");
    QTest::addColumn<QString>("label");

    using A = ActionKind;
    // The general message, expected when neither the type, the beginning of the text nor the error
    // code points to something better.
    const QString failed = "We couldn't create the project package. No project package was created.";
    const QString unsafe =
        "The project package didn't pass its safety check, so it was not kept. No project package was created.";
    const QString redo = "Some previews were removed or changed. Re-create them. No project package was created.";
    // Takes the exception by value through auto, so the pointer holds its concrete type. With a
    // std::exception parameter it would be cut down to the base and the rows on type would lose
    // their meaning. The name hides the package() helper within this function.
    const auto package = [](auto exception) { return describePackageError(std::make_exception_ptr(exception)); };

    QTest::newRow("scan") << describeScanError("Cannot read folder: D:/x")
                          << "We can't open this folder. It may have been moved, renamed or the drive is disconnected."
                          << "Cannot read folder: D:/x" << A::chooseFolder << "Choose another folder";
    QTest::newRow("previews") << describePreviewError(std::make_exception_ptr(std::runtime_error("No space left")))
                              << "We couldn't save the previews. Free up disk space and try again."
                              << "No space left" << A::createPreviews << "Try again";
    // Throws an int, which has no what(). The message stays the same and the detail falls back to
    // a fixed text.
    QTest::newRow("previews, not a standard exception")
        << describePreviewError(std::make_exception_ptr(42))
        << "We couldn't save the previews. Free up disk space and try again." << "Unknown error" << A::createPreviews
        << "Try again";
    // The text begins just like a failed verification, which the next row expects to be reported
    // as a failed safety check. The type SigningException has to be looked at before the text.
    QTest::newRow("signing, whatever its text")
        << package(SigningException("Package verification failed: the service is down"))
        << "We couldn't create the project package because the protection step isn't available right now. No "
           "project package was created."
        << "Package verification failed: the service is down" << A::createPackage << "Try again";
    QTest::newRow("verification") << package(PackageException("Package verification failed: size"))
                                  << unsafe << "Package verification failed: size" << A::createPackage << "Try again";
    QTest::newRow("signature check") << package(PackageException("Package signature check failed"))
                                     << unsafe << "Package signature check failed" << A::createPackage << "Try again";
    QTest::newRow("not a ZIP") << package(PackageException("Not a valid ZIP archive")) << unsafe
                               << "Not a valid ZIP archive" << A::createPackage << "Try again";
    // The same exception type as the rows before, but the beginning of the text leads to other
    // words and another action: trying the package again would not help without previews.
    QTest::newRow("no previews") << package(PackageException("No processed photos in the manifest")) << redo
                                 << "No processed photos in the manifest" << A::createPreviews << "Create previews";
    // A plain runtime_error, so this text is recognised without being a PackageException.
    QTest::newRow("incomplete data") << package(std::runtime_error("Local project data is incomplete: p_1")) << redo
                                     << "Local project data is incomplete: p_1" << A::createPreviews
                                     << "Create previews";
    // "Not a valid ZIP" stands in the middle, after "Write failed: ". Only the beginning of the
    // text counts, so the general message is expected.
    QTest::newRow("a prefix inside the text does not count")
        << package(PackageException("Write failed: Not a valid ZIP")) << failed << "Write failed: Not a valid ZIP"
        << A::createPackage << "Try again";
    QTest::newRow("any other") << package(std::runtime_error("disk full")) << failed << "disk full" << A::createPackage
                               << "Try again";
    const QString full = "We couldn't create the project package because the disk is full. Free up disk space and try "
                         "again. No project package was created.";
    // Built with the portable no_space_on_device code. Its what() text is put together by the
    // standard library and differs between platforms, so the expected detail is read from the same
    // object.
    const std::filesystem::filesystem_error noSpace("write", "D:/p/packages/x.qvet.tmp",
                                                    std::make_error_code(std::errc::no_space_on_device));
    QTest::newRow("the disk is full") << package(noSpace) << full << QString(noSpace.what()) << A::createPackage
                                      << "Try again";
    // The same exception type with another code: the full-disk message depends on the code, not on
    // the type.
    const std::filesystem::filesystem_error denied("write", std::make_error_code(std::errc::permission_denied));
    QTest::newRow("another file-system failure") << package(denied) << failed << QString(denied.what())
                                                 << A::createPackage << "Try again";
  }

  void errors() {
    QFETCH(StepError, error);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    QFETCH(ActionKind, action);
    QFETCH(QString, label);
    // Each field is compared by itself, so a failure names the part that differs.
    QCOMPARE(text(error.message), message);
    QCOMPARE(text(error.detail), detail);
    QCOMPARE(error.action, action);
    QCOMPARE(text(error.actionLabel), label);
  }

  // The expected list is flat: for each item the first two words of its title, then its detail.
  // Two strings per item keep the rows short and still fix the order of the items.
  void attention_data() {
    QTest::addColumn<std::vector<ArrangementInfo>>("arrangements");
    QTest::addColumn<std::vector<SelectionHealth>>("selections");
    QTest::addColumn<QStringList>("expected");  // title's first words, then the detail

    // Sets what the rows vary and leaves selection and path at their defaults, so the detail of
    // such an arrangement names neither.
    const auto arrangement = [](const char* id, ArrangementState state, std::optional<std::string> detail) {
      ArrangementInfo a;
      a.id = id;
      a.state = state;
      a.detail = std::move(detail);
      return a;
    };
    using AS = ArrangementState;
    // Active, undone and rolled back are settled states. Two of them carry a detail text, which
    // shows that the state decides and not the presence of a detail.
    const std::vector<ArrangementInfo> settled = {arrangement("arr_a", AS::active, "x"),
                                                  arrangement("arr_u", AS::undone, std::nullopt),
                                                  arrangement("arr_r", AS::rolledBack, "y")};
    QTest::newRow("nothing") << std::vector<ArrangementInfo>{} << std::vector<SelectionHealth>{} << QStringList{};
    // The two flags after the id say whether the file is unchanged and whether the draft is
    // unreadable; true and false is the sound combination.
    QTest::newRow("settled arrangements and sound selections")
        << settled << std::vector<SelectionHealth>{{"sub_1", true, false}} << QStringList{};
    // The advice depends on the state, so there is one ending per unsettled state. An interrupted
    // copy and an interrupted undo are settled at the next start; the third state is not.
    const QString interruptedTodo =
        ". Connect the output drive and make sure it can be written to, then start Sorvia again: it finishes or "
        "removes the unfinished copy at start. If this message stays, contact support and give them the "
        "arrangement's id.";
    const QString undoTodo =
        ". Connect the output drive, then start Sorvia again: it settles the undo at start. If this message stays, "
        "contact support and give them the arrangement's id.";
    const QString attentionTodo =
        ". Sorvia can't settle this by itself. Leave the folders as they are and contact support with the "
        "arrangement's id.";
    // arr_2 is active and yields nothing. arr_3 has no detail and arr_4 an empty one; both fall
    // back to the name of the state, so the brackets never end in a blank.
    QTest::newRow("unsettled arrangements in list order, detail or state name, and what to do")
        << std::vector<ArrangementInfo>{arrangement("arr_1", AS::interrupted, "staging left behind"),
                                        arrangement("arr_2", AS::active, std::nullopt),
                                        arrangement("arr_3", AS::undoInterrupted, std::nullopt),
                                        arrangement("arr_4", AS::needsAttention, "")}
        << std::vector<SelectionHealth>{}
        << QStringList{"An arrangement", "Project \"Hochzeit\" (arr_1: staging left behind)" + interruptedTodo,
                       "An arrangement", "Project \"Hochzeit\" (arr_3: undoInterrupted)" + undoTodo,
                       "An arrangement", "Project \"Hochzeit\" (arr_4: needsAttention)" + attentionTodo};
    // Has a selection and a path, unlike the arrangements above. The detail is left out, so the
    // state name appears beside them.
    ArrangementInfo known = arrangement("arr_5", AS::interrupted, std::nullopt);
    known.submissionId = "sub_1";
    // The item is expected to name the parent, /media/album, because that is the output folder the
    // user has to connect; Hochzeit_1 is the arranged folder inside it.
    known.arrangedPath = "/media/album/Hochzeit_1";
    QTest::newRow("an interrupted run names its selection and output folder")
        << std::vector<ArrangementInfo>{known} << std::vector<SelectionHealth>{}
        << QStringList{"An arrangement",
                       "Project \"Hochzeit\", selection sub_1, output folder /media/album (arr_5: interrupted)" +
                           interruptedTodo};
    // sub_1 has both problems and gives two items, changed file first; sub_2 is sound and gives
    // none; sub_3 gives one for its draft. With the arrangement that makes four items, or eight
    // strings.
    QTest::newRow("arrangements first, then each selection's changed file and unreadable draft")
        << std::vector<ArrangementInfo>{arrangement("arr_9", AS::needsAttention, "journal")}
        << std::vector<SelectionHealth>{{"sub_1", false, true}, {"sub_2", true, false}, {"sub_3", true, true}}
        << QStringList{"An arrangement", "Project \"Hochzeit\" (arr_9: journal)" + attentionTodo,
                       "A received",     "sub_1",
                       "A saved",        "sub_1",
                       "A saved",        "sub_3"};
  }

  void attention() {
    QFETCH(std::vector<ArrangementInfo>, arrangements);
    QFETCH(std::vector<SelectionHealth>, selections);
    QFETCH(QStringList, expected);
    const std::vector<AttentionItem> items = attentionItems(arrangements, selections, "Hochzeit");
    QStringList got;
    for (const AttentionItem& item : items) {
      const QString title = text(item.title);
      // Sections 0 to 1 split at spaces are the first two words, so "An arrangement could not be
      // ..." becomes "An arrangement". The full titles are checked in attentionTitles().
      got << title.section(' ', 0, 1) << text(item.detail);
    }
    // Comparing the whole list also catches extra or missing items, which a loop over the expected
    // ones could miss.
    QCOMPARE(got, expected);
  }

  // Covers the full titles that attention() cuts to two words. One arrangement and one selection
  // with both problems are enough to produce each of the three.
  void attentionTitles() {
    ArrangementInfo a;
    a.id = "arr_1";
    a.state = ArrangementState::interrupted;
    const std::vector<AttentionItem> items = attentionItems({a}, {{"sub_1", false, true}}, "Hochzeit");
    // Comes before the indexing: if an item were missing, the function returns here instead of
    // reading past the end.
    QCOMPARE(items.size(), std::size_t(3));
    QCOMPARE(text(items[0].title),
             "An arrangement could not be settled automatically. Nothing was deleted: your original photos and any "
             "arranged folder are exactly as they were.");
    QCOMPARE(text(items[1].title), "A received selection file was changed after it was imported, so it can't be used.");
    QCOMPARE(text(items[2].title), "A saved page arrangement can't be read, so it is not used.");
    SelectionFacts facts;
    // Default facts need no attention; filling the list is enough to change the answer.
    QVERIFY(!facts.needsAttention());
    facts.attention = items;
    QVERIFY(facts.needsAttention());
  }

  // The rows sit on both sides of each new comma. The negative ones show that the sign is not
  // counted as a digit: -999 gets no comma, -1000 becomes "-1,000".
  void formatCount_data() {
    QTest::addColumn<qlonglong>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0LL << "0";
    QTest::newRow("999") << 999LL << "999";
    QTest::newRow("1000") << 1000LL << "1,000";
    QTest::newRow("999999") << 999999LL << "999,999";
    QTest::newRow("1234567") << 1234567LL << "1,234,567";
    QTest::newRow("-999") << -999LL << "-999";
    QTest::newRow("-1000") << -1000LL << "-1,000";
    // The lowest value has no positive counterpart in the type, so an implementation that simply
    // negates it would overflow.
    QTest::newRow("lowest") << qlonglong(LLONG_MIN) << "-9,223,372,036,854,775,808";
    QTest::newRow("highest") << qlonglong(LLONG_MAX) << "9,223,372,036,854,775,807";
  }

  void formatCount() {
    QFETCH(qlonglong, n);
    QFETCH(QString, expected);
    // The qualified name is needed: inside the class, formatCount means this test slot, which
    // hides the function under test.
    QCOMPARE(text(sorvia::ui::formatCount(n)), expected);
  }

  // Three rules meet at these boundaries: the unit comes from the unrounded byte count, values
  // under 100 of a unit get one decimal, and halves round up.
  void formatBytes_data() {
    QTest::addColumn<qlonglong>("n");
    QTest::addColumn<QString>("expected");
    // Units are powers of 1024, so 1000 bytes is still shown in bytes.
    constexpr qlonglong kb = 1024, mb = kb * 1024, gb = mb * 1024;
    QTest::newRow("0") << 0LL << "0 B";
    // Negative sizes are below the first unit and are printed as bytes.
    QTest::newRow("negative") << -5LL << "-5 B";
    QTest::newRow("last bytes") << kb - 1 << "1023 B";
    QTest::newRow("first KB") << kb << "1.0 KB";
    QTest::newRow("1.5 KB") << 1536LL << "1.5 KB";
    // 1280 / 1024 is exactly 1.25 and becomes 1.3. One byte less is 1.249 and becomes 1.2.
    QTest::newRow("a half tenth rounds up") << 1280LL << "1.3 KB";
    QTest::newRow("just under a half tenth rounds down") << 1279LL << "1.2 KB";
    // 102,400 - 52 = 102,348 bytes, which is 99.949 KB and so rounds to 99.9.
    QTest::newRow("just under 100 KB, one decimal") << 100 * kb - 52 << "99.9 KB";
    // 102,399 bytes is 99.999 KB. The decimal is decided before rounding, so the text is "100.0
    // KB", while the full 102,400 bytes of the next row give "100 KB".
    QTest::newRow("just under 100 KB rounding up keeps its decimal") << 100 * kb - 1 << "100.0 KB";
    QTest::newRow("100 KB, whole") << 100 * kb << "100 KB";
    // 150000 / 1024 is 146.48; from 100 upwards the value is rounded to a whole number.
    QTest::newRow("150000 bytes") << 150000LL << "146 KB";
    QTest::newRow("a half KB rounds up") << 200 * kb + 512 << "201 KB";
    QTest::newRow("just under a half KB rounds down") << 200 * kb + 511 << "200 KB";
    // 1,048,575 bytes is 1023.999 KB and rounds to 1024, but the unit was already chosen, so the
    // text does not jump to 1.0 MB.
    QTest::newRow("last KB") << mb - 1 << "1024 KB";
    QTest::newRow("first MB") << mb << "1.0 MB";
    QTest::newRow("50 MB") << 50 * mb << "50.0 MB";
    QTest::newRow("last MB") << gb - 1 << "1024 MB";
    QTest::newRow("first GB") << gb << "1.0 GB";
    // gb / 20 drops a fraction, so the value is a hair over 99.95 GB and rounds up to 100.0 while
    // keeping its decimal.
    QTest::newRow("99.95 GB") << 100 * gb - gb / 20 << "100.0 GB";
    QTest::newRow("100 GB") << 100 * gb << "100 GB";
    // GB is the largest unit, so the number just grows. Adding half a unit to this value before
    // dividing would overflow, so the rounding has to work another way.
    QTest::newRow("highest") << qlonglong(LLONG_MAX) << "8589934592 GB";
  }

  void formatBytes() {
    QFETCH(qlonglong, n);
    QFETCH(QString, expected);
    QCOMPARE(text(sorvia::ui::formatBytes(n)), expected);
  }

  // The result stays between 0 and 100 and rounds down, so 100 appears just when everything is
  // done.
  void percentOf_data() {
    QTest::addColumn<qlonglong>("done");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<int>("expected");
    QTest::newRow("no total") << 5LL << 0LL << 0;
    // Zero and negative totals both give 0, which also avoids the division.
    QTest::newRow("negative total") << 5LL << -10LL << 0;
    QTest::newRow("none done") << 0LL << 10LL << 0;
    QTest::newRow("negative done") << -3LL << 10LL << 0;
    QTest::newRow("rounds down") << 2LL << 3LL << 66;
    // 99.9 percent is shown as 99: a progress text must not say 100% while one item is left.
    QTest::newRow("just under all") << 999LL << 1000LL << 99;
    QTest::newRow("all") << 100LL << 100LL << 100;
    // More done than the total is held at 100.
    QTest::newRow("more than all") << 150LL << 100LL << 100;
    // Multiplying this by 100 in 64 bits would overflow. The halved value is cut down by the
    // integer division, so the share is just below one half and gives 49, not 50.
    QTest::newRow("huge numbers") << qlonglong(LLONG_MAX / 2) << qlonglong(LLONG_MAX) << 49;
  }

  void percentOf() {
    QFETCH(qlonglong, done);
    QFETCH(qlonglong, total);
    QFETCH(int, expected);
    QCOMPARE(sorvia::ui::percentOf(done, total), expected);
  }
};

// Runs the slots without a GUI, as nothing here opens a window. Q_OBJECT is used in a .cpp file,
// so the generated .moc has to be included after the class for the test to link.
QTEST_GUILESS_MAIN(ViewStateTest)
#include "view_state_test.moc"
