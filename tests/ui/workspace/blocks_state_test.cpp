// What the workspace's blocks and panels decide: the setup rail, the attention lines, the
// panels' facts, rows and chips, and the breakpoints of the stage card and the tiles.

#include <QtTest>

#include "ui/workspace/blocks_state.h"
#include "ui/workspace/panels_state.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

// Lets the std::string values of the code under test be compared as QString, which QCOMPARE prints
// in readable form when a test fails.
QString text(const std::string& s) { return QString::fromStdString(s); }

// Customer and event can be set to empty to test the subtitle. The name and the sheet range stay
// fixed, and projectFacts checks them in each case.
Project wedding(std::string customer = "Lena Vogel", std::string event = "Wedding") {
  Project p;
  p.projectId = "prj_0123456789abcdef0123456789abcdef";
  p.projectName = "Vineyard wedding";
  p.customerName = std::move(customer);
  p.eventName = std::move(event);
  p.sheetMin = 3;
  p.sheetMax = 15;
  return p;
}

// Facts after a scan that found this many photos, with no previews and no package yet. The later
// cases are built on top of it.
WorkspaceFacts scannedFacts(int found) {
  WorkspaceFacts f;
  f.sourceFolder = "D:/Photos";
  f.scan = ScanSummary{found, 0};
  return f;
}

// The rows as "key=value" lines, with "!" after a value that carries the warning mark.
QStringList described(const std::vector<SideFact>& rows) {
  // Turning rows into strings lets one comparison check their keys, values, marks, order and
  // number, and a failure shows the first line that differs.
  QStringList out;
  for (const SideFact& row : rows) out << text(row.key) + "=" + text(row.value) + (row.warningMark ? "!" : "");
  return out;
}

// One string per chip: its key and a colon if it has a key, then the icon, the text, and "!" for a
// warning. A photo chip reads "strip-photos:photo_outlined 10 photos", and a chip without a key
// starts with its icon.
QStringList described(const std::vector<SummaryChip>& chips) {
  QStringList out;
  for (const SummaryChip& chip : chips) {
    out << (chip.key.empty() ? QString() : text(chip.key) + ":") + text(chip.icon) + " " + text(chip.text) +
               (chip.warning ? "!" : "");
  }
  return out;
}

// The facts before any scan. The counts and the package text are left unset, so the panels have
// little more than the sheet range to show.
ProjectFacts baseFacts() {
  ProjectFacts f;
  f.name = "Vineyard wedding";
  f.sheetMin = 3;
  f.sheetMax = 15;
  return f;
}

// Gives a fresh copy of the base facts with one change applied, so a case lists just the fields it
// is about and can't affect another case.
template <class F>
ProjectFacts with(F change) {
  ProjectFacts f = baseFacts();
  change(f);
  return f;
}

}  // namespace

// Needed for the types used as test data columns. QString and QStringList are known to Qt already
// and need no line here.
Q_DECLARE_METATYPE(WorkspaceStage)
Q_DECLARE_METATYPE(std::vector<AttentionItem>)
Q_DECLARE_METATYPE(ProjectFacts)
Q_DECLARE_METATYPE(WorkspaceFacts)
Q_DECLARE_METATYPE(SelectionFacts)
Q_DECLARE_METATYPE(Project)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<std::string>)

class BlocksStateTest : public QObject {
  Q_OBJECT

 private slots:
  void rail_data() {
    QTest::addColumn<WorkspaceStage>("stage");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("dots");  // per dot: its size, F filled or O outlined, then P or o for its connector

    using W = WorkspaceStage;
    // The dot of the current step has size 14 and the others 10. Dots up to the current step are
    // filled, and the connectors leading to them are primary. In step 3, "10F 10FP 14FP 10Oo" has
    // two primary connectors and one plain one.
    QTest::newRow("choose folder") << W::chooseFolder << "Step 1 of 4" << "14F 10Oo 10Oo 10Oo";
    QTest::newRow("find photos") << W::findPhotos << "Step 2 of 4" << "10F 14FP 10Oo 10Oo";
    QTest::newRow("create previews") << W::createPreviews << "Step 3 of 4" << "10F 10FP 14FP 10Oo";
    QTest::newRow("create package") << W::createPackage << "Step 4 of 4" << "10F 10FP 10FP 14FP";
    // Past the setup there is no current step: the label stays at step 4, but all dots are filled
    // at size 10. These cases are named by the stage's number, since the enum has no text here.
    for (const W later : {W::packageReady, W::selectionReceived, W::finishPages, W::arranging, W::arranged,
                          W::arrangementUndone}) {
      QTest::addRow("later stage %d", static_cast<int>(later)) << later << "Step 4 of 4" << "10F 10FP 10FP 10FP";
    }
  }

  void rail() {
    QFETCH(WorkspaceStage, stage);
    QFETCH(QString, label);
    QFETCH(QString, dots);
    QCOMPARE(text(setupRailLabel(stage)), label);
    QStringList got;
    const auto all = setupRailDots(stage);
    for (std::size_t i = 0; i < all.size(); ++i) {
      QString dot = QString::number(all[i].size) + (all[i].filled ? "F" : "O");
      // A connector belongs to the dot it leads to, so the first dot has none to describe and its
      // flag is not looked at.
      if (i > 0) dot += all[i].primaryConnector ? "P" : "o";
      got << dot;
    }
    QCOMPARE(got.join(' '), dots);
  }

  void attentionLines_data() {
    QTest::addColumn<std::vector<AttentionItem>>("items");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("more");  // empty: no line

    // Builds n items with different titles, so these cases test the limit of two lines alone,
    // without the merging of equal sentences.
    const auto items = [](int n) {
      std::vector<AttentionItem> out;
      for (int i = 1; i <= n; ++i) out.push_back({"Title " + std::to_string(i), "detail " + std::to_string(i)});
      return out;
    };
    QTest::newRow("none") << items(0) << QStringList{} << "";
    QTest::newRow("one") << items(1) << QStringList{"Title 1"} << "";
    QTest::newRow("two: both, no more line") << items(2) << QStringList{"Title 1", "Title 2"} << "";
    // Two titles at most are shown and the rest is counted: 3 - 2 = 1 more, and for five items 5 -
    // 2 = 3.
    QTest::newRow("three") << items(3) << QStringList{"Title 1", "Title 2"} << "\u2026and 1 more";
    QTest::newRow("five") << items(5) << QStringList{"Title 1", "Title 2"} << "\u2026and 3 more";
    // Two runs that could not be settled have the same sentence: it is not said twice.
    const AttentionItem run{"An arrangement could not be settled automatically.", "arr_1"};
    const AttentionItem changed{"A received selection file was changed.", "sub_1"};
    // The rest is counted in items, not in different sentences. Two equal items show one title and
    // leave 2 - 1 = 1 more, so the second run is still accounted for.
    QTest::newRow("the same sentence twice")
        << std::vector<AttentionItem>{run, run} << QStringList{text(run.title)} << "\u2026and 1 more";
    // The repeated sentence takes up no line, so the next different one moves up: two titles shown
    // and 3 - 2 = 1 more.
    QTest::newRow("the same sentence, then another")
        << std::vector<AttentionItem>{run, run, changed} << QStringList{text(run.title), text(changed.title)}
        << "\u2026and 1 more";
  }

  void attentionLines() {
    QFETCH(std::vector<AttentionItem>, items);
    QFETCH(QStringList, titles);
    QFETCH(QString, more);
    // The full name is needed because this test method has the same name and would hide the free
    // function.
    const AttentionLines lines = sorvia::ui::attentionLines(items);
    QStringList got;
    for (const std::string& title : lines.titles) got << text(title);
    QCOMPARE(got, titles);
    // A missing line is compared as an empty string, which is why the data writes "" where no line
    // is expected.
    QCOMPARE(lines.more ? text(*lines.more) : QString(), more);
  }

  void breakpoints_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cardWide");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("tileWidth");
    QTest::newRow("narrow") << 300 << false << 1 << 300;
    QTest::newRow("559") << 559 << false << 1 << 559;
    QTest::newRow("560") << 560 << true << 1 << 560;
    QTest::newRow("619") << 619 << true << 1 << 619;
    // The two breakpoints are separate: the card turns wide at 560, the tiles go to two columns at
    // 620. With one column a tile has the full width. With two, 16 pixels are taken off first:
    // (620 - 16) / 2 = 302.
    QTest::newRow("620") << 620 << true << 2 << 302;
    // (621 - 16) / 2 is 302.5 and must give 302. Rounded up, the two tiles and the gap would need
    // 622 pixels and no longer fit side by side.
    QTest::newRow("621, the half pixel dropped") << 621 << true << 2 << 302;
    QTest::newRow("900") << 900 << true << 2 << 442;
  }

  void breakpoints() {
    QFETCH(int, width);
    QFETCH(bool, cardWide);
    QFETCH(int, columns);
    QFETCH(int, tileWidth);
    QCOMPARE(stageCardWide(width), cardWide);
    QCOMPARE(otherActionColumns(width), columns);
    QCOMPARE(otherActionTileWidth(width), tileWidth);
  }

  void projectFacts_data() {
    QTest::addColumn<Project>("project");
    QTest::addColumn<WorkspaceFacts>("facts");
    QTest::addColumn<SelectionFacts>("selection");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<std::optional<int>>("photos");
    QTest::addColumn<std::optional<int>>("previews");
    QTest::addColumn<int>("notIncluded");
    QTest::addColumn<std::optional<std::string>>("packageText");
    QTest::addColumn<QString>("selectionCounts");  // selections, selected, rejected; "-" for absent

    // Test data is matched to its column by exact type, so a bare std::nullopt would not do. For
    // the same reason the values below are written as std::optional(12) and the like.
    const std::optional<int> none;
    const std::optional<std::string> noText;
    WorkspaceFacts fresh;
    WorkspaceFacts previewed = scannedFacts(12);
    // 11 previews made and 1 photo left out, of the 12 that were scanned.
    previewed.previews = PreviewSummary{11, 1, 12, false};
    WorkspaceFacts packaged = previewed;
    // 1536 bytes are 1.5 times 1024, hence the "1.5 KB" expected below.
    packaged.package = PackageSummary{"D:/p/x.qvet", 1536, 11, std::nullopt, std::nullopt};
    WorkspaceFacts changed = packaged;
    // The folder changed after the package was made and there are no previews since, so the
    // package text becomes "Out of date" instead of a size.
    changed.folderChanged = true;
    changed.previews.reset();
    WorkspaceFacts changedThenPreviewed = packaged;
    // folderChanged is still set, but previews are there again. That alone must bring the size
    // back, so the flag by itself does not make a package out of date.
    changedThenPreviewed.folderChanged = true;
    WorkspaceFacts onDisk;
    // No scan or preview run, just a count of 40 from the manifest. The previews are known from it
    // while the photo count stays unknown, which is not the same as 0.
    onDisk.sourceFolder = "D:/Photos";
    onDisk.manifestCount = 40;
    SelectionFacts received;
    received.count = 2;
    received.latest = LatestSelection{"sub_2", SubmissionMode::completeItMyself, 30, 10, true, DraftState::none, 0};

    // Without previews the package text is absent altogether. "Not created yet" appears in the
    // cases where previews exist, be it from a run or from the manifest.
    QTest::newRow("fresh project") << wedding() << fresh << SelectionFacts{} << "Lena Vogel \u00B7 Wedding" << none
                                   << none << 0 << noText << "0 - -";
    QTest::newRow("neither customer nor event") << wedding("", "") << fresh << SelectionFacts{} << "" << none << none
                                                << 0 << noText << "0 - -";
    // The dot between customer and event must appear only when both are given, so neither single
    // name may bring a stray separator along.
    QTest::newRow("event only") << wedding("", "Wedding") << fresh << SelectionFacts{} << "Wedding" << none << none
                                << 0 << noText << "0 - -";
    QTest::newRow("customer only") << wedding("Lena Vogel", "") << fresh << SelectionFacts{} << "Lena Vogel" << none
                                   << none << 0 << noText << "0 - -";
    QTest::newRow("previews ready, no package yet")
        << wedding() << previewed << SelectionFacts{} << "Lena Vogel \u00B7 Wedding" << std::optional(12)
        << std::optional(11) << 1 << std::optional<std::string>("Not created yet") << "0 - -";
    QTest::newRow("previews on disk, no package yet")
        << wedding() << onDisk << SelectionFacts{} << "Lena Vogel \u00B7 Wedding" << none << std::optional(40) << 0
        << std::optional<std::string>("Not created yet") << "0 - -";
    QTest::newRow("package") << wedding() << packaged << received << "Lena Vogel \u00B7 Wedding" << std::optional(12)
                             << std::optional(11) << 1 << std::optional<std::string>("1.5 KB") << "2 30 10";
    QTest::newRow("package from the old folder")
        << wedding() << changed << SelectionFacts{} << "Lena Vogel \u00B7 Wedding" << std::optional(12) << none << 0
        << std::optional<std::string>("Out of date") << "0 - -";
    QTest::newRow("a preview run since the change shows the size again")
        << wedding() << changedThenPreviewed << SelectionFacts{} << "Lena Vogel \u00B7 Wedding" << std::optional(12)
        << std::optional(11) << 1 << std::optional<std::string>("1.5 KB") << "0 - -";
  }

  void projectFacts() {
    QFETCH(Project, project);
    QFETCH(WorkspaceFacts, facts);
    QFETCH(SelectionFacts, selection);
    QFETCH(QString, subtitle);
    QFETCH(std::optional<int>, photos);
    QFETCH(std::optional<int>, previews);
    QFETCH(int, notIncluded);
    QFETCH(std::optional<std::string>, packageText);
    QFETCH(QString, selectionCounts);
    // The view state is derived from the same facts that are passed beside it, so the two
    // arguments can't contradict each other.
    const ProjectFacts got =
        ProjectFacts::from(project, "D:/p/previews/p_1.jpg", facts, WorkspaceViewState::from(facts), selection);
    QCOMPARE(text(got.name), "Vineyard wedding");
    QCOMPARE(text(got.subtitle), subtitle);
    QCOMPARE(got.coverPath, std::optional<std::string>("D:/p/previews/p_1.jpg"));
    QCOMPARE(got.photos, photos);
    QCOMPARE(got.previews, previews);
    QCOMPARE(got.notIncluded, notIncluded);
    QCOMPARE(got.sheetMin, std::int64_t{3});
    QCOMPARE(got.sheetMax, std::int64_t{15});
    QCOMPARE(got.packageText, packageText);
    // Shows an unknown count as "-", so that a 0 in place of an absent value is noticed.
    const auto count = [](std::optional<int> n) { return n ? QString::number(*n) : QString("-"); };
    QCOMPARE(QString::number(got.selections) + " " + count(got.selected) + " " + count(got.rejected), selectionCounts);
  }

  void panelLines_data() {
    QTest::addColumn<ProjectFacts>("facts");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("chips");

    // The side panel writes the range with spaces around the dash and the chip writes it without,
    // so the two texts are kept apart.
    const QString sheet = "fact-sheet=3 \u2013 15";
    const QString sheetChip = "view_module_outlined 3\u201315 per sheet";
    const QString originals = "shield_outlined Originals are never changed";
    QTest::newRow("before any scan: only the sheet row") << baseFacts() << QStringList{sheet}
                                                         << QStringList{sheetChip, originals};
    // Photo and preview counts get a thousands separator, while the selection counts do not:
    // "1,234 photos" but "1200 selected". The photo chip is the one chip with a key.
    QTest::newRow("counts grouped, package and selections")
        << with([](auto& f) {
             f.photos = 1234;
             f.previews = 1234;
             f.packageText = "50.0 MB";
             f.selections = 3;
             f.selected = 1200;
             f.rejected = 34;
           })
        << QStringList{"fact-photos=1,234", "fact-previews=1,234", sheet, "fact-package=50.0 MB",
                       "fact-selections=3", "fact-selections-detail=1200 selected \u00B7 34 rejected"}
        << QStringList{"strip-photos:photo_outlined 1,234 photos", "image_outlined 1,234 previews", sheetChip,
                       "inventory_2_outlined 50.0 MB", "fact_check_outlined 1200 selected \u00B7 34 rejected",
                       originals};
    // The two views put the warning in different places. In the side panel the previews row
    // carries the mark, while among the chips it is the "not included" chip and the previews chip
    // stays plain.
    QTest::newRow("one not included")
        << with([](auto& f) {
             f.photos = 10;
             f.previews = 9;
             f.notIncluded = 1;
           })
        << QStringList{"fact-photos=10", "fact-previews=9!", "fact-not-included=1 not included", sheet}
        << QStringList{"strip-photos:photo_outlined 10 photos", "image_outlined 9 previews",
                       "warning_amber_rounded 1 not included!", sheetChip, originals};
    // A count that is set to 0 is a known fact and gets its line. One that was never set, like the
    // photos here, gets none.
    QTest::newRow("previews known as 0 still show")
        << with([](auto& f) { f.previews = 0; }) << QStringList{"fact-previews=0", sheet}
        << QStringList{"image_outlined 0 previews", sheetChip, originals};
    // selections is left untouched here, and it decides alone: selected and rejected are set, yet
    // neither view may show them.
    QTest::newRow("no selections: no selection lines, whatever the counts")
        << with([](auto& f) {
             f.selected = 5;
             f.rejected = 1;
           })
        << QStringList{sheet} << QStringList{sheetChip, originals};
  }

  void panelLines() {
    QFETCH(ProjectFacts, facts);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, chips);
    // Both views are made from the same facts, so a case also shows where they differ in order and
    // wording.
    QCOMPARE(described(sidePanelFacts(facts)), rows);
    QCOMPARE(described(summaryChips(facts)), chips);
  }
};

// The functions under test return plain values, so a core application without widgets is enough
// and no display is needed.
QTEST_GUILESS_MAIN(BlocksStateTest)
#include "blocks_state_test.moc"
