#include <QtTest>

#include <QScopeGuard>
#include <QScrollBar>
#include <QToolButton>

#include <memory>
#include <mutex>
#include <set>

#include "tests/ui/gallery/gallery_fixtures.h"
#include "tests/ui/window_picture.h"
#include "tests/ui/window_pointer.h"
#include "ui/gallery/gallery_paint.h"
#include "ui/gallery/gallery_widget.h"
#include "ui/kit/animation.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using namespace std::chrono_literals;

using ViewChange = std::function<void(FinishEditorState&)>;
Q_DECLARE_METATYPE(ViewChange)

namespace {

ReviewRoundRecord openRound() {
  ReviewRoundRecord r;
  r.round = 1;
  r.status = ReviewRoundStatus::open;
  return r;
}

// A gallery in a shown window over a loaded editor.
struct Shown {
  LoadedEditor loaded;
  QWidget window;
  GalleryWidget* gallery;
  std::vector<std::pair<std::string, PhotoIds>> opened;

  Shown(int photos, const PageList& pages, QSize size = QSize(900, 700), const std::vector<int>& bin = {},
        const std::function<void(SubmissionPhotoV2&)>& marks = {})
      : loaded(photos, pages, bin, {}, 15, marks) {
    window.resize(size);
    gallery = new GalleryWidget(*loaded.editor, &window);
    gallery->setGeometry(QRect(QPoint(0, 0), size));
    gallery->onOpenViewer = [this](const std::string& id, const PhotoIds& shown) { opened.emplace_back(id, shown); };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    gallery->refresh();
  }
  ~Shown() {
    for (auto* menu : window.findChildren<QWidget*>("win-menu")) delete menu;
  }

  GalleryGridView* grid() const { return gallery->grid(); }
  QWidget* viewport() const { return grid()->viewport(); }
  FinishEditorState& state() { return loaded.state(); }
  QPoint centre(const QString& key) const { return grid()->rectForKey(key).center(); }
  void click(const QString& key, Qt::KeyboardModifiers mods = {}) {
    test::click(viewport(), Qt::LeftButton, mods, centre(key));
  }
  // Presses the key's tile, moves past the drag distance, then to the target, and releases.
  void drag(const QString& from, QPoint to) {
    const QPoint start = centre(from);
    press(viewport(), Qt::LeftButton, {}, start);
    moveTo(viewport(), start + QPoint(12, 12));
    moveTo(viewport(), to);
    release(viewport(), Qt::LeftButton, {}, to);
  }
  QWidget* menuRow(const QString& key) {
    auto* popup = window.findChild<QWidget*>("win-menu");
    return popup ? popup->findChild<QWidget*>(key) : nullptr;
  }
  void chooseRow(const QString& key) {
    auto* popup = window.findChild<QWidget*>("win-menu");
    QVERIFY(popup);
    auto* row = popup->findChild<QWidget*>(key);
    QVERIFY(row);
    test::click(row);
    kit::settleEvents();
  }
};

// The pictures the editor's image cache decoded, as (path, width); decodes run on the pool.
struct Decodes {
  std::mutex mutex;
  std::set<std::pair<QString, int>> asked;

  kit::ImageCache::Decoder decoder(std::shared_ptr<Decodes> self) {
    return [self](const QString& path, int width) {
      const std::lock_guard lock(self->mutex);
      self->asked.emplace(path, width);
      QImage image(8, 6, QImage::Format_RGB32);
      image.fill(Qt::darkCyan);
      return image;
    };
  }
  std::set<std::pair<QString, int>> all() {
    const std::lock_guard lock(mutex);
    return asked;
  }
};

// The pictures the tiles in sight at the grid's offset show: a photo's thumbnail at the grid's
// width, the first three photos of a page at the page tile's.
std::set<std::pair<QString, int>> inSight(const GalleryGridView& grid, const FinishEditorState& s) {
  std::set<std::pair<QString, int>> out;
  const QRectF sight(0, grid.offset(), grid.viewport()->width(), grid.viewport()->height());
  const auto thumb = [&](const std::string& id, int width) { out.emplace(QString::fromStdString(s.thumbs.at(id)), width); };
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    if (!grid.layout().tileRect(static_cast<std::int64_t>(i)).intersects(sight)) continue;
    if (const auto* id = std::get_if<std::string>(&s.items[i])) {
      thumb(*id, gallery_metrics::kThumbWidth);
    } else {
      const auto& page = s.draft()->page(static_cast<std::size_t>(std::get<std::int64_t>(s.items[i])));
      for (std::size_t k = 0; k < std::min<std::size_t>(page.size(), 3); ++k) thumb(page[k], gallery_metrics::kFolderThumbWidth);
    }
  }
  return out;
}

}  // namespace

class GalleryWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { kit::setAnimationScale(0); }
  void keysOfTheControls();
  void paintedItemsAnswerTheirKeys();
  void busyDisablesNewPage();
  void emptyViewShowsItsText();
  void clickSelectsAndDoubleClickOpensTheViewer();
  void fastDoubleClicksOnAPhoto_data();
  void fastDoubleClicksOnAPhoto();
  void doubleClickOnAPageTileOpensIt_data();
  void doubleClickOnAPageTileOpensIt();
  void emptyPageKeepsTheBackgroundMenu();
  void bandSelectsFromTheBackground();
  void aSelectionChangeRepaintsOnlyItsTile();
  void anEditRepaintsOnlyTheTilesItChanged();
  void widthSwitchesTheColumns();
  void photoDraggedOntoAPageTile();
  void photoDraggedOutOfItsPage();
  void escapeLikeCancelDropsNothing();
  void photoMenuRejects();
  void backgroundMenuOnRightRelease();
  void sizeButtonCycles();
  void hoverPreviewAfterRest();
  void galleryGoneWhileAMenuIsOpen();
  void tooltipsOfThePaintedMarks();
  void anotherViewStartsAtTheTop();
  void aSwitchedViewLooksAsOneOpenedOnIt_data();
  void aSwitchedViewLooksAsOneOpenedOnIt();
  void paintsAndDecodesOnlyWhatIsInSight_data();
  void paintsAndDecodesOnlyWhatIsInSight();
  void aFolderIsDrawnAgainWhenWhatItShowsChanges();
};

void GalleryWidgetTest::keysOfTheControls() {
  Shown s(6, {{1}});
  for (const char* key : {"folder-up", "photo-filter", "view-size", "new-folder", "folder-item-count"}) {
    QVERIFY2(s.gallery->findChild<QWidget*>(key), key);
  }
  QCOMPARE(s.gallery->pathBar()->count()->text(), QString("6 items"));
  QVERIFY(!s.gallery->pathBar()->up()->isEnabled());
  QVERIFY(s.gallery->pathBar()->restoreAll()->isHidden());
  s.loaded.editor->update([](FinishEditorState& st) { st.setBin(true); });
  QVERIFY(s.gallery->pathBar()->up()->isEnabled());
}

void GalleryWidgetTest::paintedItemsAnswerTheirKeys() {
  Shown s(6, {{1}, {2}});
  s.loaded.editor->update([](FinishEditorState& st) { st.filter = GalleryFilter::onPage; });
  // The flat view shows p1 and p2 with their page titles.
  for (const QString key : {"mark-p1", "page-badge-p2"}) {
    const QRect r = s.grid()->rectForKey(key);
    QVERIFY2(!r.isEmpty(), qPrintable(key));
    QCOMPARE(s.grid()->keyAt(r.center()), key);
  }
  // The tile holds its image; below it, the name line answers for the tile.
  const QRect tile = s.grid()->rectForKey("photo-p1");
  QVERIFY(tile.contains(s.grid()->rectForKey("mark-p1")));
  QCOMPARE(s.grid()->keyAt(QPoint(tile.left() + 4, tile.bottom() - 4)), QString("photo-p1"));
  QVERIFY(s.grid()->rectForKey("mark-p3").isEmpty());  // filtered out
  s.loaded.editor->update([](FinishEditorState& st) { st.filter = GalleryFilter::all; });
  QCOMPARE(s.grid()->keyAt(s.centre("folder-1")), QString("folder-1"));
  QCOMPARE(s.grid()->keyAt(s.centre("folder-1-note")), QString("folder-1-note"));
  QVERIFY(s.grid()->rectForKey("page-badge-p3").isEmpty());
}

void GalleryWidgetTest::busyDisablesNewPage() {
  Shown s(4, {});
  QVERIFY(s.gallery->pathBar()->newPage()->isEnabled());
  s.loaded.editor->update([](FinishEditorState& st) { st.openRound = openRound(); });
  QVERIFY(!s.gallery->pathBar()->newPage()->isEnabled());
  click(s.gallery->pathBar()->newPage());
  QCOMPARE(s.state().draft()->pageCount(), std::size_t(0));
}

void GalleryWidgetTest::emptyViewShowsItsText() {
  Shown s(3, {});
  QVERIFY(s.gallery->emptyText()->isHidden());
  s.loaded.editor->update([](FinishEditorState& st) { st.search = "nothing like it"; });
  QVERIFY(!s.gallery->emptyText()->isHidden());
  QCOMPARE(s.gallery->emptyText()->text(), QString("No photo matches."));
  QCOMPARE(s.gallery->pathBar()->count()->text(), QString("0 items"));
  s.loaded.editor->update([](FinishEditorState& st) { st.search.clear(); });
  QVERIFY(s.gallery->emptyText()->isHidden());
}

void GalleryWidgetTest::clickSelectsAndDoubleClickOpensTheViewer() {
  Shown s(6, {});
  s.click("mark-p2");
  QCOMPARE(s.state().selected, PhotoIdSet{"p2"});
  s.loaded.clock.advance(379ms);
  s.click("mark-p2");
  QCOMPARE(s.opened.size(), std::size_t(1));
  QCOMPARE(s.opened[0].first, std::string("p2"));
  QCOMPARE(s.opened[0].second, ids({1, 2, 3, 4, 5, 6}));
  s.loaded.clock.advance(1000ms);
  s.click("mark-p4", Qt::ControlModifier);
  QCOMPARE(s.state().selected, (PhotoIdSet{"p2", "p4"}));
  s.loaded.clock.advance(380ms);
  s.click("mark-p4", Qt::ControlModifier);
  QCOMPARE(s.opened.size(), std::size_t(1));
  // A click on the name line under the image is no click on the photo.
  const QRect tile = s.grid()->rectForKey("photo-p5");
  click(s.viewport(), Qt::LeftButton, {}, QPoint(tile.center().x(), tile.bottom() - 4));
  QCOMPARE(s.state().selected, PhotoIdSet{"p2"});
  // Two quick clicks on two photos are two clicks.
  s.loaded.clock.advance(1000ms);
  s.click("mark-p5");
  s.click("mark-p6");
  QCOMPARE(s.opened.size(), std::size_t(1));
  QCOMPARE(s.state().selected, PhotoIdSet{"p6"});
}

// Two clicks as a quick hand makes them: the window sends the second press as a double click.
void GalleryWidgetTest::fastDoubleClicksOnAPhoto_data() {
  QTest::addColumn<int>("mods");
  QTest::addColumn<int>("pause");  // between the clicks, on the editor's clock
  QTest::addColumn<bool>("opens");
  QTest::addColumn<QStringList>("selected");
  QTest::newRow("at once") << 0 << 0 << true << QStringList{"p2"};
  QTest::newRow("379 ms apart") << 0 << 379 << true << QStringList{"p2"};
  QTest::newRow("380 ms apart") << 0 << 380 << false << QStringList{"p2"};
  QTest::newRow("Ctrl toggles twice") << int(Qt::ControlModifier) << 0 << false << QStringList{"p4"};
  QTest::newRow("Meta toggles twice") << int(Qt::MetaModifier) << 0 << false << QStringList{"p4"};
  QTest::newRow("Shift selects the range") << int(Qt::ShiftModifier) << 0 << false << QStringList{"p2", "p3", "p4"};
}

void GalleryWidgetTest::fastDoubleClicksOnAPhoto() {
  QFETCH(int, mods);
  QFETCH(int, pause);
  QFETCH(bool, opens);
  QFETCH(QStringList, selected);
  Shown s(6, {});
  s.click("mark-p4");  // the selection and the anchor
  s.loaded.clock.advance(1000ms);
  const auto wait = [&] { s.loaded.clock.advance(std::chrono::milliseconds(pause)); };
  doubleClick(s.viewport(), Qt::LeftButton, Qt::KeyboardModifiers(mods), s.centre("mark-p2"),
              pause > 0 ? std::function<void()>(wait) : std::function<void()>());
  QCOMPARE(s.opened.size(), std::size_t(opens ? 1 : 0));
  if (opens) QCOMPARE(s.opened[0].first, std::string("p2"));
  QStringList now;
  for (const auto& id : s.state().selected) now << QString::fromStdString(id);
  now.sort();
  QCOMPARE(now, selected);
}

void GalleryWidgetTest::doubleClickOnAPageTileOpensIt_data() {
  QTest::addColumn<int>("pause");
  QTest::addColumn<bool>("opens");
  QTest::newRow("at once") << 0 << true;
  QTest::newRow("within the interval") << 399 << true;
  QTest::newRow("after the interval") << 400 << false;
}

void GalleryWidgetTest::doubleClickOnAPageTileOpensIt() {
  QFETCH(int, pause);
  QFETCH(bool, opens);
  Shown s(6, {{1}, {2}});
  s.gallery->setFolderDoubleClickInterval(400ms);
  const auto wait = [&] { s.loaded.clock.advance(std::chrono::milliseconds(pause)); };
  doubleClick(s.viewport(), Qt::LeftButton, {}, s.centre("folder-1"),
              pause > 0 ? std::function<void()>(wait) : std::function<void()>());
  QCOMPARE(s.state().openPage, opens ? std::optional<std::int64_t>(1) : std::nullopt);
  if (!opens) QCOMPARE(s.state().selectedPage, std::optional<std::int64_t>(1));
}

// An empty page shows its text where the grid is, and a right-click there still has the
// background menu, with the way up.
void GalleryWidgetTest::emptyPageKeepsTheBackgroundMenu() {
  Shown s(3, {{}});
  s.loaded.editor->update([](FinishEditorState& st) { st.openFolder(0); });
  QLabel* text = s.gallery->emptyText();
  QVERIFY(text->isVisible());
  const QPoint onText = text->mapTo(s.window.window(), text->rect().center());
  QTest::mouseClick(s.window.windowHandle(), Qt::RightButton, {}, onText);
  kit::settleEvents();
  auto* popup = s.window.findChild<QWidget*>("win-menu");
  QVERIFY(popup);
  QVERIFY(s.menuRow("menu-size-large"));
  // New page, Rename this page, then Up one level: the enabled rows before the sizes.
  for (int i = 0; i < 3; ++i) QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  kit::settleEvents();
  QCOMPARE(s.state().openPage, std::nullopt);
  QCOMPARE(s.state().selectedPage, std::optional<std::int64_t>(0));
}

// The band as a hand draws it: pressed on the background, moved over tiles, let go.
void GalleryWidgetTest::bandSelectsFromTheBackground() {
  Shown s(12, {});
  const auto beside = [&](const QString& key) {  // in the left inset, level with the tile
    return QPoint(4, s.centre(key).y());
  };
  const auto band = [&](QPoint from, QPoint to, Qt::KeyboardModifiers mods) {
    press(s.viewport(), Qt::LeftButton, mods, from);
    moveTo(s.viewport(), from + QPoint(3, 0), mods);
    moveTo(s.viewport(), to, mods);
    release(s.viewport(), Qt::LeftButton, mods, to);
  };
  QVERIFY(s.grid()->keyAt(beside("mark-p1")).isEmpty());
  band(beside("mark-p1"), s.centre("mark-p2"), {});
  QCOMPARE(s.state().selected, (PhotoIdSet{"p1", "p2"}));
  // With Ctrl the band toggles against the selection it started from: from beside the second
  // row up to the first row's second photo.
  const std::int64_t columns = s.state().photoColumns;
  QVERIFY(columns >= 2);
  const auto photo = [](std::int64_t n) { return "p" + std::to_string(n); };
  const QString below = QString::fromStdString("mark-" + photo(columns + 1));
  band(beside(below), s.centre("mark-p2"), Qt::ControlModifier);
  QCOMPARE(s.state().selected, (PhotoIdSet{photo(columns + 1), photo(columns + 2)}));
  // A quick double click on the background is two clicks there, each emptying the selection.
  doubleClick(s.viewport(), Qt::LeftButton, {}, beside(below), [&] {
    QVERIFY(s.state().selected.empty());
    s.loaded.editor->update([](FinishEditorState& st) { st.selected = {"p3"}; });
  });
  QVERIFY(s.state().selected.empty());
  QVERIFY(s.opened.empty());
}

void GalleryWidgetTest::aSelectionChangeRepaintsOnlyItsTile() {
  Shown s(200, {});
  QCoreApplication::processEvents();
  QVERIFY(s.grid()->paintedTiles() > 10);
  s.loaded.editor->update([](FinishEditorState& st) { st.selected = {"p3"}; });
  QCoreApplication::processEvents();
  QCOMPARE(s.grid()->paintedTiles(), std::int64_t(1));
  s.loaded.editor->update([](FinishEditorState& st) { st.selected = {"p4"}; });
  QCoreApplication::processEvents();
  QCOMPARE(s.grid()->paintedTiles(), std::int64_t(2));
}

// Twelve pages of two photos in sight and the unassigned photos after them: each step repaints
// the tiles whose page it changed, and a change in the number of pages repaints them all.
void GalleryWidgetTest::anEditRepaintsOnlyTheTilesItChanged() {
  PageList pages;
  for (int p = 0; p < 12; ++p) pages.push_back({2 * p + 1, 2 * p + 2});
  Shown s(40, pages);
  QCoreApplication::processEvents();
  QVERIFY(s.grid()->paintedTiles() > 12);
  const auto painted = [&](const std::function<void(FinishEditorState&)>& step) {
    s.loaded.editor->update(step);
    QCoreApplication::processEvents();
    return s.grid()->paintedTiles();
  };
  // A changed tile repaints with the neighbours its margin touches.
  QVERIFY(painted([](FinishEditorState& st) { st.moveTo({"p1"}, 1); }) <= 4);
  QVERIFY(painted([](FinishEditorState& st) { st.undo(); }) <= 4);
  QVERIFY(painted([](FinishEditorState& st) { st.redo(); }) <= 4);
  QVERIFY(painted([](FinishEditorState& st) { st.renamePage(5, "Church"); }) <= 3);
  // A photo put on a page leaves the unassigned photos: the tiles after it move up.
  QVERIFY(painted([](FinishEditorState& st) { st.putOnPage({"p30"}, 0); }) > 12);
  QVERIFY(painted([](FinishEditorState& st) { st.deletePage(11); }) > 12);
}

void GalleryWidgetTest::widthSwitchesTheColumns() {
  Shown s(20, {});
  const auto wide = s.state().photoColumns;
  s.gallery->resize(400, 700);
  kit::settleEvents();
  s.gallery->refresh();
  QVERIFY(s.state().photoColumns < wide);
  QCOMPARE(s.state().photoColumns, std::int64_t(2));
}

void GalleryWidgetTest::photoDraggedOntoAPageTile() {
  Shown s(6, {{1}, {}});
  s.loaded.editor->update([](FinishEditorState& st) { st.selected = {"p2", "p3"}; });
  s.drag("mark-p3", s.centre("folder-1"));
  QCOMPARE(pagesOf(*s.state().draft()), (PageList{{1}, {2, 3}}));
  QVERIFY(!s.state().dragging);
  QVERIFY(!EditorDragSession::of(*s.loaded.editor).ghost());
  // A page tile dragged onto another moves the page.
  s.drag("folder-0", s.centre("folder-1"));
  QCOMPARE(pagesOf(*s.state().draft()), (PageList{{2, 3}, {1}}));
}

void GalleryWidgetTest::photoDraggedOutOfItsPage() {
  Shown s(6, {{1, 2, 3}});
  s.loaded.editor->update([](FinishEditorState& st) { st.openFolder(0); });
  // Onto the right half of another photo of the page: a reorder.
  const QRect third = s.grid()->rectForKey("mark-p3");
  s.drag("mark-p1", QPoint(third.right() - 4, third.center().y()));
  QCOMPARE(pagesOf(*s.state().draft()), (PageList{{2, 3, 1}}));
  // Onto the page's own background: refused.
  s.drag("mark-p1", QPoint(4, s.viewport()->height() - 6));
  QCOMPARE(pagesOf(*s.state().draft()), (PageList{{2, 3, 1}}));
  QCOMPARE(s.state().undoStack().size(), std::size_t(1));
}

void GalleryWidgetTest::escapeLikeCancelDropsNothing() {
  Shown s(6, {{1}});
  const QPoint start = s.centre("mark-p2");
  press(s.viewport(), Qt::LeftButton, {}, start);
  moveTo(s.viewport(), start + QPoint(12, 12));
  QVERIFY(s.state().dragging);
  EditorDragSession::of(*s.loaded.editor).cancel();
  QVERIFY(!s.state().dragging);
  moveTo(s.viewport(), s.centre("folder-0"));
  release(s.viewport(), Qt::LeftButton, {}, s.centre("folder-0"));
  QCOMPARE(pagesOf(*s.state().draft()), (PageList{{1}}));
}

void GalleryWidgetTest::photoMenuRejects() {
  Shown s(6, {});
  click(s.viewport(), Qt::RightButton, {}, s.centre("mark-p3"));
  kit::settleEvents();
  QCOMPARE(s.state().selected, PhotoIdSet{"p3"});
  QVERIFY(s.menuRow("photo-move"));
  s.chooseRow("photo-delete");
  QCOMPARE(numbers(s.state().draft()->bin()), std::vector<int>{3});
  QVERIFY(s.state().selected.empty());
}

void GalleryWidgetTest::backgroundMenuOnRightRelease() {
  Shown s(4, {});
  const QPoint empty(s.viewport()->width() / 2, s.viewport()->height() - 10);
  QVERIFY(s.grid()->keyAt(empty).isEmpty());
  press(s.viewport(), Qt::RightButton, {}, empty);
  kit::settleEvents();
  QVERIFY(!s.window.findChild<QWidget*>("win-menu"));
  release(s.viewport(), Qt::RightButton, {}, empty);
  kit::settleEvents();
  QVERIFY(s.menuRow("menu-size-large"));
  s.chooseRow("menu-size-large");
  QCOMPARE(FinishEditorState::viewSize, ViewSize::large);
  FinishEditorState::viewSize = ViewSize::medium;
}

void GalleryWidgetTest::sizeButtonCycles() {
  Shown s(4, {});
  auto* size = s.gallery->pathBar()->size();
  QCOMPARE(size->toolTip(), QString("Medium photos. Click to change the size."));
  click(size);
  QCOMPARE(FinishEditorState::viewSize, ViewSize::large);
  QCOMPARE(size->toolTip(), QString("Large photos. Click to change the size."));
  FinishEditorState::viewSize = ViewSize::medium;
}

void GalleryWidgetTest::hoverPreviewAfterRest() {
  Shown s(4, {});
  s.loaded.editor->update([](FinishEditorState& st) { st.previews["p2"] = "/nowhere/p2.jpg"; });
  HoverPreview* hover = s.gallery->hoverPreview();
  moveTo(s.viewport(), s.centre("mark-p2"));
  QVERIFY(hover->armed());
  s.loaded.clock.advance(449ms);
  QVERIFY(!hover->frame());
  s.loaded.clock.advance(1ms);
  QVERIFY(hover->frame());
  QCOMPARE(hover->frame()->objectName(), QString("hover-preview"));
  QCOMPARE(hover->frame()->width(), 420);
  press(s.viewport(), Qt::LeftButton, {}, s.centre("mark-p2"));
  QVERIFY(!hover->frame());
  release(s.viewport(), Qt::LeftButton, {}, s.centre("mark-p2"));
  // No preview for a photo without any image file, and none at the extra large size.
  moveTo(s.viewport(), s.centre("mark-p3"));
  QVERIFY(!hover->armed());
  s.loaded.editor->update([](FinishEditorState&) { FinishEditorState::viewSize = ViewSize::extraLarge; });
  moveTo(s.viewport(), s.centre("mark-p2"));
  QVERIFY(!hover->armed());
  FinishEditorState::viewSize = ViewSize::medium;
}

void GalleryWidgetTest::galleryGoneWhileAMenuIsOpen() {
  Shown s(4, {});
  click(s.viewport(), Qt::RightButton, {}, s.centre("mark-p1"));
  kit::settleEvents();
  QVERIFY(s.menuRow("photo-delete"));
  delete s.gallery;
  kit::settleEvents();
  QVERIFY(!s.window.findChild<QWidget*>("win-menu"));
  QVERIFY(s.state().draft()->bin().empty());
}

void GalleryWidgetTest::tooltipsOfThePaintedMarks() {
  Shown s(4, {}, QSize(900, 700), {}, [](SubmissionPhotoV2& photo) {
    if (photo.photoId == "p2") photo.caption = "Brighter, please";
    if (photo.photoId == "p3") photo.highlight = photo.creation = true;
  });
  const QRect two = s.grid()->rectForKey("mark-p2");
  QCOMPARE(s.grid()->toolTipAt(QPoint(two.left() + 14, two.bottom() - 14)), QString("Brighter, please"));
  QCOMPARE(s.grid()->toolTipAt(two.center()), QString());
  const QRect three = s.grid()->rectForKey("mark-p3");
  QCOMPARE(s.grid()->toolTipAt(QPoint(three.right() - 14, three.bottom() - 14)), QString("Creation"));
  QCOMPARE(s.grid()->toolTipAt(QPoint(three.right() - 34, three.bottom() - 14)), QString("Highlight"));
}

void GalleryWidgetTest::anotherViewStartsAtTheTop() {
  Shown s(300, {{1, 2}});
  s.grid()->setOffset(900);
  QCOMPARE(s.grid()->offset(), 900.0);
  s.loaded.editor->update([](FinishEditorState& st) { st.selected = {"p9"}; });
  QCOMPARE(s.grid()->offset(), 900.0);  // a selection keeps the place
  s.loaded.editor->update([](FinishEditorState& st) { st.setBin(true); });  // as the pages panel's row does
  QCOMPARE(s.grid()->offset(), 0.0);
}

void GalleryWidgetTest::aSwitchedViewLooksAsOneOpenedOnIt_data() {
  QTest::addColumn<PageList>("pages");
  QTest::addColumn<ViewChange>("before");
  QTest::addColumn<bool>("scrolled");  // down the grid before the switch
  QTest::addColumn<ViewChange>("change");
  QTest::addColumn<bool>("toTop");  // the switch takes the grid to its top
  PageList everyPhoto(1);
  for (int photo = 1; photo <= 40; ++photo) everyPhoto[0].push_back(photo);
  const ViewChange openPage = [](FinishEditorState& s) { s.openFolder(0); };
  const ViewChange onPage = [](FinishEditorState& s) { s.filter = GalleryFilter::onPage; };
  // The page holding every photo and the filter "On a page" show the same photos, the filter
  // with each photo's page after its name.
  QTest::newRow("the open page, then On a page") << everyPhoto << openPage << false << onPage << false;
  QTest::newRow("On a page, then the page") << everyPhoto << onPage << false << openPage << true;
  // The All photos row over the top level it already shows.
  QTest::newRow("All photos at the top level") << PageList{} << ViewChange([](FinishEditorState&) {}) << true
                                               << ViewChange([](FinishEditorState& s) { s.goTop(); }) << true;
  QTest::newRow("the open page again under a search")
      << everyPhoto << ViewChange([](FinishEditorState& s) {
           s.openFolder(0);
           s.search = "img_";
         })
      << true << openPage << true;
}

// A switch between views repaints what the switch changed: afterwards the gallery shows what a
// gallery opened on that view shows, at the top where the move to that view says so.
void GalleryWidgetTest::aSwitchedViewLooksAsOneOpenedOnIt() {
  QFETCH(PageList, pages);
  QFETCH(ViewChange, before);
  QFETCH(bool, scrolled);
  QFETCH(ViewChange, change);
  QFETCH(bool, toTop);
  // Room beside the gallery for a fresh one.
  Shown s(40, pages, QSize(1800, 700));
  s.gallery->setGeometry(0, 0, 900, 700);
  s.loaded.editor->update(before);
  kit::settleEvents();
  if (scrolled) s.grid()->setOffset(300);
  kit::settleEvents();
  const double offset = s.grid()->offset();
  s.loaded.editor->update(change);
  QCOMPARE(s.grid()->offset(), toTop ? 0.0 : offset);
  auto* fresh = new GalleryWidget(*s.loaded.editor, &s.window);
  const auto gone = qScopeGuard([fresh] { delete fresh; });
  fresh->setGeometry(900, 0, 900, 700);
  fresh->show();
  fresh->grid()->setOffset(s.grid()->offset());
  QTRY_VERIFY_WITH_TIMEOUT(shownPart(s.gallery) == shownPart(fresh), 5000);
}

void GalleryWidgetTest::paintsAndDecodesOnlyWhatIsInSight_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<double>("at");  // where the grid is scrolled to, as a part of its range
  QTest::newRow("medium, top") << static_cast<int>(ViewSize::medium) << 0.0;
  QTest::newRow("medium, middle") << static_cast<int>(ViewSize::medium) << 0.5;
  QTest::newRow("medium, bottom") << static_cast<int>(ViewSize::medium) << 1.0;
  QTest::newRow("small, middle") << static_cast<int>(ViewSize::small) << 0.5;
  QTest::newRow("extra large, bottom") << static_cast<int>(ViewSize::extraLarge) << 1.0;
}

void GalleryWidgetTest::paintsAndDecodesOnlyWhatIsInSight() {
  QFETCH(int, size);
  QFETCH(double, at);
  const ViewSize before = FinishEditorState::viewSize;
  FinishEditorState::viewSize = static_cast<ViewSize>(size);
  const auto restore = qScopeGuard([before] { FinishEditorState::viewSize = before; });
  LoadedEditor loaded(400, {{1, 2, 3, 4}, {5}, {}});
  auto decodes = std::make_shared<Decodes>();
  installEditorImageCache(*loaded.editor, decodes->decoder(decodes));
  loaded.editor->update([](FinishEditorState& s) {
    for (const auto& id : s.selectedIds()) s.thumbs[id] = "/thumbs/" + id + ".jpg";
  });
  QWidget window;
  window.resize(900, 700);
  auto* gallery = new GalleryWidget(*loaded.editor, &window);
  gallery->setGeometry(window.rect());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  GalleryGridView* grid = gallery->grid();
  // A frame paints at most the rows in sight, one of them cut at each edge.
  const std::int64_t most = grid->layout().mostTilesIn(grid->viewport()->height());
  const auto frame = [&] {
    QCoreApplication::processEvents();
    QVERIFY(grid->paintedTiles() <= most);
    kit::settleEvents();  // the decodes come back and their tiles repaint
    QCoreApplication::processEvents();
    QVERIFY(grid->paintedTiles() <= most);
  };
  frame();
  const auto top = inSight(*grid, loaded.state());
  QCOMPARE(decodes->all(), top);

  grid->setOffset(at * grid->verticalScrollBar()->maximum());
  frame();
  const auto there = inSight(*grid, loaded.state());
  QVERIFY(!there.empty());
  std::set<std::pair<QString, int>> both = top;
  both.insert(there.begin(), there.end());
  QCOMPARE(decodes->all(), both);
}

// Folders are drawn from kept pictures: a thumbnail that arrives, another theme or another
// place within a pixel must not show the picture kept for the last one.
void GalleryWidgetTest::aFolderIsDrawnAgainWhenWhatItShowsChanges() {
  constexpr double a = 100;
  const auto topCardAt = [&](QPointF origin, const std::vector<QImage>& photos, Brightness brightness) {
    QImage canvas(140, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.translate(3, 2);
    paintFolderIcon(painter, origin, a, photos, buildTheme(brightness));
    painter.end();
    return canvas.pixelColor(static_cast<int>(origin.x() + 3 + a / 2), static_cast<int>(origin.y() + 2 + 0.16 * a));
  };
  QImage red(60, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QColor waiting = topCardAt({10, 5}, {QImage()}, Brightness::light);
  QVERIFY(waiting != QColor(Qt::red));
  QCOMPARE(topCardAt({10, 5}, {red}, Brightness::light), QColor(Qt::red));
  QVERIFY(topCardAt({10, 5}, {QImage()}, Brightness::dark) != waiting);
  QCOMPARE(topCardAt({10, 5}, {QImage()}, Brightness::light), waiting);
  // Half a pixel over: the edge of the folder's back falls elsewhere.
  QImage whole(140, 120, QImage::Format_ARGB32_Premultiplied), half(whole.size(), whole.format());
  for (auto [image, x] : {std::pair{&whole, 10.0}, std::pair{&half, 10.5}}) {
    image->fill(Qt::black);
    QPainter painter(image);
    paintFolderIcon(painter, QPointF(x, 5), a, {}, buildTheme(Brightness::light));
  }
  QVERIFY(whole != half);
}

QTEST_MAIN(GalleryWidgetTest)
#include "gallery_widget_test.moc"
