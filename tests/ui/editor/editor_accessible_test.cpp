// The editor's painted views as a screen reader meets them, through QAccessibleInterface
// alone: the gallery's page and photo tiles, the pages panel's cards and strips, the menus'
// rows and the viewer's filmstrip carry a name, a role and a state, and their actions choose a
// photo, put it on a page and open it without the mouse.

#include <QtTest>

#include <QAccessible>

#include "assets/assets.h"
#include "tests/ui/accessibility_walk.h"
#include "tests/ui/gallery/gallery_fixtures.h"
#include "tests/ui/window_pointer.h"
#include "ui/gallery/gallery_widget.h"
#include "ui/gallery/pages_panel.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/viewer/viewer_overlay.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using Action = QAccessibleActionInterface;

namespace {

// The gallery and the pages panel side by side over one loaded editor, in a shown window.
struct Editor {
  // Declared before the window so that it is destroyed after it: the gallery and the panel hold on
  // to this editor.
  LoadedEditor loaded;
  QWidget window;
  // Both widgets belong to the window, which deletes them.
  GalleryWidget* gallery;
  PagesPanel* panel;
  // The ids the gallery asked to open, in order. No viewer is built here.
  std::vector<std::string> opened;

  // The pages are lists of photo numbers; photos on none of them stay loose in the gallery. The
  // widths of 840 and 360 fill the window's 1200 without overlapping, so each click meets one
  // widget.
  Editor(int photos, const PageList& pages) : loaded(photos, pages) {
    window.resize(1200, 700);
    gallery = new GalleryWidget(*loaded.editor, &window);
    gallery->setGeometry(0, 0, 840, 700);
    gallery->onOpenViewer = [this](const std::string& id, const PhotoIds&) { opened.push_back(id); };
    panel = new PagesPanel(*loaded.editor, &window, &window);
    panel->setGeometry(840, 0, 360, 700);
    window.show();
    // The tests compare screen positions and send clicks through the window, so it has to be on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    gallery->refresh();
    kit::settleEvents();
  }
  // Menus and dialogs still open from a test are closed here, and their events handled, while the
  // editor they work on is alive.
  ~Editor() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    for (auto* menu : window.findChildren<QWidget*>("win-menu")) delete menu;
    kit::settleEvents();
  }

  FinishEditorState& state() { return loaded.state(); }
  // The interface belongs to Qt's accessibility cache; callers must not delete it.
  QAccessibleInterface* grid() const { return QAccessible::queryAccessibleInterface(gallery->grid()); }
  // The gallery's tile by its name.
  QAccessibleInterface* tile(const QString& name) const {
    // Name and role must both match, and null comes back when there is no such tile. A result is
    // good only as long as its tile exists, so the tests look a tile up again after a change.
    QAccessibleInterface* view = grid();
    for (int i = 0; i < view->childCount(); ++i) {
      if (view->child(i)->role() == QAccessible::ListItem && view->child(i)->text(QAccessible::Name) == name) {
        return view->child(i);
      }
    }
    return nullptr;
  }
  // Searched from the window, because an open menu is its child and not the gallery's.
  QAccessibleInterface* menuRow(const QString& name) { return findAccessible(&window, QAccessible::MenuItem, name); }
};

// Turns photo numbers into the set the selection is compared with: ids({4, 5}) holds the ids of
// photos 4 and 5, in whatever order they were chosen.
PhotoIdSet ids(std::initializer_list<int> numbers) {
  PhotoIdSet out;
  for (int n : numbers) out.insert(photoId(n));
  return out;
}

}  // namespace

class EditorAccessibleTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests. With animations off, settleEvents() is enough to reach the final
  // state.
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }

  void everyControlHasAName() {
    Editor e(5, {{1, 2}, {3}});
    VERIFY_EVERY_CONTROL_NAMED(&e.window);
    // The pages panel's icon buttons are named after what they do.
    QVERIFY(findAccessible(&e.window, QAccessible::Button, "Page 1 options"));
  }

  void tilesShowTheirNameRoleAndState() {
    Editor e(5, {{1, 2}, {3}});
    QAccessibleInterface* view = e.grid();
    QCOMPARE(view->role(), QAccessible::List);
    // The page tiles, then the photos not on a page.
    QVERIFY(view->childCount() >= 4);
    QCOMPARE(view->child(0)->text(QAccessible::Name), QString("Page 1"));
    QCOMPARE(view->child(0)->text(QAccessible::Description), QString("2 photos"));
    // Pages 1 and 2 take the first two places and photos 1 to 3 lie on them, so the third child is
    // the first loose photo, number 4.
    QCOMPARE(view->child(2)->text(QAccessible::Name), QString("IMG_4.jpg"));
    QAccessibleInterface* photo = e.tile("IMG_5.jpg");
    QVERIFY(photo);
    QVERIFY(photo->state().selectable && !photo->state().selected);
    // The accessible rectangle is in screen coordinates while the grid's is relative to its
    // viewport, so the latter is mapped before comparing.
    QCOMPARE(photo->rect().center(), e.gallery->grid()->viewport()->mapToGlobal(
                                         e.gallery->grid()->rectForKey("photo-p5").center()));
    // Looking up by position must lead back to the same tile, as a reader that follows the pointer
    // does.
    QCOMPARE(view->childAt(photo->rect().center().x(), photo->rect().center().y()), photo);
    // A click through the window is told as the tile's state.
    click(e.gallery->grid()->viewport(), Qt::LeftButton, {}, e.gallery->grid()->rectForKey("photo-p5").center());
    QVERIFY(photo->state().selected);
    QVERIFY(photo->state().focused);
    // The click moves the focus as well as the selection, and the view has to report the same tile
    // that reports itself focused.
    QCOMPARE(view->focusChild(), photo);
  }

  void photoTileActions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<PhotoIdSet>("selected");
    QTest::addColumn<bool>("opens");
    // Each row starts with photo 4 chosen and acts on photo 5. Pressing and focusing replace the
    // choice, toggling adds to it, and only pressing opens the photo.
    QTest::newRow("default: open") << Action::pressAction() << ids({5}) << true;
    QTest::newRow("toggle: chosen beside the others") << Action::toggleAction() << ids({4, 5}) << false;
    QTest::newRow("focus: the only chosen one") << Action::setFocusAction() << ids({5}) << false;
  }

  void photoTileActions() {
    QFETCH(QString, action);
    QFETCH(PhotoIdSet, selected);
    QFETCH(bool, opens);
    Editor e(5, {{1, 2}, {3}});
    e.loaded.editor->update([](FinishEditorState& s) { s.selected = {photoId(4)}; });
    QAccessibleInterface* photo = e.tile("IMG_5.jpg");
    QVERIFY(photo);
    // The first name in the list is taken as the default action, so the order matters and not just
    // the presence.
    QCOMPARE(photo->actionInterface()->actionNames().first(), Action::pressAction());
    QVERIFY(doAccessibleAction(photo, action));
    kit::settleEvents();
    QCOMPARE(e.state().selected, selected);
    QCOMPARE(e.opened, opens ? std::vector<std::string>{photoId(5)} : std::vector<std::string>{});
    // A second toggle takes the photo out again, as a second Ctrl+click does.
    if (action == Action::toggleAction()) {
      QVERIFY(doAccessibleAction(photo, action));
      QCOMPARE(e.state().selected, ids({4}));
    }
  }

  void photoChosenAndPutOnAPageThroughThePageMenu() {
    Editor e(5, {{1, 2}, {3}});
    // Has to come before the menu is opened: the row searched for below counts the chosen photos
    // in its text.
    QVERIFY(doAccessibleAction(e.tile("IMG_4.jpg"), Action::toggleAction()));
    QAccessibleInterface* page = e.tile("Page 2");
    QVERIFY(page);
    QVERIFY(doAccessibleAction(page, Action::showMenuAction()));
    kit::settleEvents();
    QAccessibleInterface* row = e.menuRow("Move 1 selected photo here");
    QVERIFY2(row, qPrintable(unnamedControls(&e.window).join(", ")));
    QVERIFY(row->state().focusable && !row->state().disabled);
    QVERIFY(doAccessibleAction(row, Action::pressAction()));
    kit::settleEvents();
    // Pages are counted from 0 in the state and from 1 in their names, so index 1 is "Page 2". It
    // held photo 3, and the moved photo goes behind it.
    QCOMPARE(e.state().draft()->page(1), (PhotoIds{photoId(3), photoId(4)}));
    // The page tile's default action opens it; its photos are the gallery's items now.
    QVERIFY(doAccessibleAction(e.tile("Page 2"), Action::pressAction()));
    kit::settleEvents();
    QCOMPARE(e.state().openPage, std::optional<std::int64_t>(1));
    // Photo 4 now lies on the open page and photo 5 on none, so the two checks together show that
    // the tiles were replaced.
    QVERIFY(e.tile("IMG_4.jpg"));
    QVERIFY(!e.tile("IMG_5.jpg"));
  }

  void menuRowsTellTheirCheckMarkAndShortcut() {
    Editor e(3, {});
    QVERIFY(doAccessibleAction(e.tile("IMG_1.jpg"), Action::showMenuAction()));
    kit::settleEvents();
    QAccessibleInterface* open = e.menuRow("Open");
    QVERIFY(open);
    // The shortcut is given as the row's description and kept out of its name, so rows can be
    // found by their plain label.
    QCOMPARE(open->text(QAccessible::Description), QString("Enter"));
    QVERIFY(doAccessibleAction(open, Action::pressAction()));
    kit::settleEvents();
    QCOMPARE(e.opened, std::vector<std::string>{photoId(1)});
    // Choosing a row must also remove the menu; the search for the next menu by the same object
    // name relies on it.
    QVERIFY(!e.window.findChild<QWidget*>("win-menu"));
    // The filter menu's rows: the filter in force is checked.
    test::click(e.gallery->pathBar()->filter());
    kit::settleEvents();
    QWidget* menu = e.window.findChild<QWidget*>("win-menu");
    QVERIFY(menu);
    QCOMPARE(QAccessible::queryAccessibleInterface(menu)->role(), QAccessible::PopupMenu);
    int checked = 0;
    walkAccessible(menu, [&](QAccessibleInterface* at) {
      if (at->role() == QAccessible::MenuItem && at->state().checked) ++checked;
    });
    // Exactly one filter is in force, so no mark and several marks are both failures.
    QCOMPARE(checked, 1);
    VERIFY_EVERY_CONTROL_NAMED(&e.window);
  }

  void goneTilesAreLetGo() {
    Editor e(5, {});
    QAccessibleInterface* photo = e.tile("IMG_2.jpg");
    QVERIFY(photo);
    // The id is kept because the pointer may dangle once the tile is gone, while an id can still
    // be looked up and gives null when it is no longer registered.
    const QAccessible::Id id = QAccessible::uniqueId(photo);
    const int before = e.grid()->childCount();
    e.loaded.editor->update([](FinishEditorState& s) { s.binPhotos({photoId(2)}); });
    kit::settleEvents();
    // Counted against the number before, so the check does not depend on what else the grid lists
    // as children.
    QCOMPARE(e.grid()->childCount(), before - 1);
    QVERIFY(!QAccessible::accessibleInterface(id));
    QVERIFY(!e.tile("IMG_2.jpg"));
  }

  void pagesPanelCardsAndStrips() {
    // A static setting shared by all editors in the process, so it is set before the panel is
    // built and stays in force afterwards.
    FinishEditorState::stripSize = ViewSize::small;
    Editor e(5, {{1, 2}, {3}});
    QAccessibleInterface* card = findAccessible(e.panel, QAccessible::Button, "Page 2");
    QVERIFY(card);
    QCOMPARE(card->text(QAccessible::Description), QString("1 photo"));
    // For a card, checked means that its page is the open one; it turns true below after the
    // press.
    QVERIFY(!card->state().checked);
    QVERIFY(findAccessible(e.panel, QAccessible::Button, "All photos"));
    QVERIFY(doAccessibleAction(card, Action::pressAction()));
    kit::settleEvents();
    QCOMPARE(e.state().openPage, std::optional<std::int64_t>(1));
    QVERIFY(card->state().checked);
    // The strip's photos are the items of a list; a press chooses one as a click does.
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(e.panel->findChild<QWidget*>("page-0-thumbs"));
    QVERIFY(strip);
    QCOMPARE(strip->role(), QAccessible::List);
    QAccessibleInterface* second = strip->child(1);
    QCOMPARE(second->text(QAccessible::Name), QString("IMG_2.jpg"));
    // The panel's rectangles are relative to the panel itself, so that is the widget to map from.
    QCOMPARE(second->rect().center(), e.panel->mapToGlobal(e.panel->rectForKey("page-0-photo-p2").center()));
    QVERIFY(doAccessibleAction(second, Action::pressAction()));
    kit::settleEvents();
    // The press replaces the selection: photo 2 alone is chosen, and the strip's item reports the
    // same.
    QCOMPARE(e.state().selected, ids({2}));
    QVERIFY(second->state().selected);
    VERIFY_EVERY_CONTROL_NAMED(e.panel);
  }

  // The cards out of sight, which are not widgets, are the page list's items: named, with
  // the card's actions; the menu brings the card into sight and opens there.
  void pagesOutOfSightAreTheListsItems() {
    PageList many;
    for (int page = 0; page < 30; ++page) many.push_back({});
    Editor e(4, many);
    // Thirty cards don't fit into the panel's 700 pixels, and the last one must have no widget
    // yet, or the test would not reach the list's own items.
    QVERIFY(!e.panel->findChild<QWidget*>("page-29"));
    QAccessibleInterface* last = findAccessible(e.panel, QAccessible::Button, "Page 30");
    QVERIFY(last);
    QCOMPARE(last->text(QAccessible::Description), QString("0 photos, Empty"));
    QVERIFY(doAccessibleAction(last, Action::showMenuAction()));
    kit::settleEvents();
    // Searched again after the menu action, which must have scrolled the list and built the card.
    QWidget* card = e.panel->findChild<QWidget*>("page-29");
    QVERIFY(card && card->isVisible());
    QVERIFY(e.menuRow("Rename"));
    VERIFY_EVERY_CONTROL_NAMED(e.panel);
  }

  void pageRenamedFromItsCardsMenu() {
    Editor e(3, {{1}});
    QAccessibleInterface* card = findAccessible(e.panel, QAccessible::Button, "Page 1");
    QVERIFY(doAccessibleAction(card, Action::showMenuAction()));
    kit::settleEvents();
    // Opens the dialog over the window. The test leaves it open, and the fixture's destructor
    // dismisses it.
    QVERIFY(doAccessibleAction(e.menuRow("Rename"), Action::pressAction()));
    kit::settleEvents();
    // The dialog's field is named by its label.
    QAccessibleInterface* field = findAccessible(&e.window, QAccessible::EditableText, "Page name");
    // On failure the message lists the controls without a name, which shows whether the field is
    // missing or merely unnamed.
    QVERIFY2(field, qPrintable(unnamedControls(&e.window).join(", ")));
    VERIFY_EVERY_CONTROL_NAMED(&e.window);
  }

  void filmstripItemsShowAndAreShown() {
    std::vector<ViewerPhoto> photos;
    for (int n = 1; n <= 4; ++n) {
      ViewerPhoto photo;
      photo.id = photoId(n);
      photo.name = "IMG_" + std::to_string(n) + ".jpg";
      photos.push_back(photo);
    }
    // Index 2 is IMG_3. The mark is set before the list is moved into the overlay.
    photos[2].highlight = true;
    QWidget window;
    window.resize(1000, 760);
    // The second argument is the photo shown first, so the strip's first item starts out selected.
    // The window owns the overlay.
    auto* overlay = new PhotoViewerOverlay(std::move(photos), 0, std::nullopt, true, &window);
    overlay->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    kit::settleEvents();
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(overlay->findChild<QWidget*>("viewer-filmstrip"));
    QVERIFY(strip);
    QCOMPARE(strip->child(0)->text(QAccessible::Name), QString("IMG_1.jpg"));
    QVERIFY(strip->child(0)->state().selected);
    QAccessibleInterface* third = strip->child(2);
    QCOMPARE(third->text(QAccessible::Description), QString("Highlight"));
    // The thumbnail's rectangle is relative to the overlay and is shifted by the overlay's place
    // on the screen.
    QCOMPARE(third->rect(), overlay->rectForKey("viewer-thumb-2").translated(overlay->mapToGlobal(QPoint(0, 0))));
    QVERIFY(doAccessibleAction(third, Action::pressAction()));
    kit::settleEvents();
    QCOMPARE(overlay->state().index(), 2);
    // The selection moves with the shown photo: the old item must lose it when the new one gains
    // it.
    QVERIFY(third->state().selected && !strip->child(0)->state().selected);
    VERIFY_EVERY_CONTROL_NAMED(&window);
  }
};

QTEST_MAIN(EditorAccessibleTest)
#include "editor_accessible_test.moc"
