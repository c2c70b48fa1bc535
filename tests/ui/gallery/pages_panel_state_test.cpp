/*
 * Exercises the state functions behind the pages panel with Qt Test, without opening a window. In
 * the table-driven cases a slot ending in _data builds the rows, and the slot of the same name
 * without that suffix runs once per row and reads its cells with QFETCH. A test builds an
 * EditorFixture from photo numbers and page lists, may apply a Setup to its FinishEditorState,
 * calls the panel functions and then compares the view, the draft, the selection or the undo
 * stack. PanelSettings::autoShow and FinishEditorState::stripSize are static and outlive a
 * fixture, so they must be reset before each run.
 */
#include <QtTest>

#include <functional>

#include "tests/ui/editor/editor_fixtures.h"
#include "ui/gallery/pages_panel_state.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::pages;
using namespace sorvia::ui::test;

using Numbers = std::vector<int>;
using Setup = std::function<void(FinishEditorState&)>;
using OptText = std::optional<std::string>;
using OptIndex = std::optional<std::int64_t>;
// Columns of a Qt Test table travel through the meta type system, so a custom type must be
// declared here before addColumn and QFETCH can use it. The type streamed into a row must also
// match its column exactly, which is why the rows spell out OptText(...), OptIndex(...) and
// Setup(...) instead of relying on conversions.
Q_DECLARE_METATYPE(PageList)
Q_DECLARE_METATYPE(Numbers)
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(OptIndex)
Q_DECLARE_METATYPE(ViewSize)
Q_DECLARE_METATYPE(DropTarget)
Q_DECLARE_METATYPE(EditorDragPayload)
Q_DECLARE_METATYPE(KeyModifiers)

namespace {

void nothing(FinishEditorState&) {}

// Stands for the state in which the draft is being arranged; the drop table uses it to show that a
// drop the card would otherwise take is refused.
void arranging(FinishEditorState& s) { s.arranging = true; }

// Puts an open review round straight into the state. Only the number and the status are set, and
// the open status is what the locked rows of the drop tables rely on.
void openRound(FinishEditorState& s) {
  ReviewRoundRecord round;
  round.round = 1;
  round.status = ReviewRoundStatus::open;
  s.openRound = round;
}

// Builds a Setup that adds the photos to whatever is already selected. The list is captured by
// value because the rows are built in a _data slot and the function runs later, after the argument
// is gone.
Setup selecting(Numbers photos) {
  return [photos](FinishEditorState& s) {
    for (int n : photos) s.selected.insert(photoId(n));
  };
}

// The source is the index of the page the drag started on; leaving it out describes a drag from
// outside any page, which the drop on all photos treats differently.
EditorDragPayload photosFrom(const Numbers& photos, OptIndex source = std::nullopt) {
  return DragPhotos{ids(photos), source};
}

EditorDragPayload pageDrag(std::int64_t index) { return DragPage{index}; }

// Both ends are included, so range(1, 6) gives six photos; a start above the end gives an empty
// list.
Numbers range(int from, int to) {
  Numbers out;
  for (int n = from; n <= to; ++n) out.push_back(n);
  return out;
}

// Flattens a menu into strings so that a whole menu can be compared at once: an entry with an
// empty label is a separator and becomes "--", and a checked entry gets " [x]" appended.
QStringList labels(const std::vector<PageMenuEntry>& entries) {
  QStringList out;
  for (const auto& entry : entries) {
    out << QString::fromStdString(entry.label.empty() ? "--" : entry.label + (entry.checked ? " [x]" : ""));
  }
  return out;
}

// Turns ids such as "p10" back into numbers by dropping the first character. Sorting by number
// keeps the comparisons independent of the order in which the container yields its ids; sorted as
// text, "p10" would come before "p9".
Numbers selectedNumbers(const FinishEditorState& s) {
  Numbers out;
  for (const auto& id : s.selected) out.push_back(std::stoi(id.substr(1)));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Groups the panel tests as private slots, which Qt Test finds and runs through the meta object. A
// new table-driven test needs both slots, with names that differ only by the _data suffix.
class PagesPanelStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and again before each row, but after the _data
  // slot has built its table. A row that needs another value must therefore set it in its Setup or
  // in the test body, not while the table is being built.
  void init() {
    PanelSettings::autoShow = false;
    FinishEditorState::stripSize = ViewSize::small;
  }

  void statusTextFollowsTheLimits_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<OptText>("status");
    // Zero has its own text and does not read as "Needs 3 more".
    QTest::newRow("empty") << 0 << OptText("Empty");
    QTest::newRow("below the minimum") << 2 << OptText("Needs 1 more");
    QTest::newRow("at the minimum") << 3 << OptText();
    QTest::newRow("within") << 12 << OptText();
    QTest::newRow("at the maximum") << 15 << OptText();
    QTest::newRow("above the maximum") << 17 << OptText("2 too many");
  }
  void statusTextFollowsTheLimits() {
    QFETCH(int, count);
    QFETCH(OptText, status);
    // The limits are 3 and 15, both inclusive: 2 photos are 3 - 2 = 1 short, 17 are 17 - 15 = 2
    // over, and a count from 3 to 15 gives no text at all.
    QCOMPARE(pageStatusText(PageStatus{count, 3, 15}), status);
  }

  void countLineNamesOneOrMany_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // Zero takes the plural, so only a count of exactly one uses "photo".
    QTest::newRow("none") << 0 << "0 photos";
    QTest::newRow("one") << 1 << "1 photo";
    QTest::newRow("many") << 12 << "12 photos";
  }
  void countLineNamesOneOrMany() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(photoCountText(count)), text);
  }

  void stripTilesFillTheWidth_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<ViewSize>("size");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tile");
    // The expected tiles leave a gap of 6 between columns and fill the width: 6 * 45 + 5 * 6 =
    // 300, and for medium 4 * 70.5 + 3 * 6 = 300.
    QTest::newRow("small at 300") << 300.0 << ViewSize::small << 6 << 45.0;
    QTest::newRow("medium at 300") << 300.0 << ViewSize::medium << 4 << 70.5;
    QTest::newRow("large at 300") << 300.0 << ViewSize::large << 3 << 96.0;
    QTest::newRow("extra large at 300") << 300.0 << ViewSize::extraLarge << 1 << 300.0;
    // Small tiles keep three columns even when the panel is narrow. The two gaps leave 88 for
    // three tiles, and 88 / 3 = 29.333... is expected as 29.33, so the layout has to cut the
    // result to two decimals; the comparison of doubles is too strict to accept the raw quotient.
    QTest::newRow("small keeps three at 100") << 100.0 << ViewSize::small << 3 << 29.33;
    QTest::newRow("extra large keeps one at 100") << 100.0 << ViewSize::extraLarge << 1 << 100.0;
    // The cap on columns makes the tiles grow instead: (2000 - 39 * 6) / 40 = 44.15.
    QTest::newRow("never more than 40") << 2000.0 << ViewSize::small << 40 << 44.15;
  }
  void stripTilesFillTheWidth() {
    QFETCH(double, width);
    QFETCH(ViewSize, size);
    QFETCH(int, columns);
    QFETCH(double, tile);
    const StripLayout layout = thumbLayout(width, size);
    QCOMPARE(layout.columns, columns);
    QCOMPARE(layout.tile, tile);
  }

  void cardsShowCountsStatusAndToggle() {
    // 12 photos: page 0 holds 2, page 1 holds 6, page 2 none; p9 rejected, p10 rejected by the
    // customer, p11 and p12 on no page.
    EditorFixture f(12, {{1, 2}, {3, 4, 5, 6, 7, 8}, {}}, {9}, {10});
    // These limits decide the status texts below: page 0 with 2 photos is one short of 3, and page
    // 1 with 6 lies within the range.
    f->issued = makeIssued(3, 15);
    // Both strips are marked open in the state, so the difference between the two cards comes from
    // their number of photos.
    f->stripPages = {1, 0};
    const PanelView view = panelView(*f, *f->report());
    // p9 to p12 are all on no page, but the two rejected ones are left out, which leaves p11 and
    // p12.
    QCOMPARE(view.notOnPage, 2);
    // Only p9 counts here; p10, rejected by the customer, is kept apart from the photos rejected
    // in the editor.
    QCOMPARE(view.binCount, 1);
    QVERIFY(!view.noPages);
    QCOMPARE(view.cards.size(), 3u);
    QCOMPARE(view.cards[0].status, OptText("Needs 1 more"));
    QVERIFY(!view.cards[0].canToggleStrip);
    QVERIFY(!view.cards[0].stripOpen);  // a strip left open on a small page is not drawn open
    QCOMPARE(view.cards[1].status, OptText());
    QVERIFY(view.cards[1].canToggleStrip);
    QVERIFY(view.cards[1].stripOpen);
    QCOMPARE(view.cards[1].countText, std::string("6 photos"));
    QCOMPARE(view.cards[2].status, OptText("Empty"));
    // Titles count from one while indexes count from zero, so the card at index 2 is "Page 3".
    QCOMPARE(view.cards[2].title, std::string("Page 3"));
  }

  void highlightsFollowTheGalleryView_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("allPhotos");
    QTest::addColumn<bool>("bin");
    QTest::addColumn<OptIndex>("openCard");
    QTest::newRow("top level") << Setup(nothing) << true << false << OptIndex();
    QTest::newRow("page open") << Setup([](FinishEditorState& s) { s.openFolder(1); }) << false << false << OptIndex(1);
    // A search takes the highlight away from the card even though the page is still open, and it
    // does not pass to the all photos entry either.
    QTest::newRow("page open with a search") << Setup([](FinishEditorState& s) {
      s.openFolder(1);
      s.search = "IMG";
    }) << false << false << OptIndex();
    QTest::newRow("filter") << Setup([](FinishEditorState& s) { s.filter = GalleryFilter::unassigned; }) << false
                            << false << OptIndex();
    QTest::newRow("blank search counts as none") << Setup([](FinishEditorState& s) { s.search = "  "; }) << true
                                                 << false << OptIndex();
    QTest::newRow("rejected view") << Setup([](FinishEditorState& s) { s.setBin(true); }) << false << true
                                   << OptIndex();
  }
  void highlightsFollowTheGalleryView() {
    QFETCH(Setup, setup);
    QFETCH(bool, allPhotos);
    QFETCH(bool, bin);
    QFETCH(OptIndex, openCard);
    EditorFixture f(6, {{1}, {2}});
    setup(*f);
    const PanelView view = panelView(*f, *f->report());
    QCOMPARE(view.allPhotosHighlighted, allPhotos);
    QCOMPARE(view.binHighlighted, bin);
    // An empty openCard equals no index, so those rows require that no card is highlighted; with a
    // value, exactly the card of that index must be.
    for (const auto& card : view.cards) QCOMPARE(card.openInGallery, openCard == card.index);
  }

  void emptyDraftAndOutputNote() {
    EditorFixture f(3, {});
    f->outputMissing = true;
    const PanelView view = panelView(*f, *f->report());
    QVERIFY(view.noPages);
    QVERIFY(view.cards.empty());
    QVERIFY(view.outputMissing);
    // With no pages and nothing rejected, each of the three photos counts as being on no page.
    QCOMPARE(view.notOnPage, 3);
  }

  // Selecting p3 must alter the card of its own page and leave the other two equal to their
  // earlier values. This pins down that the selection is part of a card's comparison and that
  // cards do not carry state belonging to other pages.
  void changesTouchOnlyTheirCards() {
    EditorFixture f(12, {{1, 2}, {3, 4}, {5}});
    const PanelView before = panelView(*f, *f->report());
    f->selected.insert(photoId(3));
    const PanelView after = panelView(*f, *f->report());
    QCOMPARE(after.cards[0], before.cards[0]);
    QVERIFY(!(after.cards[1] == before.cards[1]));
    QCOMPARE(after.cards[2], before.cards[2]);
  }

  // Each row gives the draft before, the drop, whether it is taken, and the draft after. The test
  // runs on 22 photos with p20 rejected by the customer. For refused drops the after columns
  // repeat the starting ones, since a refusal must leave the draft alone.
  void dropsRunThePageOperations_data() {
    QTest::addColumn<PageList>("pages");
    QTest::addColumn<Numbers>("bin");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<DropTarget>("target");
    QTest::addColumn<int>("page");
    QTest::addColumn<EditorDragPayload>("drag");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<PageList>("after");
    QTest::addColumn<Numbers>("binAfter");
    const PageList two{{1, 2}, {3}};
    // Page 0 holds 13 of a maximum of 15; p14..p16 are on page 1.
    const PageList nearlyFull{range(1, 13), {14, 15, 16}};
    QTest::newRow("all photos takes photos off their pages")
        << two << Numbers{} << Setup(nothing) << DropTarget::allPhotos << 0 << photosFrom({2, 3}, 0) << true
        << PageList{{1}, {}} << Numbers{};
    QTest::newRow("all photos refuses a drag from outside any page")
        << two << Numbers{} << Setup(nothing) << DropTarget::allPhotos << 0 << photosFrom({5}) << false << two
        << Numbers{};
    QTest::newRow("all photos refuses a page")
        << two << Numbers{} << Setup(nothing) << DropTarget::allPhotos << 0 << pageDrag(1) << false << two
        << Numbers{};
    // p6 is already rejected and keeps its place; p1 leaves page 0 and is appended, giving {6, 1}.
    // One photo that is not yet rejected is enough for the drop to be taken.
    QTest::newRow("rejected takes photos not yet rejected")
        << two << Numbers{6} << Setup(nothing) << DropTarget::bin << 0 << photosFrom({6, 1}, 0) << true
        << PageList{{2}, {3}} << Numbers{6, 1};
    QTest::newRow("rejected refuses only rejected photos")
        << two << Numbers{6, 7} << Setup(nothing) << DropTarget::bin << 0 << photosFrom({6, 7}) << false << two
        << Numbers{6, 7};
    // Dropped photos go to the end in the order of the drag, and p1 leaves page 0 on the way, so
    // it never sits on two pages.
    QTest::newRow("card takes photos within the maximum")
        << two << Numbers{} << Setup(nothing) << DropTarget::page << 1 << photosFrom({5, 1}) << true
        << PageList{{2}, {3, 5, 1}} << Numbers{};
    // 13 + 5 = 18 is above 15, and the whole drop is refused instead of filling the two free
    // places.
    QTest::newRow("card refuses five onto thirteen")
        << nearlyFull << Numbers{} << Setup(nothing) << DropTarget::page << 0 << photosFrom({17, 18, 19, 20, 21})
        << false << nearlyFull << Numbers{};
    // Photos already on the page do not count twice: three new ones give 13 + 3 = 16, still one
    // too many.
    QTest::newRow("card refuses when two of five are there already")
        << nearlyFull << Numbers{} << Setup(nothing) << DropTarget::page << 0 << photosFrom({17, 18, 19, 1, 2})
        << false << nearlyFull << Numbers{};
    // Only p14 and p15 are new, so 13 + 2 = 15 just fits. The three photos already there are taken
    // out and put back with the others, which leaves p4 to p13 followed by the five in dropped
    // order.
    QTest::newRow("card takes five when three are there already, in the dropped order")
        << nearlyFull << Numbers{} << Setup(nothing) << DropTarget::page << 0 << photosFrom({14, 3, 1, 15, 2}, 1)
        << true << PageList{{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3, 1, 15, 2}, {16}} << Numbers{};
    QTest::newRow("card refuses a photo the customer rejected")
        << two << Numbers{} << Setup(nothing) << DropTarget::page << 0 << photosFrom({20}) << false << two
        << Numbers{};
    // The target is the index the page ends up with: the page from index 0 lands at index 2, and
    // the two pages it passes each move up by one.
    QTest::newRow("card moves a dragged page to its place")
        << PageList{{1}, {2}, {3}, {4}} << Numbers{} << Setup(nothing) << DropTarget::page << 2
        << pageDrag(0) << true << PageList{{2}, {3}, {1}, {4}} << Numbers{};
    QTest::newRow("card refuses its own page")
        << two << Numbers{} << Setup(nothing) << DropTarget::page << 1 << pageDrag(1) << false << two
        << Numbers{};
    QTest::newRow("while arranging nothing is taken")
        << two << Numbers{} << Setup(arranging) << DropTarget::page << 1 << photosFrom({5}) << false << two
        << Numbers{};
    QTest::newRow("while a round is open no page moves")
        << two << Numbers{} << Setup(openRound) << DropTarget::page << 0 << pageDrag(1) << false << two
        << Numbers{};
    QTest::newRow("while a round is open nothing is rejected")
        << two << Numbers{} << Setup(openRound) << DropTarget::bin << 0 << photosFrom({1}, 0) << false << two
        << Numbers{};
    // Taken and changed are separate answers: an edge accepts the drag, yet neither the draft nor
    // the undo stack may change.
    QTest::newRow("an edge takes the drag and changes nothing")
        << two << Numbers{} << Setup(nothing) << DropTarget::edge << 0 << photosFrom({1}, 0) << true << two
        << Numbers{};
  }
  void dropsRunThePageOperations() {
    QFETCH(PageList, pages);
    QFETCH(Numbers, bin);
    QFETCH(Setup, setup);
    QFETCH(DropTarget, target);
    QFETCH(int, page);
    QFETCH(EditorDragPayload, drag);
    QFETCH(bool, accepted);
    QFETCH(PageList, after);
    QFETCH(Numbers, binAfter);
    EditorFixture f(22, pages, bin, {20});
    setup(*f);
    // The report is copied once, before anything changes, so accepts and drop judge the same
    // draft.
    const DraftReport report = *f->report();
    // accepts has to be asked first, because drop alters the draft. The two must agree, so that
    // what is signalled during a drag matches what happens on release.
    QCOMPARE(accepts(*f, report, target, page, drag), accepted);
    QCOMPARE(drop(*f, report, target, page, drag), accepted);
    QCOMPARE(pagesOf(*f->draft()), after);
    QCOMPARE(numbers(f->draft()->bin()), binAfter);
    // A drop that changes the draft adds a single undo step, even when it both takes a photo off
    // its page and rejects it. A refused drop and an edge drop add none.
    const bool changed = after != pages || binAfter != bin;
    QCOMPARE(f->undoStack().size(), changed ? 1u : 0u);
  }

  void refusedPhotoDragsReadAsFull_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<EditorDragPayload>("drag");
    QTest::addColumn<bool>("full");
    QTest::newRow("taken") << Setup(nothing) << photosFrom({17}) << false;
    // 13 + 3 = 16 exceeds the maximum of 15, while the single photo in the row above gives 14 and
    // is taken.
    QTest::newRow("no room") << Setup(nothing) << photosFrom({17, 18, 19}) << true;
    QTest::newRow("only photos the customer rejected") << Setup(nothing) << photosFrom({20}) << false;
    // 13 + 2 = 15 would fit by number, so here it is p20 that makes the drop refused, and the
    // mixed drag still reads as full. A drag holding nothing but p20 does not.
    QTest::newRow("a rejected one among selected ones") << Setup(nothing) << photosFrom({17, 20}) << true;
    QTest::newRow("a page") << Setup(nothing) << pageDrag(1) << false;
    // The same three photos read as full without the round, so the lock takes precedence over the
    // count.
    QTest::newRow("locked, not full, while a round is open") << Setup(openRound) << photosFrom({17, 18, 19}) << false;
  }
  void refusedPhotoDragsReadAsFull() {
    QFETCH(Setup, setup);
    QFETCH(EditorDragPayload, drag);
    QFETCH(bool, full);
    EditorFixture f(22, {range(1, 13), {14}}, {}, {20});
    setup(*f);
    QCOMPARE(refusedAsFull(*f, *f->report(), 0, drag), full);
  }

  void pageMenuRows_data() {
    QTest::addColumn<PageList>("pages");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("rows");
    const QString del = "Delete page (its photos become unassigned)";
    QTest::newRow("nothing selected") << PageList{{1}, {}} << Setup(nothing)
                                      << QStringList{"Open", "Rename", del, "--", "Auto show"};
    QTest::newRow("empty page") << PageList{{}, {1}} << Setup(nothing)
                                << QStringList{"Open", "Rename", "Remove empty page", "--", "Auto show"};
    // p1 is selected too but already sits on page 0, so the label counts p2 alone and uses the
    // singular.
    QTest::newRow("one selected elsewhere") << PageList{{1}, {2}} << selecting({1, 2})
                                            << QStringList{"Open", "Move 1 selected photo here", "Rename", del, "--",
                                                           "Auto show"};
    // autoShow is switched on inside the Setup because that runs after init, which would otherwise
    // set it back to false. The paste row appears here because a photo has been cut.
    QTest::newRow("three selected, a cut, auto show on")
        << PageList{{1}, {}} << Setup([](FinishEditorState& s) {
             selecting({3, 4, 5})(s);
             s.cut = {photoId(6)};
             PanelSettings::autoShow = true;
           })
        << QStringList{"Open", "Move 3 selected photos here", "Paste here", "Rename", del, "--", "Auto show [x]"};
  }
  void pageMenuRows() {
    QFETCH(PageList, pages);
    QFETCH(Setup, setup);
    QFETCH(QStringList, rows);
    EditorFixture f(8, pages);
    setup(*f);
    const auto menu = pageMenu(*f, 0);
    QCOMPARE(labels(menu), rows);
    for (const auto& entry : menu) {
      if (entry.value == "delete") QVERIFY(entry.danger);
      // The key contains the page index, so entries of different pages can be told apart.
      if (entry.value == "rename") QCOMPARE(entry.key, std::string("page-0-rename"));
    }
  }

  void pageMenuChoices_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<PageList>("after");
    QTest::addColumn<bool>("rename");
    QTest::addColumn<OptIndex>("openPage");
    QTest::newRow("open") << "open" << PageList{{1}, {2, 3}} << false << OptIndex(1);
    // p2 is selected but already on page 1, so it keeps its place, and p1, p4 and p5 are appended
    // in that order although they were selected as 5, 4, 1, 2. A drop differs here: it moves
    // photos already on the page to the end as well.
    QTest::newRow("take moves the selected photos in canonical order")
        << "take" << PageList{{}, {2, 3, 1, 4, 5}} << false << OptIndex();
    QTest::newRow("paste") << "paste" << PageList{{1}, {2, 3, 6}} << false << OptIndex();
    QTest::newRow("delete") << "delete" << PageList{{1}} << false << OptIndex();
    // Choosing rename changes nothing in the draft; the returned outcome tells the caller to ask
    // for the name.
    QTest::newRow("rename asks for the name") << "rename" << PageList{{1}, {2, 3}} << true << OptIndex();
  }
  void pageMenuChoices() {
    QFETCH(QString, value);
    QFETCH(PageList, after);
    QFETCH(bool, rename);
    QFETCH(OptIndex, openPage);
    EditorFixture f(8, {{1}, {2, 3}});
    // Selection and cut are both filled for each row, so a choice that acted on the wrong one of
    // them would show up in the pages.
    selecting({5, 4, 1, 2})(*f);
    f->cut = {photoId(6)};
    const MenuOutcome outcome = choosePageMenu(*f, 1, value.toStdString());
    QCOMPARE(outcome == MenuOutcome::renamePage, rename);
    QCOMPARE(pagesOf(*f->draft()), after);
    QCOMPARE(f->openPage, openPage);
  }

  // The limit of 3 comes from the last fixture argument. Page 0 has one free place, but 2 + 3 = 5
  // does not fit, so no photo is moved at all. The selection stays as it was, the error names the
  // page counting from one, and no undo step is recorded.
  void takingOntoAFullPageShowsNoRoom() {
    EditorFixture f(8, {{1, 2}, {3}}, {}, {}, 3);
    selecting({4, 5, 6})(*f);
    choosePageMenu(*f, 0, "take");
    QCOMPARE(pagesOf(*f->draft()), (PageList{{1, 2}, {3}}));
    QCOMPARE(f->error, OptText("Page 1 has no room for these 3 photos: a page holds at most 3."));
    QCOMPARE(selectedNumbers(*f), (Numbers{4, 5, 6}));
    QVERIFY(f->undoStack().empty());
  }

  void stripsOpenAndClose_data() {
    QTest::addColumn<bool>("autoShow");
    QTest::addColumn<Setup>("steps");
    QTest::addColumn<Numbers>("open");
    QTest::addColumn<bool>("autoShowAfter");
    // Wraps toggleStrip for one page so that a row can list its clicks in order; the page is
    // captured by value because the steps run after this slot has returned.
    auto toggle = [](std::int64_t page) { return [page](FinishEditorState& s) { toggleStrip(s, page); }; };
    QTest::newRow("several open at once without auto show")
        << false << Setup([=](FinishEditorState& s) {
             toggle(0)(s);
             toggle(2)(s);
           })
        << Numbers{0, 2} << false;
    QTest::newRow("toggling an open strip closes it")
        << false << Setup([=](FinishEditorState& s) {
             toggle(0)(s);
             toggle(2)(s);
             toggle(0)(s);
           })
        << Numbers{2} << false;
    QTest::newRow("with auto show one strip closes the other")
        << true << Setup([=](FinishEditorState& s) {
             toggle(0)(s);
             toggle(2)(s);
           })
        << Numbers{2} << true;
    // switchAutoShow flips the setting and takes the page whose menu was used. Switching on closes
    // the strips of the other pages, so {0, 1, 2} becomes {1}.
    QTest::newRow("switching auto show on keeps only that page open")
        << false << Setup([=](FinishEditorState& s) {
             toggle(0)(s);
             toggle(1)(s);
             toggle(2)(s);
             switchAutoShow(s, 1);
           })
        << Numbers{1} << true;
    // The page given is not opened by the switch: only strip 0 was open, it is closed, and page 1
    // stays closed.
    QTest::newRow("switching auto show on from a closed page closes all")
        << false << Setup([=](FinishEditorState& s) {
             toggle(0)(s);
             switchAutoShow(s, 1);
           })
        << Numbers{} << true;
    // Switching off does not touch the strips, so strip 0 stays open although the switch was made
    // from page 2.
    QTest::newRow("switching auto show off keeps the strips")
        << true << Setup([=](FinishEditorState& s) {
             toggle(0)(s);
             switchAutoShow(s, 2);
           })
        << Numbers{0} << false;
  }
  void stripsOpenAndClose() {
    QFETCH(bool, autoShow);
    QFETCH(Setup, steps);
    QFETCH(Numbers, open);
    QFETCH(bool, autoShowAfter);
    // Six photos per page are enough for a strip; aShrinkingPageClosesItsStrip shows that five are
    // not.
    EditorFixture f(20, {range(1, 6), range(7, 12), range(13, 18)});
    // Set here and not earlier, since init has just reset it; the steps read it while toggling.
    PanelSettings::autoShow = autoShow;
    steps(*f);
    QCOMPARE(Numbers(f->stripPages.begin(), f->stripPages.end()), open);
    QCOMPARE(PanelSettings::autoShow, autoShowAfter);
  }

  // Six photos allow a strip and five do not, so taking p3 off page 0 removes its toggle.
  // pruneStrips reports whether it closed anything: false while both pages hold six, then true
  // once page 0 has shrunk, with strip 1 left alone.
  void aShrinkingPageClosesItsStrip() {
    EditorFixture f(20, {range(1, 6), range(7, 12)});
    toggleStrip(*f, 0);
    toggleStrip(*f, 1);
    QVERIFY(!pruneStrips(*f));
    f->unassign(ids({3}));
    QVERIFY(panelView(*f, *f->report()).cards[0].canToggleStrip == false);
    QVERIFY(pruneStrips(*f));
    QCOMPARE(Numbers(f->stripPages.begin(), f->stripPages.end()), (Numbers{1}));
  }

  // Open strips are stored by page index, so moving or deleting pages has to renumber them. The
  // strip opened on the first page goes with it to index 2, and deleting the page at index 1, in
  // front of it, brings it to index 1.
  void stripsFollowMovedAndDeletedPages() {
    EditorFixture f(30, {range(1, 6), range(7, 12), range(13, 18), range(19, 24)});
    toggleStrip(*f, 0);
    QVERIFY(drop(*f, *f->report(), DropTarget::page, 2, pageDrag(0)));
    QCOMPARE(Numbers(f->stripPages.begin(), f->stripPages.end()), (Numbers{2}));
    choosePageMenu(*f, 1, "delete");
    QCOMPARE(Numbers(f->stripPages.begin(), f->stripPages.end()), (Numbers{1}));
  }

  void sizeMenuMarksTheCurrentSize() {
    FinishEditorState::stripSize = ViewSize::large;
    QStringList rows;
    for (const auto& entry : sizeMenu()) {
      rows << QString::fromStdString(entry.key + (entry.checked ? " [x]" : ""));
    }
    QCOMPARE(rows, (QStringList{"panel-size-small", "panel-size-medium", "panel-size-large [x]",
                                "panel-size-extraLarge"}));
  }

  void stripClicks_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<KeyModifiers>("modifiers");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<Numbers>("selected");
    QTest::addColumn<OptIndex>("openPage");
    QTest::addColumn<QString>("anchor");
    // The first flag is ctrl and the second is shift, as the assertions in stripClicks read them.
    const KeyModifiers plain{};
    const KeyModifiers ctrl{true, false, false};
    const KeyModifiers shift{false, true, false};
    const KeyModifiers both{true, true, false};
    // Prepares a gallery open on page 0 with a given selection. The anchor is where a shift range
    // starts; an empty value leaves it unset.
    auto galleryOnPage0 = [](Numbers photos, std::optional<int> anchor) {
      return Setup([photos, anchor](FinishEditorState& s) {
        s.openFolder(0);
        selecting(photos)(s);
        if (anchor) s.anchor = photoId(*anchor);
      });
    };
    // Page 2 holds p7..p12; the gallery shows page 0.
    QTest::newRow("a plain press opens the page with the photo alone selected")
        << galleryOnPage0({1}, 1) << plain << 9 << Numbers{9} << OptIndex(2) << "p9";
    QTest::newRow("ctrl adds and keeps the gallery")
        << galleryOnPage0({1}, 1) << ctrl << 9 << Numbers{1, 9} << OptIndex(0) << "p9";
    // The anchor moves to p9 even though this press deselects it.
    QTest::newRow("ctrl removes a selected photo")
        << galleryOnPage0({1, 9}, 1) << ctrl << 9 << Numbers{1} << OptIndex(0) << "p9";
    // The range may run backwards from the anchor: from p11 to p8 it covers 8 to 11, replaces the
    // selection of p1 and leaves the anchor at p11, so a further shift press would start there
    // again.
    QTest::newRow("shift selects from the anchor on this page, in page order")
        << galleryOnPage0({1}, 11) << shift << 8 << Numbers{8, 9, 10, 11} << OptIndex(0) << "p11";
    // With ctrl held, p1 stays selected and the range from p8 to p10 joins it.
    QTest::newRow("ctrl and shift add the range")
        << galleryOnPage0({1}, 8) << both << 10 << Numbers{1, 8, 9, 10} << OptIndex(0) << "p8";
    // p1 is on page 0, so no range can be formed within page 2; the press selects p10 alone and
    // makes it the new anchor, while the gallery stays on page 0.
    QTest::newRow("shift with an anchor on another page selects the photo alone")
        << galleryOnPage0({1}, 1) << shift << 10 << Numbers{10} << OptIndex(0) << "p10";
    QTest::newRow("shift without an anchor selects the photo alone")
        << galleryOnPage0({1}, std::nullopt) << shift << 10 << Numbers{10} << OptIndex(0) << "p10";
  }
  void stripClicks() {
    QFETCH(Setup, setup);
    QFETCH(KeyModifiers, modifiers);
    QFETCH(int, clicked);
    QFETCH(Numbers, selected);
    QFETCH(OptIndex, openPage);
    QFETCH(QString, anchor);
    EditorFixture f(12, {{1, 2}, {3}, {7, 8, 9, 10, 11, 12}});
    setup(*f);
    // A selected page is set beforehand so that the check below proves that each kind of press
    // clears it.
    f->selectedPage = 1;
    const StripClick click = clickStripPhoto(*f, 2, photoId(clicked), modifiers);
    QVERIFY(click.focusGallery);
    QCOMPARE(selectedNumbers(*f), selected);
    QCOMPARE(f->openPage, openPage);
    QCOMPARE(f->anchor, OptText(anchor.toStdString()));
    QCOMPARE(f->selectedPage, OptIndex());
    // With a modifier the gallery does not change page, so there is nothing to scroll to, but the
    // cursor still moves to the photo pressed.
    if (modifiers.ctrl || modifiers.shift) {
      QVERIFY(!click.ensureVisible);
      QVERIFY(f->cursor == GalleryItem(photoId(clicked)));
    } else {
      // The gallery shows page 2's photos with no page tiles in front of them.
      QCOMPARE(click.ensureVisible, OptIndex(clicked - 7));
    }
  }

  void stripDragsCarryTheSelection_data() {
    QTest::addColumn<Numbers>("selected");
    QTest::addColumn<int>("dragged");
    QTest::addColumn<Numbers>("carried");
    QTest::addColumn<Numbers>("selectedAfter");
    // The selection spans both pages: p2 lies on page 0 and p7 and p10 on page 1, and a drag
    // started on p7 still carries all of them.
    QTest::newRow("a selected one among three carries all three in canonical order")
        << Numbers{10, 2, 7} << 7 << Numbers{2, 7, 10} << Numbers{2, 7, 10};
    QTest::newRow("an unselected one becomes the selection")
        << Numbers{10, 2} << 7 << Numbers{7} << Numbers{7};
    QTest::newRow("the only selected one") << Numbers{7} << 7 << Numbers{7} << Numbers{7};
  }
  void stripDragsCarryTheSelection() {
    QFETCH(Numbers, selected);
    QFETCH(int, dragged);
    QFETCH(Numbers, carried);
    QFETCH(Numbers, selectedAfter);
    EditorFixture f(12, {{1, 2}, {7, 10}});
    selecting(selected)(*f);
    // Asked before prepareStripDrag, while the old selection is still in place. For an unselected
    // photo the carried list must therefore ignore that selection by itself.
    QCOMPARE(numbers(stripDragPhotos(*f, photoId(dragged))), carried);
    prepareStripDrag(*f, photoId(dragged));
    QCOMPARE(selectedNumbers(*f), selectedAfter);
  }

  void autoScrollStaysInRange_data() {
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("next");
    // A speed of 1 moves the offset by 9 per step, and the sign gives the direction.
    QTest::newRow("down") << 100.0 << 1.0 << 500.0 << 109.0;
    QTest::newRow("up") << 100.0 << -1.0 << 500.0 << 91.0;
    // The result is held between 0 and the maximum: 495 + 9 = 504 becomes 500, and 4 - 9 = -5 in
    // the next row becomes 0.
    QTest::newRow("stops at the end") << 495.0 << 1.0 << 500.0 << 500.0;
    QTest::newRow("stops at the top") << 4.0 << -1.0 << 500.0 << 0.0;
    QTest::newRow("still") << 40.0 << 0.0 << 500.0 << 40.0;
  }
  void autoScrollStaysInRange() {
    QFETCH(double, offset);
    QFETCH(double, speed);
    QFETCH(double, max);
    QFETCH(double, next);
    QCOMPARE(autoScrollStep(offset, speed, max), next);
  }
};

// Supplies a main with a core application only, so the tests run without a display. The include
// after it brings in the generated meta object code, which is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(PagesPanelStateTest)
#include "pages_panel_state_test.moc"
