/*
 * Drives FinishEditorState through its edits, history, page bookkeeping, gallery view, keyboard
 * and pointer handling, and checks the state left behind. Most cases are table-driven: a "_data"
 * slot fills rows, and the slot of the same name fetches one row, builds a new fixture or state,
 * acts on it and compares. Rows often carry lambdas as setup, operation or check, so a single test
 * body covers many starting points. Refusals are tested by comparing a Snapshot taken before and
 * after, and derived data by recomputing it from scratch after each step. Pages are counted from 0
 * in the calls but from 1 in the titles shown to the user.
 */
#include <QtTest>

#include <functional>
#include <tuple>

#include "core/review/review_round_store.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "ui/editor/editor_state.h"
#include "ui/editor/photographer_arrangement.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

using Numbers = std::vector<int>;
using Action = std::function<void(FinishEditorState&)>;
using OptIndex = std::optional<std::int64_t>;
// QFETCH and addColumn pass values through Qt's metatype system, so each custom column type has to
// be declared here, at global scope and ahead of the first slot that uses it. The aliases above
// also keep commas in template arguments out of the macro.
Q_DECLARE_METATYPE(PageList)
Q_DECLARE_METATYPE(Numbers)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(OptIndex)
Q_DECLARE_METATYPE(EditorKey)
Q_DECLARE_METATYPE(GalleryFilter)

namespace {

// Only the status differs between the rounds used here; the number is fixed at 1. Tests use it to
// switch between an open round, which blocks edits and undo, and an answered one, which does not
// block undo.
ReviewRoundRecord round(ReviewRoundStatus status) {
  ReviewRoundRecord r;
  r.round = 1;
  r.status = status;
  return r;
}

// Everything a refused or empty operation must leave as it was.
struct Snapshot {
  // The draft is compared by pointer, not by content: an operation that changes nothing must keep
  // the very same draft, and an equal new one would fail the comparison.
  FinishDraftPtr draft;
  // Sizes are enough to notice an added or dropped history entry. The count of saves catches a
  // needless save even when the draft itself is unchanged.
  std::size_t undo = 0, redo = 0, saves = 0;
  PhotoIdSet selected, cut;
  std::optional<GalleryItem> cursor;
  std::optional<std::string> anchor;
  OptIndex selectedPage, openPage;
  std::int64_t currentPage = 0;
  std::set<std::int64_t> strips;

  // The values are matched to the fields by position. Neighbouring fields share a type (selected
  // and cut, selectedPage and openPage), so a wrong order would still compile and only mislabel
  // what is compared.
  static Snapshot of(EditorFixture& f) {
    return {f->draft(), f->undoStack().size(), f->redoStack().size(), f.saved.size(), f->selected, f->cut,
            f->cursor, f->anchor, f->selectedPage, f->openPage, f->currentPage, f->stripPages};
  }
  // The defaulted comparison picks up new fields by itself, but of() must fill them too, or both
  // sides would hold the same default and the field would go unchecked.
  bool operator==(const Snapshot&) const = default;
};

// A gallery item is either a page index or a photo id. The index is printed as it is, so the first
// page reads "page0", while a photo prints its bare id such as "p7".
QString itemText(const GalleryItem& item) {
  if (const auto* page = std::get_if<std::int64_t>(&item)) return QStringLiteral("page%1").arg(*page);
  return QString::fromStdString(std::get<std::string>(item));
}

QStringList itemsText(const std::vector<GalleryItem>& items) {
  QStringList out;
  for (const auto& item : items) out << itemText(item);
  return out;
}

}  // namespace

// Qt Test runs the private slots in the order declared and pairs each with a "_data" slot by name
// alone, so renaming one of a pair without the other separates the test from its rows. No data
// members are shared between the tests.
class EditorStateTest : public QObject {
  Q_OBJECT

 private slots:
  void photographerArrangement_data();
  void photographerArrangement();
  void canonicalOrderIsNaturalByFileName();

  void noChangeAddsNoHistoryAndSavesNothing();
  void historyKeepsTheLast200Drafts();
  void undoRedoRoundTripAndNewEditClearsRedo();
  void stepRefused_data();
  void stepRefused();
  void stepReportsTheBinPhoto_data();
  void stepReportsTheBinPhoto();
  void undoKeepsOrLeavesTheOpenPage_data();
  void undoKeepsOrLeavesTheOpenPage();
  void undoSharesUnchangedPages();
  void derivedDataFollowsEveryStep_data();
  void derivedDataFollowsEveryStep();

  void noOpOperationsKeepTheDraft_data();
  void noOpOperationsKeepTheDraft();
  void pageCanTake_data();
  void pageCanTake();
  void moveToFullPageShowsNoRoom_data();
  void moveToFullPageShowsNoRoom();
  void putOnPageAppendsInGivenOrder();
  void rejectedPhotoNeverReachesAPage();
  void deletePageBookkeeping_data();
  void deletePageBookkeeping();
  void movePageBookkeeping_data();
  void movePageBookkeeping();
  void addPageSelectsItsTileAtTopLevel_data();
  void addPageSelectsItsTileAtTopLevel();
  void renamePage_data();
  void renamePage();
  void pagePickerChoices();
  void pagePickerNewPageIsTwoSteps();
  void pasteWithAndWithoutPage();
  void unassignThenUndoRestoresPosition();
  void binAndRestoreCleanTheSelection();

  void shownPhotos_data();
  void shownPhotos();
  void viewMoves();

  void keys_data();
  void keys();
  void escapeSequence();
  void cursorTarget_data();
  void cursorTarget();
  void cursorSelects_data();
  void cursorSelects();
  void scrollTarget_data();
  void scrollTarget();
  void pointerGuards_data();
  void pointerGuards();
};

// Arrangement is needed for an intact selection in photographer-finish mode, or for one with the
// customer's own pages once its id is registered as answering a round. Damage overrides both
// cases.
void EditorStateTest::photographerArrangement_data() {
  QTest::addColumn<bool>("intact");
  QTest::addColumn<bool>("ownPages");
  QTest::addColumn<bool>("answered");
  QTest::addColumn<bool>("expected");
  QTest::newRow("photographer finish") << true << false << false << true;
  QTest::newRow("own pages") << true << true << false << false;
  QTest::newRow("own pages answering a round") << true << true << true << true;
  QTest::newRow("damaged photographer finish") << false << false << false << false;
  QTest::newRow("damaged answer") << false << true << true << false;
}

void EditorStateTest::photographerArrangement() {
  QFETCH(bool, intact);
  QFETCH(bool, ownPages);
  QFETCH(bool, answered);
  QFETCH(bool, expected);
  // The id is built from the row name because answered ids are registered outside the selection.
  // With one common id, the answered row would also change the result of other rows that use own
  // pages.
  const std::string id = std::string("rule_") + QTest::currentDataTag();
  auto selection =
      makeSelection(2, {}, ownPages ? SubmissionMode::completeItMyself : SubmissionMode::photographerFinish, id);
  selection.intact = intact;
  if (answered) {
    // Checked before the id is registered, so the expected true afterwards can only come from the
    // registration and not from the mode.
    if (intact) QVERIFY(!needsPhotographerArrangement(selection));
    reviewAnswerSubmissionIds().add(id);
  }
  QCOMPARE(needsPhotographerArrangement(selection), expected);
}

// Photo 3 is left out as rejected by the customer. The others sort by file name with case ignored
// and digits compared as numbers, so 2 comes before 10.
void EditorStateTest::canonicalOrderIsNaturalByFileName() {
  auto selection = makeSelection(4, {3});
  auto& photos = selection.submission.photos;
  photos[0].originalFilename = "img_10.JPG";
  photos[1].originalFilename = "IMG_2.jpg";
  photos[3].originalFilename = "IMG_02.jpg";  // equal to IMG_2 naturally: the id breaks the tie
  FinishEditorState state(selection);
  // p2 and p4 both count as number 2 and fall back to id order, and p1 with number 10 comes last.
  // A plain text comparison would put "img_10" ahead of "IMG_2".
  QCOMPARE(state.selectedIds(), ids({2, 4, 1}));
  QCOMPARE(state.name("p1"), std::string("img_10.JPG"));
  // An id that is not in the selection gets a placeholder name instead of failing.
  QCOMPARE(state.name("zz"), std::string("Unknown photo"));
}

void EditorStateTest::noChangeAddsNoHistoryAndSavesNothing() {
  EditorFixture f(6, {{1, 2}, {3}});
  // Adding a page and undoing it leaves one redo entry. Without it the test could not notice an
  // edit that changes nothing but still clears the redo stack.
  f->edit([](const FinishDraft& d) { return d.addPage(); });
  f->undo();
  QCOMPARE(f->redoStack().size(), std::size_t(1));
  const auto before = Snapshot::of(f);
  // Moving a page onto its own place and restoring a photo that is not in the bin are both valid
  // calls with no effect; edit() reports them by returning false.
  QVERIFY(!f->edit([](const FinishDraft& d) { return d.movePage(1, 1); }));
  QVERIFY(!f->edit([](const FinishDraft& d) { return d.restore({"p5"}); }));
  QCOMPARE(Snapshot::of(f), before);
}

// One edit more than the limit is made, so exactly one draft has to drop out. drafts[0] is the
// starting draft and drafts[201] the current one, which leaves drafts[1] to drafts[200] on the
// undo stack, oldest in front.
void EditorStateTest::historyKeepsTheLast200Drafts() {
  EditorFixture f(3, {{1}});
  std::vector<FinishDraftPtr> drafts{f->draft()};
  for (int i = 0; i < 201; ++i) {
    QVERIFY(f->edit([](const FinishDraft& d) { return d.addPage(); }));
    drafts.push_back(f->draft());
  }
  QCOMPARE(f->undoStack().size(), std::size_t(200));
  QCOMPARE(f->undoStack().front(), drafts[1]);
  QCOMPARE(f->undoStack().back(), drafts[200]);
  // Each of the 201 edits is saved, including those made after the history is full; the limit
  // applies to undo only.
  QCOMPARE(f.saved.size(), std::size_t(201));
}

// A rename and a rejection are used together so that the round trip covers page names and the bin
// as well as the pages.
void EditorStateTest::undoRedoRoundTripAndNewEditClearsRedo() {
  EditorFixture f(6, {{1, 2}, {3}});
  f->edit([](const FinishDraft& d) { return d.renamePage(0, "Start"); });
  f->edit([](const FinishDraft& d) { return d.binPhotos({"p3"}); });
  const auto edited = f->draft();
  f->undo();
  f->undo();
  // The extra parentheses around the braced list are required: the preprocessor would otherwise
  // split it at its commas into further macro arguments.
  QCOMPARE(pagesOf(*f->draft()), (PageList{{1, 2}, {3}}));
  QCOMPARE(f->draft()->titleOf(0), std::string("Page 1"));
  f->redo();
  f->redo();
  QCOMPARE(pagesOf(*f->draft()), pagesOf(*edited));
  QCOMPARE(f->draft()->names(), edited->names());
  QCOMPARE(f->draft()->bin(), edited->bin());
  // Undo and redo save as well, so the last saved draft is the one now shown and not the one from
  // the last edit.
  QCOMPARE(f.saved.back(), f->draft());

  // One undo puts an entry back on the redo stack, and the new edit must then empty it, since that
  // draft no longer follows from the current one.
  f->undo();
  QCOMPARE(f->redoStack().size(), std::size_t(1));
  f->addPage();
  QVERIFY(f->redoStack().empty());
}

// The setups run when there is exactly one entry to undo. The first row uses that entry up, the
// next two keep it but block the step, and an answered round lets the step through.
void EditorStateTest::stepRefused_data() {
  QTest::addColumn<Action>("setup");
  QTest::addColumn<bool>("refused");
  QTest::newRow("nothing to undo") << Action([](FinishEditorState& s) { s.undo(); }) << true;
  QTest::newRow("arranging") << Action([](FinishEditorState& s) { s.arranging = true; }) << true;
  QTest::newRow("open round") << Action([](FinishEditorState& s) { s.openRound = round(ReviewRoundStatus::open); })
                              << true;
  QTest::newRow("answered round")
      << Action([](FinishEditorState& s) { s.openRound = round(ReviewRoundStatus::answered); }) << false;
}

void EditorStateTest::stepRefused() {
  QFETCH(Action, setup);
  QFETCH(bool, refused);
  EditorFixture f(4, {{1}}, {2});
  // Undoing this restore sends p2 back to the bin, which is why the accepted row expects "p2" as
  // the result of undo().
  f->restore({"p2"});  // one undo entry
  setup(*f);
  // Set after the setup because a successful undo clears the selection, and the first row's setup
  // performs one. A refused step must leave this selection alone.
  f->selected = {"p1"};
  const auto before = Snapshot::of(f);
  const auto result = f->undo();
  if (refused) {
    QVERIFY(!result);
    QCOMPARE(Snapshot::of(f), before);
  } else {
    QCOMPARE(result, std::optional<std::string>("p2"));
    QVERIFY(f->selected.empty());
  }
}

// Undo and redo return a photo whose place in the bin changed, so that the view can point at it.
// For several photos it is the first one given: rejecting 3 and then 1 reports p3 in both
// directions. A step that touches pages only reports nothing.
void EditorStateTest::stepReportsTheBinPhoto_data() {
  QTest::addColumn<Action>("edit");
  QTest::addColumn<QString>("undone");
  QTest::addColumn<QString>("redone");
  QTest::newRow("rejected") << Action([](FinishEditorState& s) { s.binPhotos(ids({3, 1})); }) << "p3" << "p3";
  QTest::newRow("restored") << Action([](FinishEditorState& s) { s.restore({"p4"}); }) << "p4" << "p4";
  QTest::newRow("pages only") << Action([](FinishEditorState& s) { s.putOnPage({"p3"}, 0); }) << "" << "";
}

void EditorStateTest::stepReportsTheBinPhoto() {
  QFETCH(Action, edit);
  QFETCH(QString, undone);
  QFETCH(QString, redone);
  EditorFixture f(5, {{1, 2}, {3}}, {4});
  edit(*f);
  // No result is turned into an empty string, which is how the rows write "nothing reported".
  QCOMPARE(QString::fromStdString(f->undo().value_or("")), undone);
  QCOMPARE(QString::fromStdString(f->redo().value_or("")), redone);
}

// Rejecting p1 leaves both pages in place, so the open page survives the undo. In the second row
// page 2 exists only through the edit being undone, and staying in it would leave an index past
// the end.
void EditorStateTest::undoKeepsOrLeavesTheOpenPage_data() {
  QTest::addColumn<Action>("edit");
  QTest::addColumn<OptIndex>("openAfterUndo");
  QTest::newRow("page still there") << Action([](FinishEditorState& s) { s.binPhotos({"p1"}); }) << OptIndex(1);
  QTest::newRow("page gone") << Action([](FinishEditorState& s) {
    s.addPage();
    s.openPage = 2;
  }) << OptIndex();
}

void EditorStateTest::undoKeepsOrLeavesTheOpenPage() {
  QFETCH(Action, edit);
  QFETCH(OptIndex, openAfterUndo);
  EditorFixture f(5, {{1, 2}, {3}});
  f->openPage = 1;
  edit(*f);
  // Given values only so that their clearing can be seen: after a step the cursor and the selected
  // tile are dropped even when the open page is kept.
  f->cursor = GalleryItem(std::string("p3"));
  f->selectedPage = 0;
  f->undo();
  QCOMPARE(f->openPage, openAfterUndo);
  QVERIFY(!f->cursor && !f->selectedPage && !f->anchor);
}

// Drafts share the page objects that an edit did not touch. Rejecting p6 changes page 2 only, so
// pages 0 and 1 of the current draft and of the undone one must be the same objects, compared here
// by address and not by content.
void EditorStateTest::undoSharesUnchangedPages() {
  EditorFixture f(30, {{1, 2, 3}, {4, 5}, {6}});
  f->binPhotos({"p6"});
  f->undo();
  const auto& now = f->draft()->pages();
  const auto& undone = f->redoStack().back()->pages();
  QCOMPARE(now[0].get(), undone[0].get());
  QCOMPARE(now[1].get(), undone[1].get());
}

using Steps = std::vector<Action>;
// The macro must stand at global scope, which is why the unnamed namespace is closed before it and
// opened again after it.
Q_DECLARE_METATYPE(Steps)

namespace {

// Turning the report into text makes a mismatch readable in the test output. Only what is written
// here gets compared, so a new report field needs a line of its own. Problems appear as the
// numbers of their enumerators, in the order reported.
QString reportText(const DraftReport& r) {
  QStringList out;
  out << QStringLiteral("selected %1 rejected %2 highlights %3 creations %4 sheets %5-%6")
             .arg(r.selectedCount)
             .arg(r.rejectedCount)
             .arg(r.highlightCount)
             .arg(r.creationCount)
             .arg(r.sheetMin)
             .arg(r.sheetMax);
  QStringList unassigned;
  for (const auto& id : r.unassigned) unassigned << QString::fromStdString(id);
  out << "unassigned " + unassigned.join(',');
  QStringList statuses;
  for (const auto& st : r.pageStatuses) statuses << QStringLiteral("%1/%2-%3").arg(st.count).arg(st.min).arg(st.max);
  out << "pages " + statuses.join(',');
  QStringList problems;
  for (const auto problem : r.problems) problems << QString::number(static_cast<int>(problem));
  out << "problems " + problems.join(',');
  return out.join('\n');
}

QStringList idsText(const PhotoIds& ids) {
  QStringList out;
  for (const auto& id : ids) out << QString::fromStdString(id);
  return out;
}

// The gallery's photos of the draft in each view, as a state that never saw another draft
// works them out.
QStringList freshViews(const ImportedSelection& selection, const FinishDraftPtr& draft) {
  FinishEditorState fresh(selection);
  fresh.setLoadedDraft(draft);
  QStringList out;
  // The order of these views has to match the numbering in followedViews: everything, unassigned,
  // on a page, search, bin. The two lists are compared position by position.
  const std::vector<Action> views = {
      [](FinishEditorState&) {},
      [](FinishEditorState& s) { s.filter = GalleryFilter::unassigned; },
      [](FinishEditorState& s) { s.filter = GalleryFilter::onPage; },
      [](FinishEditorState& s) { s.search = "img_1"; },
      [](FinishEditorState& s) { s.bin = true; },
  };
  for (const auto& view : views) {
    // One state serves all five views, so each starts from a full reset; otherwise the filter of
    // one view would carry over into the next.
    fresh.filter = GalleryFilter::all;
    fresh.search.clear();
    fresh.bin = false;
    view(fresh);
    out << idsText(fresh.shownPhotos(*draft)).join(',');
  }
  return out;
}

// Works out the same five views as freshViews, but on the state under test, which has followed the
// draft through all earlier steps. A difference between the two means that something it kept from
// an earlier draft is out of date.
QStringList followedViews(FinishEditorState& state, const FinishDraft& draft) {
  QStringList out;
  // make_tuple copies the three values, and they are written back at the end. The steps rely on
  // this: a search set by one step must still be there when the next step selects all, although a
  // check ran in between.
  const auto keep = std::make_tuple(state.filter, state.search, state.bin);
  for (int view = 0; view < 5; ++view) {
    state.filter = view == 1 ? GalleryFilter::unassigned : view == 2 ? GalleryFilter::onPage : GalleryFilter::all;
    state.search = view == 3 ? "img_1" : "";
    state.bin = view == 4;
    out << idsText(state.shownPhotos(draft)).join(',');
  }
  std::tie(state.filter, state.search, state.bin) = keep;
  return out;
}

}  // namespace

void EditorStateTest::derivedDataFollowsEveryStep_data() {
  QTest::addColumn<PageList>("pages");
  QTest::addColumn<Numbers>("bin");
  QTest::addColumn<Steps>("steps");
  const auto undo = Action([](FinishEditorState& s) { s.undo(); });
  const auto redo = Action([](FinishEditorState& s) { s.redo(); });
  // From {1,2,3},{4,5},{6} the moves give {2,3},{4,5},{6,1} and then {2,3,6,4},{5},{1}. Two undos
  // and a redo return to the first of these, so the next edit starts in the middle of the history
  // and yields {2,3},{4,5,9,10},{6,1}.
  QTest::newRow("moves, undo and redo")
      << PageList{{1, 2, 3}, {4, 5}, {6}} << Numbers{}
      << Steps{[](FinishEditorState& s) { s.moveTo({"p1"}, 2); }, [](FinishEditorState& s) { s.moveTo({"p6", "p4"}, 0); },
               undo, undo, redo, [](FinishEditorState& s) { s.putOnPage({"p9", "p10"}, 1); }, undo, redo};
  // Rejecting p1 and p8 takes one photo from a page and one that was on no page, while p7 starts
  // in the bin and leaves it. Both kinds of change are then crossed backwards and forwards before
  // a plain removal from a page.
  QTest::newRow("bin, restore and their undo")
      << PageList{{1, 2}, {3}} << Numbers{7}
      << Steps{[](FinishEditorState& s) { s.binPhotos({"p1", "p8"}); }, [](FinishEditorState& s) { s.restore({"p7"}); },
               undo, undo, redo, redo, [](FinishEditorState& s) { s.unassign({"p3"}); }, undo};
  // Page indexes shift at almost every step. Deleting page 0 gives {3,4},{5}, the new page gives
  // {3,4},{5},{} and the move gives {5},{},{3,4}. Three undos go back to the state after the
  // deletion, and the redo adds the page again.
  QTest::newRow("pages added, deleted, moved and renamed")
      << PageList{{1, 2}, {3, 4}, {5}} << Numbers{}
      << Steps{[](FinishEditorState& s) { s.deletePage(0); }, [](FinishEditorState& s) { s.addPage(); },
               [](FinishEditorState& s) { s.movePage(0, 2); }, [](FinishEditorState& s) { s.renamePage(1, "Church"); },
               undo, undo, undo, redo};
  // The limits are replaced while the draft stays the same, so a report kept for the draft alone
  // would be out of date. Page 2 holds five photos against a new maximum of 4, drops to four when
  // p2 leaves, and gets p2 back by undo under the wider limits.
  QTest::newRow("sheet limits change under the same draft")
      << PageList{{1}, {}, {2, 3, 4, 5, 6}} << Numbers{}
      << Steps{[](FinishEditorState& s) { s.issued = makeIssued(2, 4); }, [](FinishEditorState& s) { s.moveTo({"p2"}, 0); },
               [](FinishEditorState& s) { s.issued = makeIssued(1, 15); }, undo};
  // Deletes everything the search shows in a single edit, which is the largest change a step here
  // makes, and then crosses it three times. The search is cleared in between to show that a change
  // of view does not disturb the history.
  QTest::newRow("select all and delete, then undo")
      << PageList{{1, 2}, {3}} << Numbers{4}
      << Steps{[](FinishEditorState& s) { s.search = "img"; },
               [](FinishEditorState& s) {
                 s.key(EditorKey::a, {.ctrl = true});
                 s.key(EditorKey::del, {});
               },
               [](FinishEditorState& s) { s.search.clear(); }, undo, redo, undo};
  // Drafts the editor's own steps never make, which the report walks whole.
  QTest::newRow("a photo on two pages")
      << PageList{{1, 2}, {2, 3}} << Numbers{}
      << Steps{[](FinishEditorState& s) { s.moveTo({"p1"}, 1); }, [](FinishEditorState& s) { s.unassign({"p2"}); }, undo,
               undo};
  // p2 is on a page and in the bin at once, and p5 is in the bin twice. Counts that are adjusted
  // step by step must not count such photos twice or lose them when one of the entries goes away.
  QTest::newRow("a photo on a page and in the bin")
      << PageList{{1, 2}} << Numbers{2, 5, 5}
      << Steps{[](FinishEditorState& s) { s.restore({"p5"}); }, [](FinishEditorState& s) { s.binPhotos({"p1"}); }, undo};
  // 13 and 14 are beyond the twelve photos of the selection but still sit on a page and in the
  // bin. Taking them out must not change counts that cover selected photos only.
  QTest::newRow("photos the customer did not select")
      << PageList{{1, 13}, {12}} << Numbers{14}
      << Steps{[](FinishEditorState& s) { s.unassign({"p13"}); }, [](FinishEditorState& s) { s.restore({"p14"}); }, undo,
               [](FinishEditorState& s) { s.deletePage(1); }};
  // Loading replaces the draft without an edit, first by one built for another submission and at
  // the end by one built for this one. What was derived from the previous draft has to be worked
  // out anew instead of being adjusted.
  QTest::newRow("a draft of another selection")
      << PageList{} << Numbers{}
      << Steps{[](FinishEditorState& s) {
                 s.setLoadedDraft(makeDraft(makeSelection(12, {11}, SubmissionMode::photographerFinish, "sub_2"),
                                            {{1, 2}}, {3}));
               },
               [](FinishEditorState& s) { s.moveTo({"p4"}, 0); }, undo,
               [](FinishEditorState& s) { s.setLoadedDraft(makeDraft(s.selection(), {{5}})); }};
}

// After every step the state's running results are compared with results computed from nothing:
// the report, the five gallery views, the page of each photo and the count of unplaced photos. The
// test thus does not depend on how the state keeps them up to date.
void EditorStateTest::derivedDataFollowsEveryStep() {
  QFETCH(PageList, pages);
  QFETCH(Numbers, bin);
  QFETCH(Steps, steps);
  // Twelve photos, the eleventh rejected by the customer; 13 and 14 are not in the document.
  EditorFixture f(12, pages, bin, {11});
  const auto check = [&](int step) {
    const FinishDraftPtr draft = f->draft();
    // The message carries the step number, because every step fails on the same source line and
    // could not be told apart otherwise.
    QVERIFY2(f->report(), qPrintable(QString::number(step)));
    QCOMPARE(reportText(*f->report()), reportText(validateFinishDraft(f->selection(), *f->issued, *draft)));
    QCOMPARE(followedViews(*f, *draft), freshViews(f->selection(), draft));
    // Runs past the twelve photos on purpose, so that the two unknown ids and the photo rejected
    // by the customer are looked up as well.
    for (int n = 1; n <= 14; ++n) QCOMPARE(f->pageOf(photoId(n)), draft->pageOf(photoId(n)));
    const auto placed = [&](const std::string& id) {
      return draft->pageOf(id).has_value() || std::count(draft->bin().begin(), draft->bin().end(), id) > 0;
    };
    // A photo in the bin counts as placed, so the number covers selected photos that are neither
    // on a page nor in the bin.
    QCOMPARE(f->notOnPageCount(), std::count_if(f->selectedIds().begin(), f->selectedIds().end(),
                                                [&](const std::string& id) { return !placed(id); }));
    // A draft of the history, beside the one followed.
    for (const auto& other : {f->undoStack(), f->redoStack()}) {
      // back() is the draft the next undo or redo would bring; an empty stack has none and is
      // skipped. Asking about such a draft must give its own result, and must not upset what is
      // kept for the current draft, which the following checks would show.
      if (!other.empty()) QCOMPARE(followedViews(*f, *other.back()), freshViews(f->selection(), other.back()));
    }
  };
  // Step 0 is the draft as loaded, so the numbers in failure messages count the steps from 1.
  check(0);
  // A failed check returns from the lambda only, not from this function. Asking for the failure
  // here stops the run at the first bad step instead of piling up further errors.
  for (std::size_t i = 0; i < steps.size() && !QTest::currentTestFailed(); ++i) {
    steps[i](*f);
    check(static_cast<int>(i) + 1);
  }
}

void EditorStateTest::noOpOperationsKeepTheDraft_data() {
  QTest::addColumn<Action>("operation");
  // The photos a photo edit was given leave the selection (and the cut, for a rejection) even
  // when the edit changes nothing or is refused.
  QTest::addColumn<QStringList>("unselected");
  // Only a rejection takes photos out of the cut. A photo merely taken off a page or put on one
  // can still be pasted.
  QTest::addColumn<QStringList>("uncut");
  const QStringList none;
  QTest::newRow("delete page out of range") << Action([](FinishEditorState& s) { s.deletePage(7); }) << none << none;
  QTest::newRow("move page out of range") << Action([](FinishEditorState& s) { s.movePage(0, 9); }) << none << none;
  QTest::newRow("reject rejected") << Action([](FinishEditorState& s) { s.binPhotos({"p5"}); })
                                   << QStringList{"p5"} << QStringList{"p5"};
  QTest::newRow("restore unrejected") << Action([](FinishEditorState& s) { s.restore({"p1"}); })
                                      << QStringList{"p1"} << none;
  // p4 is on no page and p5 is in the bin, so there is nothing to take off. p5 must stay in the
  // bin, and only its selection is dropped; p4 was not selected to begin with.
  QTest::newRow("take off unplaced") << Action([](FinishEditorState& s) { s.unassign({"p4", "p5"}); })
                                     << QStringList{"p5"} << none;
  // "Page 2" is the default title of page index 1, so typing it for a page without a name of its
  // own is no change.
  QTest::newRow("rename to same name") << Action([](FinishEditorState& s) { s.renamePage(1, "Page 2"); }) << none
                                       << none;
  // The move would be valid if nothing else were running. It is refused only because of the
  // arranging flag, yet p2 still leaves the selection.
  QTest::newRow("put on page while busy") << Action([](FinishEditorState& s) {
    s.arranging = true;
    s.putOnPage({"p2"}, 1);
  }) << QStringList{"p2"} << none;
  QTest::newRow("add page while round open") << Action([](FinishEditorState& s) {
    s.openRound = round(ReviewRoundStatus::open);
    s.addPage();
  }) << none << none;
  QTest::newRow("delete page while busy") << Action([](FinishEditorState& s) {
    s.arranging = true;
    s.deletePage(0);
  }) << none << none;
  QTest::newRow("reject while busy") << Action([](FinishEditorState& s) {
    s.arranging = true;
    s.binPhotos({"p2"});
  }) << QStringList{"p2"} << QStringList{"p2"};
}

void EditorStateTest::noOpOperationsKeepTheDraft() {
  QFETCH(Action, operation);
  QFETCH(QStringList, unselected);
  QFETCH(QStringList, uncut);
  EditorFixture f(5, {{1, 2}, {3}, {}}, {5});
  // Every field gets a value other than its empty default, so that an operation that wrongly
  // resets one is caught. The selected and cut photos include one on a page and one in the bin.
  f->selected = {"p2", "p5", "p1"};
  f->cut = {"p2", "p5"};
  f->anchor = "p2";
  f->cursor = GalleryItem(std::string("p2"));
  f->selectedPage = 2;
  f->openPage = 1;
  f->currentPage = 1;
  f->stripPages = {1, 2};
  // The expectation is the state before the operation minus the listed photos. The flags that some
  // operations set, arranging and openRound, are not part of a Snapshot and so do not show up as
  // differences.
  auto expected = Snapshot::of(f);
  for (const auto& id : unselected) expected.selected.erase(id.toStdString());
  for (const auto& id : uncut) expected.cut.erase(id.toStdString());
  operation(*f);
  QCOMPARE(Snapshot::of(f), expected);
}

// Page 0 holds 13 photos and the limit is 15. Photos already on the page do not count again: five
// new ones make 18, three new ones 16, two new ones exactly 15, which still fits. A minimum that
// is not reached does not stop a photo from being added.
void EditorStateTest::pageCanTake_data() {
  QTest::addColumn<Numbers>("photos");
  QTest::addColumn<std::int64_t>("page");
  QTest::addColumn<bool>("expected");
  QTest::newRow("five onto thirteen") << Numbers{16, 17, 18, 19, 20} << std::int64_t(0) << false;
  QTest::newRow("two of five already there") << Numbers{1, 2, 18, 19, 20} << std::int64_t(0) << false;
  QTest::newRow("three of five already there") << Numbers{1, 2, 3, 19, 20} << std::int64_t(0) << true;
  QTest::newRow("rejected photo") << Numbers{21} << std::int64_t(1) << false;
  QTest::newRow("unknown photo") << Numbers{99} << std::int64_t(1) << false;
  QTest::newRow("page out of range") << Numbers{16} << std::int64_t(2) << false;
  QTest::newRow("negative page") << Numbers{16} << std::int64_t(-1) << false;
  QTest::newRow("below minimum is fine") << Numbers{16} << std::int64_t(1) << true;
}

void EditorStateTest::pageCanTake() {
  QFETCH(Numbers, photos);
  QFETCH(std::int64_t, page);
  QFETCH(bool, expected);
  EditorFixture f(21, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {}}, {}, {21});
  f->issued = makeIssued(5, 15);
  // The limits are set before the report is made, because pageCanTake is handed this report and
  // both must describe the same draft and limits.
  const auto report = validateFinishDraft(f->selection(), *f->issued, *f->draft());
  QCOMPARE(f->pageCanTake(ids(photos), *f->draft(), report, page), expected);
  // Also carries out the move in the row that fills the page exactly. Photos already there move to
  // the end with the new ones in the given order, so 1, 2 and 3 leave the front.
  if (QByteArray(QTest::currentDataTag()) == "three of five already there") {
    f->moveTo(ids(photos), page);
    QCOMPARE(pagesOf(*f->draft())[0], (Numbers{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1, 2, 3, 19, 20}));
  }
}

// The index passed is 1 but the message says "Page 2", as the user counts. One photo gets the
// singular wording without a number.
void EditorStateTest::moveToFullPageShowsNoRoom_data() {
  QTest::addColumn<Numbers>("photos");
  QTest::addColumn<QString>("message");
  QTest::newRow("three photos") << Numbers{16, 17, 18}
                                << "Page 2 has no room for these 3 photos: a page holds at most 15.";
  QTest::newRow("one photo") << Numbers{16} << "Page 2 has no room for this photo: a page holds at most 15.";
}

void EditorStateTest::moveToFullPageShowsNoRoom() {
  QFETCH(Numbers, photos);
  QFETCH(QString, message);
  EditorFixture f(18, {{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}});
  f->notice = "Arranged.";
  // Unlike the edits refused while busy, a move refused for lack of room keeps its photos
  // selected, so the user can try another page at once.
  f->selected = {"p16", "p17"};
  const auto before = Snapshot::of(f);
  f->moveTo(ids(photos), 1);
  QCOMPARE(Snapshot::of(f), before);
  // The error takes the place of the earlier notice, so that the two are not shown together, and
  // the fixture counts a single fade for it.
  QCOMPARE(QString::fromStdString(f->error.value_or("")), message);
  QVERIFY(!f->notice);
  QCOMPARE(f.fades, 1);
}

// The three photos come from the bin, from another page and from nowhere. They land after p4 in
// the order given, not sorted, and all of it is one edit: one undo entry and one save.
void EditorStateTest::putOnPageAppendsInGivenOrder() {
  EditorFixture f(6, {{1, 2, 3}, {4}}, {6});
  f->selected = {"p6", "p1", "p5"};
  f->putOnPage(ids({6, 1, 5}), 1);
  QCOMPARE(pagesOf(*f->draft()), (PageList{{2, 3}, {4, 6, 1, 5}}));
  QVERIFY(f->draft()->bin().empty());
  QCOMPARE(f->currentPage, std::int64_t(1));
  QVERIFY(f->selected.empty());
  QCOMPARE(f->undoStack().size(), std::size_t(1));
  QCOMPARE(f.saved.size(), std::size_t(1));
}

// Photo 4 is rejected by the customer, which is different from being in the bin. Moving, picking a
// page and pasting are each tried with it, since each is a separate way onto a page.
void EditorStateTest::rejectedPhotoNeverReachesAPage() {
  EditorFixture f(4, {{1}, {}}, {}, {4});
  f->moveTo({"p4"}, 1);
  f->pickedPage({"p4"}, 1);
  f->cut = {"p4"};
  f->paste(1);
  QCOMPARE(pagesOf(*f->draft()), (PageList{{1}, {}}));
  const auto choices = f->pageChoices({"p4"});
  QVERIFY(std::none_of(choices.begin(), choices.end(), [](const PageChoice& c) { return c.enabled; }));
}

void EditorStateTest::deletePageBookkeeping_data() {
  QTest::addColumn<std::int64_t>("index");
  QTest::addColumn<std::int64_t>("current");
  QTest::addColumn<OptIndex>("open");
  QTest::addColumn<std::int64_t>("currentAfter");
  QTest::addColumn<OptIndex>("openAfter");
  // The strips travel as a QList because Qt handles a list of a built-in type without a
  // declaration; the test turns it into the set that the state uses.
  QTest::addColumn<QList<qint64>>("stripsAfter");
  // Four pages, strips open on pages 1 and 3.
  QTest::newRow("the open page") << std::int64_t(2) << std::int64_t(2) << OptIndex(2) << std::int64_t(2) << OptIndex()
                                 << QList<qint64>{1, 2};
  // Everything behind the deleted page moves down by one: the current and the open page go from 2
  // to 1, and the strips from 1 and 3 to 0 and 2.
  QTest::newRow("before the open page") << std::int64_t(0) << std::int64_t(2) << OptIndex(2) << std::int64_t(1)
                                        << OptIndex(1) << QList<qint64>{0, 2};
  // The last page is deleted while it is the current one, so the current index falls back to the
  // new last page, 2. Its strip goes with it, and the open page ahead of it keeps its index.
  QTest::newRow("after the open page") << std::int64_t(3) << std::int64_t(3) << OptIndex(1) << std::int64_t(2)
                                       << OptIndex(1) << QList<qint64>{1};
  // A strip belongs to its page: the one on page 1 disappears with the page, and the one on 3
  // follows its page to 2.
  QTest::newRow("a strip page") << std::int64_t(1) << std::int64_t(0) << OptIndex() << std::int64_t(0) << OptIndex()
                                << QList<qint64>{2};
}

void EditorStateTest::deletePageBookkeeping() {
  QFETCH(std::int64_t, index);
  QFETCH(std::int64_t, current);
  QFETCH(OptIndex, open);
  QFETCH(std::int64_t, currentAfter);
  QFETCH(OptIndex, openAfter);
  QFETCH(QList<qint64>, stripsAfter);
  EditorFixture f(8, {{1}, {2, 3}, {4}, {5}});
  f->stripPages = {1, 3};
  f->currentPage = current;
  f->openPage = open;
  // The selected tile is cleared whichever page is deleted, even when its own page would still
  // exist at the same or a shifted index.
  f->selectedPage = 1;
  f->deletePage(index);
  QCOMPARE(f->draft()->pageCount(), std::size_t(3));
  QCOMPARE(f->currentPage, currentAfter);
  QCOMPARE(f->openPage, openAfter);
  QVERIFY(!f->selectedPage);
  QCOMPARE(f->stripPages, std::set<std::int64_t>(stripsAfter.begin(), stripsAfter.end()));
}

// The target is the index the page has after the move. The current page, the open page and the
// strips each stay with their page and not with their index.
void EditorStateTest::movePageBookkeeping_data() {
  QTest::addColumn<std::int64_t>("from");
  QTest::addColumn<std::int64_t>("to");
  QTest::addColumn<PageList>("pagesAfter");
  QTest::addColumn<std::int64_t>("currentAfter");
  QTest::addColumn<OptIndex>("openAfter");
  QTest::addColumn<QList<qint64>>("stripsAfter");
  // Pages {1},{2},{3},{4}; the current page 0, page 2 open, strips on 0 and 3.
  QTest::newRow("first to third") << std::int64_t(0) << std::int64_t(2) << PageList{{2}, {3}, {1}, {4}}
                                  << std::int64_t(2) << OptIndex(1) << QList<qint64>{2, 3};
  // Moving page 3 to the front pushes the others up by one: the current page goes from 0 to 1 and
  // the open one from 2 to 3. The strip on 3 moves to 0 while the strip on 0 moves to 1.
  QTest::newRow("last to first") << std::int64_t(3) << std::int64_t(0) << PageList{{4}, {1}, {2}, {3}}
                                 << std::int64_t(1) << OptIndex(3) << QList<qint64>{0, 1};
  QTest::newRow("open page itself") << std::int64_t(2) << std::int64_t(1) << PageList{{1}, {3}, {2}, {4}}
                                    << std::int64_t(0) << OptIndex(1) << QList<qint64>{0, 3};
}

void EditorStateTest::movePageBookkeeping() {
  QFETCH(std::int64_t, from);
  QFETCH(std::int64_t, to);
  QFETCH(PageList, pagesAfter);
  QFETCH(std::int64_t, currentAfter);
  QFETCH(OptIndex, openAfter);
  QFETCH(QList<qint64>, stripsAfter);
  EditorFixture f(4, {{1}, {2}, {3}, {4}});
  f->currentPage = 0;
  f->openPage = 2;
  f->stripPages = {0, 3};
  f->movePage(from, to);
  QCOMPARE(pagesOf(*f->draft()), pagesAfter);
  QCOMPARE(f->currentPage, currentAfter);
  QCOMPARE(f->openPage, openAfter);
  QCOMPARE(f->stripPages, std::set<std::int64_t>(stripsAfter.begin(), stripsAfter.end()));
}

// At the top level the new page has a tile, which gets selected and becomes current. Inside a page
// no tile is visible, so the selection and the current page stay as they are.
void EditorStateTest::addPageSelectsItsTileAtTopLevel_data() {
  QTest::addColumn<OptIndex>("open");
  QTest::addColumn<OptIndex>("selectedAfter");
  QTest::addColumn<std::int64_t>("currentAfter");
  QTest::newRow("top level") << OptIndex() << OptIndex(2) << std::int64_t(2);
  QTest::newRow("inside a page") << OptIndex(0) << OptIndex() << std::int64_t(0);
}

void EditorStateTest::addPageSelectsItsTileAtTopLevel() {
  QFETCH(OptIndex, open);
  QFETCH(OptIndex, selectedAfter);
  QFETCH(std::int64_t, currentAfter);
  EditorFixture f(3, {{1}, {2}});
  f->openPage = open;
  f->addPage();
  QCOMPARE(f->draft()->pageCount(), std::size_t(3));
  QCOMPARE(f->selectedPage, selectedAfter);
  QCOMPARE(f->currentPage, currentAfter);
}

// A typed name is trimmed, runs of blanks become one space, and the result is cut at 40
// characters. An empty name brings the default title back. Whether it counts as an edit is decided
// on the cleaned text, so stray blanks around the same name add no history.
void EditorStateTest::renamePage_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("title");
  QTest::addColumn<bool>("edited");
  QTest::newRow("default title with blanks") << "Ceremony" << "  Page 3 " << "Page 3" << true;
  QTest::newRow("empty") << "Ceremony" << "" << "Page 3" << true;
  QTest::newRow("blank runs") << "" << "  Cake \t  cutting  " << "Cake cutting" << true;
  QTest::newRow("too long") << "" << QString(45, QChar('x')) << QString(40, QChar('x')) << true;
  QTest::newRow("same after cleaning") << "Ceremony" << " Ceremony  " << "Ceremony" << false;
  QTest::newRow("default again") << "" << "Page 3" << "Page 3" << false;
}

void EditorStateTest::renamePage() {
  QFETCH(QString, stored);
  QFETCH(QString, typed);
  QFETCH(QString, title);
  QFETCH(bool, edited);
  EditorFixture f(3, {{1}, {2}, {3}});
  if (!stored.isEmpty()) {
    f->renamePage(2, stored.toStdString());
    QCOMPARE(f->renamePrompt(2).text, stored.toStdString());
  }
  // Measured after the optional first rename, which has already added an entry of its own, so that
  // only the rename under test is counted.
  const auto undo = f->undoStack().size();
  f->renamePage(2, typed.toStdString());
  QCOMPARE(QString::fromStdString(f->draft()->titleOf(2)), title);
  QCOMPARE(f->undoStack().size(), undo + (edited ? 1 : 0));
  QCOMPARE(f->renamePrompt(2).hint, std::string("Leave it empty to go back to \"Page 3\"."));
}

void EditorStateTest::pagePickerChoices() {
  // The last argument lowers the page limit to 4, so two photos fit on page 2 (1 + 2 = 3) but not
  // on page 1 with its three.
  EditorFixture f(20, {{1, 2}, {3, 4, 5}, {6}}, {}, {}, 4);
  f->renamePage(1, "Party");
  const auto choices = f->pageChoices(ids({1, 2}));
  QCOMPARE(choices.size(), std::size_t(3));
  QVERIFY(!choices[0].enabled);  // both already there
  QVERIFY(!choices[1].enabled);  // 3 + 2 > 4
  QVERIFY(choices[2].enabled);
  QCOMPARE(choices[1].title, std::string("Party"));
  QCOMPARE(choices[1].count, std::int64_t(3));
  QCOMPARE(choices[1].max, std::int64_t(4));
  QCOMPARE(f->pickerTitle(ids({1})), std::string("Put this photo on"));
  QCOMPARE(f->pickerTitle(ids({1, 2})), std::string("Put these 2 photos on"));
  f->arranging = true;
  QVERIFY(!f->canPickPage(ids({1})));
}

// The new page and the placing of the photos are two separate edits, so one undo takes the photos
// off again and leaves the empty page behind.
void EditorStateTest::pagePickerNewPageIsTwoSteps() {
  EditorFixture f(6, {{1}});
  const auto before = Snapshot::of(f);
  // No choice stands for a picker that was left without picking a page, and must change nothing at
  // all.
  f->pickedPage(ids({5, 4}), std::nullopt);
  QCOMPARE(Snapshot::of(f), before);
  f->pickedPage(ids({5, 4}), FinishEditorState::kNewPage);
  QCOMPARE(pagesOf(*f->draft()), (PageList{{1}, {5, 4}}));
  QCOMPARE(f->selectedPage, OptIndex(1));
  QCOMPARE(f->undoStack().size(), std::size_t(2));
  f->undo();
  QCOMPARE(pagesOf(*f->draft()), (PageList{{1}, {}}));

  // With a round open the page cannot be added, and the photos then have no page to go to. The
  // count stays at the two pages left by the undo.
  f->openRound = round(ReviewRoundStatus::open);
  f->pickedPage(ids({2}), FinishEditorState::kNewPage);
  QCOMPARE(f->draft()->pageCount(), std::size_t(2));
}

void EditorStateTest::pasteWithAndWithoutPage() {
  EditorFixture f(8, {{1, 2}, {3, 4, 5}}, {6}, {}, 4);
  f->selected = {"p1", "p6", "p7"};
  f->cutMarked();
  QCOMPARE(f->cut, (PhotoIdSet{"p1", "p6", "p7"}));
  // A paste that does not fit still uses up the cut: the error is shown, the pages stay as they
  // were, and a second paste would have nothing to place.
  f->paste(1);  // 3 + 3 > 4
  QVERIFY(f->cut.empty());
  QVERIFY(f->error);
  QCOMPARE(pagesOf(*f->draft()), (PageList{{1, 2}, {3, 4, 5}}));

  // Without a target page, pasting takes the photos off their pages. p1 and p3 leave theirs, p7
  // was on none, and p6 stays in the bin because this does not restore it.
  f->selected = {"p1", "p6", "p7", "p3"};
  f->cutMarked();
  f->paste(std::nullopt);
  QCOMPARE(pagesOf(*f->draft()), (PageList{{2}, {4, 5}}));
  QCOMPARE(f->draft()->bin(), ids({6}));
  QVERIFY(f->cut.empty());
  // A single entry covers all the photos of the second paste and also shows that the refused first
  // one added none.
  QCOMPARE(f->undoStack().size(), std::size_t(1));
}

// Undo puts p2 back between 1 and 3. Placing it again as a new edit would append it at the end
// instead.
void EditorStateTest::unassignThenUndoRestoresPosition() {
  EditorFixture f(5, {{1, 2, 3}});
  f->unassign({"p2"});
  QCOMPARE(pagesOf(*f->draft()), (PageList{{1, 3}}));
  f->undo();
  QCOMPARE(pagesOf(*f->draft()), (PageList{{1, 2, 3}}));
}

void EditorStateTest::binAndRestoreCleanTheSelection() {
  EditorFixture f(5, {{1, 2, 3}});
  f->selected = {"p1", "p2", "p4"};
  f->cut = {"p2", "p4"};
  // Only the photos acted on leave the selection and the cut, so p1 stays selected. The same holds
  // for restoring: p2 remains selected because only p4 was restored.
  f->binPhotos(ids({2, 4}));
  QCOMPARE(f->selected, PhotoIdSet{"p1"});
  QCOMPARE(f->cut, PhotoIdSet{});
  QCOMPARE(f->draft()->bin(), ids({2, 4}));
  f->selected = {"p2", "p4"};
  f->restore({"p4"});
  QCOMPARE(f->selected, PhotoIdSet{"p2"});
  QCOMPARE(f->draft()->bin(), ids({2}));
}

void EditorStateTest::shownPhotos_data() {
  QTest::addColumn<Action>("view");
  QTest::addColumn<QStringList>("items");
  // Pages {3,1},{5,9}; bin {4,2}; photo 8 is rejected by the customer; 9 is unknown.
  QTest::newRow("top level") << Action([](FinishEditorState&) {}) << QStringList{"page0", "page1", "p7", "p6"};
  QTest::newRow("inside a page") << Action([](FinishEditorState& s) { s.openPage = 1; }) << QStringList{"p5"};
  // An index beyond the last page counts as no open page, so the gallery falls back to the top
  // level instead of showing nothing.
  QTest::newRow("stale open page") << Action([](FinishEditorState& s) { s.openPage = 5; })
                                   << QStringList{"page0", "page1", "p7", "p6"};
  // The bin keeps the order in which the draft lists its photos, 4 before 2, while the other views
  // follow the canonical file name order.
  QTest::newRow("rejected view ignores the filter") << Action([](FinishEditorState& s) {
    s.bin = true;
    s.filter = GalleryFilter::onPage;
  }) << QStringList{"p4", "p2"};
  QTest::newRow("rejected view with search") << Action([](FinishEditorState& s) {
    s.bin = true;
    s.search = " img_2 ";
  }) << QStringList{"p2"};
  // The flat view runs across all pages in canonical order, so p1 comes before p3 although page 0
  // lists 3 first. Photo 9 is on a page but unknown to the selection, and is left out.
  QTest::newRow("filter on a page") << Action([](FinishEditorState& s) { s.filter = GalleryFilter::onPage; })
                                    << QStringList{"p1", "p3", "p5"};
  QTest::newRow("filter not on a page")
      << Action([](FinishEditorState& s) { s.filter = GalleryFilter::unassigned; }) << QStringList{"p7", "p6"};
  QTest::newRow("search covers pages") << Action([](FinishEditorState& s) { s.search = "IMG_"; })
                                       << QStringList{"p1", "p3", "p5", "p7", "p6"};
  QTest::newRow("highlights") << Action([](FinishEditorState& s) { s.filter = GalleryFilter::highlights; })
                              << QStringList{"p3"};
  // The search matches the text of the name and does not compare numbers: "IMG_12" is found in
  // "img_1234.jpg" but not in "IMG_0012.jpg", although that one sorts as number 12.
  QTest::newRow("search is one piece") << Action([](FinishEditorState& s) { s.search = "IMG_12"; })
                                       << QStringList{"p6"};
}

void EditorStateTest::shownPhotos() {
  QFETCH(Action, view);
  QFETCH(QStringList, items);
  auto selection = makeSelection(8, {8});
  // Index 2 is photo p3, since the ids count from 1. The two file names below put p7 (number 12)
  // ahead of p6 (number 1234) in canonical order.
  selection.submission.photos[2].highlight = true;
  selection.submission.photos[5].originalFilename = "img_1234.jpg";
  selection.submission.photos[6].originalFilename = "IMG_0012.jpg";
  FinishEditorState state(selection);
  auto pages = makeDraft(selection, {{3, 1}, {5, 9}}, {4, 2});
  state.setLoadedDraft(pages);
  view(state);
  state.refreshItems();
  QCOMPARE(itemsText(state.items), items);
  // Tiles and photos must account for all items together: the tile count covers the entries
  // printed as pages, and shownIds holds the rest.
  QCOMPARE(state.pageTileCount, static_cast<std::int64_t>(items.filter("page").size()));
  QCOMPARE(static_cast<qsizetype>(state.shownIds.size()), items.size() - items.filter("page").size());
}

void EditorStateTest::viewMoves() {
  EditorFixture f(6, {{1}, {2}});
  f->selected = {"p3"};
  f->search = "IMG";
  f->filter = GalleryFilter::highlights;
  // Opening a page drops the search and the filter, since either would show the flat view instead
  // of the page. The selection is kept, so photos chosen elsewhere can be moved in.
  f->openFolder(1);
  QCOMPARE(f->openPage, OptIndex(1));
  QCOMPARE(f->currentPage, std::int64_t(1));
  QVERIFY(f->search.empty() && f->filter == GalleryFilter::all);
  QCOMPARE(f->selected, PhotoIdSet{"p3"});

  // Going up selects the tile of the page just left, so the user keeps their place, and it leaves
  // the search alone, unlike going to the top.
  f->search = "x";
  f->goUp();
  QCOMPARE(f->openPage, OptIndex());
  QCOMPARE(f->selectedPage, OptIndex(1));
  QCOMPARE(f->search, std::string("x"));

  // Switching to the bin drops the selected photos and the selected tile, because neither need be
  // visible there.
  f->setBin(true);
  QVERIFY(f->selected.empty() && !f->selectedPage);
  f->goTop();
  QVERIFY(!f->bin && f->search.empty() && !f->cursor);
}

void EditorStateTest::keys_data() {
  QTest::addColumn<Action>("setup");
  QTest::addColumn<EditorKey>("key");
  QTest::addColumn<int>("modifiers");  // 1 ctrl, 2 shift, 4 alt
  QTest::addColumn<bool>("inText");
  QTest::addColumn<bool>("handled");
  QTest::addColumn<int>("request");
  QTest::addColumn<Action>("check");
  const auto none = Action([](FinishEditorState&) {});
  const auto twoSelected = Action([](FinishEditorState& s) { s.selected = {"p1", "p2"}; });
  // Requests go through the table as plain integers, which spares declaring their enum as a
  // metatype.
  const auto req = [](KeyRequest r) { return static_cast<int>(r); };

  // A running drag comes first for Esc: the cut has to survive and is only cleared by a later
  // press.
  QTest::newRow("Esc cancels a drag") << Action([](FinishEditorState& s) {
    s.dragging = true;
    s.cut = {"p1"};
  }) << EditorKey::escape << 0 << false << true << req(KeyRequest::cancelDrag)
                                      << Action([](FinishEditorState& s) { QCOMPARE(s.cut.size(), std::size_t(1)); });
  // With nothing left to clear, Esc would normally ask to close. An open round swallows the key
  // instead: it counts as handled but requests nothing.
  QTest::newRow("Esc with nothing selected while a round is open")
      << Action([](FinishEditorState& s) { s.openRound = round(ReviewRoundStatus::open); }) << EditorKey::escape << 0
      << false << true << req(KeyRequest::none) << none;
  QTest::newRow("Enter with two selected") << twoSelected << EditorKey::enter << 0 << false << false
                                           << req(KeyRequest::none) << none;
  QTest::newRow("Enter with one selected") << Action([](FinishEditorState& s) { s.selected = {"p4"}; })
                                           << EditorKey::enter << 0 << false << true << req(KeyRequest::openViewer)
                                           << none;
  QTest::newRow("Enter on a page tile") << Action([](FinishEditorState& s) { s.selectedPage = 1; })
                                        << EditorKey::enter << 0 << false << true << req(KeyRequest::scrollToTop)
                                        << Action([](FinishEditorState& s) { QCOMPARE(s.openPage, OptIndex(1)); });
  // Alt+Left means going up a level. With no page open it is not handled, and it must not fall
  // through to an ordinary cursor move to the left.
  QTest::newRow("Alt+Left without an open page") << none << EditorKey::left << 4 << false << false
                                                 << req(KeyRequest::none)
                                                 << Action([](FinishEditorState& s) { QVERIFY(!s.cursor); });
  QTest::newRow("Backspace in a page") << Action([](FinishEditorState& s) { s.openPage = 0; }) << EditorKey::backspace
                                       << 0 << false << true << req(KeyRequest::scrollToTop)
                                       << Action([](FinishEditorState& s) { QCOMPARE(s.selectedPage, OptIndex(0)); });
  QTest::newRow("F2 on the open page") << Action([](FinishEditorState& s) { s.openPage = 1; }) << EditorKey::f2 << 0
                                       << false << true << req(KeyRequest::renamePage) << none;
  // A search shows photos of all pages, so the open page is hidden behind it and there is no
  // visible page to rename.
  QTest::newRow("F2 in the flat view") << Action([](FinishEditorState& s) {
    s.openPage = 1;
    s.search = "IMG";
  }) << EditorKey::f2 << 0 << false << false << req(KeyRequest::none) << none;
  // Only the photos shown are selected, not the tiles, and the selected tile is given up. The
  // first photo becomes the anchor, so a later Shift range starts there.
  QTest::newRow("Ctrl+A on a page tile") << Action([](FinishEditorState& s) { s.selectedPage = 0; }) << EditorKey::a
                                         << 1 << false << true << req(KeyRequest::none)
                                         << Action([](FinishEditorState& s) {
                                              QVERIFY(!s.selectedPage);
                                              QCOMPARE(s.selected, (PhotoIdSet{"p4", "p5"}));
                                              QCOMPARE(s.anchor, std::optional<std::string>("p4"));
                                            });
  // While a text field has the focus the key belongs to it, so it is reported as not handled and
  // the gallery stays unchanged.
  QTest::newRow("Ctrl+A in a search field") << none << EditorKey::a << 1 << true << false << req(KeyRequest::none)
                                            << Action([](FinishEditorState& s) { QVERIFY(s.selected.empty()); });
  QTest::newRow("Backspace in a search field") << Action([](FinishEditorState& s) { s.openPage = 0; })
                                               << EditorKey::backspace << 0 << true << false << req(KeyRequest::none)
                                               << Action([](FinishEditorState& s) {
                                                    QCOMPARE(s.openPage, OptIndex(0));
                                                  });
  QTest::newRow("Delete with only rejected selected") << Action([](FinishEditorState& s) { s.selected = {"p6"}; })
                                                      << EditorKey::del << 0 << false << false << req(KeyRequest::none)
                                                      << Action([](FinishEditorState& s) {
                                                           QVERIFY(s.undoStack().empty());
                                                         });
  // p6 is in the bin already and keeps its place; the others follow in canonical order, 1 before
  // 5, whatever order the set holds them in.
  QTest::newRow("Delete rejects the others in canonical order") << Action([](FinishEditorState& s) {
    s.selected = {"p6", "p5", "p1"};
  }) << EditorKey::del << 0 << false << true << req(KeyRequest::none) << Action([](FinishEditorState& s) {
    QCOMPARE(s.draft()->bin(), ids({6, 1, 5}));
  });
  QTest::newRow("Delete while busy") << Action([](FinishEditorState& s) {
    s.selected = {"p1"};
    s.arranging = true;
  }) << EditorKey::del << 0 << false << false << req(KeyRequest::none) << none;
  QTest::newRow("Ctrl+X with nothing selected") << none << EditorKey::x << 1 << false << false
                                                << req(KeyRequest::none) << none;
  // With no page open, the selected tile is the target of the paste.
  QTest::newRow("Ctrl+V onto the selected page") << Action([](FinishEditorState& s) {
    s.cut = {"p4"};
    s.selectedPage = 0;
  }) << EditorKey::v << 1 << false << true << req(KeyRequest::none) << Action([](FinishEditorState& s) {
    QCOMPARE(pagesOf(*s.draft())[0], (Numbers{1, 2, 4}));
  });
  QTest::newRow("Ctrl+Shift+Z redoes") << Action([](FinishEditorState& s) {
    s.addPage();
    s.undo();
  }) << EditorKey::z << 3 << false << true << req(KeyRequest::none)
                                       << Action([](FinishEditorState& s) {
                                            QCOMPARE(s.draft()->pageCount(), std::size_t(3));
                                          });
  QTest::newRow("Ctrl+Z undoes") << Action([](FinishEditorState& s) { s.addPage(); }) << EditorKey::z << 1 << false
                                 << true << req(KeyRequest::none)
                                 << Action([](FinishEditorState& s) {
                                      QCOMPARE(s.draft()->pageCount(), std::size_t(2));
                                    });
  QTest::newRow("Z alone") << Action([](FinishEditorState& s) { s.addPage(); }) << EditorKey::z << 0 << false << false
                           << req(KeyRequest::none)
                           << Action([](FinishEditorState& s) { QCOMPARE(s.draft()->pageCount(), std::size_t(3)); });
  QTest::newRow("other key") << none << EditorKey::other << 0 << false << false << req(KeyRequest::none) << none;
}

void EditorStateTest::keys() {
  QFETCH(Action, setup);
  QFETCH(EditorKey, key);
  QFETCH(int, modifiers);
  QFETCH(bool, inText);
  QFETCH(bool, handled);
  QFETCH(int, request);
  QFETCH(Action, check);
  // Pages {1,2},{3}; photos 4 and 5 at the top level; 6 rejected.
  EditorFixture f(6, {{1, 2}, {3}}, {6});
  setup(*f);
  // The setups write the view fields directly, so the list of items has to be rebuilt before the
  // key is handled.
  f->refreshItems();
  const auto outcome = f->key(key, {(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0}, inText);
  QCOMPARE(outcome.handled, handled);
  QCOMPARE(static_cast<int>(outcome.request), request);
  check(*f);
}

// Each press removes one layer: first the cut, then the selection, and only the third asks to
// close. The selection must still be there after the first press.
void EditorStateTest::escapeSequence() {
  EditorFixture f(4, {{1}});
  f->selected = {"p2"};
  f->cut = {"p2"};
  QCOMPARE(f->key(EditorKey::escape, {}).request, KeyRequest::none);
  QVERIFY(f->cut.empty() && !f->selected.empty());
  QCOMPARE(f->key(EditorKey::escape, {}).request, KeyRequest::none);
  QVERIFY(f->selected.empty());
  QCOMPARE(f->key(EditorKey::escape, {}).request, KeyRequest::close);
}

// Items are numbered in one run, tiles first and photos after them, each group with its own number
// of columns. Moving between the groups keeps the column where possible.
void EditorStateTest::cursorTarget_data() {
  QTest::addColumn<int>("tiles");
  QTest::addColumn<int>("photos");
  QTest::addColumn<int>("tileColumns");
  QTest::addColumn<int>("photoColumns");
  QTest::addColumn<int>("from");  // -1: no cursor
  QTest::addColumn<EditorKey>("key");
  QTest::addColumn<int>("expected");
  QTest::newRow("first arrow") << 2 << 3 << 2 << 2 << -1 << EditorKey::down << 0;
  QTest::newRow("right on last item") << 2 << 3 << 2 << 2 << 4 << EditorKey::right << 4;
  QTest::newRow("left on first item") << 2 << 3 << 2 << 2 << 0 << EditorKey::left << 0;
  QTest::newRow("down within tiles") << 5 << 3 << 3 << 4 << 1 << EditorKey::down << 4;
  QTest::newRow("down to the photo in the column") << 5 << 6 << 3 << 4 << 3 << EditorKey::down << 5;
  // Tile 2 is in column 2, but the second tile row holds only tiles 3 and 4. The cursor skips that
  // row and goes to column 2 of the first photo row: 5 + 2 = 7.
  QTest::newRow("down where a short last row lacks the column") << 5 << 6 << 3 << 4 << 2 << EditorKey::down << 7;
  QTest::newRow("down to the last photo") << 5 << 2 << 3 << 4 << 4 << EditorKey::down << 6;
  QTest::newRow("down without photos stays") << 5 << 0 << 3 << 4 << 4 << EditorKey::down << 4;
  QTest::newRow("down between photo rows") << 1 << 9 << 3 << 4 << 2 << EditorKey::down << 6;
  // Photo offset 5 plus four columns is 9, past the last offset of 8, so the cursor stays where it
  // is and does not jump to the last photo.
  QTest::newRow("down on the last photo row stays") << 1 << 9 << 3 << 4 << 6 << EditorKey::down << 6;
  QTest::newRow("up from the first photo row") << 5 << 6 << 3 << 4 << 6 << EditorKey::up << 4;
  // Item 8 is in photo column 3, which the tile rows do not have, so the cursor goes to the last
  // tile, 4. From column 1 it goes to the tile straight above.
  QTest::newRow("up to the last tile") << 5 << 6 << 3 << 4 << 8 << EditorKey::up << 4;
  QTest::newRow("up without tiles stays") << 0 << 6 << 3 << 4 << 2 << EditorKey::up << 2;
  QTest::newRow("up within tiles") << 5 << 6 << 3 << 4 << 4 << EditorKey::up << 1;
  QTest::newRow("up on the first tile row stays") << 5 << 6 << 3 << 4 << 2 << EditorKey::up << 2;
  QTest::newRow("up between photo rows") << 1 << 9 << 3 << 4 << 6 << EditorKey::up << 2;
  QTest::newRow("home") << 2 << 3 << 2 << 2 << 3 << EditorKey::home << 0;
  QTest::newRow("end") << 2 << 3 << 2 << 2 << 1 << EditorKey::end << 4;
}

void EditorStateTest::cursorTarget() {
  QFETCH(int, tiles);
  QFETCH(int, photos);
  QFETCH(int, tileColumns);
  QFETCH(int, photoColumns);
  QFETCH(int, from);
  QFETCH(EditorKey, key);
  QFETCH(int, expected);
  FinishEditorState state(makeSelection(photos));
  // The items and counts are filled in by hand, without any draft, so that the geometry alone
  // decides the result. Tiles have to come first, because the count marks where the photos begin.
  for (int i = 0; i < tiles; ++i) state.items.emplace_back(std::int64_t(i));
  for (int i = 1; i <= photos; ++i) state.items.emplace_back(photoId(i));
  state.pageTileCount = tiles;
  state.pageTileColumns = tileColumns;
  state.photoColumns = photoColumns;
  if (from >= 0) state.cursor = state.items[static_cast<std::size_t>(from)];
  QCOMPARE(state.cursorTarget(key), std::int64_t(expected));
}

void EditorStateTest::cursorSelects_data() {
  QTest::addColumn<Action>("setup");
  QTest::addColumn<EditorKey>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<QString>("anchor");
  QTest::addColumn<OptIndex>("selectedPage");
  // Items: page0, page1, p4, p5, p6 (tiles 2 columns, photos 2 columns).
  QTest::newRow("plain move selects the photo")
      << Action([](FinishEditorState& s) { s.cursor = GalleryItem(std::int64_t(1)); })
                                                << EditorKey::right << 0 << QStringList{"p4"} << "p4" << OptIndex();
  // Photos and a tile are not selected together: stepping left from p4 onto page 1 clears the
  // photos and the anchor.
  QTest::newRow("onto a tile clears the photos") << Action([](FinishEditorState& s) {
    s.cursor = GalleryItem(std::string("p4"));
    s.selected = {"p4"};
    s.anchor = "p4";
  }) << EditorKey::left << 0 << QStringList{} << "" << OptIndex(1);
  QTest::newRow("shift from a photo takes it as anchor") << Action([](FinishEditorState& s) {
    s.cursor = GalleryItem(std::string("p4"));
  }) << EditorKey::right << 2 << QStringList{"p4", "p5"} << "p4" << OptIndex();
  // A tile cannot be an end of a photo range, so the range starts at the first photo reached.
  QTest::newRow("shift from a tile anchors on the new photo")
      << Action([](FinishEditorState& s) { s.cursor = GalleryItem(std::int64_t(1)); }) << EditorKey::right << 2
      << QStringList{"p4"} << "p4" << OptIndex();
  // The range from the anchor to the cursor replaces the old selection, so p1 drops out and p4 to
  // p6 are selected.
  QTest::newRow("shift keeps an anchor") << Action([](FinishEditorState& s) {
    s.cursor = GalleryItem(std::string("p5"));
    s.anchor = "p4";
    s.selected = {"p1"};
  }) << EditorKey::end << 2 << QStringList{"p4", "p5", "p6"} << "p4" << OptIndex();
  // With Ctrl only the cursor moves; neither the selection nor the anchor changes.
  QTest::newRow("ctrl keeps the selection") << Action([](FinishEditorState& s) {
    s.cursor = GalleryItem(std::string("p4"));
    s.selected = {"p1"};
  }) << EditorKey::right << 1 << QStringList{"p1"} << "" << OptIndex();
}

void EditorStateTest::cursorSelects() {
  QFETCH(Action, setup);
  QFETCH(EditorKey, key);
  QFETCH(int, modifiers);
  QFETCH(QStringList, selected);
  QFETCH(QString, anchor);
  QFETCH(OptIndex, selectedPage);
  EditorFixture f(6, {{1, 2}, {3}});
  f->pageTileColumns = 2;
  f->photoColumns = 2;
  f->refreshItems();
  setup(*f);
  const auto outcome = f->key(key, {(modifiers & 1) != 0, (modifiers & 2) != 0, false});
  QVERIFY(outcome.handled);
  QCOMPARE(outcome.request, KeyRequest::scrollTo);
  // The outcome names the item to scroll to by its index, which has to be the place of the new
  // cursor in the items.
  QCOMPARE(f->cursor, std::optional<GalleryItem>(f->items[static_cast<std::size_t>(outcome.index)]));
  QStringList got;
  for (const auto& id : f->selected) got << QString::fromStdString(id);
  // Sorted so that the comparison does not depend on the order in which the set hands out its ids.
  got.sort();
  QCOMPARE(got, selected);
  QCOMPARE(QString::fromStdString(f->anchor.value_or("")), anchor);
  QCOMPARE(f->selectedPage, selectedPage);
  // Reaching a tile with the cursor also makes its page the current one.
  if (selectedPage) QCOMPARE(f->currentPage, *selectedPage);
}

void EditorStateTest::scrollTarget_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<double>("offset");
  QTest::addColumn<double>("expected");  // -1: already in view
  // Two rows of 3 tiles (tops 16 and 162), photos from 314 in rows of 110 + 14.
  QTest::newRow("tile above the view") << 0 << 100.0 << 0.0;
  // Tile 3 spans 162 to 302, which lies within the view from 150 to 550, so no scrolling is
  // wanted.
  QTest::newRow("tile in view") << 3 << 150.0 << -1.0;
  // Item 8 is photo offset 3, hence in the second row: it starts at 438 and ends at 548. Bringing
  // its end into a view of 400 with a margin of 16 gives 164.
  QTest::newRow("photo below the view") << 8 << 0.0 << 314.0 + 124 + 110 - 400 + 16;
  // Item 6 ends at 424 and the view at 428. It counts as visible although less than the margin of
  // 16 is left; the margin matters only once scrolling is needed.
  QTest::newRow("photo just inside the bottom") << 6 << 28.0 << -1.0;
  // Item 9 is in the second photo row, which starts at 438. Scrolling up stops 16 short of it, at
  // 422.
  QTest::newRow("photo above the view") << 9 << 600.0 << 314.0 + 124 - 16;
}

void EditorStateTest::scrollTarget() {
  QFETCH(int, index);
  QFETCH(double, offset);
  QFETCH(double, expected);
  FinishEditorState state(makeSelection(1));
  state.pageTileCount = 5;
  state.pageTileColumns = 3;
  state.photoColumns = 3;
  state.metrics.pageTileHeight = 140;
  state.metrics.photoTop = 314;
  state.metrics.photoTileHeight = 110;
  state.metrics.viewportHeight = 400;
  const auto target = state.scrollTarget(index, offset);
  QCOMPARE(target.value_or(-1.0), expected);
}

// A drag is cancelled by a press from a different pointer, or by a move without any button held,
// which means the release was missed. Without a drag neither has an effect.
void EditorStateTest::pointerGuards_data() {
  QTest::addColumn<bool>("dragging");
  QTest::addColumn<int>("lastPointer");  // -1: no press yet
  QTest::addColumn<int>("pressed");       // -1: a move instead of a press
  QTest::addColumn<bool>("buttonsHeld");
  QTest::addColumn<bool>("cancel");
  QTest::newRow("another pointer during a drag") << true << 1 << 2 << true << true;
  QTest::newRow("the same pointer during a drag") << true << 1 << 1 << true << false;
  QTest::newRow("another pointer without a drag") << false << 1 << 2 << true << false;
  QTest::newRow("a move without buttons during a drag") << true << 1 << -1 << false << true;
  QTest::newRow("a move holding a button") << true << 1 << -1 << true << false;
  QTest::newRow("a move without buttons and no drag") << false << 1 << -1 << false << false;
}

void EditorStateTest::pointerGuards() {
  QFETCH(bool, dragging);
  QFETCH(int, lastPointer);
  QFETCH(int, pressed);
  QFETCH(bool, buttonsHeld);
  QFETCH(bool, cancel);
  FinishEditorState state(makeSelection(1));
  // This press only records the pointer and comes before the drag is set, so its own result does
  // not matter here.
  if (lastPointer >= 0) state.pointerPressed(lastPointer);
  state.dragging = dragging;
  if (pressed >= 0) {
    QCOMPARE(state.pointerPressed(pressed), cancel);
    // The new pointer is remembered whether or not the press cancelled a drag, so the next press
    // is compared with this one.
    QCOMPARE(state.dragPointer, std::optional<std::int64_t>(pressed));
  } else {
    QCOMPARE(state.pointerMoved(buttonsHeld), cancel);
  }
}

// Runs on a core application without a display, as the state needs no widgets. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EditorStateTest)
#include "editor_state_test.moc"
