// The action bar's view: Select all and the chip, what the counts describe, the current page's
// figures, and when and why the two main actions are refused.

#include <QtTest>

#include "tests/ui/editor/editor_fixtures.h"
#include "ui/editor/action_bar_state.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

// Checks the action bar's view as plain values. Bar builds an editor state over eight photos and a
// draft; a test changes that state directly, asks for a view and compares its fields with the
// row's expectations. The view is computed from the state, its draft and a validation report,
// which is normally made from the same draft but can also be handed in ready-made. A view is a
// snapshot, so it has to be taken after the last change it should reflect. The metatype
// declarations let QtTest carry these types as columns of the data tables.
Q_DECLARE_METATYPE(sorvia::ui::ActionLines)

Q_DECLARE_METATYPE(PageList)
Q_DECLARE_METATYPE(SelectAllMark)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Photos 1..8 of which 1 and 2 are highlights and 3 a creation; 8 was rejected by the customer.
struct Bar {
  // Held by pointer, since the selection has to be prepared in the constructor's body before the
  // state can be made from it.
  std::unique_ptr<FinishEditorState> state;

  // pages and bin hold photo numbers. With {{1, 2, 3}} and an empty bin, photos 4 to 7 stay
  // unassigned, and the gallery shows those while no page is open. sheetMin and sheetMax bound the
  // photos per page.
  explicit Bar(const PageList& pages, const std::vector<int>& bin = {}, std::int64_t sheetMin = 1,
               std::int64_t sheetMax = 4) {
    ImportedSelection selection = makeSelection(8, {8});
    selection.submission.photos[0].highlight = true;
    selection.submission.photos[1].highlight = true;
    selection.submission.photos[2].creation = true;
    state = std::make_unique<FinishEditorState>(selection);
    // The page limits come from the issued record, which report() dereferences, so it must be set
    // before the first view is asked for.
    state->issued = makeIssued(sheetMin, sheetMax);
    state->setLoadedDraft(makeDraft(state->selection(), pages, bin));
    state->loading = false;
    // A callback that ignores the draft it is given: these tests look at the state alone.
    state->onApplied = [](const FinishDraftPtr&) {};
  }
  // Validated afresh at each call, so an edit made in between counts. Neither the issued record
  // nor the draft may be null here.
  DraftReport report() const { return validateFinishDraft(state->selection(), *state->issued, *state->draft()); }
  ActionBarView view() const { return actionBarView(*state, *state->draft(), report()); }
  // Inserts straight into the selection, so the cut photos and the anchor stay as they were.
  void select(const std::vector<int>& photos) {
    for (int n : photos) state->selected.insert(photoId(n));
  }
};

// Makes a report by hand, for combinations no single draft can have, such as no pages together
// with an empty page. The two arguments are independent: the count fills the list with p1, p2 and
// so on, but DraftProblem::unassigned must be named as well. The limits 3 and 15 differ from Bar's
// 1 and 4, so a text quoting them took its number from the report.
DraftReport reportWith(std::vector<DraftProblem> problems, int unassigned = 0) {
  DraftReport report;
  report.problems = std::move(problems);
  for (int i = 0; i < unassigned; ++i) report.unassigned.push_back(photoId(i + 1));
  report.sheetMin = 3;
  report.sheetMax = 15;
  return report;
}

}  // namespace

// QtTest calls a slot ending in _data first and then runs its namesake once per row. Runs that
// need a state build their own Bar, so no selection or page carries over between rows.
class ActionBarStateTest : public QObject {
  Q_OBJECT

 private slots:
  // A tap takes the shown photos out when all of them are selected and otherwise adds the missing
  // ones. afterTap lists the whole selection, including photos that are not shown.
  void selectAllMark_data() {
    QTest::addColumn<std::vector<int>>("selected");
    QTest::addColumn<bool>("openPage");  // the gallery shows page 1, else the unassigned photos 4..7
    QTest::addColumn<SelectAllMark>("mark");
    QTest::addColumn<std::vector<int>>("afterTap");
    QTest::newRow("none selected") << std::vector<int>{} << false << SelectAllMark::none
                                   << std::vector<int>{4, 5, 6, 7};
    QTest::newRow("some shown selected") << std::vector<int>{4} << false << SelectAllMark::some
                                         << std::vector<int>{4, 5, 6, 7};
    QTest::newRow("all shown selected") << std::vector<int>{4, 5, 6, 7} << false << SelectAllMark::all
                                        << std::vector<int>{};
    // A photo selected elsewhere stays selected when the shown ones are taken out.
    QTest::newRow("all shown plus one elsewhere") << std::vector<int>{1, 4, 5, 6, 7} << false << SelectAllMark::all
                                                  << std::vector<int>{1};
    // Page 1 shows photos 1 to 3 and none of them is selected, yet photo 4 is, so the mark is some
    // rather than none. The tap adds 1, 2 and 3 and leaves 4 alone.
    QTest::newRow("only photos elsewhere") << std::vector<int>{4} << true << SelectAllMark::some
                                           << std::vector<int>{1, 2, 3, 4};
  }
  void selectAllMark() {
    QFETCH(std::vector<int>, selected);
    QFETCH(bool, openPage);
    QFETCH(SelectAllMark, mark);
    QFETCH(std::vector<int>, afterTap);
    Bar bar({{1, 2, 3}});
    if (openPage) bar.state->openPage = 0;
    bar.select(selected);
    // Taken before the tap, because the mark describes the selection that the tap is about to
    // change.
    const ActionBarView view = bar.view();
    QCOMPARE(view.selectAll, mark);
    QVERIFY(view.selectAllEnabled);
    toggleSelectAll(*bar.state);
    std::vector<int> now;
    // An id is a letter and a number, so substr(1) turns p4 into 4. The comparison also relies on
    // selectedInOrder giving the photos in ascending order.
    for (const auto& id : bar.state->selectedInOrder()) now.push_back(std::stoi(id.substr(1)));
    QCOMPARE(now, afterTap);
  }

  // Photos 1 to 7 are all on pages and the draft's bin is empty, so the view switched on by setBin
  // has nothing to show; photo 8, rejected by the customer, does not appear there. Nothing shown
  // must not pass for everything selected, and a tap must change nothing.
  void selectAllIsDisabledWithNothingShown() {
    Bar bar({{1, 2, 3, 4}, {5, 6, 7}});
    bar.state->setBin(true);
    const ActionBarView view = bar.view();
    QVERIFY(!view.selectAllEnabled);
    QCOMPARE(view.selectAll, SelectAllMark::none);
    toggleSelectAll(*bar.state);
    QVERIFY(bar.state->selected.empty());
  }

  // The cut count is added only when a selected photo is cut, and the noun follows the number: 1
  // photo, 3 photos.
  void chip_data() {
    QTest::addColumn<std::vector<int>>("selected");
    QTest::addColumn<std::vector<int>>("cut");
    QTest::addColumn<QString>("chip");  // empty: no chip
    QTest::newRow("nothing selected") << std::vector<int>{} << std::vector<int>{} << "";
    QTest::newRow("one photo") << std::vector<int>{4} << std::vector<int>{} << "1 photo selected";
    QTest::newRow("three, two of them cut") << std::vector<int>{4, 5, 6} << std::vector<int>{4, 5}
                                            << "3 photos selected (2 cut)";
  }
  void chip() {
    QFETCH(std::vector<int>, selected);
    QFETCH(std::vector<int>, cut);
    QFETCH(QString, chip);
    Bar bar({{1, 2, 3}});
    bar.select(selected);
    for (int n : cut) bar.state->cut.insert(photoId(n));
    const ActionBarView view = bar.view();
    // Presence is compared first, so a missing chip fails here and the text is read only when
    // there is one.
    QCOMPARE(view.chip.has_value(), !chip.isEmpty());
    if (view.chip) QCOMPARE(QString::fromStdString(*view.chip), chip);
  }

  // The three are separate members of the state. Emptying the selection alone would leave p4 cut
  // and anchored without being selected.
  void clearingEmptiesSelectionCutAndAnchor() {
    Bar bar({{1, 2, 3}});
    bar.select({4, 5});
    bar.state->cut.insert("p4");
    bar.state->anchor = "p4";
    clearSelection(*bar.state);
    QVERIFY(bar.state->selected.empty());
    QVERIFY(bar.state->cut.empty());
    QVERIFY(!bar.state->anchor);
  }

  // A selection is counted first. Without one, the selected page tile or the open page is counted,
  // and with neither the figures are zero and the label falls back to "selected photos".
  void counts_data() {
    QTest::addColumn<std::vector<int>>("selected");
    QTest::addColumn<int>("selectedPage");  // -1: none
    QTest::addColumn<int>("openPage");      // -1: none
    QTest::addColumn<bool>("bin");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("counted");
    QTest::addColumn<int>("highlights");
    QTest::addColumn<int>("creations");
    // Photo 1 is a highlight, 3 a creation and 5 neither, which gives 3, 1 and 1.
    QTest::newRow("selected photos") << std::vector<int>{1, 3, 5} << -1 << -1 << false << "selected photos" << 3 << 1
                                     << 1;
    QTest::newRow("selection wins over an open page")
        << std::vector<int>{2} << -1 << 1 << false << "selected photos" << 1 << 1 << 0;
    QTest::newRow("open page") << std::vector<int>{} << -1 << 0 << false << "photos on Page 1" << 3 << 2 << 1;
    QTest::newRow("named page tile") << std::vector<int>{} << 1 << -1 << false << "photos on Couple" << 2 << 0 << 0;
    // Page 1 is set as open as well, but in this view it must not be counted, or the figures would
    // read 3, 2 and 1.
    QTest::newRow("Rejected view without a tile") << std::vector<int>{} << -1 << 0 << true << "selected photos" << 0
                                                  << 0 << 0;
    QTest::newRow("page list") << std::vector<int>{} << -1 << -1 << false << "selected photos" << 0 << 0 << 0;
    // Index 5 with only two pages must count as no page, not read past the list.
    QTest::newRow("a tile past the pages") << std::vector<int>{} << 5 << -1 << false << "selected photos" << 0 << 0
                                           << 0;
  }
  void counts() {
    QFETCH(std::vector<int>, selected);
    QFETCH(int, selectedPage);
    QFETCH(int, openPage);
    QFETCH(bool, bin);
    QFETCH(QString, label);
    QFETCH(int, counted);
    QFETCH(int, highlights);
    QFETCH(int, creations);
    Bar bar({{1, 2, 3}, {4, 5}}, {6});
    // Index 1 is the second page. Its name replaces the numbered title, so the label reads "photos
    // on Couple" and not "photos on Page 2".
    bar.state->edit([](const FinishDraft& d) { return d.renamePage(1, "Couple"); });
    bar.select(selected);
    if (selectedPage >= 0) bar.state->selectedPage = selectedPage;
    if (openPage >= 0) bar.state->openPage = openPage;
    bar.state->setBin(bin);
    // Set a second time so that the open page is in place after the switch of view, whatever
    // setBin does to it. The Rejected row needs both at once.
    if (openPage >= 0) bar.state->openPage = openPage;
    const ActionBarView view = bar.view();
    QCOMPARE(view.counted, counted);
    QCOMPARE(view.highlights, highlights);
    QCOMPARE(view.creations, creations);
    // The three tips share one label, so each row also checks that they speak of the same photos.
    QCOMPARE(QString::fromStdString(view.countTip), "Number of " + label);
    QCOMPARE(QString::fromStdString(view.highlightTip), "Highlights among the " + label);
    QCOMPARE(QString::fromStdString(view.creationTip), "Creations among the " + label);
  }

  // The figures are the page's photo count and the maximum, here 4. The minimum of 2 is not
  // printed but still decides the warning: 1 / 4 and 5 / 4 warn, while 4 / 4 is within the limits.
  void currentPage_data() {
    QTest::addColumn<PageList>("pages");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("title");  // empty: no figures shown
    QTest::addColumn<QString>("figures");
    QTest::addColumn<bool>("warning");
    QTest::newRow("no pages") << PageList{} << 0 << "" << "" << false;
    QTest::newRow("within the limits") << PageList{{1, 2}, {3, 4, 5, 6}} << 1 << "Page 2" << "4 / 4" << false;
    QTest::newRow("below the minimum") << PageList{{1}, {2, 3}} << 0 << "Page 1" << "1 / 4" << true;
    QTest::newRow("above the maximum") << PageList{{1, 2, 3, 4, 5}} << 0 << "Page 1" << "5 / 4" << true;
    // Index 7 with two pages becomes 1, the last page, hence "Page 2" with its two photos.
    QTest::newRow("current page past the end is clamped") << PageList{{1, 2}, {3, 4}} << 7 << "Page 2" << "2 / 4"
                                                          << false;
  }
  void currentPage() {
    QFETCH(PageList, pages);
    QFETCH(int, current);
    QFETCH(QString, title);
    QFETCH(QString, figures);
    QFETCH(bool, warning);
    Bar bar(pages, {}, 2, 4);
    bar.state->currentPage = current;
    const ActionBarView view = bar.view();
    QCOMPARE(view.currentPage.has_value(), !title.isEmpty());
    if (!view.currentPage) return;
    QCOMPARE(QString::fromStdString(view.currentPage->title), title);
    QCOMPARE(QString::fromStdString(view.currentPage->figures), figures);
    QCOMPARE(view.currentPage->warning, warning);
  }

  // Problems travel as ints because DraftProblem has no metatype declared here; blockers casts
  // them back.
  void blockers_data() {
    QTest::addColumn<QList<int>>("problems");
    QTest::addColumn<int>("unassigned");
    QTest::addColumn<QStringList>("reasons");
    const auto p = [](std::initializer_list<DraftProblem> list) {
      QList<int> out;
      for (DraftProblem problem : list) out << int(problem);
      return out;
    };
    QTest::newRow("no pages") << p({DraftProblem::noPages}) << 0 << QStringList{"Add at least one page."};
    QTest::newRow("unassigned before a page above the maximum")
        << p({DraftProblem::pageAboveMaximum, DraftProblem::unassigned}) << 2
        << QStringList{"2 selected photo(s) are not on a page yet.", "A page has more than 15 photos."};
    // The report names the empty page first and the missing pages last, yet the reasons come out
    // the other way round: their order is fixed and does not follow the report's.
    QTest::newRow("every mendable problem")
        << p({DraftProblem::emptyPage, DraftProblem::pageBelowMinimum, DraftProblem::pageAboveMaximum,
              DraftProblem::unassigned, DraftProblem::noPages})
        << 1
        << QStringList{"Add at least one page.", "1 selected photo(s) are not on a page yet.",
                       "A page has fewer than 3 photos.", "A page has more than 15 photos.",
                       "Remove or fill the empty page."};
    // An empty list of reasons does not mean a valid draft. The report still has problems, so the
    // actions must stay disabled.
    QTest::newRow("unknown and duplicate photos have no text")
        << p({DraftProblem::unknownPhoto, DraftProblem::duplicatePhoto}) << 0 << QStringList{};
  }
  void blockers() {
    QFETCH(QList<int>, problems);
    QFETCH(int, unassigned);
    QFETCH(QStringList, reasons);
    std::vector<DraftProblem> list;
    for (int problem : problems) list.push_back(static_cast<DraftProblem>(problem));
    const DraftReport report = reportWith(list, unassigned);
    QStringList got;
    for (const auto& reason : blockerReasons(report)) got << QString::fromStdString(reason);
    QCOMPARE(got, reasons);

    Bar bar({{1, 2, 3}});
    // Passes the handmade report in place of bar.report(), so the tips must follow its problems
    // and not what validating the bar's draft would find.
    const ActionBarView view = actionBarView(*bar.state, *bar.state->draft(), report);
    QVERIFY(!view.actionsEnabled);
    const QString send = reasons.isEmpty() ? "Send your arrangement to the customer to check and correct"
                                           : "Not available yet:\n" + reasons.join('\n');
    const QString arrange = reasons.isEmpty() ? "Create the arranged sheets" : "Not available yet:\n" + reasons.join('\n');
    QCOMPARE(QString::fromStdString(view.sendTip), send);
    QCOMPARE(QString::fromStdString(view.arrangeTip), arrange);
  }

  // Goes through real validation, unlike blockers. The 7 is the eight photos less the rejected
  // one, which needs no page.
  void aDraftWithoutPagesIsBlocked() {
    Bar bar({});
    const ActionBarView view = bar.view();
    QVERIFY(!view.actionsEnabled);
    // Without pages every selected photo is unassigned as well.
    QCOMPARE(QString::fromStdString(view.arrangeTip),
             QString("Not available yet:\nAdd at least one page.\n7 selected photo(s) are not on a page yet."));
    QVERIFY(!view.currentPage);
  }

  void busy_data() {
    QTest::addColumn<bool>("arranging");
    QTest::addColumn<int>("round");  // -1: none, else its status
    QTest::addColumn<bool>("enabled");
    QTest::newRow("free") << false << -1 << true;
    QTest::newRow("arranging") << true << -1 << false;
    QTest::newRow("round open") << false << int(ReviewRoundStatus::open) << false;
    QTest::newRow("round answered") << false << int(ReviewRoundStatus::answered) << true;
  }
  void busy() {
    QFETCH(bool, arranging);
    QFETCH(int, round);
    QFETCH(bool, enabled);
    // All seven usable photos are placed, 3 and 4 to a page within the limits of 1 to 4, so the
    // report has no problems and only the busy state can disable the actions.
    Bar bar({{1, 2, 3}, {4, 5, 6, 7}});
    bar.state->arranging = arranging;
    // An answered round is still stored in openRound, so its status decides whether the actions
    // are blocked, not its presence.
    if (round >= 0) {
      ReviewRoundRecord record;
      record.status = static_cast<ReviewRoundStatus>(round);
      bar.state->openRound = record;
    }
    const ActionBarView view = bar.view();
    QCOMPARE(view.actionsEnabled, enabled);
    // Busy is no blocking reason: the tooltips keep their ordinary texts.
    QCOMPARE(QString::fromStdString(view.sendTip), QString("Send your arrangement to the customer to check and correct"));
    QCOMPARE(QString::fromStdString(view.arrangeTip), QString("Create the arranged sheets"));
  }

  // Checks both sides of the limit: a width of exactly 1400 already gets one row.
  void breakpoint_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("oneRow");
    QTest::newRow("1399") << 1399 << false;
    QTest::newRow("1400") << 1400 << true;
  }
  void breakpoint() {
    QFETCH(int, width);
    QFETCH(bool, oneRow);
    QCOMPARE(actionBarInOneRow(width), oneRow);
  }

  // Counts 226 px, dialog buttons 60, main actions 363, 12 px between parts.
  void actionGroupLines_data() {
    // One line needs 226 + 12 + 60 + 12 + 363 = 673. With the counts on a line of their own, the
    // rest needs 60 + 12 + 363 = 435. An exact fit is enough in both cases.
    QTest::addColumn<int>("width");
    QTest::addColumn<ActionLines>("lines");
    QTest::newRow("all fit") << 673 << ActionLines::one;
    QTest::newRow("a pixel short") << 672 << ActionLines::buttonsBelow;
    QTest::newRow("the buttons fit their line") << 435 << ActionLines::buttonsBelow;
    QTest::newRow("the buttons' line a pixel short") << 434 << ActionLines::mainsBelow;
  }
  void actionGroupLines() {
    QFETCH(int, width);
    QFETCH(ActionLines, lines);
    QCOMPARE(actionLines(width, 226, 60, 363, 12), lines);
  }
};

// The .moc include below is needed because a class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(ActionBarStateTest)
#include "action_bar_state_test.moc"
