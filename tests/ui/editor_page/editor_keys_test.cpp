// The furnished editor's keyboard and pointer guards over the in-memory records: what each key
// visibly does or passes on, the cursor scrolling its item into view, text fields keeping their
// keys, the focus coming back after clicks and the viewer, and the lost drags that end.

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

#include "assets/assets.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/window_pointer.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor_page/editor_keys.h"
#include "ui/editor_page/finish_editor_page.h"
#include "ui/gallery/editor_drag.h"
#include "ui/gallery/gallery_widget.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/viewer/viewer_overlay.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
namespace fs = std::filesystem;

namespace {

// Counts the key presses that reach the editor's parent: the ones the editor passed on. The
// modifier keys that QTest presses around a key are left out.
class PassedOn : public QObject {
 public:
  int count = 0;

 protected:
  // Installed on the window. An unhandled key event travels from the focus widget up to its
  // parents, so it gets here only if the editor left it unaccepted. Returning false lets the event
  // go on as it would without the filter.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Control:
      case Qt::Key_Shift:
      case Qt::Key_Alt:
      case Qt::Key_Meta: break;
      default: ++count;
    }
    return false;
  }
};

// A furnished editor in an active window, 40 px in from its left edge, loaded with photos
// p1..pN and the given pages.
struct Shown {
  // The order of the members matters: fakes is built from jobs and the path of dir, and the editor
  // from the fakes, the clock and the window. ~Shown deletes the editor while all of them are
  // still alive.
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fakes{jobs, fs::path(dir.path().toStdString())};
  kit::FakeClock clock;
  QWidget window;
  QPointer<FinishEditor> editor;
  PassedOn passedOn;
  int closes = 0;
  int refusals = 0;

  Shown(int photos, const PageList& pages, QSize size = QSize(1400, 800)) {
    fakes.readIssuedPackage.answerAlways(makeIssued(1, 15));
    fakes.outputFolder.answerAlways(std::nullopt);
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    // The 40 px strip at the left belongs to the window but not to the editor; the pointer tests
    // use x = 10 there as a place beside it.
    layout->setContentsMargins(40, 0, 0, 0);
    Project project;
    project.projectId = "proj";
    editor = new FinishEditor(project, makeSelection(photos), fakes.arrange(), clock, &window);
    layout->addWidget(editor);
    editor->onClose = [this] { ++closes; };
    editor->onCloseRefused = [this] { ++refusals; };
    furnishFinishEditor(editor);
    window.installEventFilter(&passedOn);
    window.show();
    // Focus follows the active window: without this QApplication::focusWidget() can be null, and
    // press has nowhere to send its keys.
    QApplication::setActiveWindow(&window);
    kit::settleEvents();
    // The draft is made from the selection in the state and goes in after the first round of
    // events. With 8 photos and pages {1,2} and {3}, photos 4 to 8 stand outside the pages.
    controller().update([&](FinishEditorState& s) { s.setLoadedDraft(makeDraft(s.selection(), pages)); });
    kit::settleEvents();
  }
  // Dialogs and viewer go first, then the editor, and the last settleEvents runs what they posted
  // while the window, clock and fakes still exist. Deleting a null viewer does nothing.
  ~Shown() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    delete viewer();
    delete editor;
    kit::settleEvents();
  }

  FinishEditorController& controller() { return editor->controller(); }
  FinishEditorState& state() { return controller().state(); }
  GalleryWidget* gallery() const { return editor->findChild<GalleryWidget*>(); }
  GalleryGridView* grid() const { return gallery()->grid(); }
  QWidget* viewport() const { return grid()->viewport(); }
  PhotoViewerOverlay* viewer() const { return window.findChild<PhotoViewerOverlay*>(); }
  EditorDragSession& session() { return EditorDragSession::of(controller()); }
  // Positions are in viewport coordinates, so clicks and moves made with them go to viewport(),
  // not to the grid.
  QPoint centre(const QString& key) const { return grid()->rectForKey(key).center(); }
  PageList pages() const { return pagesOf(*editor->controller().state().draft()); }
  // The tile of the cursor lies wholly in the grid's viewport.
  bool cursorInView() {
    // Needs a cursor, since the optional is dereferenced. A photo cursor p5 gives the key
    // photo-p5, and page index 0 gives folder-0.
    const GalleryItem item = *state().cursor;
    const QString key = std::holds_alternative<std::string>(item)
                            ? QString::fromStdString("photo-" + std::get<std::string>(item))
                            : QStringLiteral("folder-%1").arg(std::get<std::int64_t>(item));
    return viewport()->rect().contains(grid()->rectForKey(key));
  }

  // A key as the user presses it: to whatever has the focus.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sending to the focus widget, not to the editor, makes each key test the focus as well: keys
    // land in a text field if the focus was left there.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, static_cast<Qt::Key>(key), modifiers);
    kit::settleEvents();
  }
  void select(const std::vector<int>& photos) {
    controller().update([&](FinishEditorState& s) {
      s.selected.clear();
      for (int n : photos) s.selected.insert(photoId(n));
    });
  }
  // Presses a photo's image and moves past the drag distance, the button still held.
  void startDrag(const QString& key) {
    const QPoint start = centre(key);
    // The qualified name is needed: inside Shown, plain press means the member that types a key.
    test::press(viewport(), Qt::LeftButton, {}, start);
    test::moveTo(viewport(), start + QPoint(12, 12));
  }
};

// One touch screen for the whole run, taken down at its end.
QPointingDevice* touchScreen = nullptr;

using Setup = std::function<void(Shown&)>;
using Check = std::function<bool(Shown&)>;

}  // namespace

// Lets the data rows carry functions: a cell of type Setup or Check passes through Qt's meta types
// just as an int does.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Check)

class EditorKeysTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs this once before the first test. With animations scaled to 0, checks made right
  // after settleEvents do not wait on transitions.
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
    touchScreen = QTest::createTouchDevice();
  }
  void cleanupTestCase() {
    delete touchScreen;
    touchScreen = nullptr;
  }

  void keyToEditorKey_data();
  void keyToEditorKey();
  void pointersOfDevices();
  void aKeyActsOrPassesOn_data();
  void aKeyActsOrPassesOn();
  void escapeEmptiesTheCutThenTheSelectionThenCloses();
  void arrowsMoveTheCursorAndScrollItIntoView();
  void textFieldsKeepTheirKeys();
  void focusComesBackAfterAClickAndTheViewer();
  void selectAllLeavesTheKeysWithTheGallery();
  void pointerGuardsEndALostDrag_data();
  void pointerGuardsEndALostDrag();
  void hidingTheEditorEndsTheDrag();
};

void EditorKeysTest::keyToEditorKey_data() {
  QTest::addColumn<int>("qtKey");
  QTest::addColumn<EditorKey>("key");
  QTest::newRow("Return") << int(Qt::Key_Return) << EditorKey::enter;
  QTest::newRow("numpad Enter") << int(Qt::Key_Enter) << EditorKey::enter;
  QTest::newRow("Escape") << int(Qt::Key_Escape) << EditorKey::escape;
  QTest::newRow("Delete") << int(Qt::Key_Delete) << EditorKey::del;
  QTest::newRow("Backspace") << int(Qt::Key_Backspace) << EditorKey::backspace;
  QTest::newRow("F2") << int(Qt::Key_F2) << EditorKey::f2;
  QTest::newRow("End") << int(Qt::Key_End) << EditorKey::end;
  QTest::newRow("a letter the table names") << int(Qt::Key_Y) << EditorKey::y;
  QTest::newRow("a letter it does not") << int(Qt::Key_B) << EditorKey::other;
  QTest::newRow("Page Down") << int(Qt::Key_PageDown) << EditorKey::other;
}

void EditorKeysTest::keyToEditorKey() {
  QFETCH(int, qtKey);
  QFETCH(EditorKey, key);
  QCOMPARE(editorKeyOf(qtKey), key);
}

void EditorKeysTest::pointersOfDevices() {
  const QPointingDevice* touch = touchScreen;
  const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
  // Every mouse press is the one pointer, whatever its point says.
  QCOMPARE(pointerOf(mouse, 0), pointerOf(mouse, 5));
  QCOMPARE(pointerOf(nullptr, 3), pointerOf(mouse, 0));
  // Point 0 of the touch screen is not the mouse although the numbers match, and two fingers are
  // two pointers. The lost-drag rows further down rest on this difference: the drag starts with
  // the mouse and a touch interrupts it.
  QVERIFY(pointerOf(touch, 0) != pointerOf(mouse, 0));
  QVERIFY(pointerOf(touch, 1) != pointerOf(touch, 2));
}

// Each row is a setup, one key with modifiers, whether the key must reach the window, and a check
// of the state afterwards. All rows start from 8 photos with pages {1,2} and {3}, so an unchanged
// draft reads as PageList{{1, 2}, {3}}.
void EditorKeysTest::aKeyActsOrPassesOn_data() {
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<bool>("passedOn");
  QTest::addColumn<Check>("check");
  // QTest requires a cell's type to match its column exactly. Qt::NoModifier alone is an
  // enumerator, not the Qt::KeyboardModifiers flags, so these constants and the casts in the rows,
  // like int(...) and Setup(...), supply the column's type.
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

  QTest::newRow("Esc with nothing selected closes")
      << Setup([](Shown&) {}) << int(Qt::Key_Escape) << none << false << Check([](Shown& s) { return s.closes == 1; });
  // Three outcomes are told apart here: the key is used up, the editor stays open, and
  // onCloseRefused is not called either.
  QTest::newRow("Esc with an open round does not close and says nothing")
      << Setup([](Shown& s) { s.controller().update([](FinishEditorState& st) { st.openRound = ReviewRoundRecord{}; }); })
      << int(Qt::Key_Escape) << none << false << Check([](Shown& s) { return s.closes == 0 && s.refusals == 0; });
  QTest::newRow("Enter with one photo opens the viewer on it")
      << Setup([](Shown& s) { s.select({5}); }) << int(Qt::Key_Return) << none << false
      << Check([](Shown& s) { return s.viewer() && s.viewer()->state().photo().id == "p5"; });
  // A real numpad Enter arrives with KeypadModifier, which must not count as a modifier that
  // changes the key's meaning.
  QTest::newRow("numpad Enter too")
      << Setup([](Shown& s) { s.select({5}); }) << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
      << false << Check([](Shown& s) { return s.viewer() != nullptr; });
  QTest::newRow("Enter with two photos passes on")
      << Setup([](Shown& s) { s.select({5, 6}); }) << int(Qt::Key_Return) << none << true
      << Check([](Shown& s) { return !s.viewer(); });
  QTest::newRow("Enter on a page tile opens the page")
      << Setup([](Shown& s) { s.controller().update([](FinishEditorState& st) { st.selectedPage = 1; }); })
      << int(Qt::Key_Return) << none << false
      << Check([](Shown& s) { return s.state().openPage == 1 && !s.state().selectedPage; });
  // Going up selects the tile of the page just left: page 0 was open, so selectedPage becomes 0.
  QTest::newRow("Backspace in a page goes up to its tile")
      << Setup([](Shown& s) { s.controller().update([](FinishEditorState& st) { st.openFolder(0); }); })
      << int(Qt::Key_Backspace) << none << false
      << Check([](Shown& s) { return !s.state().openPage && s.state().selectedPage == 0; });
  QTest::newRow("Alt+Left in a page goes up")
      << Setup([](Shown& s) { s.controller().update([](FinishEditorState& st) { st.openFolder(1); }); })
      << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::AltModifier) << false
      << Check([](Shown& s) { return !s.state().openPage; });
  // A plain arrow would place the cursor, so an empty cursor shows that Alt+Left is not taken for
  // Left when there is nothing to go up to.
  QTest::newRow("Alt+Left at the top passes on and leaves the cursor")
      << Setup([](Shown&) {}) << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::AltModifier) << true
      << Check([](Shown& s) { return !s.state().cursor; });
  QTest::newRow("F2 on a page tile asks for its name")
      << Setup([](Shown& s) { s.controller().update([](FinishEditorState& st) { st.selectedPage = 0; }); })
      << int(Qt::Key_F2) << none << false
      << Check([](Shown& s) { return s.window.findChild<QLineEdit*>("rename-page-field") != nullptr; });
  QTest::newRow("F2 without a target page passes on")
      << Setup([](Shown&) {}) << int(Qt::Key_F2) << none << true
      << Check([](Shown& s) { return !s.window.findChild<QLineEdit*>("rename-page-field"); });
  QTest::newRow("Ctrl+Z undoes")
      << Setup([](Shown& s) { s.controller().update([](FinishEditorState& st) { st.addPage(); }); })
      << int(Qt::Key_Z) << ctrl << false << Check([](Shown& s) { return s.pages() == PageList{{1, 2}, {3}}; });
  QTest::newRow("Meta+Z undoes like Ctrl")
      << Setup([](Shown& s) { s.controller().update([](FinishEditorState& st) { st.addPage(); }); })
      << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::MetaModifier) << false
      << Check([](Shown& s) { return s.pages() == PageList{{1, 2}, {3}}; });
  // Leaves one step to redo. undo() is called on the controller outside update, and a redo must
  // bring back the empty third page.
  const Setup addedThenUndone = [](Shown& s) {
    s.controller().update([](FinishEditorState& st) { st.addPage(); });
    s.controller().undo();
  };
  QTest::newRow("Ctrl+Shift+Z redoes")
      << addedThenUndone << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false
      << Check([](Shown& s) { return s.pages() == PageList{{1, 2}, {3}, {}}; });
  QTest::newRow("Ctrl+Y redoes")
      << addedThenUndone << int(Qt::Key_Y) << ctrl << false
      << Check([](Shown& s) { return s.pages() == PageList{{1, 2}, {3}, {}}; });
  QTest::newRow("Z alone passes on") << addedThenUndone << int(Qt::Key_Z) << none << true
                                     << Check([](Shown& s) { return s.pages() == PageList{{1, 2}, {3}}; });
  QTest::newRow("Ctrl+A selects every shown photo and unselects the tile")
      << Setup([](Shown& s) { s.controller().update([](FinishEditorState& st) { st.selectedPage = 0; }); })
      << int(Qt::Key_A) << ctrl << false << Check([](Shown& s) {
           const PhotoIds& shown = s.state().shownIds;
           // The test for a non-empty list comes first: with nothing shown, an empty selection
           // would equal it and the row could pass without selecting anything.
           return !shown.empty() && s.state().selected == PhotoIdSet(shown.begin(), shown.end()) &&
                  !s.state().selectedPage;
         });
  QTest::newRow("Ctrl+X cuts the selection")
      << Setup([](Shown& s) { s.select({4, 5}); }) << int(Qt::Key_X) << ctrl << false
      << Check([](Shown& s) { return s.state().cut == PhotoIdSet{"p4", "p5"}; });
  QTest::newRow("Ctrl+V pastes the cut onto the selected page")
      << Setup([](Shown& s) {
           // p4 stands on no page at first; pasting puts it at the end of page 1, so {3} becomes
           // {3, 4}.
           s.controller().update([](FinishEditorState& st) {
             st.cut = {"p4"};
             st.selectedPage = 1;
           });
         })
      << int(Qt::Key_V) << ctrl << false << Check([](Shown& s) { return s.pages() == PageList{{1, 2}, {3, 4}}; });
  QTest::newRow("Ctrl+V with nothing cut passes on")
      << Setup([](Shown&) {}) << int(Qt::Key_V) << ctrl << true
      << Check([](Shown& s) { return s.pages() == PageList{{1, 2}, {3}}; });
  QTest::newRow("Delete bins the selected photos")
      << Setup([](Shown& s) { s.select({2, 6}); }) << int(Qt::Key_Delete) << none << false
      << Check([](Shown& s) { return numbers(s.state().draft()->bin()) == std::vector<int>{2, 6}; });
  QTest::newRow("Delete while a round is open passes on")
      << Setup([](Shown& s) {
           // An open round keeps Delete from binning, so the key is passed on, while Esc is used
           // up in the same state.
           s.select({6});
           s.controller().update([](FinishEditorState& st) { st.openRound = ReviewRoundRecord{}; });
         })
      << int(Qt::Key_Delete) << none << true << Check([](Shown& s) { return s.state().draft()->bin().empty(); });
  QTest::newRow("Delete with only binned photos passes on")
      << Setup([](Shown& s) {
           // The selection is set after the binning, so it holds p6 whatever binPhotos does to it.
           // The bin must keep a single 6.
           s.controller().update([](FinishEditorState& st) { st.binPhotos({"p6"}); });
           s.select({6});
         })
      << int(Qt::Key_Delete) << none << true
      << Check([](Shown& s) { return numbers(s.state().draft()->bin()) == std::vector<int>{6}; });
  QTest::newRow("a key the editor has no use for passes on")
      << Setup([](Shown&) {}) << int(Qt::Key_Q) << ctrl << true << Check([](Shown& s) { return s.closes == 0; });
}

// Each row gets a fresh Shown, so the counts start at 0 and no draft or focus is carried over. The
// focus check comes before the key, because a key sent to another widget would make the pass-on
// count meaningless.
void EditorKeysTest::aKeyActsOrPassesOn() {
  QFETCH(Setup, setup);
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(bool, passedOn);
  QFETCH(Check, check);
  Shown s(8, {{1, 2}, {3}});
  setup(s);
  kit::settleEvents();
  QCOMPARE(QApplication::focusWidget(), s.editor.data());
  s.press(key, modifiers);
  QCOMPARE(s.passedOn.count, passedOn ? 1 : 0);
  QVERIFY(check(s));
}

// Each Esc undoes one layer: the first drops the cut but keeps p3 and p4 selected, the second
// empties the selection, and only the third, with nothing left, closes. All three are used up by
// the editor.
void EditorKeysTest::escapeEmptiesTheCutThenTheSelectionThenCloses() {
  Shown s(8, {{1, 2}});
  s.select({3, 4});
  s.press(Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(s.state().cut, (PhotoIdSet{"p3", "p4"}));
  s.press(Qt::Key_Escape);
  QVERIFY(s.state().cut.empty());
  QCOMPARE(s.state().selected, (PhotoIdSet{"p3", "p4"}));
  s.press(Qt::Key_Escape);
  QVERIFY(s.state().selected.empty());
  QCOMPARE(s.closes, 0);
  s.press(Qt::Key_Escape);
  QCOMPARE(s.closes, 1);
  QCOMPARE(s.passedOn.count, 0);
}

void EditorKeysTest::arrowsMoveTheCursorAndScrollItIntoView() {
  // Many photos in a short window: the grid scrolls.
  Shown s(240, {{1}}, QSize(1400, 700));
  QVERIFY(s.grid()->verticalScrollBar()->maximum() > 0);
  const std::int64_t columns = s.state().photoColumns;
  // With one column Down would land on the same item as Right, and the check after Down could not
  // tell them apart.
  QVERIFY(columns > 1);
  // The first arrow puts the cursor on the first item, the page tile.
  s.press(Qt::Key_Right);
  QCOMPARE(s.state().cursor, std::optional<GalleryItem>(GalleryItem(std::int64_t{0})));
  QCOMPARE(s.state().selectedPage, std::optional<std::int64_t>(0));
  s.press(Qt::Key_Right);
  const std::string first = std::get<std::string>(s.state().items[1]);
  QCOMPARE(s.state().selected, PhotoIdSet{first});
  QVERIFY(!s.state().selectedPage);
  s.press(Qt::Key_Down);
  QCOMPARE(s.state().cursor, std::optional<GalleryItem>(s.state().items[static_cast<std::size_t>(1 + columns)]));
  QVERIFY(s.cursorInView());

  // End: the last photo, scrolled into view at the bottom.
  s.press(Qt::Key_End);
  const std::string last = std::get<std::string>(s.state().items.back());
  QCOMPARE(s.state().selected, PhotoIdSet{last});
  QVERIFY(s.grid()->offset() > 0);
  QVERIFY(s.cursorInView());
  // Shift+Up selects the range up from the anchor, scrolling only as far as the row above.
  const double atEnd = s.grid()->offset();
  s.press(Qt::Key_Up, Qt::ShiftModifier);
  // The range includes both ends. With 6 columns and the last item at index L, the cursor goes to
  // L-6, and L-6 to L is 7 photos.
  QCOMPARE(static_cast<std::int64_t>(s.state().selected.size()), columns + 1);
  QVERIFY(s.grid()->offset() <= atEnd);
  QVERIFY(s.cursorInView());
  // Home goes back to the top.
  s.press(Qt::Key_Home);
  QCOMPARE(s.grid()->offset(), 0.0);
  QCOMPARE(s.state().selectedPage, std::optional<std::int64_t>(0));
  QCOMPARE(s.passedOn.count, 0);
}

// The selected photo is the witness: were Return or Esc to reach the editor, the viewer would open
// or the selection would go. The second half does the same with a page tile and a dialog's field.
void EditorKeysTest::textFieldsKeepTheirKeys() {
  Shown s(8, {{1, 2}});
  s.select({3});
  auto* search = s.editor->findChild<QLineEdit*>("photo-search");
  QVERIFY(search);
  search->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(search, "p12");
  s.press(Qt::Key_Backspace);
  QCOMPARE(search->text(), QString("p1"));
  s.press(Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(search->selectedText(), QString("p1"));
  s.press(Qt::Key_Escape);
  s.press(Qt::Key_Return);
  QCOMPARE(s.closes, 0);
  QVERIFY(!s.viewer());
  QCOMPARE(s.state().selected, PhotoIdSet{"p3"});

  // A dialog's field, opened by the keys themselves.
  s.editor->setFocus();
  s.controller().update([](FinishEditorState& st) {
    st.selected.clear();
    st.selectedPage = 0;
  });
  s.press(Qt::Key_F2);
  auto* rename = s.window.findChild<QLineEdit*>("rename-page-field");
  QVERIFY(rename);
  rename->setFocus();
  s.press(Qt::Key_A, Qt::ControlModifier);
  s.press(Qt::Key_Delete);
  QVERIFY(rename->text().isEmpty());
  // Ctrl+A in the editor would select photos and clear selectedPage, so both values staying put
  // show that the keys went to the field.
  QVERIFY(s.state().selected.empty());
  QCOMPARE(s.state().selectedPage, std::optional<std::int64_t>(0));
}

void EditorKeysTest::focusComesBackAfterAClickAndTheViewer() {
  Shown s(8, {{1, 2}});
  auto* search = s.editor->findChild<QLineEdit*>("photo-search");
  search->setFocus(Qt::MouseFocusReason);
  click(s.viewport(), Qt::LeftButton, {}, s.centre("mark-p4"));
  kit::settleEvents();
  QCOMPARE(QApplication::focusWidget(), s.editor.data());
  QCOMPARE(s.state().selected, PhotoIdSet{"p4"});
  s.press(Qt::Key_Return);
  QVERIFY(s.viewer());
  s.viewer()->setFocus();
  // The key goes to the viewer directly; the viewer may then be deleted or only hidden, and the
  // next check accepts either.
  QTest::keyClick(s.viewer(), Qt::Key_Escape);
  kit::settleEvents();
  QVERIFY(!s.viewer() || !s.viewer()->isVisible());
  QCOMPARE(QApplication::focusWidget(), s.editor.data());
  // The keys go on from the photo.
  s.press(Qt::Key_Right);
  QCOMPARE(s.state().selected, PhotoIdSet{"p5"});
  // Tab onto the grid, which would scroll on the arrows itself.
  s.grid()->setFocus(Qt::TabFocusReason);
  QCOMPARE(QApplication::focusWidget(), s.editor.data());
  s.press(Qt::Key_Right);
  QCOMPARE(s.state().selected, PhotoIdSet{"p6"});
}

void EditorKeysTest::selectAllLeavesTheKeysWithTheGallery() {
  Shown s(8, {{1, 2}});
  auto* selectAll = s.editor->findChild<QWidget*>("select-all");
  QVERIFY(selectAll);
  click(selectAll);
  kit::settleEvents();
  QCOMPARE(s.state().selected, (PhotoIdSet{"p3", "p4", "p5", "p6", "p7", "p8"}));
  QCOMPARE(QApplication::focusWidget(), s.editor.data());
  // Delete rejects what Select all chose, as it would after a click on the grid.
  s.press(Qt::Key_Delete);
  QCOMPARE(s.state().draft()->bin().size(), std::size_t(6));
}

// Each row acts while a mouse drag from p5 is under way; cancels says whether the drag must end.
void EditorKeysTest::pointerGuardsEndALostDrag_data() {
  QTest::addColumn<Setup>("act");
  QTest::addColumn<bool>("cancels");
  QTest::newRow("a touch by another pointer") << Setup([](Shown& s) {
    // Sent straight to the viewport as point 3, with no mouse event, so only the change of pointer
    // can end the drag.
    QTouchEvent touch(QEvent::TouchBegin, touchScreen, Qt::NoModifier,
                      {QEventPoint(3, QEventPoint::Pressed, QPointF(20, 20), QPointF(20, 20))});
    QCoreApplication::sendEvent(s.viewport(), &touch);
  }) << true;
  QTest::newRow("another button of the same mouse") << Setup([](Shown& s) {
    // The middle button belongs to the same mouse and therefore the same pointer, and the left
    // button is still held, so the drag goes on.
    QWidget* bar = s.gallery()->pathBar();
    press(bar, Qt::MiddleButton, {}, QPoint(300, 10));
    release(bar, Qt::MiddleButton, {}, QPoint(300, 10));
  }) << false;
  QTest::newRow("a move with no button held") << Setup([](Shown& s) {
    moveHolding(s.viewport(), s.centre("mark-p6"), Qt::NoButton);
  }) << true;
  QTest::newRow("a touch seen only by the window, over the editor") << Setup([](Shown& s) {
    // The editor begins at x = 40, so this point is at x = 70 in window coordinates. The event
    // goes to the QWindow, as from the platform, not to a widget.
    const QPointF inEditor(s.editor->x() + 30, 30);
    QTouchEvent touch(QEvent::TouchBegin, touchScreen, Qt::NoModifier,
                      {QEventPoint(4, QEventPoint::Pressed, inEditor, s.window.mapToGlobal(inEditor))});
    QCoreApplication::sendEvent(s.window.windowHandle(), &touch);
  }) << true;
  QTest::newRow("a touch beside the editor") << Setup([](Shown& s) {
    const QPointF beside(10, 300);
    QTouchEvent touch(QEvent::TouchBegin, touchScreen, Qt::NoModifier,
                      {QEventPoint(4, QEventPoint::Pressed, beside, s.window.mapToGlobal(beside))});
    QCoreApplication::sendEvent(s.window.windowHandle(), &touch);
  }) << false;
  QTest::newRow("a move with no button over a part that tracks no mouse") << Setup([](Shown& s) {
    moveHolding(&s.window, QPoint(s.editor->x() + 30, 30), Qt::NoButton);
  }) << true;
  // The part that took the press still receives the move, so a lost release is found wherever
  // the pointer goes next.
  QTest::newRow("a move with no button beside the editor") << Setup([](Shown& s) {
    // At x = 10 a touch leaves the drag alone, but a move without buttons ends it, because it
    // shows that the release was missed.
    moveHolding(&s.window, QPoint(10, 300), Qt::NoButton);
  }) << true;
  QTest::newRow("a move with the button held") << Setup([](Shown& s) {
    moveTo(s.viewport(), s.centre("mark-p6"));
  }) << false;
  QTest::newRow("the application going inactive") << Setup([](Shown&) {
    // Emits the signal by name without changing the application's real state. The direct
    // connection runs the listeners before act returns.
    QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                              Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
  }) << true;
  QTest::newRow("Esc") << Setup([](Shown& s) { s.press(Qt::Key_Escape); }) << true;
}

// The drag is checked as running before the act, so a row cannot pass because no drag began.
// Session, state and ghost must then agree: all ended, or all still there.
void EditorKeysTest::pointerGuardsEndALostDrag() {
  QFETCH(Setup, act);
  QFETCH(bool, cancels);
  Shown s(8, {{1, 2}});
  s.startDrag("mark-p5");
  QVERIFY(s.session().active());
  QVERIFY(s.state().dragging);
  act(s);
  kit::settleEvents();
  QCOMPARE(s.session().active(), !cancels);
  QCOMPARE(s.state().dragging, !cancels);
  QVERIFY(!s.session().ghost() == cancels);
  // In the cancelled rows this is the late release of a drag already over; in the others it drops
  // on a photo, which changes no page.
  release(s.viewport(), Qt::LeftButton, {}, s.centre("mark-p6"));
  // Nothing was dropped by a release after the cancel, and no edit was made either way.
  QCOMPARE(pagesOf(*s.state().draft()), (PageList{{1, 2}}));
  // This matters for the Esc row: the key is spent on the drag and does not go on to close the
  // editor.
  QCOMPARE(s.closes, 0);
}

void EditorKeysTest::hidingTheEditorEndsTheDrag() {
  Shown s(8, {{1, 2}});
  s.startDrag("mark-p5");
  QVERIFY(s.state().dragging);
  // No settleEvents follows, so the drag must have ended by the time hide() returns, not through
  // an event posted for later.
  s.window.hide();
  QVERIFY(!s.state().dragging);
  QVERIFY(!s.session().active());
  release(s.viewport(), Qt::LeftButton, {}, s.centre("mark-p6"));
}

QTEST_MAIN(EditorKeysTest)
#include "editor_keys_test.moc"
