/*
 * Drives a PagesPanel over a loaded finish editor with fake services, using sent pointer and key
 * events, direct panel calls and edits made through the editor. The results are read back from
 * widgets found by object name, from the editor state and from the draft's page lists. Time comes
 * from a fake clock, so hover rests, held presses and edge scrolling are stepped to the
 * millisecond. Work the panel leaves to the event loop is seen only after settleEvents, while
 * checks made straight after an update require the panel to follow at once. Pages are counted from
 * 0 in keys and calls, but from 1 in their default titles.
 */
#include <QtTest>

#include <map>
#include <unordered_map>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolButton>

#include "assets/assets.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/window_picture.h"
#include "tests/ui/window_pointer.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/gallery/gallery_widget.h"
#include "ui/gallery/hover_preview.h"
#include "ui/gallery/pages_panel.h"
#include "ui/kit/accessible_items.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/testing.h"
#include "ui/theme/app_font.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kit::settleEvents;

using PanelChange = std::function<void(FinishEditorState&)>;
// Lets a test table carry a change to the state as a column, to be fetched again with QFETCH. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PanelChange)

namespace {

// What a screen reader hears of the page list: each event's kind and its item's name.
struct Heard {
  // Holds a QAccessible::Event as an int, the same form the test table uses for its type column.
  int type = 0;
  QString name;
  // Lets std::find look for one event by kind and name together.
  bool operator==(const Heard&) const = default;
};

// A loaded editor over the fakes with the panel in a window.
struct Window {
  // Members are built in this order, and the order matters: the fakes take the job registry and
  // the directory's path, and the editor takes the fakes and the clock.
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fakes{jobs, fs::path(dir.path().toStdString())};
  kit::FakeClock clock;
  QWidget window;
  std::unique_ptr<FinishEditorController> editor;
  // Owned here as well as being a child of the window; the destructor deletes it by hand because
  // it must go before the editor.
  PagesPanel* panel = nullptr;
  int focusRequests = 0;

  // Puts the draft, the limits and the loaded flag in place with one update before the panel
  // exists, so the panel's first build already sees a loaded editor. Photos are numbered from 1,
  // and those in no page of the list stay unplaced. The size is given to both window and panel,
  // since no layout joins them.
  Window(int photos, const PageList& pages, QSize size = {360, 700}, std::int64_t sheetMax = 15) {
    Project project;
    project.projectId = "proj";
    editor = std::make_unique<FinishEditorController>(project, makeSelection(photos), fakes.arrange(), clock);
    editor->update([&](FinishEditorState& s) {
      // A page is within the limits from 3 photos up to sheetMax, 15 unless a test asks for less.
      s.issued = makeIssued(3, sheetMax);
      s.setLoadedDraft(makeDraft(s.selection(), pages));
      s.loading = false;
    });
    window.resize(size);
    panel = new PagesPanel(*editor, &window, &window);
    panel->setGeometry(QRect(QPoint(0, 0), size));
    QObject::connect(panel, &PagesPanel::galleryFocusRequested, [this] { ++focusRequests; });
    window.show();
    // Keyboard focus only moves inside an active window, which the Tab tests rely on.
    QApplication::setActiveWindow(&window);
    settleEvents();
  }
  // Takes things down from the outside in: dialogs and an open menu first, then the panel, and the
  // editor last because the panel was built on a reference to it. Events are settled in between so
  // that closing work still finds the editor alive. With no menu open find returns null, and
  // deleting null does nothing.
  ~Window() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    delete find("win-menu");
    settleEvents();
    delete panel;
    editor.reset();
    settleEvents();
  }
  // Searches the window's whole tree by object name and gives null when there is no such widget,
  // which is also how tests tell that a card out of sight has none.
  template <typename W = QWidget>
  W* find(const QString& key) const {
    return window.findChild<W*>(key);
  }
  // False for a missing widget as well as a hidden one. A widget that is merely scrolled out of
  // the viewport still counts as shown, so tests about sight compare rectangles instead.
  bool shown(const QString& key) const {
    QWidget* widget = find(key);
    return widget && widget->isVisibleTo(&window);
  }
  FinishEditorState& state() { return editor->state(); }
  // In the panel's coordinates, as dropAt, dragHover and a release sent to the panel expect. The
  // widget must exist; a card scrolled far away has to be brought into sight first.
  QPoint centreOf(const QString& key) const {
    QWidget* widget = find(key);
    return widget->mapTo(panel, widget->rect().center());
  }
  // Picks a row of an open menu. A missing row fails the test but returns only from this helper,
  // not from the test that called it.
  void choose(const QString& rowKey) {
    QWidget* row = find(rowKey);
    QVERIFY2(row, qPrintable(rowKey));
    click(row);
    settleEvents();
  }
};

}  // namespace

// Each test builds its own Window, so tests share nothing but the static settings that init puts
// back. Slots ending in _data fill the table for the test of the same name.
class PagesPanelTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests. A fixed style and the application's own font keep measurements
  // from depending on the desktop, and the animation scale of 0 lets tests read end states without
  // waiting.
  void initTestCase() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    assets::initAssets();
    installApplicationFont();
    kit::setAnimationScale(0);
  }
  // Both settings are static and outlive a Window: the size menu test leaves the strip size at
  // large, which would change the strips of whichever test ran next.
  void init() {
    pages::PanelSettings::autoShow = false;
    FinishEditorState::stripSize = ViewSize::small;
  }

  void controlsCarryTheirKeys() {
    // Page 0 has 2 photos, below the least of 3, so it carries a status; page 1 has 6, enough for
    // a strip toggle. Of 12 photos 8 are placed, which leaves the 4 of the all-count label.
    Window w(12, {{1, 2}, {3, 4, 5, 6, 7, 8}});
    for (const char* key : {"pages-panel", "page-all", "page-all-select", "page-bin", "page-bin-select", "bin-count",
                            "page-0", "page-0-select", "page-0-count", "page-0-status", "page-0-menu", "page-0-thumbs",
                            "page-1", "page-1-thumbs-toggle"}) {
      QVERIFY2(w.shown(key), key);
    }
    QVERIFY(!w.shown("page-0-thumbs-toggle"));  // two photos: no toggle
    QVERIFY(!w.shown("page-1-status"));        // within the limits
    QVERIFY(!w.shown("pages-empty"));
    QVERIFY(!w.shown("output-missing-note"));
    QCOMPARE(w.find<QLabel>("page-0-count")->text(), QString("2 photos"));
    QCOMPARE(w.find<QLabel>("all-count")->text(), QString("4 not on a page"));
  }

  // In the wide form the list stays shown beside the note for an empty draft; in the narrow form
  // the note stands alone until a first page is added.
  void emptyDraftAndNarrowForm() {
    Window w(3, {});
    QVERIFY(w.shown("pages-empty"));
    QVERIFY(w.shown("pages-list"));
    w.panel->setWide(false);
    settleEvents();
    QVERIFY(w.shown("pages-empty"));
    QVERIFY(!w.shown("pages-list"));
    w.editor->update([](FinishEditorState& s) { s.addPage(); });
    settleEvents();
    QVERIFY(w.shown("page-0"));
    QVERIFY(!w.shown("pages-empty"));
  }

  void outputNoteFollowsTheFlag() {
    Window w(3, {{1}});
    w.editor->update([](FinishEditorState& s) { s.outputMissing = true; });
    // Read without settling events, so the note has to change within the update itself.
    QVERIFY(w.shown("output-missing-note"));
    w.editor->update([](FinishEditorState& s) { s.outputMissing = false; });
    QVERIFY(!w.shown("output-missing-note"));
  }

  void busyDisablesTheMenus() {
    Window w(3, {{1}, {2}});
    QVERIFY(w.find("page-1-menu")->isEnabled());
    w.editor->update([](FinishEditorState& s) { s.arranging = true; });
    QVERIFY(!w.find("page-0-menu")->isEnabled());
    QVERIFY(!w.find("page-1-menu")->isEnabled());
  }

  // While a round is open the page menus and a card's drag handle refuse the pointer.
  void anOpenRoundRefusesMenusAndReordering() {
    // The round is set after the panel was built, so the refusal has to follow the state.
    Window w(6, {{1}, {2}});
    w.editor->update([](FinishEditorState& s) {
      ReviewRoundRecord round;
      round.round = 1;
      round.status = ReviewRoundStatus::open;
      s.openRound = round;
    });
    click(w.find("page-1-menu"));
    settleEvents();
    QVERIFY(!w.find("win-menu"));
    QWidget* handle = w.find("page-1-select");
    press(handle);
    // 40 pixels is well beyond the 12 that start a drag in other tests, so the distance is not
    // what keeps this one from starting.
    moveTo(handle, handle->rect().center() + QPoint(0, 40));
    QVERIFY(!w.state().dragging);
    QVERIFY(!w.panel->liftedCard());
    release(handle);
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{1}, {2}}));
  }

  // A card dragged by its header is drawn lifted, grown to 102 %, until it is let go.
  void aDraggedCardIsLifted() {
    Window w(6, {{1}, {2}, {3}});
    QWidget* handle = w.find("page-2-select");
    press(handle);
    moveTo(handle, handle->rect().center() + QPoint(0, -20));
    QVERIFY(w.state().dragging);
    QWidget* lifted = w.panel->liftedCard();
    QVERIFY(lifted && lifted->isVisible());
    QCOMPARE(w.panel->liftedScale(), 1.02);
    // The lifted card's geometry is in its parent's coordinates, so the card in the list is mapped
    // to the panel before the two are compared. The grown rectangle must cover the whole card.
    QVERIFY(lifted->geometry().contains(QRect(w.find("page-2")->mapTo(w.panel, QPoint(0, 0)), w.find("page-2")->size())));
    // Let go over the first card, the dragged page takes its place and the others move down: 1, 2,
    // 3 becomes 3, 1, 2.
    release(w.panel, Qt::LeftButton, {}, w.centreOf("page-0"));
    QVERIFY(!w.state().dragging);
    QVERIFY(!w.panel->liftedCard());
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{3}, {1}, {2}}));
  }

  // A strip photo rested on shows its preview beside it, as the gallery's tiles do.
  void aStripPhotoPreviewsAfterRest() {
    Window w(12, {{1, 2}, {3}}, {500, 800});
    // Only p2 gets a preview path, which leaves p1 as the photo without one. The path leads to no
    // file, so the frame has to come up without the image having been read.
    w.editor->update([](FinishEditorState& s) { s.previews["p2"] = "/nowhere/p2.jpg"; });
    QWidget* strip = w.find("page-0-thumbs");
    auto* hover = strip->findChild<HoverPreview*>();
    QVERIFY(hover);
    // Strip photos are found through rectForKey in the panel's coordinates, while pointer events
    // sent to the strip need the strip's own.
    const auto at = [&](const char* photo) {
      return strip->mapFrom(w.panel, w.panel->rectForKey(QString("page-0-photo-") + photo).center());
    };
    moveTo(strip, at("p2"));
    QVERIFY(hover->armed());
    // The rest is 450 ms: nothing may show at 449, and one more millisecond brings the frame.
    w.clock.advance(449ms);
    QVERIFY(!hover->frame());
    w.clock.advance(1ms);
    QVERIFY(hover->frame());
    QCOMPARE(hover->frame()->width(), 380);
    // A press hides it; so does a drag starting.
    press(strip, Qt::LeftButton, {}, at("p2"));
    QVERIFY(!hover->frame());
    release(strip, Qt::LeftButton, {}, at("p2"));
    // Going over to p1 and back gives p2 a new rest, which again has to last the full 450 ms.
    moveTo(strip, at("p1"));
    moveTo(strip, at("p2"));
    w.clock.advance(450ms);
    QVERIFY(hover->frame());
    w.editor->update([](FinishEditorState& s) { s.dragging = true; });
    QVERIFY(!hover->frame());
    // The drag is ended first, so that the next check fails to arm because p1 has no image and not
    // because a drag is on.
    w.editor->update([](FinishEditorState& s) { s.dragging = false; });
    // A photo without any image file has none.
    moveTo(strip, at("p1"));
    QVERIFY(!hover->armed());
  }

  // Thumbnails that come after the cards were drawn (the editor reads them after it shows the
  // draft) reach the strips and folders in sight: the panel then looks as one opened with them.
  void lateThumbnailsReachTheCardsInSight() {
    // Page 1 has five photos, page 0 three, so both a short and a longer strip are compared.
    Window w(8, {{1, 2, 3}, {4, 5, 6, 7, 8}});
    // Room beside the panel for a fresh one.
    w.window.resize(2 * w.panel->width(), w.panel->height());
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    settleEvents();
    std::unordered_map<std::string, std::string> thumbs;
    for (int photo = 1; photo <= 8; ++photo) {
      QImage image(64, 48, QImage::Format_RGB32);
      // Each photo gets its own hue, 40 degrees apart, so a picture in the wrong place shows up.
      // p5 is 200, the value looked for below, and p8 reaches 320, still inside the 360 of the
      // circle.
      image.fill(QColor::fromHsv(photo * 40, 200, 220));
      const QString path = w.dir.filePath(QString("p%1.png").arg(photo));
      QVERIFY(image.save(path));
      thumbs[photoId(photo)] = path.toStdString();
    }
    w.editor->update([&](FinishEditorState& s) { s.thumbs = thumbs; });
    // Built after the thumbnails are in the state and over the same editor, so it serves as the
    // model of how the first panel must end up looking.
    auto* fresh = new PagesPanel(*w.editor, &w.window, &w.window);
    fresh->setGeometry(w.panel->geometry().translated(w.panel->width(), 0));
    fresh->show();
    // The fresh panel shows the pictures once they are decoded.
    const auto hueAt = [](const PagesPanel* panel, const char* key) {
      return QColor(shownPart(panel).pixel(panel->rectForKey(key).center())).hue();
    };
    // This wait has to come before the comparison: while neither panel had decoded its pictures,
    // the two could look alike and the test would pass too early. The margin of 3 allows for small
    // colour shifts from scaling.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(hueAt(fresh, "page-1-photo-p5") - 200) <= 3, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(shownPart(w.panel) == shownPart(fresh), 5000);
    // It refers to the editor, and Window's destructor deletes only its own panel before the
    // editor goes.
    delete fresh;
  }

  // Compares widget pointers, not just names: a card rebuilt under the same key would fail here.
  void aChangeKeepsTheOtherCards() {
    Window w(20, {{1}, {2}, {3}});
    QWidget* first = w.find("page-0");
    w.editor->update([](FinishEditorState& s) { s.addPage(); });
    QCOMPARE(w.find("page-0"), first);
    QVERIFY(w.shown("page-3"));
    // The pages were 1, 2, 3 and an empty one. With the second gone, the page of photo 3 becomes
    // page-1 and no page-3 is left.
    w.editor->update([](FinishEditorState& s) { s.deletePage(1); });
    QCOMPARE(w.find("page-0"), first);
    QVERIFY(w.find("page-3") == nullptr);
    QCOMPARE(w.find<QLabel>("page-1-count")->text(), QString("1 photo"));
  }

  // A long list has widgets only for the cards in sight. Dragged to the bottom edge, a photo
  // scrolls the list until a card far below comes into sight under its own page's names, and
  // the card takes the drop; the strip the drag started from keeps its widget meanwhile.
  void aCardOutOfSightComesIntoSightAndTakesADrop() {
    PageList many{{1, 2}};
    // Page n holds photo n + 2 from page 1 on, so page 25 holds photo 27.
    for (int page = 1; page < 30; ++page) many.push_back({page + 2});
    Window w(40, many, {360, 400});
    QVERIFY(w.shown("page-0") && w.shown("page-1"));
    QVERIFY(w.find("page-25") == nullptr);
    QWidget* strip = w.find("page-0-thumbs");
    const QPoint start = strip->mapFrom(w.panel, w.panel->rectForKey("page-0-photo-p2").center());
    press(strip, Qt::LeftButton, {}, start);
    // 12 pixels straight down is enough to turn the press into a drag.
    moveTo(strip, start + QPoint(0, 12));
    QVERIFY(w.state().dragging);
    auto* scroll = w.find<QScrollArea>("pages-list");
    QWidget* list = scroll->viewport();
    // 4 pixels above the lower edge of the viewport, where the list scrolls at full speed.
    moveTo(list, QPoint(list->width() / 2, list->height() - 4));
    QCOMPARE(w.panel->autoScrollSpeed(), 1.0);
    // True only when the card has a widget and the whole of it lies inside the viewport; a card
    // cut off at the edge does not count yet.
    const auto wholeInSight = [&](const QString& key) {
      QWidget* card = w.find(key);
      return card && card->isVisible() && list->rect().contains(QRect(card->mapTo(list, QPoint(0, 0)), card->size()));
    };
    // Scrolling runs on the fake clock, so each 16 ms step moves the list a little. Stopping at
    // the maximum keeps the loop from running for good if the card never comes into sight.
    QScrollBar* bar = scroll->verticalScrollBar();
    while (!wholeInSight("page-25") && bar->value() < bar->maximum()) w.clock.advance(16ms);
    QVERIFY(wholeInSight("page-25"));
    QCOMPARE(w.find<QLabel>("page-25-count")->text(), QString("1 photo"));
    QVERIFY(w.find("page-1") == nullptr);
    // Page 0 has scrolled away like page 1, but its strip took the press and must stay the same
    // widget until the drag ends.
    QCOMPARE(w.find("page-0-thumbs"), strip);
    release(w.panel, Qt::LeftButton, {}, w.centreOf("page-25"));
    QVERIFY(!w.state().dragging);
    const PageList after = pagesOf(*w.state().draft());
    QCOMPARE(after[0], std::vector<int>{1});
    // The dropped photo goes behind the one already there: 27, then 2.
    QCOMPARE(after[25], (std::vector<int>{27, 2}));
    QCOMPARE(w.find<QLabel>("page-25-count")->text(), QString("2 photos"));
    // Once the drag is over the first card goes with the others out of sight.
    QVERIFY(w.find("page-0") == nullptr);
  }

  // Below the gallery the list takes its natural height and the editor's scroll area moves
  // it: the cards that scroll into sight there get their widgets, the ones leaving lose them.
  void belowTheGalleryTheEditorsScrollBringsCardsIntoSight() {
    PageList many;
    for (int page = 0; page < 30; ++page) many.push_back({page + 1});
    Window w(40, many, {360, 400});
    auto* editorScroll = new QScrollArea(&w.window);
    editorScroll->setWidgetResizable(true);
    editorScroll->setGeometry(w.window.rect());
    w.panel->setWide(false);
    // The scroll area becomes the panel's parent, so from here its viewport decides which cards
    // are in sight. Lookups by name still work, as they search the whole tree.
    editorScroll->setWidget(w.panel);
    editorScroll->show();
    settleEvents();
    // Well over the 400 pixels of the window: the panel has grown to the height of its 30 cards
    // instead of scrolling inside itself.
    QVERIFY(w.panel->height() > 30 * 40);
    QVERIFY(w.shown("page-0"));
    QVERIFY(w.find("page-29") == nullptr);
    QScrollBar* bar = editorScroll->verticalScrollBar();
    bar->setValue(bar->maximum());
    settleEvents();
    QVERIFY(w.shown("page-29"));
    QCOMPARE(w.find<QLabel>("page-29-count")->text(), QString("1 photo"));
    QVERIFY(w.find("page-0") == nullptr);
    // The pages use photos 1 to 30, so 31 is on no page and the drop simply adds it to the last
    // card.
    QVERIFY(w.panel->dropAt(w.centreOf("page-29"), EditorDragPayload(DragPhotos{ids({31}), std::nullopt})));
    QCOMPARE(pagesOf(*w.state().draft())[29], (std::vector<int>{30, 31}));
  }

  // An edit, and its undo, repaint the cards whose page changed and no other card.
  void anEditRepaintsOnlyTheCardsItChanged() {
    // Within the limits before and after, so no card changes its height and moves the others.
    Window w(20, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}, {17, 18, 19, 20}}, {360, 900});
    for (const char* key : {"page-0", "page-1", "page-2", "page-3", "page-4"}) QVERIFY(w.shown(key));
    // The cards any widget painted belongs to.
    struct PaintLog : QObject {
      QSet<QString> cards;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        for (auto* at = static_cast<QWidget*>(watched); at && at->parentWidget(); at = at->parentWidget()) {
          if (at->parentWidget()->objectName() == "pages-list-content") cards.insert(at->objectName());
        }
        // Returning false lets the event go on to its widget; the log only listens.
        return false;
      }
    } painted;
    // Paint events go to exposed windows only, so without this wait the log could stay empty.
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    qApp->installEventFilter(&painted);
    settleEvents();
    // Drops what was painted while the window was opening, so that the set holds the edit's
    // repaints alone.
    painted.cards.clear();
    // Photo 2 goes from page 0 to page 3, leaving 3 photos there and making 5 here, both between 3
    // and 15.
    w.editor->update([](FinishEditorState& s) { s.moveTo({photoId(2)}, 3); });
    settleEvents();
    QCOMPARE(painted.cards, (QSet<QString>{"page-0", "page-3"}));
    painted.cards.clear();
    w.editor->update([](FinishEditorState& s) { s.undo(); });
    settleEvents();
    QCOMPARE(painted.cards, (QSet<QString>{"page-0", "page-3"}));
    QCOMPARE(w.find<QLabel>("page-3-count")->text(), QString("4 photos"));
    qApp->removeEventFilter(&painted);
  }

  // Tab goes from card to card down the whole list, the cards out of sight included, and
  // Shift+Tab comes back; the card with the focus is in sight.
  void tabWalksEveryCard() {
    PageList many;
    // Empty pages have a single Tab stop, the menu button, so one key press has to move exactly
    // one card on.
    for (int page = 0; page < 30; ++page) many.push_back({});
    Window w(4, many, {360, 400});
    QWidget* list = w.find<QScrollArea>("pages-list")->viewport();
    // Checks the focus and the scroll position together: the named widget must have the focus and
    // lie wholly inside the viewport.
    const auto focusedInSight = [&](const QString& key) {
      QWidget* focus = QApplication::focusWidget();
      return focus && focus->objectName() == key &&
             list->rect().contains(QRect(focus->mapTo(list, QPoint(0, 0)), focus->size()));
    };
    w.find("page-0-menu")->setFocus(Qt::TabFocusReason);
    for (int page = 1; page < 30; ++page) {
      // Sent to the window rather than to a card, since the widget with the focus changes at each
      // step, and the next card may get its widget only because of this key.
      QTest::keyClick(windowOf(w.panel), Qt::Key_Tab);
      QVERIFY2(focusedInSight(QString("page-%1-menu").arg(page)), qPrintable(QString::number(page)));
    }
    // The walk to the last card has scrolled the first one out of sight and taken its widget away,
    // so the way back cannot rest on widgets left over from the way down.
    QVERIFY(w.find("page-0") == nullptr);
    for (int page = 28; page >= 20; --page) {
      QTest::keyClick(windowOf(w.panel), Qt::Key_Backtab, Qt::ShiftModifier);
      QVERIFY2(focusedInSight(QString("page-%1-menu").arg(page)), qPrintable(QString::number(page)));
    }
  }

  // The page statuses follow the package's limits as well as the draft.
  void newLimitsReachTheCards() {
    Window w(10, {{1, 2, 3}, {4}});
    QVERIFY(!w.shown("page-0-status"));
    // The limits become 1 to 2 photos while the draft stays as it was: 3 photos are 1 too many.
    // Back at 3 to 15 the same page is within them and the status goes.
    w.editor->update([](FinishEditorState& s) { s.issued = makeIssued(1, 2); });
    QVERIFY(w.shown("page-0-status"));
    QCOMPARE(w.find<QLabel>("page-0-status")->text(), QString("1 too many"));
    w.editor->update([](FinishEditorState& s) { s.issued = makeIssued(3, 15); });
    QVERIFY(!w.shown("page-0-status"));
  }

  // Tab from elsewhere enters the list at the first card in sight, Shift+Tab at the last,
  // however the scrolling has shuffled the cards' widgets.
  void tabFromElsewhereEntersAtTheCardsInSight() {
    PageList many;
    for (int page = 0; page < 30; ++page) many.push_back({});
    Window w(4, many, {360, 400});
    // The panel keeps its 400 pixels, and the taller window has room below it for a field that can
    // hold the focus outside the list.
    w.window.resize(360, 440);
    auto* field = new QLineEdit(&w.window);
    field->setGeometry(0, 404, 360, 32);
    field->show();
    settleEvents();
    w.find("page-0-menu")->setFocus(Qt::TabFocusReason);
    // Walking to page 15 scrolls the list, so the widgets now in sight need not have been made in
    // page order. The Tab order has to come from the pages, not from the age of the widgets.
    for (int page = 1; page <= 15; ++page) QTest::keyClick(windowOf(w.panel), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("page-15-menu"));
    QWidget* list = w.find<QScrollArea>("pages-list")->viewport();
    std::vector<int> inSight;
    for (int page = 0; page < 30; ++page) {
      QWidget* menu = w.find(QString("page-%1-menu").arg(page));
      // Intersecting is enough here, unlike in the Tab walk: a menu button partly cut off by the
      // edge still counts as the first or last in sight.
      if (menu && menu->isVisible() && QRect(menu->mapTo(list, QPoint(0, 0)), menu->size()).intersects(list->rect())) {
        inSight.push_back(page);
      }
    }
    // With a single card in sight the first and the last would be the same, and entering at the
    // wrong end would go unnoticed.
    QVERIFY(inSight.size() >= 2);
    // Forward the list's scroll area comes first, for the arrow keys.
    click(field);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(windowOf(w.panel), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("pages-list"));
    QTest::keyClick(windowOf(w.panel), Qt::Key_Tab);
    settleEvents();
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("page-%1-menu").arg(inSight.front()));
    click(field);
    // Backwards the field leads straight to the last card in sight, without the extra stop at the
    // scroll area.
    QTest::keyClick(windowOf(w.panel), Qt::Key_Backtab, Qt::ShiftModifier);
    settleEvents();
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("page-%1-menu").arg(inSight.back()));
  }

  // A card out of sight is an item of the list to a screen reader: adding, deleting, renaming
  // or filling one is told, so the reader's count and names follow.
  void changesOutOfSightReachAScreenReader_data() {
    QTest::addColumn<PanelChange>("change");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("added") << PanelChange([](FinishEditorState& s) { s.addPage(); })
                           << static_cast<int>(QAccessible::ObjectCreated) << QString("Page 31");
    QTest::newRow("deleted") << PanelChange([](FinishEditorState& s) { s.deletePage(28); })
                             << static_cast<int>(QAccessible::ObjectDestroyed) << QString("Page 30");
    QTest::newRow("renamed") << PanelChange([](FinishEditorState& s) { s.renamePage(25, "Rings"); })
                             << static_cast<int>(QAccessible::NameChanged) << QString("Rings");
    QTest::newRow("filled") << PanelChange([](FinishEditorState& s) { s.putOnPage({photoId(1)}, 25); })
                            << static_cast<int>(QAccessible::DescriptionChanged) << QString("Page 26");
  }
  void changesOutOfSightReachAScreenReader() {
    QFETCH(PanelChange, change);
    QFETCH(int, type);
    QFETCH(QString, name);
    PageList many;
    for (int page = 0; page < 30; ++page) many.push_back({});
    Window w(4, many, {360, 400});
    // Makes sure the changed page has no widget, so whatever is heard comes from the list itself.
    QVERIFY(w.find("page-25") == nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.find("pages-list-content"));
    QVERIFY(list);
    // Counts the items a reader is offered, to be compared with the count after the change.
    const int before = list->childCount();
    std::vector<Heard> heard;
    // Keeps only events sent for the list's content. The item's name is read while the event is
    // delivered, since an item that is going away cannot be asked later; an event without an item
    // gets an empty name.
    kit::setAccessibleEventWitness([&heard](QAccessibleEvent& event) {
      if (!event.object() || event.object()->objectName() != "pages-list-content") return;
      QAccessibleInterface* item = event.accessibleInterface();
      heard.push_back({static_cast<int>(event.type()), item ? item->text(QAccessible::Name) : QString()});
    });
    // Declared after the vector the witness writes to, so it takes the witness off before the
    // vector goes, also when a failed check returns early.
    const auto restore = qScopeGuard([] { kit::setAccessibleEventWitness({}); });
    w.editor->update(change);
    settleEvents();
    QVERIFY2(std::find(heard.begin(), heard.end(), Heard{type, name}) != heard.end(), qPrintable(name));
    // One item more for an addition, one fewer for a deletion, and no change for a new name or
    // description. When the count changes, a reorder event has to be heard as well.
    const int delta = type == QAccessible::ObjectCreated ? 1 : type == QAccessible::ObjectDestroyed ? -1 : 0;
    QCOMPARE(list->childCount(), before + delta);
    if (delta != 0) QVERIFY(std::find_if(heard.begin(), heard.end(), [](const Heard& h) {
                              return h.type == QAccessible::ObjectReorder;
                            }) != heard.end());
  }

  void pressesOpenThePageAndTheRows() {
    Window w(6, {{1}, {2}});
    click(w.find("page-1-select"));
    QCOMPARE(w.state().openPage, std::optional<std::int64_t>(1));
    click(w.find("page-bin-select"));
    QVERIFY(w.state().bin);
    // The All photos row clears both other choices, the bin and the open page.
    click(w.find("page-all-select"));
    QVERIFY(!w.state().bin);
    QVERIFY(!w.state().openPage);
  }

  void dropsOnCardsAndRows() {
    Window w(10, {{1, 2}, {3}});
    // The second field is the page the photos come from; nullopt means they were on none.
    const auto onPage1 = EditorDragPayload(DragPhotos{ids({5, 6}), std::nullopt});
    QVERIFY(w.panel->dragHover(w.centreOf("page-1"), onPage1));
    QVERIFY(w.panel->dropAt(w.centreOf("page-1"), onPage1));
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{1, 2}, {3, 5, 6}}));
    // From outside any page the All photos row takes nothing.
    QVERIFY(!w.panel->dropAt(w.centreOf("page-all"), EditorDragPayload(DragPhotos{ids({7}), std::nullopt})));
    // The same row does take a photo that names its page: 5 leaves page 1, and 6 stays there.
    QVERIFY(w.panel->dropAt(w.centreOf("page-all"), EditorDragPayload(DragPhotos{ids({5}), 1})));
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{1, 2}, {3, 6}}));
    // A page dropped on another takes its place, so page 1 comes to stand before page 0.
    QVERIFY(w.panel->dropAt(w.centreOf("page-0"), EditorDragPayload(DragPage{1})));
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{3, 6}, {1, 2}}));
  }

  void aRefusedDragReadsFull() {
    // With at most 3 photos to a page, page 0 is full with the 3 it has.
    Window w(10, {{1, 2, 3}, {4}}, {360, 700}, 3);
    const auto drag = EditorDragPayload(DragPhotos{ids({5}), std::nullopt});
    QVERIFY(!w.panel->dragHover(w.centreOf("page-0"), drag));
    QCOMPARE(w.find<QLabel>("page-0-count")->text(), QString("Full: at most 3 photos"));
    // The reason for the refusal stands in for the count only while the drag is over the card;
    // leaving brings the count back.
    w.panel->dragLeave();
    QCOMPARE(w.find<QLabel>("page-0-count")->text(), QString("3 photos"));
  }

  void edgesScrollALongListWhileDragging() {
    PageList many;
    for (int i = 0; i < 30; ++i) many.push_back({});
    Window w(4, many, {360, 400});
    auto* bar = w.find<QScrollArea>("pages-list")->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const auto drag = EditorDragPayload(DragPage{0});
    auto* list = w.find<QScrollArea>("pages-list")->viewport();
    // 4 pixels above the viewport's lower edge, mapped to the panel, whose coordinates dragHover
    // takes.
    const QPoint bottom = list->mapTo(w.panel, QPoint(list->width() / 2, list->height() - 4));
    // Without a drag under way the edges are not there.
    w.panel->dragHover(bottom, drag);
    QCOMPARE(w.panel->autoScrollSpeed(), 0.0);
    w.panel->dragLeave();
    auto& session = EditorDragSession::of(*w.editor);
    // The session works in global coordinates and sets the drag going in the editor; from then on
    // the same spot scrolls the list.
    QVERIFY(session.start(drag, w.panel, QPixmap(), {}, w.panel->mapToGlobal(bottom)));
    QCOMPARE(w.panel->autoScrollSpeed(), 1.0);
    w.clock.advance(160ms);
    // 160 ms at full speed moves the list 90 pixels, or to its end if that comes sooner.
    QCOMPARE(bar->value(), std::min(90, bar->maximum()));
    w.clock.advance(100s);
    QCOMPARE(bar->value(), bar->maximum());
    // Dropping on the edge stops the list and moves no page.
    const PageList before = pagesOf(*w.state().draft());
    session.release(w.panel->mapToGlobal(bottom));
    QCOMPARE(w.panel->autoScrollSpeed(), 0.0);
    QCOMPARE(pagesOf(*w.state().draft()), before);
    QVERIFY(!w.state().dragging);
    // A cancelled drag stops it too.
    const QPoint top = list->mapTo(w.panel, QPoint(list->width() / 2, 4));
    QVERIFY(session.start(drag, w.panel, QPixmap(), {}, w.panel->mapToGlobal(top)));
    // Near the upper edge the speed is negative, towards the start of the list.
    QCOMPARE(w.panel->autoScrollSpeed(), -1.0);
    w.panel->cancelDrag();
    QVERIFY(!w.state().dragging);
    QCOMPARE(w.panel->autoScrollSpeed(), 0.0);
    // The list was last at its end, so it would have room to scroll up. A whole second on the
    // clock without movement shows that cancelling stopped it.
    const int stopped = bar->value();
    w.clock.advance(1s);
    QCOMPARE(bar->value(), stopped);
  }

  void stripPhotosDragOntoAnotherPage() {
    Window w(12, {{1, 2}, {3}});
    // The photos of a strip are looked up by key as rectangles; an empty one would mean that p2 is
    // not on show and the press below would miss it.
    const QRect tile = w.panel->rectForKey("page-0-photo-p2");
    QVERIFY(!tile.isEmpty());
    QWidget* strip = w.find("page-0-thumbs");
    const QPoint start = strip->mapFrom(w.panel, tile.center());
    press(strip, Qt::LeftButton, {}, start);
    // A vertical move starts the drag from a closed strip.
    moveTo(strip, start + QPoint(0, 12));
    QVERIFY(w.state().dragging);
    // Dragging a photo that was not selected selects it.
    QVERIFY(w.state().selected.count("p2"));
    release(w.panel, Qt::LeftButton, {}, w.centreOf("page-1"));
    QVERIFY(!w.state().dragging);
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{1}, {3, 2}}));
  }

  // A right click while a drag from a strip or a card's header runs opens no menu and keeps the
  // drag: only the left button's release ends it, and the drop lands where it is let go.
  void aRightClickDuringADragKeepsIt_data() {
    // The source is either a photo in a strip, which moves that photo, or a card's header, which
    // moves its whole page: page 0 let go over page 1 leaves 3 first and 1, 2 after it.
    QTest::addColumn<QString>("source");
    QTest::addColumn<PageList>("after");
    QTest::newRow("a strip photo") << QString("page-0-photo-p2") << PageList{{1}, {3, 2}};
    QTest::newRow("a card header") << QString("page-0-select") << PageList{{3}, {1, 2}};
  }
  void aRightClickDuringADragKeepsIt() {
    QFETCH(QString, source);
    QFETCH(PageList, after);
    Window w(12, {{1, 2}, {3}});
    const bool strip = source.contains("-photo-");
    QWidget* from = strip ? w.find("page-0-thumbs") : w.find(source);
    // A photo has only a rectangle within the strip, found through the panel, while a header is a
    // widget of its own.
    const QPoint start = strip ? from->mapFrom(w.panel, w.panel->rectForKey(source).center()) : from->rect().center();
    const QPoint moved = start + QPoint(0, 12);
    press(from, Qt::LeftButton, {}, start);
    moveTo(from, moved);
    QVERIFY(w.state().dragging);
    // The left button is still held from the press above, so these two events fall in the middle
    // of the drag.
    press(from, Qt::RightButton, {}, moved);
    release(from, Qt::RightButton, {}, moved);
    settleEvents();
    QVERIFY(!w.find("win-menu"));
    QVERIFY(w.state().dragging);
    moveTo(w.panel, w.centreOf("page-1"));
    release(w.panel, Qt::LeftButton, {}, w.centreOf("page-1"));
    QVERIFY(!w.state().dragging);
    QCOMPARE(pagesOf(*w.state().draft()), after);
  }

  void aHeldPressDragsSidewaysFromAClosedStrip() {
    Window w(12, {{1, 2}, {3}});
    QWidget* strip = w.find("page-0-thumbs");
    const QPoint start = strip->mapFrom(w.panel, w.panel->rectForKey("page-0-photo-p1").center());
    press(strip, Qt::LeftButton, {}, start);
    // Holding still for 400 ms starts the drag without any movement: not yet at 399, then with the
    // last millisecond.
    w.clock.advance(399ms);
    QVERIFY(!w.state().dragging);
    w.clock.advance(1ms);
    QVERIFY(w.state().dragging);
    release(w.panel, Qt::LeftButton, {}, w.centreOf("page-all"));
    QVERIFY(!w.state().dragging);
    // Let go over the All photos row, photo 1 leaves its page.
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{2}, {3}}));
  }

  void stripPressSelectsAndFocusesTheGallery() {
    Window w(12, {{1, 2}, {3}});
    QWidget* strip = w.find("page-0-thumbs");
    const QPoint at = strip->mapFrom(w.panel, w.panel->rectForKey("page-0-photo-p2").center());
    click(strip, Qt::LeftButton, {}, at);
    QCOMPARE(w.focusRequests, 1);
    QCOMPARE(w.state().openPage, std::optional<std::int64_t>(0));
    QVERIFY(w.state().selected == PhotoIdSet{"p2"});
    // Two quick Ctrl-presses, the second sent by the window as a double click, toggle twice.
    const QPoint first = strip->mapFrom(w.panel, w.panel->rectForKey("page-0-photo-p1").center());
    // Ctrl toggles p1 on and off again, which leaves p2 alone selected. If the double click were
    // dropped, p1 would still be selected with it.
    doubleClick(strip, Qt::LeftButton, Qt::ControlModifier, first);
    QVERIFY(w.state().selected == PhotoIdSet{"p2"});
  }

  // Photos of a page let go over a page tile of the gallery that is full stay where they were;
  // over the gallery's background they leave their page.
  void aStripDragOverAFullGalleryPage() {
    // At most 3 photos to a page makes page 1 full, so its tile has to refuse the drop.
    Window w(6, {{1, 2}, {3, 4, 5}}, {360, 700}, 3);
    // Makes room for the gallery, 740 pixels wide, to the right of the panel's 360.
    w.window.resize(1100, 700);
    auto* gallery = new GalleryWidget(*w.editor, &w.window);
    gallery->setGeometry(360, 0, 740, 700);
    gallery->show();
    settleEvents();
    QWidget* strip = w.find("page-0-thumbs");
    QWidget* grid = gallery->grid()->viewport();
    // Drags photo 1 from the strip to a spot in the gallery's grid. The start is worked out anew
    // each time, as an earlier drop may have changed the strip.
    const auto drag = [&](const QPoint& to) {
      const QPoint start = strip->mapFrom(w.panel, w.panel->rectForKey("page-0-photo-p1").center());
      press(strip, Qt::LeftButton, {}, start);
      moveTo(strip, start + QPoint(0, 12));
      QVERIFY(w.state().dragging);
      moveTo(grid, to);
      release(grid, Qt::LeftButton, {}, to);
      QVERIFY(!w.state().dragging);
    };
    drag(gallery->grid()->rectForKey("folder-1").center());
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{1, 2}, {3, 4, 5}}));
    // A refused drop must not leave an undo step behind that would undo nothing.
    QVERIFY(w.state().undoStack().empty());
    // 10 pixels above the grid's lower edge, away from the tiles.
    drag(QPoint(grid->width() / 2, grid->height() - 10));
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{2}, {3, 4, 5}}));
  }

  // The cards out of sight are only heights, so the list must be exactly as tall as the cards
  // would lay themselves out: every card seen while scrolling through has its own height, and
  // the list ends with the last one. Empty, short and full pages have different headers.
  void theListIsAsTallAsItsCards() {
    PageList many;
    int photo = 0;
    for (int page = 0; page < 20; ++page) {
      many.emplace_back();
      // Gives 0, 2 or 3 photos in turn: page 0 has none, page 1 has 1 + 1, page 2 has 2 + 1. Two
      // is below the least of 3, so all three kinds of header come up.
      for (int n = 0; n < page % 3 + (page % 3 ? 1 : 0); ++n) many.back().push_back(++photo);
    }
    Window w(60, many, {360, 400});
    QWidget* content = w.find("pages-list-content");
    QScrollBar* bar = w.find<QScrollArea>("pages-list")->verticalScrollBar();
    std::map<int, int> heights;
    // Goes down one viewport at a time. The last step is cut to the maximum, so the end of the
    // list is always visited before the loop breaks there.
    for (int at = 0;; at = std::min(at + bar->pageStep(), bar->maximum())) {
      bar->setValue(at);
      settleEvents();
      for (int page = 0; page < 20; ++page) {
        QWidget* card = w.find(QString("page-%1").arg(page));
        if (!card) continue;
        // The height the card would choose by itself: from its width where its layout depends on
        // that, otherwise from its size hint.
        const int wish = card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
        QCOMPARE(card->height(), wish);
        heights[page] = wish;
      }
      if (at == bar->maximum()) break;
    }
    // Each page has to have been seen at least once, or the sum below would miss a card.
    QCOMPARE(heights.size(), std::size_t(20));
    int total = 0;
    for (const auto& [page, height] : heights) total += height;
    // 20 cards have 19 gaps of 6 pixels between them, and nothing is added after the last.
    QCOMPARE(content->height(), total + 19 * 6);
  }

  void theStripToggleOpensAndAShrinkingPageClosesIt() {
    Window w(12, {{1, 2, 3, 4, 5, 6}});
    auto* toggle = w.find<QToolButton>("page-0-thumbs-toggle");
    QCOMPARE(toggle->toolTip(), QString("Show all photos"));
    toggle->click();
    QVERIFY(w.state().stripPages.count(0));
    QCOMPARE(toggle->toolTip(), QString("Show fewer"));
    // Five photos fit the closed strip, so the toggle has no more use and goes within the update.
    // The page is looked for among the open strips only after events are settled.
    w.editor->update([](FinishEditorState& s) { s.unassign({"p6"}); });
    QVERIFY(!w.shown("page-0-thumbs-toggle"));
    settleEvents();
    QVERIFY(w.state().stripPages.empty());
  }

  void pageMenuRunsItsEntries() {
    Window w(6, {{1}, {2}});
    w.find<QToolButton>("page-1-menu")->click();
    settleEvents();
    QVERIFY(w.find("page-1-rename"));
    QVERIFY(w.find("page-1-autoshow"));
    // The rows exist only while the menu is open, so the click on the button is settled before
    // they are looked up.
    w.choose("page-1-delete");
    QCOMPARE(pagesOf(*w.state().draft()), (PageList{{1}}));
  }

  void renameThroughTheDialog() {
    Window w(6, {{1}, {2}});
    w.find<QToolButton>("page-1-menu")->click();
    settleEvents();
    w.choose("page-1-rename");
    QVERIFY(w.shown("rename-page-dialog"));
    auto* field = w.find<QLineEdit>("rename-page-field");
    // A page without a name of its own offers its default title, counted from 1.
    QCOMPARE(field->text(), QString("Page 2"));
    QCOMPARE(field->maxLength(), 40);
    // Blanks at the ends are cut off and runs of them inside become one.
    field->setText("  Ceremony   and  rings ");
    w.find<QPushButton>("rename-page-save")->click();
    settleEvents();
    QCOMPARE(w.state().draft()->titleOf(1), std::string("Ceremony and rings"));
    QCOMPARE(w.focusRequests, 1);
  }

  void anAnswerAfterTheEditorWentChangesNothing() {
    Window w(6, {{1}, {2}});
    w.find<QToolButton>("page-0-menu")->click();
    settleEvents();
    w.choose("page-0-rename");
    auto* field = w.find<QLineEdit>("rename-page-field");
    QVERIFY(field);
    field->setText("Gone");
    // The editor goes while the dialog is still open. Saving then has to leave the title and the
    // focus alone, though the state can still be read for the check.
    w.editor->dispose();
    w.find<QPushButton>("rename-page-save")->click();
    settleEvents();
    QCOMPARE(w.state().draft()->titleOf(0), std::string("Page 1"));
    QCOMPARE(w.focusRequests, 0);
  }

  void rightClickOpensTheSizeMenu() {
    Window w(6, {{1}});
    click(w.find("page-0-select"), Qt::RightButton);
    settleEvents();
    QVERIFY(w.find("panel-size-small"));
    // The page's own menu has a rename row; its absence shows that the right button opened the
    // size menu instead.
    QVERIFY(!w.find("page-0-rename"));
    w.choose("panel-size-large");
    QCOMPARE(FinishEditorState::stripSize, ViewSize::large);
  }
};

// Makes the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(PagesPanelTest)
#include "pages_panel_test.moc"
