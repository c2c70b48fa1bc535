/*
 * Checks the gallery's logic without showing a widget: grid geometry, clicks and band selection,
 * menus, drag payloads and drops, the texts around the grid and the place of the hover preview.
 * Most tests take their input and expected result from a table, build an EditorFixture, alter its
 * FinishEditorState and compare what a free function returns or leaves in that state. Photos are
 * written as plain numbers, which photoId turns into ids and numbers turns back. Where a test
 * reads the shown items after altering the state, it calls refreshItems in between. The view size
 * is static, so it is shared by all the tests in the process.
 */
#include <QtTest>

#include <functional>

#include "tests/ui/editor/editor_fixtures.h"
#include "ui/gallery/gallery_state.h"
#include "ui/gallery/hover_preview.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

using Numbers = std::vector<int>;
using Setup = std::function<void(FinishEditorState&)>;
// The aliases are declared too. A Setup column lets a table row carry a lambda that edits the
// state before the check.
Q_DECLARE_METATYPE(ViewSize)
Q_DECLARE_METATYPE(Numbers)
Q_DECLARE_METATYPE(PageList)
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(EditorDragPayload)

namespace {

// The order is that of selectedInOrder, not that in which a test inserted the photos, so expected
// lists are written in gallery order.
Numbers selectedNumbers(const FinishEditorState& s) { return numbers(s.selectedInOrder()); }

// Flattens a menu so that one comparison covers order, dividers and enabled state: a divider
// becomes "--" and a disabled "Cut" becomes "Cut (off)".
QStringList labels(const std::vector<GalleryMenuEntry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << (e.divider() ? QStringLiteral("--") : e.label + (e.enabled ? "" : " (off)"));
  return out;
}

// Returns the first entry with this value, or null. The pointer leads into the given vector, so a
// caller that keeps it must hold the menu in a local variable; a temporary will do for a null
// test.
const GalleryMenuEntry* find(const std::vector<GalleryMenuEntry>& entries, const QString& value) {
  for (const auto& e : entries) {
    if (e.value == value) return &e;
  }
  return nullptr;
}

// Placed in a state's openRound, this makes the editor busy for the rows that test refused or
// disabled actions.
ReviewRoundRecord openRound() {
  ReviewRoundRecord r;
  r.round = 1;
  r.status = ReviewRoundStatus::open;
  return r;
}

// Counts from a fixed instant, so the click tests depend on the differences between times and not
// on the wall clock.
QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(1'000'000 + ms, Qt::UTC); }

// A top level of photos only, laid out four to a row at 560 px.
struct Grid {
  EditorFixture f;
  GalleryGrid grid;
  GalleryPointer pointer;
  explicit Grid(int photos, PageList pages = {}) : f(photos, pages) {
    FinishEditorState::viewSize = ViewSize::small;
    // The layout below takes the page tile count and the number of shown photos from the state, so
    // the items are refreshed first. The finished grid is then written back to the state.
    f->refreshItems();
    grid = layoutGallery(560, ViewSize::small, f->pageTileCount, static_cast<std::int64_t>(f->shownIds.size()));
    writeGridMetrics(*f, grid);
  }
  // The static view size outlives this object. Other tests expect medium as the size in force,
  // such as the tooltip check in pathBar.
  ~Grid() { FinishEditorState::viewSize = ViewSize::medium; }
  // The index in items is also the tile index in the grid, page tiles included. A photo that is
  // not shown gives the point (0, 0).
  QPointF centreOf(int photo) const {
    for (std::size_t i = 0; i < f.state->items.size(); ++i) {
      const auto* id = std::get_if<std::string>(&f.state->items[i]);
      if (id && *id == photoId(photo)) return grid.tileRect(static_cast<std::int64_t>(i)).center();
    }
    return {};
  }
  // A point of the background beside the grid (the left inset).
  QPointF gap(double y) const { return {12, y}; }
};

}  // namespace

// QtTest runs a slot once for each row of the slot with the same name and "_data". Several slots
// also share their name with the function they test and hide it inside the class, which is why
// those calls are written with ui:: in front.
class GalleryStateTest : public QObject {
  Q_OBJECT

 private slots:
  void photoColumns_data();
  void photoColumns();
  void pageColumnsAndPhotoTop_data();
  void pageColumnsAndPhotoTop();
  void tileRectsAndHits();
  void mostTilesBoundEveryBand_data();
  void mostTilesBoundEveryBand();
  void clicks_data();
  void clicks();
  void band_data();
  void band();
  void bandEdgeScroll();
  void rightPressOpensTheBackgroundMenuOnRelease_data();
  void rightPressOpensTheBackgroundMenuOnRelease();
  void photoMenu_data();
  void photoMenu();
  void photoMenuActsOnThePhotosOfItsOpening();
  void folderMenu_data();
  void folderMenu();
  void backgroundMenu_data();
  void backgroundMenu();
  void autoFillMakesPagesInOneStep();
  void dragPayload_data();
  void dragPayload();
  void dropTargets_data();
  void dropTargets();
  void dropBeside_data();
  void dropBeside();
  void pathBar_data();
  void pathBar();
  void emptyText_data();
  void emptyText();
  void folderNote_data();
  void folderNote();
  void pageBadge();
  void changedPages_data();
  void changedPages();
  void hoverPreviewPlace_data();
  void hoverPreviewPlace();
};

void GalleryStateTest::photoColumns_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<ViewSize>("size");
  QTest::addColumn<int>("columns");
  QTest::addColumn<double>("tileWidth");
  // In these rows the tile width is what the 14 px gaps leave, shared among the columns: two
  // columns at 1000 px have one gap, so (1000 - 14) / 2 = 493.
  QTest::newRow("extra large, wide") << 1000.0 << ViewSize::extraLarge << 2 << 493.0;
  QTest::newRow("extra large, narrow counts as 150") << 600.0 << ViewSize::extraLarge << 3 << (600.0 - 28) / 3;
  // One pixel decides here: 699 px gives four tiles of 164.25 px, while 700 px gives two of 343
  // px.
  QTest::newRow("large just below 700") << 699.0 << ViewSize::large << 4 << (699.0 - 42) / 4;
  QTest::newRow("large at 700") << 700.0 << ViewSize::large << 2 << 343.0;
  QTest::newRow("medium at least 2") << 300.0 << ViewSize::medium << 2 << 143.0;
  QTest::newRow("medium at most 8") << 2000.0 << ViewSize::medium << 8 << (2000.0 - 98) / 8;
  QTest::newRow("small up to 16") << 2500.0 << ViewSize::small << 16 << (2500.0 - 210) / 16;
  QTest::newRow("small unaffected when narrow") << 600.0 << ViewSize::small << 4 << (600.0 - 42) / 4;
  QTest::newRow("large down to 1") << 200.0 << ViewSize::large << 1 << 200.0;
}

void GalleryStateTest::photoColumns() {
  QFETCH(double, width);
  QFETCH(ViewSize, size);
  QFETCH(int, columns);
  QFETCH(double, tileWidth);
  const GalleryGrid g = layoutGallery(width, size, 0, 10);
  QCOMPARE(g.photoColumns, columns);
  QCOMPARE(g.photoTileWidth, tileWidth);
  // The picture area is three quarters as high as it is wide, with 30 px added: a 493 px tile
  // makes a row of 369.75 + 30 = 399.75 px.
  QCOMPARE(g.photoRowHeight, 0.75 * tileWidth + 30);
}

void GalleryStateTest::pageColumnsAndPhotoTop_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<int>("pages");
  QTest::addColumn<int>("columns");
  QTest::addColumn<double>("photoTop");
  // One row of pages: 16 px inset, 140 px tile and 12 px before the photos make 168.
  QTest::newRow("one column at 100") << 100.0 << 1 << 1 << 168.0;
  QTest::newRow("twelve at 2000") << 2000.0 << 1 << 12 << 168.0;
  // Five pages in three columns need two rows, so 16 + 140 + 6 + 140 + 12 = 314.
  QTest::newRow("five pages in three columns") << 400.0 << 5 << 3 << 314.0;
  // Without pages the photos begin right after the 16 px inset, with no 12 px separation. The
  // column count is still worked out.
  QTest::newRow("no pages") << 400.0 << 0 << 3 << 16.0;
}

void GalleryStateTest::pageColumnsAndPhotoTop() {
  QFETCH(double, width);
  QFETCH(int, pages);
  QFETCH(int, columns);
  QFETCH(double, photoTop);
  const GalleryGrid g = layoutGallery(width, ViewSize::medium, pages, 3);
  QCOMPARE(g.pageColumns, columns);
  QCOMPARE(g.photoTop, photoTop);
}

void GalleryStateTest::tileRectsAndHits() {
  // 400 px: three page columns of (368 - 12) / 3, two photo columns of (368 - 14) / 2.
  const GalleryGrid g = layoutGallery(400, ViewSize::medium, 5, 5);
  // Index 4 is the fifth page: second row, second of three columns. A page row is 140 px high and
  // the next one starts 146 px further down.
  QCOMPARE(g.tileRect(4), QRectF(16 + (356.0 / 3 + 6), 16 + 146, 356.0 / 3, 140));
  const double h = g.photoRowHeight;
  // Photo indices continue after the five pages, so 5 + 3 is the fourth photo: second row, second
  // of two columns, each 177 px wide.
  QCOMPARE(g.tileRect(5 + 3), QRectF(16 + 177 + 14, 314 + h + 14, 177, h));
  QCOMPARE(g.itemAt(g.tileRect(8).center()), std::optional<std::int64_t>(8));
  // The top left corner already belongs to the tile.
  QCOMPARE(g.itemAt(g.tileRect(2).topLeft()), std::optional<std::int64_t>(2));
  QCOMPARE(g.itemAt(QPointF(16 + 177 + 7, 320)), std::nullopt);  // the gap between two photos
  QCOMPARE(g.itemAt(QPointF(30, 308)), std::nullopt);             // between the two grids
  QCOMPARE(g.itemAt(QPointF(30, 5000)), std::nullopt);            // below everything
  // Five photos in two columns fill three rows with two gaps between them, and 16 px close the
  // content at the bottom.
  QCOMPARE(g.contentHeight(), 314 + 3 * h + 2 * 14 + 16);
  // The first page row starts at 16, so a band from 0 to 20 just reaches it.
  QCOMPARE(g.itemsBetween(0, 20), (std::vector<std::int64_t>{0, 1, 2}));
  QCOMPARE(g.itemsBetween(320, 330), (std::vector<std::int64_t>{5, 6}));
  // The first page row ends at 156 and the first photo row starts at 314, so this band cuts both
  // and takes in the whole second page row between them.
  QCOMPARE(g.itemsBetween(150, 320), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
}

void GalleryStateTest::mostTilesBoundEveryBand_data() {
  QTest::addColumn<double>("width");
  // Held as int and cast back to ViewSize in the test.
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("pages");
  QTest::addColumn<int>("photos");
  QTest::addColumn<double>("height");
  QTest::newRow("photos only") << 856.0 << static_cast<int>(ViewSize::medium) << 0 << 400 << 642.0;
  QTest::newRow("pages over photos") << 400.0 << static_cast<int>(ViewSize::medium) << 5 << 50 << 300.0;
  QTest::newRow("many page rows") << 600.0 << static_cast<int>(ViewSize::small) << 40 << 30 << 500.0;
  // The band is lower than one page tile, so it can lie wholly within a row.
  QTest::newRow("extra large, short band") << 1000.0 << static_cast<int>(ViewSize::extraLarge) << 3 << 20 << 90.0;
}

void GalleryStateTest::mostTilesBoundEveryBand() {
  QFETCH(double, width);
  QFETCH(int, size);
  QFETCH(int, pages);
  QFETCH(int, photos);
  QFETCH(double, height);
  const GalleryGrid g = layoutGallery(width, static_cast<ViewSize>(size), pages, photos);
  // The bound depends on the height of the band and not on its position. The loop slides a band of
  // that height down the whole content in 3 px steps and counts the tiles it meets. With pages
  // present the test asks that the bound holds, not that it is reached.
  const std::int64_t most = g.mostTilesIn(height);
  std::size_t widest = 0;
  for (double top = 0; top < g.contentHeight(); top += 3) {
    const std::size_t met = g.itemsBetween(top, top + height).size();
    QVERIFY2(met <= static_cast<std::size_t>(most), qPrintable(QStringLiteral("at %1: %2").arg(top).arg(met)));
    widest = std::max(widest, met);
  }
  // Over one long grid the bound is met: a band cuts a row at both of its edges.
  if (pages == 0) QCOMPARE(widest, static_cast<std::size_t>(most));
}

void GalleryStateTest::clicks_data() {
  QTest::addColumn<QList<int>>("photos");    // clicked, in order
  QTest::addColumn<QList<int>>("times");     // ms of each click
  QTest::addColumn<QList<int>>("modifiers"); // 0 none, 1 ctrl, 2 shift, 3 both
  QTest::addColumn<Numbers>("selected");
  QTest::addColumn<bool>("opens");           // the last click opened the viewer
  // The limit is exclusive: 379 ms still makes a double click, 380 ms makes two single ones.
  QTest::newRow("379 ms apart opens") << QList<int>{3, 3} << QList<int>{0, 379} << QList<int>{0, 0} << Numbers{3} << true;
  QTest::newRow("380 ms apart does not") << QList<int>{3, 3} << QList<int>{0, 380} << QList<int>{0, 0} << Numbers{3}
                                         << false;
  // Both clicks must hit the same photo; a quick click on another one just selects that one.
  QTest::newRow("two photos quickly") << QList<int>{3, 4} << QList<int>{0, 100} << QList<int>{0, 0} << Numbers{4}
                                      << false;
  // The second click opens and uses up the pair, so the third, 100 ms later, has nothing to pair
  // with.
  QTest::newRow("a third click after a double is a first click")
      << QList<int>{3, 3, 3} << QList<int>{0, 100, 200} << QList<int>{0, 0, 0} << Numbers{3} << false;
  // The two ctrl clicks put photo 3 in and take it out again, which leaves 2. With a modifier
  // held, quick clicks do not open the viewer.
  QTest::newRow("ctrl double click toggles twice") << QList<int>{2, 3, 3} << QList<int>{0, 1000, 1100}
                                                   << QList<int>{0, 1, 1} << Numbers{2} << false;
  // A shift click leaves the anchor at 2, so the second one selects the same range 2 to 4 again
  // and not just photo 4.
  QTest::newRow("shift double click selects the range twice")
      << QList<int>{2, 4, 4} << QList<int>{0, 1000, 1100} << QList<int>{0, 2, 2} << Numbers{2, 3, 4} << false;
  QTest::newRow("shift without an anchor selects one") << QList<int>{5} << QList<int>{0} << QList<int>{2} << Numbers{5}
                                                       << false;
  // Each plain click moves the anchor, so the range starts at 3, and photo 1 is no longer
  // selected.
  QTest::newRow("anchor third, shift seventh") << QList<int>{1, 3, 7} << QList<int>{0, 1000, 2000}
                                               << QList<int>{0, 0, 2} << Numbers{3, 4, 5, 6, 7} << false;
  // The ctrl click on 3 makes it the anchor while 1 stays selected; ctrl with shift then adds 3 to
  // 7 and drops nothing.
  QTest::newRow("ctrl shift adds the range") << QList<int>{1, 3, 7} << QList<int>{0, 1000, 2000}
                                             << QList<int>{0, 1, 3} << Numbers{1, 3, 4, 5, 6, 7} << false;
}

void GalleryStateTest::clicks() {
  QFETCH(QList<int>, photos);
  QFETCH(QList<int>, times);
  QFETCH(QList<int>, modifiers);
  QFETCH(Numbers, selected);
  QFETCH(bool, opens);
  EditorFixture f(10, {});
  f->refreshItems();
  GalleryPointer pointer;
  bool opened = false;
  for (int i = 0; i < photos.size(); ++i) {
    // Bit 1 stands for ctrl and bit 2 for shift, so 3 sets both.
    const KeyModifiers mods{(modifiers[i] & 1) != 0, (modifiers[i] & 2) != 0, false};
    // Overwritten by each click, so after the loop it holds the answer to the last one alone.
    opened = clickPhoto(*f, pointer, photoId(photos[i]), mods, at(times[i]));
  }
  QCOMPARE(opened, opens);
  QCOMPARE(selectedNumbers(*f), selected);
  // The cursor follows the last click whatever the modifiers were, even when ctrl has just
  // deselected that photo.
  QCOMPARE(f->cursor, std::optional<GalleryItem>(photoId(photos.back())));
}

void GalleryStateTest::band_data() {
  QTest::addColumn<Numbers>("before");
  // Below 10 it is a move to the right only; larger values go down, with a fixed 20 px to the
  // right.
  QTest::addColumn<double>("distance");  // the move from the press, to the right and down
  QTest::addColumn<bool>("ctrl");
  QTest::addColumn<Numbers>("after");
  QTest::addColumn<bool>("anchorMoved");
  // The press lies in the left inset beside photo 1 and the band reaches into photos 1 and 5.
  QTest::newRow("4 px is a click that empties") << Numbers{2, 3} << 4.0 << false << Numbers{} << false;
  QTest::newRow("4 px with ctrl keeps") << Numbers{2, 3} << 4.0 << true << Numbers{2, 3} << false;
  // The press is at x = 12, so 5 px lead to x = 17, which is already inside photo 1. The old
  // selection is replaced.
  QTest::newRow("5 px starts the band") << Numbers{2, 3} << 5.0 << false << Numbers{1} << true;
  // The band runs from (12, 40) to (32, 240). With four photos to a row it meets the first photo
  // of each of the first two rows, 1 and 5.
  QTest::newRow("long band over two rows") << Numbers{} << 200.0 << false << Numbers{1, 5} << true;
  // The band covers 1 and 5 while 1 and 3 were selected: 1 goes out, 5 comes in and 3 stays.
  QTest::newRow("ctrl band toggles against its start") << Numbers{1, 3} << 200.0 << true << Numbers{3, 5} << true;
}

void GalleryStateTest::band() {
  QFETCH(Numbers, before);
  QFETCH(double, distance);
  QFETCH(bool, ctrl);
  QFETCH(Numbers, after);
  QFETCH(bool, anchorMoved);
  Grid g(12);
  for (int n : before) g.f->selected.insert(photoId(n));
  // Photo 9 is touched by none of the bands, so a moved or cleared anchor shows up in the last
  // check.
  g.f->anchor = photoId(9);
  const KeyModifiers mods{ctrl, false, false};
  const QPointF press = g.gap(40);
  bandDown(*g.f, g.pointer, g.grid, press, PressKind::primaryMouse, mods);
  QVERIFY(g.pointer.bandStart.has_value());
  const QPointF to(press.x() + (distance < 10 ? distance : 20), press.y() + (distance < 10 ? 0 : distance));
  // After the target point come the scroll offset, the height of the view and the largest offset.
  // The same modifiers go to press, move and release.
  bandMove(*g.f, g.pointer, g.grid, to, 0, 400, 1000, mods);
  QCOMPARE(g.pointer.bandActive, distance >= 5);
  // The result tells whether to open the background menu, which a primary press does not ask for.
  QVERIFY(!bandUp(*g.f, g.pointer, mods));
  QVERIFY(!g.pointer.bandStart.has_value());
  QCOMPARE(selectedNumbers(*g.f), after);
  // The anchor can be lost in two ways: a band that meets photos moves it, and a plain click on
  // the background clears it together with the selection. The ctrl click of 4 px does neither, so
  // there it must still be 9.
  QCOMPARE(g.f->anchor == std::optional<std::string>(photoId(9)), !anchorMoved && !(distance < 5 && !ctrl));
}

void GalleryStateTest::bandEdgeScroll() {
  Grid g(200);
  // A band that touches no photo leaves the anchor and the cursor alone.
  g.f->anchor = photoId(7);
  g.f->cursor = GalleryItem(photoId(7));
  g.f->selected = {photoId(7)};
  bandDown(*g.f, g.pointer, g.grid, g.gap(300), PressKind::primaryMouse, {});
  double offset = bandMove(*g.f, g.pointer, g.grid, QPointF(10, 300), 100, 400, 5000, {});
  QCOMPARE(offset, 100.0);  // moved 10 px over the inset only: the band starts, no scroll
  QVERIFY(g.pointer.bandActive);
  QCOMPARE(g.f->anchor, std::optional<std::string>(photoId(7)));
  // The start of a band without ctrl has already emptied the selection, although it meets no
  // photo.
  QCOMPARE(selectedNumbers(*g.f), Numbers{});
  // Each move near the top scrolls 14 px; near the bottom the other way; clamped to the range.
  offset = bandMove(*g.f, g.pointer, g.grid, QPointF(10, 20), offset, 400, 5000, {});
  // One step up from the offset passed in: 100 - 14 = 86.
  QCOMPARE(offset, 86.0);
  // The offset is an argument and the new one comes back as the result, so a test can begin
  // anywhere: 5 - 14 would be -9 and is held at 0.
  offset = bandMove(*g.f, g.pointer, g.grid, QPointF(10, 20), 5, 400, 5000, {});
  QCOMPARE(offset, 0.0);
  // Near the lower edge of the 400 px view: 4990 + 14 = 5004 is held at the largest offset, 5000.
  offset = bandMove(*g.f, g.pointer, g.grid, QPointF(10, 390), 4990, 400, 5000, {});
  QCOMPARE(offset, 5000.0);
  bandUp(*g.f, g.pointer, {});
}

void GalleryStateTest::rightPressOpensTheBackgroundMenuOnRelease_data() {
  QTest::addColumn<bool>("onTile");
  QTest::addColumn<bool>("opens");
  QTest::newRow("empty background") << false << true;
  QTest::newRow("a tile has its own menu") << true << false;
}

void GalleryStateTest::rightPressOpensTheBackgroundMenuOnRelease() {
  QFETCH(bool, onTile);
  QFETCH(bool, opens);
  Grid g(6);
  g.f->selected = {photoId(2)};
  // A secondary press starts no band and leaves the selection alone. It is remembered for bandUp,
  // which reports true if the press met the bare background.
  bandDown(*g.f, g.pointer, g.grid, onTile ? g.centreOf(1) : g.gap(40), PressKind::secondaryMouse, {});
  QVERIFY(!g.pointer.bandStart.has_value());
  QCOMPARE(bandUp(*g.f, g.pointer, {}), opens);
  QCOMPARE(selectedNumbers(*g.f), Numbers{2});
  QVERIFY(!bandUp(*g.f, g.pointer, {}));  // the press was used up
}

// The menu is opened on photo 1 in each row. An empty "selected" therefore tests a press on a
// photo that was not selected before.
void GalleryStateTest::photoMenu_data() {
  QTest::addColumn<PageList>("pages");
  QTest::addColumn<Numbers>("selected");
  QTest::addColumn<bool>("bin");
  QTest::addColumn<bool>("busy");
  QTest::addColumn<QStringList>("entries");
  QTest::newRow("one unassigned photo") << PageList{} << Numbers{} << false << false
                                        << QStringList{"Open", "Cut", "Add to page…", "--", "Reject"};
  // Three photos have no "Open". One of them being on a page is enough to turn "Add" into "Move"
  // and to offer "Take off the page".
  QTest::newRow("three with one on a page") << PageList{{2}} << Numbers{1, 2, 3} << false << false
                                            << QStringList{"Cut", "Move to page…", "--", "Take off the page", "Reject"};
  QTest::newRow("in the rejected view") << PageList{} << Numbers{} << true << false
                                        << QStringList{"Open", "Cut", "Add to page…", "--", "Restore"};
  // "Take off the page" stays enabled during an open round, because it still has the photos leave
  // the selection, as the next test shows.
  QTest::newRow("busy keeps taking off") << PageList{{1}} << Numbers{} << false << true
                                         << QStringList{"Open", "Cut (off)", "Move to page… (off)", "--",
                                                        "Take off the page", "Reject (off)"};
}

void GalleryStateTest::photoMenu() {
  QFETCH(PageList, pages);
  QFETCH(Numbers, selected);
  QFETCH(bool, bin);
  QFETCH(bool, busy);
  QFETCH(QStringList, entries);
  EditorFixture f(6, pages, bin ? std::vector<int>{1} : std::vector<int>{});
  if (bin) f->setBin(true);
  if (busy) f->openRound = openRound();
  for (int n : selected) f->selected.insert(photoId(n));
  // Has to come before the menu is built, since it brings the selection in line with the photo
  // under the pointer.
  prepareForPhotoMenu(*f, photoId(1));
  const auto menu = ui::photoMenu(*f, photoId(1));
  QCOMPARE(labels(menu), entries);
  // These checks depend on the entry being there, because the rejected view offers "Restore" in
  // the place of "Reject".
  if (const auto* reject = find(menu, "bin")) {
    QVERIFY(reject->danger);
    QCOMPARE(reject->key, QString("photo-delete"));
    QCOMPARE(reject->shortcut, QString("Del"));
  }
  // Used without a null check: an entry for adding or moving to a page is expected in each row,
  // even when disabled.
  QCOMPARE(find(menu, "pick")->key, QString("photo-move"));
}

void GalleryStateTest::photoMenuActsOnThePhotosOfItsOpening() {
  // A right-click on one photo of three keeps the three; "Take off the page" while busy still
  // lets them leave the selection and keeps the pages.
  EditorFixture f(6, {{1, 2, 3}});
  f->selected = {photoId(1), photoId(2), photoId(3)};
  prepareForPhotoMenu(*f, photoId(2));
  QCOMPARE(selectedNumbers(*f), (Numbers{1, 2, 3}));
  QVERIFY(!find(ui::photoMenu(*f, photoId(2)), "open"));
  // Taken when the menu opens and handed to each later choice, so a selection that changes
  // meanwhile does not alter what the menu acts on.
  const PhotoIds photos = menuPhotos(*f);
  f->openRound = openRound();
  choosePhotoMenu(*f, "off", photoId(2), photos);
  QCOMPARE(pagesOf(*f->draft()), (PageList{{1, 2, 3}}));
  QCOMPARE(selectedNumbers(*f), Numbers{});
  f->openRound.reset();
  f->selected = {photoId(4)};
  choosePhotoMenu(*f, "bin", photoId(2), photos);  // the photos of the opening, not the selection now
  QCOMPARE(numbers(f->draft()->bin()), (Numbers{1, 2, 3}));
  // Rejecting three photos is a single undo step, and taking them off the page while busy added
  // none.
  QCOMPARE(f->undoStack().size(), std::size_t(1));
  // Choosing "open" changes nothing by itself here: the result asks the caller for the viewer and
  // names the photo that was clicked, not the whole selection.
  const auto opened = choosePhotoMenu(*f, "open", photoId(2), photos);
  QCOMPARE(opened.request, MenuRequest::openViewer);
  QCOMPARE(opened.photoId, photoId(2));
}

void GalleryStateTest::folderMenu_data() {
  QTest::addColumn<Numbers>("selected");
  QTest::addColumn<bool>("cut");
  QTest::addColumn<QStringList>("entries");
  // Photo 1 already lies on this page, so of the two selected photos just one counts as movable.
  QTest::newRow("one photo elsewhere") << Numbers{1, 4} << false
                                       << QStringList{"Open", "Move 1 selected photo here", "Rename", "--",
                                                      "Delete page (its photos become unassigned)"};
  QTest::newRow("two elsewhere, one cut") << Numbers{4, 5} << true
                                          << QStringList{"Open", "Move 2 selected photos here", "Paste here",
                                                         "Rename", "--", "Delete page (its photos become unassigned)"};
  // With nothing to bring in, the "Move" entry is left out instead of being disabled.
  QTest::newRow("all already here") << Numbers{1, 2} << false
                                    << QStringList{"Open", "Rename", "--", "Delete page (its photos become unassigned)"};
}

void GalleryStateTest::folderMenu() {
  QFETCH(Numbers, selected);
  QFETCH(bool, cut);
  QFETCH(QStringList, entries);
  EditorFixture f(6, {{1, 2}, {3}});
  for (int n : selected) f->selected.insert(photoId(n));
  // Photo 6 is not selected, so the count in the "Move" label must not include it.
  if (cut) f->cut = {photoId(6)};
  const auto menu = ui::folderMenu(*f, 0);
  QCOMPARE(labels(menu), entries);
  QCOMPARE(find(menu, "open")->key, QString("folder-0-open"));
  QCOMPARE(find(menu, "rename")->key, QString("folder-0-rename"));
  QVERIFY(find(menu, "delete")->danger);
  if (const auto* take = find(menu, "take")) {
    QCOMPARE(take->key, QString("folder-0-take"));
    chooseFolderMenu(*f, "take", 0);
    // The page held two photos. The first row adds photo 4 and makes 3; the second adds 4 and 5
    // and makes 4. The cut photo 6 stays out, as it needs "Paste here".
    QCOMPARE(f->draft()->page(0).size(), std::size_t(2 + (cut ? 2 : 1)));
  }
}

void GalleryStateTest::backgroundMenu_data() {
  QTest::addColumn<PageList>("pages");
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<QStringList>("entries");
  // The four sizes close each of the menus below, so the rows append them to their own entries.
  const QStringList sizes{"Small photos", "Medium photos", "Large photos", "Extra large photos"};
  QTest::newRow("no pages: auto-fill on") << PageList{} << Setup([](FinishEditorState&) {})
                                          << (QStringList{"New page", "Auto-fill pages of 15", "--", "Select all",
                                                          "--"} + sizes);
  // One page is enough to disable auto-fill, and a selection brings in "Clear selection".
  QTest::newRow("a page: auto-fill off")
      << PageList{{1}} << Setup([](FinishEditorState& s) { s.selected = {photoId(2)}; })
      << (QStringList{"New page", "Auto-fill pages of 15 (off)", "--", "Select all", "Clear selection", "--"} + sizes);
  // "Paste" needs cut photos, while "Rename this page" and "Up one level" need an open page.
  QTest::newRow("inside a page with a cut")
      << PageList{{1}} << Setup([](FinishEditorState& s) {
           s.openFolder(0);
           s.cut = {photoId(3)};
         })
      << (QStringList{"New page", "Paste", "Rename this page", "Auto-fill pages of 15 (off)", "--", "Select all",
                      "Up one level", "--"} +
          sizes);
  // All six photos are on the page, so the top level shows just a page tile. "Select all" is about
  // photos and is therefore disabled.
  QTest::newRow("nothing shown") << PageList{{1, 2, 3, 4, 5, 6}} << Setup([](FinishEditorState&) {})
                                 << (QStringList{"New page", "Auto-fill pages of 15 (off)", "--", "Select all (off)",
                                                 "--"} +
                                     sizes);
}

void GalleryStateTest::backgroundMenu() {
  QFETCH(PageList, pages);
  QFETCH(Setup, setup);
  QFETCH(QStringList, entries);
  EditorFixture f(6, pages);
  setup(*f);
  // The setup may have opened a page or changed what is shown, and "Select all" depends on the
  // photos shown.
  f->refreshItems();
  const auto menu = ui::backgroundMenu(*f);
  QCOMPARE(labels(menu), entries);
  // The number after "size:" follows the sizes from small at 0, so 1 is medium, the size in force
  // here.
  QVERIFY(find(menu, "size:1")->checked);
  QVERIFY(!find(menu, "size:2")->checked);
  QCOMPARE(find(menu, "size:3")->key, QString("menu-size-extraLarge"));
  chooseBackgroundMenu(*f, "size:2");
  QCOMPARE(FinishEditorState::viewSize, ViewSize::large);
  // Puts the static size back for the tests that run after this one.
  FinishEditorState::viewSize = ViewSize::medium;
  // Without an issued package there is no menu at all, not even the size entries.
  f->issued.reset();
  QVERIFY(ui::backgroundMenu(*f).empty());
}

void GalleryStateTest::autoFillMakesPagesInOneStep() {
  // 40 selected photos of which 4 are rejected, a maximum of 15: pages of 15, 15 and 6.
  EditorFixture f(40, {}, {2, 11, 12, 30}, {}, 15);
  chooseBackgroundMenu(*f, "fill");
  const PageList pages = pagesOf(*f->draft());
  QCOMPARE(pages.size(), std::size_t(3));
  QCOMPARE(pages[0].size(), std::size_t(15));
  QCOMPARE(pages[2].size(), std::size_t(6));
  // Natural file-name order: IMG_1, IMG_3, ... IMG_10, IMG_13.
  QCOMPARE(Numbers(pages[0].begin(), pages[0].begin() + 4), (Numbers{1, 3, 4, 5}));
  // After 1 come 3 to 9, as 2 is rejected, so position 8 holds 10. A plain text sort would put
  // IMG_10 before IMG_3.
  QCOMPARE(pages[0][8], 10);
  // All three pages go back with one undo.
  QCOMPARE(f->undoStack().size(), std::size_t(1));
  chooseBackgroundMenu(*f, "fill");  // with pages present nothing more happens
  QCOMPARE(f->undoStack().size(), std::size_t(1));
}

void GalleryStateTest::dragPayload_data() {
  QTest::addColumn<Numbers>("selected");
  QTest::addColumn<bool>("insidePage");
  QTest::addColumn<int>("dragged");
  QTest::addColumn<Numbers>("carried");
  QTest::addColumn<Numbers>("selectedAfter");
  // The selection is given out of order on purpose: the payload has to follow the gallery order
  // and not start with the dragged photo.
  QTest::newRow("one of three selected carries all, in order") << Numbers{3, 1, 2} << false << 2 << Numbers{1, 2, 3}
                                                              << Numbers{1, 2, 3};
  QTest::newRow("an unselected photo goes alone and is selected") << Numbers{1, 2} << false << 3 << Numbers{3}
                                                                  << Numbers{3};
  QTest::newRow("from inside a page") << Numbers{} << true << 1 << Numbers{1} << Numbers{1};
}

void GalleryStateTest::dragPayload() {
  QFETCH(Numbers, selected);
  QFETCH(bool, insidePage);
  QFETCH(int, dragged);
  QFETCH(Numbers, carried);
  QFETCH(Numbers, selectedAfter);
  EditorFixture f(6, {{1, 2}});
  if (insidePage) f->openFolder(0);
  for (int n : selected) f->selected.insert(photoId(n));
  // Read before the drag is reported as started, so for an unselected photo the payload has to be
  // right while the old selection still stands.
  const DragPhotos payload = photoDragPayload(*f, photoId(dragged));
  QCOMPARE(numbers(payload.photos), carried);
  // The source page is the one that is open, not the one the photos lie on: the first row carries
  // photos 1 and 2 of page 0 from the top level and still has none.
  QCOMPARE(payload.sourcePage, insidePage ? std::optional<std::int64_t>(0) : std::nullopt);
  // This step makes the selection match what is carried: in the second row {1, 2} gives way to
  // {3}.
  photoDragStarted(*f, photoId(dragged));
  QCOMPARE(selectedNumbers(*f), selectedAfter);
}

void GalleryStateTest::dropTargets_data() {
  QTest::addColumn<Setup>("view");
  QTest::addColumn<EditorDragPayload>("payload");
  // Whether the open view itself takes the payload, as opposed to the tile of the second page in
  // the next column.
  QTest::addColumn<bool>("panel");
  QTest::addColumn<bool>("folder1");
  QTest::addColumn<PageList>("afterPanelDrop");
  const Setup top = [](FinishEditorState&) {};
  const Setup insideFirst = [](FinishEditorState& s) { s.openFolder(0); };
  const Setup rejected = [](FinishEditorState& s) { s.setBin(true); };
  const Setup busy = [](FinishEditorState& s) { s.openRound = openRound(); };
  const auto photos = [](Numbers n, std::optional<std::int64_t> from) {
    return EditorDragPayload(DragPhotos{ids(n), from});
  };
  QTest::newRow("top level takes photos off their pages") << top << photos({1}, 0) << true << true
                                                          << PageList{{2}, {3}};
  // Photo 5 is already unassigned, so a drop on the top level would change nothing and is refused.
  // The page tile still takes it.
  QTest::newRow("top level refuses unassigned photos") << top << photos({5}, std::nullopt) << false << true
                                                       << PageList{{1, 2}, {3}};
  QTest::newRow("a page refuses its own photos") << insideFirst << photos({1}, 0) << false << true
                                                 << PageList{{1, 2}, {3}};
  // Page 0 goes from two photos to three, which is exactly the maximum the fixture sets, so it is
  // still accepted.
  QTest::newRow("an open page takes others") << insideFirst << photos({5}, std::nullopt) << true << true
                                             << PageList{{1, 2, 5}, {3}};
  // The second page holds one photo, and 1 + 3 = 4 exceeds the maximum of 3.
  QTest::newRow("a full page refuses") << top << photos({4, 5, 6}, std::nullopt) << false << false
                                       << PageList{{1, 2}, {3}};
  // Rejecting photo 3 takes it off the second page, and that page stays in the draft without
  // photos.
  QTest::newRow("rejected view bins") << rejected << photos({3}, 1) << true << true << PageList{{1, 2}, {}};
  QTest::newRow("a page onto another page tile") << top << EditorDragPayload(DragPage{0}) << false << true
                                                 << PageList{{1, 2}, {3}};
  QTest::newRow("busy refuses all") << busy << photos({1}, 0) << false << false << PageList{{1, 2}, {3}};
}

void GalleryStateTest::dropTargets() {
  QFETCH(Setup, view);
  QFETCH(EditorDragPayload, payload);
  QFETCH(bool, panel);
  QFETCH(bool, folder1);
  QFETCH(PageList, afterPanelDrop);
  EditorFixture f(6, {{1, 2}, {3}}, {}, {}, 3);
  view(*f);
  QCOMPARE(panelAccepts(*f, payload), panel);
  QCOMPARE(folderAccepts(*f, 1, payload), folder1);
  // Meant for photos alone: it is true when photos are dragged and the page will not take them,
  // and false for a dragged page whatever the answer.
  QCOMPARE(folderRefusesPhotos(*f, 1, payload), std::holds_alternative<DragPhotos>(payload) && !folder1);
  // Called for refused payloads too, which must leave the pages as they are and add no undo step.
  dropOnPanel(*f, payload);
  QCOMPARE(pagesOf(*f->draft()), afterPanelDrop);
  QCOMPARE(f->undoStack().size(), std::size_t(panel ? 1 : 0));
}

void GalleryStateTest::dropBeside_data() {
  QTest::addColumn<Numbers>("dragged");
  QTest::addColumn<int>("target");
  QTest::addColumn<bool>("after");
  QTest::addColumn<Numbers>("page");
  QTest::addColumn<int>("undo");
  // The open page holds 1..6.
  QTest::newRow("two right of the fourth") << Numbers{1, 2} << 4 << true << Numbers{3, 4, 1, 2, 5, 6} << 1;
  // Putting 1 and 2 to the left of 3 gives the order the page already has, so no undo step is
  // recorded.
  QTest::newRow("where they already stand") << Numbers{1, 2} << 3 << false << Numbers{1, 2, 3, 4, 5, 6} << 0;
  QTest::newRow("left of the first") << Numbers{6} << 1 << false << Numbers{6, 1, 2, 3, 4, 5} << 1;
  // The dragged order 8, 7 is kept and not sorted.
  QTest::newRow("from outside the page") << Numbers{8, 7} << 2 << true << Numbers{1, 2, 8, 7, 3, 4, 5, 6} << 1;
  // Photo 9 exists but lies on the other page, so it gives no position on this one.
  QTest::newRow("a target gone: at the end") << Numbers{1} << 9 << false << Numbers{2, 3, 4, 5, 6, 1} << 1;
}

void GalleryStateTest::dropBeside() {
  QFETCH(Numbers, dragged);
  QFETCH(int, target);
  QFETCH(bool, after);
  QFETCH(Numbers, page);
  QFETCH(int, undo);
  EditorFixture f(10, {{9}, {1, 2, 3, 4, 5, 6}});
  f->openFolder(1);
  // Set after the folder is opened, so that the last check can tell whether the drop itself made
  // page 1 current.
  f->currentPage = 0;
  ui::dropBeside(*f, ids(dragged), 1, photoId(target), after);
  QCOMPARE(numbers(f->draft()->page(1)), page);
  QCOMPARE(int(f->undoStack().size()), undo);
  // The current page follows a drop that changed the draft and stays put when nothing moved.
  QCOMPARE(f->currentPage, undo ? 1 : 0);
}

void GalleryStateTest::pathBar_data() {
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<int>("up");
  QTest::addColumn<QStringList>("crumbs");  // "*" marks the current one, ">" a link
  QTest::addColumn<bool>("restoreAll");
  QTest::addColumn<QString>("count");
  QTest::addColumn<QString>("filter");
  // The four items are two page tiles and the unassigned photos 4 and 5. Photo 6 is rejected and
  // does not count.
  QTest::newRow("top level") << Setup([](FinishEditorState&) {}) << int(UpAction::none) << QStringList{"*All photos"}
                             << false << "4 items" << "Filter";
  QTest::newRow("inside a page") << Setup([](FinishEditorState& s) { s.openFolder(1); }) << int(UpAction::goUp)
                                 << QStringList{">All photos", "*Second"} << false << "1 item" << "Filter";
  QTest::newRow("rejected") << Setup([](FinishEditorState& s) { s.setBin(true); }) << int(UpAction::goTop)
                            << QStringList{"*Rejected"} << true << "1 item" << "Filter";
  // The filter finds the photos 1, 2 and 3 and leaves the page tiles out of the count.
  QTest::newRow("filtered") << Setup([](FinishEditorState& s) { s.filter = GalleryFilter::onPage; })
                            << int(UpAction::none) << QStringList{"*Search results"} << false << "3 items"
                            << "On a page";
  QTest::newRow("search with no result") << Setup([](FinishEditorState& s) { s.search = "  zzz "; })
                                         << int(UpAction::none) << QStringList{"*Search results"} << false
                                         << "0 items" << "Filter";
}

void GalleryStateTest::pathBar() {
  QFETCH(Setup, setup);
  QFETCH(int, up);
  QFETCH(QStringList, crumbs);
  QFETCH(bool, restoreAll);
  QFETCH(QString, count);
  QFETCH(QString, filter);
  EditorFixture f(6, {{1, 2}, {3}}, {6});
  // The name becomes part of the loaded draft before the row's own setup runs, so "Second" can
  // appear as a crumb.
  f->setLoadedDraft(f->draft()->renamePage(1, "Second"));
  setup(*f);
  f->refreshItems();
  const PathBarView bar = ui::pathBar(*f);
  QCOMPARE(int(bar.up), up);
  QStringList shown;
  for (const auto& c : bar.crumbs) shown << (c.current ? "*" : c.link ? ">" : "") + c.text;
  QCOMPARE(shown, crumbs);
  QCOMPARE(bar.restoreAllShown, restoreAll);
  QCOMPARE(bar.itemCount, count);
  QCOMPARE(bar.filterText, filter);
  // The button is tinted exactly when its text names an active filter.
  QCOMPARE(bar.filterTinted, filter != "Filter");
  QCOMPARE(bar.sizeTooltip, QString("Medium photos. Click to change the size."));
  // Stepping on from the largest size wraps round to the smallest.
  QCOMPARE(nextViewSize(ViewSize::extraLarge), ViewSize::small);
}

void GalleryStateTest::emptyText_data() {
  QTest::addColumn<int>("photos");
  QTest::addColumn<PageList>("pages");
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<QString>("text");
  const QString nothingRejected =
      "Nothing is rejected. Photos you reject are kept here. They are left out of the arranged folders, and you can "
      "restore them any time.";
  QTest::newRow("empty bin") << 3 << PageList{} << Setup([](FinishEditorState& s) { s.setBin(true); })
                             << nothingRejected;
  // A photo is rejected here but the search hides it. In the rejected view the text is the same
  // with and without a search, so "No photo matches." does not appear.
  QTest::newRow("search hides every rejected photo")
      << 3 << PageList{} << Setup([](FinishEditorState& s) {
           s.setLoadedDraft(s.draft()->binPhotos({photoId(1)}));
           s.setBin(true);
           s.search = "nothing";
         })
      << nothingRejected;
  QTest::newRow("no selected photos") << 0 << PageList{} << Setup([](FinishEditorState&) {})
                                      << "The customer selected no photos.";
  QTest::newRow("no match") << 3 << PageList{} << Setup([](FinishEditorState& s) { s.search = "x"; })
                            << "No photo matches.";
  // PageList{{}} is one page without photos, whereas PageList{} in the other rows means no pages.
  QTest::newRow("empty page") << 3 << PageList{{}} << Setup([](FinishEditorState& s) { s.openFolder(0); })
                              << "This page is empty. Drag photos here from the top level, or use Add to Page.";
  QTest::newRow("everything rejected") << 2 << PageList{}
                                       << Setup([](FinishEditorState& s) {
                                            // Photos exist but all are in the bin, so the text
                                            // differs from that of a customer who selected none.
                                            s.setLoadedDraft(s.draft()->binPhotos({photoId(1), photoId(2)}));
                                          })
                                       << "No photos to show.";
}

void GalleryStateTest::emptyText() {
  QFETCH(int, photos);
  QFETCH(PageList, pages);
  QFETCH(Setup, setup);
  QFETCH(QString, text);
  EditorFixture f(photos, pages);
  setup(*f);
  f->refreshItems();
  // Guards the rows themselves: the text is meant for a gallery with nothing to show, so a setup
  // that leaves items would test nothing.
  QVERIFY(f->items.empty());
  QCOMPARE(emptyGalleryText(*f), text);
}

void GalleryStateTest::folderNote_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("min");
  QTest::addColumn<int>("max");
  QTest::addColumn<bool>("refused");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("warning");
  // An empty page says so and does not count what is missing, though the minimum is 3.
  QTest::newRow("empty") << 0 << 3 << 15 << false << "Empty" << true;
  // The number is the distance to the nearer limit: 5 - 2 = 3 are missing here, and 17 - 15 = 2
  // are over in the next row.
  QTest::newRow("needs more") << 2 << 5 << 15 << false << "Needs 3 more" << true;
  QTest::newRow("too many") << 17 << 3 << 15 << false << "2 too many" << true;
  QTest::newRow("one photo") << 1 << 1 << 15 << false << "1 photo" << false;
  QTest::newRow("many photos") << 7 << 3 << 15 << false << "7 photos" << false;
  // Seven photos are within the limits, so the refused drag alone turns the note into a warning.
  QTest::newRow("refused drag") << 7 << 3 << 15 << true << "Full" << true;
}

void GalleryStateTest::folderNote() {
  QFETCH(int, count);
  QFETCH(int, min);
  QFETCH(int, max);
  QFETCH(bool, refused);
  QFETCH(QString, text);
  QFETCH(bool, warning);
  const FolderNote note = ui::folderNote(PageStatus{count, min, max}, refused);
  QCOMPARE(note.text, text);
  QCOMPARE(note.warning, warning);
}

void GalleryStateTest::changedPages_data() {
  QTest::addColumn<Setup>("edit");
  // False means that the number of pages changed, for which changedPages returns no value.
  QTest::addColumn<bool>("inPlace");
  QTest::addColumn<Numbers>("pages");
  QTest::addColumn<QStringList>("photos");
  // Pages {1,2},{3},{4,5}, page 2 named "Church"; photo 6 is unassigned, 7 rejected.
  QTest::newRow("move between pages") << Setup([](FinishEditorState& s) { s.moveTo({"p1"}, 2); }) << true
                                      << Numbers{0, 2} << QStringList{"p1", "p2", "p4", "p5"};
  QTest::newRow("onto a page") << Setup([](FinishEditorState& s) { s.putOnPage({"p6"}, 1); }) << true << Numbers{1}
                               << QStringList{"p3", "p6"};
  // A new name counts as a change of the page, and the photos on it are reported although none of
  // them moved.
  QTest::newRow("rename") << Setup([](FinishEditorState& s) { s.renamePage(0, "Party"); }) << true << Numbers{0}
                          << QStringList{"p1", "p2"};
  QTest::newRow("name taken away") << Setup([](FinishEditorState& s) { s.renamePage(2, ""); }) << true
                                   << Numbers{2} << QStringList{"p4", "p5"};
  // Photo 6 was on no page, so the result is present but empty, which is not the same as no value.
  QTest::newRow("bin only") << Setup([](FinishEditorState& s) { s.binPhotos({"p6"}); }) << true << Numbers{}
                            << QStringList{};
  // The pages are compared by position: after the swap both positions hold something else, and the
  // photos of both are reported.
  QTest::newRow("pages swap") << Setup([](FinishEditorState& s) { s.movePage(0, 1); }) << true << Numbers{0, 1}
                              << QStringList{"p1", "p2", "p3"};
  QTest::newRow("page added") << Setup([](FinishEditorState& s) { s.addPage(); }) << false << Numbers{}
                              << QStringList{};
  QTest::newRow("page deleted") << Setup([](FinishEditorState& s) { s.deletePage(1); }) << false << Numbers{}
                                << QStringList{};
}

void GalleryStateTest::changedPages() {
  QFETCH(Setup, edit);
  QFETCH(bool, inPlace);
  QFETCH(Numbers, pages);
  QFETCH(QStringList, photos);
  EditorFixture f(7, {{1, 2}, {3}, {4, 5}}, {7});
  // Named before the snapshot is taken, so the name is not itself reported as a change.
  f->renamePage(2, "Church");
  const FinishDraftPtr before = f->draft();
  edit(*f);
  const auto changed = ui::changedPages(*before, *f->draft());
  QCOMPARE(changed.has_value(), inPlace);
  // The two rows that change the page count end here, so their page and photo columns are not
  // read.
  if (!changed) return;
  QCOMPARE(Numbers(changed->pages.begin(), changed->pages.end()), pages);
  QStringList shown;
  for (const auto& id : changed->photos) shown << QString::fromStdString(id);
  // Sorted because the order of the reported ids is no part of the check. With one-digit numbers a
  // text sort suffices.
  shown.sort();
  QCOMPARE(shown, photos);
}

void GalleryStateTest::pageBadge() {
  // A photo of the second page found by a search shows "Page 2"; inside that page it shows none.
  EditorFixture f(6, {{1}, {2}});
  // Written in lower case, although the file names begin with IMG_, so the match must ignore case.
  f->search = "img_2";
  QCOMPARE(ui::pageBadge(*f, photoId(2)), std::optional<std::string>("Page 2"));
  // Photo 3 is on no page and so has none to name.
  QCOMPARE(ui::pageBadge(*f, photoId(3)), std::nullopt);
  f->openFolder(1);
  QCOMPARE(ui::pageBadge(*f, photoId(2)), std::nullopt);
  f->thumbs[photoId(2)] = "/t/2.jpg";
  QCOMPARE(hoverImage(*f, photoId(2)), std::optional<std::string>("/t/2.jpg"));
  // The thumbnail stays in the state, so this shows that a preview wins when both exist.
  f->previews[photoId(2)] = "/p/2.jpg";
  QCOMPARE(hoverImage(*f, photoId(2)), std::optional<std::string>("/p/2.jpg"));
}

void GalleryStateTest::hoverPreviewPlace_data() {
  QTest::addColumn<QSizeF>("layer");
  QTest::addColumn<QRectF>("child");
  QTest::addColumn<double>("edge");
  QTest::addColumn<QRectF>("place");  // empty: none
  // The preview stands 10 px to the right of the tile, 100 + 150 + 10 = 260, and is centred on its
  // height, 360 - 210 = 150.
  QTest::newRow("full size beside a tile") << QSizeF(1280, 720) << QRectF(100, 300, 150, 120) << 420.0
                                           << QRectF(260, 150, 420, 420);
  // The height allows 400 - 24 = 376 instead of 420. Centring would give 180 - 188 = -8, so the
  // top is held at 8.
  QTest::newRow("small window caps the edge") << QSizeF(500, 400) << QRectF(20, 150, 60, 60) << 420.0
                                              << QRectF(90, 8, 376, 376);
  // By the same sum a height of 143 leaves 119, which is too little, so no preview is placed.
  QTest::newRow("too small for any") << QSizeF(400, 143) << QRectF(10, 10, 20, 20) << 420.0 << QRectF();
  // On the right it would end at 1260 + 420 = 1680, beyond 1280, so it goes to the left: 1100 - 10
  // - 420 = 670.
  QTest::newRow("near the right edge goes left") << QSizeF(1280, 720) << QRectF(1100, 300, 150, 120) << 420.0
                                                 << QRectF(670, 150, 420, 420);
  // There are 350 px to the right of the tile and 300 to the left. The right wins, and the preview
  // is pushed back to 800 - 8 - 420 = 372, over part of the tile.
  QTest::newRow("no room either side: more room wins, kept inside")
      << QSizeF(800, 720) << QRectF(300, 300, 150, 120) << 420.0 << QRectF(372, 150, 420, 420);
  QTest::newRow("near the top") << QSizeF(1280, 720) << QRectF(100, 10, 150, 60) << 420.0 << QRectF(260, 8, 420, 420);
  QTest::newRow("strip thumbnails ask less") << QSizeF(1280, 720) << QRectF(100, 300, 40, 40) << 380.0
                                             << QRectF(150, 130, 380, 380);
}

void GalleryStateTest::hoverPreviewPlace() {
  QFETCH(QSizeF, layer);
  QFETCH(QRectF, child);
  QFETCH(double, edge);
  QFETCH(QRectF, place);
  const auto got = hoverPreviewRect(layer, child, edge);
  // A default QRectF in the table stands for no place, which the function reports as an empty
  // optional.
  if (place.isNull()) {
    QVERIFY(!got.has_value());
  } else {
    QVERIFY(got.has_value());
    QCOMPARE(*got, place);
  }
}

// The test class is declared in a source file, so the moc output has to be included at the end for
// Q_OBJECT to link.
QTEST_MAIN(GalleryStateTest)
#include "gallery_state_test.moc"
