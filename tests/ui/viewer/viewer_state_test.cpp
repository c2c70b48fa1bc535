/*
 * Drives the viewer's state with no widgets: tests send keys, wheel steps, taps and pans, then
 * read back the zoom, index, list and message. One helper plays the caller that owns the rejected
 * ids and their undo history, and hands the state a set of hooks. The other builds a state,
 * attaches counting callbacks and fixes the overlay size that the zoom numbers rely on. A key
 * press thus runs from the test into the state, through a hook into the bin, and back as a new
 * browsed set and index. The hooks point into the bin, so tests declare it before the viewer that
 * uses it.
 */
#include <QtTest>

#include <set>

#include "ui/viewer/viewer_state.h"

using namespace sorvia;
using namespace sorvia::ui;

// Test tables store and fetch their cells by metatype, so the column types are declared here. The
// macro belongs at global scope, which is why it stands before the anonymous namespace.
Q_DECLARE_METATYPE(ViewerKey)
Q_DECLARE_METATYPE(KeyModifiers)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Ids count from 1 while list indexes count from 0, so index i holds the photo numbered i + 1:
// index 3 is p4. Expected values below depend on this shift.
ViewerPhoto photo(int n) {
  ViewerPhoto p;
  p.id = "p" + std::to_string(n);
  p.name = "IMG_" + std::to_string(n) + ".jpg";
  return p;
}

std::vector<ViewerPhoto> photos(int count) {
  std::vector<ViewerPhoto> out;
  for (int n = 1; n <= count; ++n) out.push_back(photo(n));
  return out;
}

// The caller's side of culling: a bin of photo ids with its own undo history. refuse makes
// keep and reject change nothing, as an editor that is busy does.
struct Bin {
  std::set<std::string> rejected;
  // Each entry is a full copy of the rejected set as it was before a change, with the latest at
  // the back.
  std::vector<std::set<std::string>> undoStack;
  std::vector<std::set<std::string>> redoStack;
  // Only change looks at this flag; undo and redo through step still work while it is set.
  bool refuse = false;
  // Both counters go up before change decides whether anything happens, so a refused call is still
  // counted.
  int keeps = 0;
  int rejects = 0;

  // A call that would leave the set as it is returns before the stacks are touched, so rejecting a
  // photo twice makes one undo step, not two. A real change drops the redo history, because the
  // old redo states no longer follow from the new one.
  void change(const std::set<std::string>& next) {
    if (refuse || next == rejected) return;
    undoStack.push_back(rejected);
    redoStack.clear();
    rejected = next;
  }
  // Serves undo and redo alike, with the two stacks swapped. It saves the current set on one
  // stack, takes over the newest set of the other and returns the id that differs, so the viewer
  // knows which photo to show. With an empty source stack it returns nothing and changes nothing.
  std::optional<std::string> step(std::vector<std::set<std::string>>& from, std::vector<std::set<std::string>>& to) {
    if (from.empty()) return std::nullopt;
    to.push_back(rejected);
    const auto old = rejected;
    rejected = from.back();
    from.pop_back();
    // Keep and reject each change one id, so one difference is enough to find. Undoing a reject of
    // p2 goes from a set with p2 to one without it, and this loop returns p2; redoing it adds p2
    // again, and the next loop returns it.
    for (const auto& id : old) if (!rejected.count(id)) return id;
    for (const auto& id : rejected) if (!old.count(id)) return id;
    return std::nullopt;
  }
  // The lambdas hold a pointer to this bin, so it must outlive the viewer that gets them and must
  // not be moved or copied in between.
  ViewerCulling hooks(bool inBin) {
    ViewerCulling c;
    c.inBin = inBin;
    c.isRejected = [this](const std::string& id) { return rejected.count(id) > 0; };
    // The new set is built on a copy and handed to change, which needs the old set intact both to
    // compare and to save for undo.
    c.keep = [this](const std::string& id) {
      ++keeps;
      auto next = rejected;
      next.erase(id);
      change(next);
    };
    c.reject = [this](const std::string& id) {
      ++rejects;
      auto next = rejected;
      next.insert(id);
      change(next);
    };
    c.undo = [this] { return step(undoStack, redoStack); };
    c.redo = [this] { return step(redoStack, undoStack); };
    return c;
  }
};

// A viewer with its callbacks counted.
struct Viewer {
  std::unique_ptr<PhotoViewerState> state;
  int closes = 0;
  std::vector<int> indexChanges;
  int shown = 0;

  // The callbacks are attached after the state is built, so nothing that happens during its
  // construction reaches the counters. They capture this, so a Viewer has to stay where it was
  // made; each test keeps it as a local.
  Viewer(std::vector<ViewerPhoto> list, int initial, std::optional<ViewerCulling> culling = std::nullopt) {
    state = std::make_unique<PhotoViewerState>(std::move(list), initial, std::move(culling));
    state->onClose = [this] { ++closes; };
    state->onIndexChanged = [this](int i) { indexChanges.push_back(i); };
    state->onShown = [this] { ++shown; };
    // The zoom tests use this size throughout: {500, 300} is the centre of the picture area and
    // {1000, 600} its bottom right corner.
    state->setOverlaySize({1000, 776});  // a picture area of 1000 x 600
  }
  // With this, v->x reaches the state itself, while v.x reaches the counters and helpers of the
  // wrapper.
  PhotoViewerState* operator->() { return state.get(); }
  std::string shownId() { return state->photo().id; }
  // Reads the set being browsed through count and at, so photos that culling has filtered out are
  // missing here.
  std::vector<std::string> listIds() {
    std::vector<std::string> out;
    for (int i = 0; i < state->count(); ++i) out.push_back(state->at(i).id);
    return out;
  }
  // Returns what the state returns: true when it took the key, false when the key passes on to
  // whoever handles it next.
  bool press(ViewerKey key, KeyModifiers modifiers = {}, bool repeat = false) { return state->key(key, modifiers, repeat); }
};

// The first flag is Ctrl and the second is Shift.
constexpr KeyModifiers kCtrl{true, false, false};
constexpr KeyModifiers kCtrlShift{true, true, false};

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is no test of its
// own: it fills the table for the slot of the same name, which then runs once per row with fresh
// locals.
class ViewerStateTest : public QObject {
  Q_OBJECT

 private slots:
  void zoomSteps_data();
  void zoomSteps();
  void zoomKeepsThePointUnderTheFocalAndCoversTheArea_data();
  void zoomKeepsThePointUnderTheFocalAndCoversTheArea();
  void panStaysInsideTheBounds_data();
  void panStaysInsideTheBounds();
  void doubleTapZoomsThenFits();
  void wheelZoomsAboutThePointer();
  void filmstripOffset_data();
  void filmstripOffset();
  void pictureFiles_data();
  void pictureFiles();
  void startClampsAndFindsTheBrowsedSet_data();
  void startClampsAndFindsTheBrowsedSet();
  void navigationKeys_data();
  void navigationKeys();
  void movingResetsTheZoomAndTells();
  void neighbours_data();
  void neighbours();
  void cullingKeys_data();
  void cullingKeys();
  void rejectingTheLastOrTheOnlyPhoto();
  void keepInTheRejectedViewLeavesTheSet();
  void undoBringsTheRejectedPhotoBack();
  void refusedChangesShowNothing_data();
  void refusedChangesShowNothing();
  void holdingDownRejectsOnlyOne();
  void culledPhotoStaysZoomedWhenItStaysShown();
  void withoutCullingTheCullingKeysPassOn();
};

// Each row lists the scale expected after every press in turn. A step multiplies or divides by
// 1.4: five steps up from 1 give 5.37824, and the sixth would give about 7.53 but stops at 6.
// Downwards, 1.2 / 1.4 is about 0.86, below the fitted scale, so it ends at 1.
void ViewerStateTest::zoomSteps_data() {
  QTest::addColumn<ViewerKey>("key");
  QTest::addColumn<double>("start");
  QTest::addColumn<std::vector<double>>("scales");
  QTest::newRow("plus six times clamps at 6") << ViewerKey::zoomIn << 1.0
                                              << std::vector<double>{1.4, 1.96, 2.744, 3.8416, 5.37824, 6.0};
  QTest::newRow("minus from 1.2 fits") << ViewerKey::zoomOut << 1.2 << std::vector<double>{1.0};
  QTest::newRow("minus from 6") << ViewerKey::zoomOut << 6.0 << std::vector<double>{6 / 1.4, 6 / 1.96};
  QTest::newRow("minus when fitted stays fitted") << ViewerKey::zoomOut << 1.0 << std::vector<double>{1.0};
  QTest::newRow("zero resets") << ViewerKey::zoomReset << 3.0 << std::vector<double>{1.0};
}

// The scales come from repeated multiplication and division of doubles, so they are compared
// within 1e-9 and not for equality.
void ViewerStateTest::zoomSteps() {
  QFETCH(ViewerKey, key);
  QFETCH(double, start);
  QFETCH(std::vector<double>, scales);
  Viewer v(photos(3), 0);
  v->zoomTo({500, 300}, start);
  for (double expected : scales) {
    QVERIFY(v.press(key));
    QVERIFY2(std::abs(v->zoom().scale - expected) < 1e-9, qPrintable(QString::number(v->zoom().scale)));
  }
  // Scale 1 alone is not enough: an offset left over from the zoom would show the picture shifted,
  // so the fitted state must have none.
  if (scales.back() == 1.0) QVERIFY(v->zoom().identity());
}

// From the fitted state, keeping the focal point still means an offset of focal * (1 - scale): for
// the centre at scale 2 that is (-500, -300). The offset must also lie between area * (1 - scale)
// and 0 on each axis, so the focal (1400, -200) gives (-1400, 200), which is clamped to (-1000,
// 0).
void ViewerStateTest::zoomKeepsThePointUnderTheFocalAndCoversTheArea_data() {
  QTest::addColumn<QPointF>("focal");
  QTest::addColumn<double>("scale");
  QTest::addColumn<QPointF>("offset");
  const QSizeF area(1000, 600);
  QTest::newRow("centre") << QPointF(500, 300) << 2.0 << QPointF(-500, -300);
  QTest::newRow("top left corner stays") << QPointF(0, 0) << 3.0 << QPointF(0, 0);
  QTest::newRow("bottom right corner stays") << QPointF(1000, 600) << 2.0 << QPointF(-1000, -600);
  QTest::newRow("beyond the area is clamped") << QPointF(1400, -200) << 2.0 << QPointF(-1000, 0);
  QTest::newRow("over 6 clamps the scale") << QPointF(0, 0) << 9.0 << QPointF(0, 0);
  // A scale this close to 1 snaps to fitted. Without the snap the offset would be (-0.15, -0.15)
  // and the picture would count as zoomed.
  QTest::newRow("just above 1 fits") << QPointF(300, 300) << 1.0005 << QPointF(0, 0);
}

void ViewerStateTest::zoomKeepsThePointUnderTheFocalAndCoversTheArea() {
  QFETCH(QPointF, focal);
  QFETCH(double, scale);
  QFETCH(QPointF, offset);
  const ViewerZoom zoom = zoomAbout({}, focal, scale, {1000, 600});
  QCOMPARE(zoom.offset, offset);
  QVERIFY(zoom.scale <= viewer::kMaxScale);
  // The picture, scaled and moved, still covers the whole area.
  QVERIFY(zoom.offset.x() <= 0 && zoom.offset.x() + 1000 * zoom.scale >= 1000);
  // The near edge may not lie inside the area, nor may the far one. For the centre row the height
  // runs from -300 to -300 + 1200 = 900, which covers 0 to 600.
  QVERIFY(zoom.offset.y() <= 0 && zoom.offset.y() + 600 * zoom.scale >= 600);
}

// At scale 2 the offset may run from (-1000, -600) to (0, 0). Moving by 900 from -500 would give
// 400 and stops at 0; moving by (-900, -900) would give (-1400, -1200) and stops at (-1000, -600).
// At scale 1 both ends are 0, so no pan can move the picture.
void ViewerStateTest::panStaysInsideTheBounds_data() {
  QTest::addColumn<double>("scale");
  QTest::addColumn<QPointF>("delta");
  QTest::addColumn<QPointF>("offset");
  // From a zoom about the centre: scale 2 gives an offset of (-500, -300).
  QTest::newRow("inside") << 2.0 << QPointF(100, -50) << QPointF(-400, -350);
  QTest::newRow("past the left edge") << 2.0 << QPointF(900, 0) << QPointF(0, -300);
  QTest::newRow("past the bottom right") << 2.0 << QPointF(-900, -900) << QPointF(-1000, -600);
  QTest::newRow("fitted does not move") << 1.0 << QPointF(100, 100) << QPointF(0, 0);
}

void ViewerStateTest::panStaysInsideTheBounds() {
  QFETCH(double, scale);
  QFETCH(QPointF, delta);
  QFETCH(QPointF, offset);
  Viewer v(photos(1), 0);
  v->zoomTo({500, 300}, scale);
  v->pan(delta);
  QCOMPARE(v->zoom().offset, offset);
}

// The first tap goes to 2.5 with an offset of (-300, -150). The second is made at another point on
// purpose: once zoomed, a tap fits the picture wherever it lands.
void ViewerStateTest::doubleTapZoomsThenFits() {
  Viewer v(photos(2), 0);
  v->doubleTap({200, 100});
  QCOMPARE(v->zoom().scale, 2.5);
  // The point tapped stays under the pointer.
  QCOMPARE(v->zoom().offset, QPointF(200 - 200 * 2.5, 100 - 100 * 2.5));
  QVERIFY(v->zoomed());
  v->doubleTap({700, 500});
  QVERIFY(v->zoom().identity());
  QVERIFY(!v->zoomed());
}

void ViewerStateTest::wheelZoomsAboutThePointer() {
  Viewer v(photos(1), 0);
  v->wheel({1000, 600}, true);
  QCOMPARE(v->zoom().scale, 1.15);
  QCOMPARE(v->zoom().offset, QPointF(-150, -90));
  v->wheel({1000, 600}, false);
  QVERIFY(v->zoom().identity());
  v->wheel({0, 0}, false);
  QVERIFY(v->zoom().identity());
}

// Each photo takes 84 of the strip, which adds 48 to the total: 50 photos make 4248, so with a
// viewport of 1000 the offset can't pass 3248. Index 20 gives 1680 - 458 = 1222, within the range.
// Index 0 would give -458 and becomes 0, and six photos need only 552, so there is nothing to
// scroll.
void ViewerStateTest::filmstripOffset_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("count");
  QTest::addColumn<double>("viewport");
  QTest::addColumn<double>("offset");
  QTest::newRow("first stays at the start") << 0 << 50 << 1000.0 << 0.0;
  QTest::newRow("middle centres") << 20 << 50 << 1000.0 << 20 * 84 - 458.0;
  QTest::newRow("last stops at the end") << 49 << 50 << 1000.0 << 48 + 50 * 84 - 1000.0;
  QTest::newRow("all fit, no scroll") << 5 << 6 << 1000.0 << 0.0;
}

void ViewerStateTest::filmstripOffset() {
  QFETCH(int, index);
  QFETCH(int, count);
  QFETCH(double, viewport);
  QFETCH(double, offset);
  // The namespace is needed here: inside the class the plain name means this test slot, which
  // hides the free function.
  QCOMPARE(ui::filmstripOffset(index, count, viewport), offset);
}

// The large picture prefers the preview and the strip prefers the thumb, each taking the other
// when its own is missing. A fallback exists only when the thumb is a different file from the one
// already tried, since loading the same file again would gain nothing.
void ViewerStateTest::pictureFiles_data() {
  QTest::addColumn<QString>("preview");
  QTest::addColumn<QString>("thumb");
  QTest::addColumn<QString>("picture");
  QTest::addColumn<QString>("fallback");
  QTest::addColumn<QString>("strip");
  // An empty string stands for none.
  QTest::newRow("both") << "/p.jpg" << "/t.jpg" << "/p.jpg" << "/t.jpg" << "/t.jpg";
  QTest::newRow("preview only") << "/p.jpg" << "" << "/p.jpg" << "" << "/p.jpg";
  QTest::newRow("thumb only: no second try") << "" << "/t.jpg" << "/t.jpg" << "" << "/t.jpg";
  QTest::newRow("same file twice: no second try") << "/t.jpg" << "/t.jpg" << "/t.jpg" << "" << "/t.jpg";
  QTest::newRow("neither") << "" << "" << "" << "" << "";
}

void ViewerStateTest::pictureFiles() {
  QFETCH(QString, preview);
  QFETCH(QString, thumb);
  QFETCH(QString, picture);
  QFETCH(QString, fallback);
  QFETCH(QString, strip);
  auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString()); };
  ViewerPhoto p = photo(1);
  p.preview = opt(preview);
  p.thumb = opt(thumb);
  QCOMPARE(picturePath(p), opt(picture));
  QCOMPARE(stripPath(p), opt(strip));
  // Without a first picture there is no failed load to fall back from, so the last row skips this
  // check.
  if (const auto first = picturePath(p)) QCOMPARE(pictureFallback(p, *first), opt(fallback));
}

// The initial index counts in the full list, not in the browsed set: index 2 is p3, although p3 is
// second among the kept ones. When that photo is not in the set, as with p2 among the kept, the
// whole list is browsed so the photo asked for still shows.
void ViewerStateTest::startClampsAndFindsTheBrowsedSet_data() {
  QTest::addColumn<int>("initial");
  QTest::addColumn<bool>("culling");
  QTest::addColumn<bool>("inBin");
  QTest::addColumn<QStringList>("list");
  QTest::addColumn<QString>("shown");
  // p2 and p4 of five are rejected.
  QTest::newRow("no culling: all") << 3 << false << false << QStringList{"p1", "p2", "p3", "p4", "p5"} << "p4";
  QTest::newRow("index past the end") << 99 << false << false << QStringList{"p1", "p2", "p3", "p4", "p5"} << "p5";
  QTest::newRow("negative index") << -3 << false << false << QStringList{"p1", "p2", "p3", "p4", "p5"} << "p1";
  QTest::newRow("the kept ones") << 2 << true << false << QStringList{"p1", "p3", "p5"} << "p3";
  QTest::newRow("the rejected ones") << 3 << true << true << QStringList{"p2", "p4"} << "p4";
  QTest::newRow("opened outside the set: all") << 1 << true << false << QStringList{"p1", "p2", "p3", "p4", "p5"}
                                               << "p2";
}

void ViewerStateTest::startClampsAndFindsTheBrowsedSet() {
  QFETCH(int, initial);
  QFETCH(bool, culling);
  QFETCH(bool, inBin);
  QFETCH(QStringList, list);
  QFETCH(QString, shown);
  Bin bin;
  bin.rejected = {"p2", "p4"};
  Viewer v(photos(5), initial, culling ? std::optional(bin.hooks(inBin)) : std::nullopt);
  QStringList ids;
  for (const auto& id : v.listIds()) ids << QString::fromStdString(id);
  QCOMPARE(ids, list);
  QCOMPARE(QString::fromStdString(v.shownId()), shown);
  QCOMPARE(v.closes, 0);
}

// Moves stop at either end and don't wrap around.
void ViewerStateTest::navigationKeys_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("start");
  QTest::addColumn<ViewerKey>("key");
  QTest::addColumn<int>("index");
  QTest::newRow("right") << 5 << 2 << ViewerKey::right << 3;
  QTest::newRow("right at the end stays") << 5 << 4 << ViewerKey::right << 4;
  QTest::newRow("left") << 5 << 2 << ViewerKey::left << 1;
  QTest::newRow("left at the start stays") << 5 << 0 << ViewerKey::left << 0;
  QTest::newRow("home") << 5 << 3 << ViewerKey::home << 0;
  QTest::newRow("end") << 5 << 1 << ViewerKey::end << 4;
  QTest::newRow("one photo: right") << 1 << 0 << ViewerKey::right << 0;
  QTest::newRow("one photo: left") << 1 << 0 << ViewerKey::left << 0;
  QTest::newRow("one photo: home") << 1 << 0 << ViewerKey::home << 0;
  QTest::newRow("one photo: end") << 1 << 0 << ViewerKey::end << 0;
}

void ViewerStateTest::navigationKeys() {
  QFETCH(int, count);
  QFETCH(int, start);
  QFETCH(ViewerKey, key);
  QFETCH(int, index);
  Viewer v(photos(count), start);
  // The key counts as handled even where it can't move, so Right on the last photo doesn't pass on
  // to another handler.
  QVERIFY(v.press(key));
  QCOMPARE(v->index(), index);
  // Only a move tells the caller.
  QCOMPARE(v.indexChanges.size(), std::size_t(index == start ? 0 : 1));
  QCOMPARE(v->hasPrevious(), index > 0);
  QCOMPARE(v->hasNext(), index < count - 1);
  QVERIFY(v.press(ViewerKey::other) == false);
}

void ViewerStateTest::movingResetsTheZoomAndTells() {
  Viewer v(photos(5), 2);
  v->zoomTo({500, 300}, 3);
  QVERIFY(v.press(ViewerKey::right));
  QVERIFY(v->zoom().identity());
  QCOMPARE(v.indexChanges, std::vector<int>{3});
  // The count is 1 for the move alone: neither setting the overlay size nor zooming reports a
  // photo as shown.
  QCOMPARE(v.shown, 1);
  QCOMPARE(v->positionText(), std::string("4 / 5"));
  v.press(ViewerKey::escape);
  QCOMPARE(v.closes, 1);
}

// The previous index comes before the next one, and an index outside the list is left out.
void ViewerStateTest::neighbours_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("start");
  QTest::addColumn<std::vector<int>>("neighbours");
  QTest::newRow("middle") << 5 << 2 << std::vector<int>{1, 3};
  QTest::newRow("first") << 5 << 0 << std::vector<int>{1};
  QTest::newRow("last") << 5 << 4 << std::vector<int>{3};
  QTest::newRow("alone") << 1 << 0 << std::vector<int>{};
}

void ViewerStateTest::neighbours() {
  QFETCH(int, count);
  QFETCH(int, start);
  QFETCH(std::vector<int>, neighbours);
  Viewer v(photos(count), start);
  QCOMPARE(v->neighbours(), neighbours);
}

// After the first Down, p3 shows and one photo is rejected. Up then finds p3 kept already, so the
// bin stays as it is, yet the message appears and the viewer moves to p4. The redo rows undo
// first, which brings p2 back, then reject it again and land on p3. Undo and redo leave no
// message, which the tables write as an empty cell.
void ViewerStateTest::cullingKeys_data() {
  QTest::addColumn<ViewerKey>("key");
  QTest::addColumn<KeyModifiers>("modifiers");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<int>("rejected");
  // Browsing the kept photos p1..p4 from p2; each case first rejects p2 (Down moves on to p3).
  QTest::newRow("down rejects and moves on") << ViewerKey::down << KeyModifiers{} << "IMG_3.jpg: rejected" << "p4"
                                             << 2;
  QTest::newRow("up on a kept photo keeps it, moves on") << ViewerKey::up << KeyModifiers{} << "IMG_3.jpg: kept"
                                                         << "p4" << 1;
  QTest::newRow("ctrl z undoes and shows the photo") << ViewerKey::z << kCtrl << "" << "p2" << 0;
  QTest::newRow("ctrl shift z redoes") << ViewerKey::z << kCtrlShift << "" << "p3" << 1;
  QTest::newRow("ctrl y redoes") << ViewerKey::y << kCtrl << "" << "p3" << 1;
}

void ViewerStateTest::cullingKeys() {
  QFETCH(ViewerKey, key);
  QFETCH(KeyModifiers, modifiers);
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QFETCH(int, rejected);
  Bin bin;
  Viewer v(photos(4), 1, bin.hooks(false));
  QVERIFY(v.press(ViewerKey::down));
  QCOMPARE(v.shownId(), std::string("p3"));
  QCOMPARE(v.listIds(), (std::vector<std::string>{"p1", "p3", "p4"}));
  if (key == ViewerKey::z && modifiers.shift) {
    // A redo needs an undo before it.
    v.press(ViewerKey::z, kCtrl);
  } else if (key == ViewerKey::y) {
    v.press(ViewerKey::z, kCtrl);
  }
  QVERIFY(v.press(key, modifiers));
  QCOMPARE(QString::fromStdString(v->message().value_or("")), message);
  QCOMPARE(QString::fromStdString(v.shownId()), shown);
  QCOMPARE(static_cast<int>(bin.rejected.size()), rejected);
}

void ViewerStateTest::rejectingTheLastOrTheOnlyPhoto() {
  Bin bin;
  Viewer v(photos(3), 2, bin.hooks(false));
  v.press(ViewerKey::down);
  // The photo left the set: the one now last shows.
  QCOMPARE(v.shownId(), std::string("p2"));
  QCOMPARE(v->count(), 2);
  QCOMPARE(v->message(), std::optional<std::string>("IMG_3.jpg: rejected"));
  // The index reported is the one in the shortened list: p2 is at 1 of p1 and p2.
  QCOMPARE(v.indexChanges.back(), 1);
  // The first of these rejects p2 and leaves p1, the second rejects p1. With the set empty there
  // is no photo to show, so the viewer asks to be closed, and does so once.
  v.press(ViewerKey::down);
  v.press(ViewerKey::down);
  QCOMPARE(v.closes, 1);
}

// Here the browsed set is the rejected photos, so p4 is not in it and Up, not Down, makes a photo
// leave. p2 then takes the place of p1 at index 0.
void ViewerStateTest::keepInTheRejectedViewLeavesTheSet() {
  Bin bin;
  bin.rejected = {"p1", "p2", "p3"};
  Viewer v(photos(4), 0, bin.hooks(true));
  QCOMPARE(v->count(), 3);
  v.press(ViewerKey::up);
  QCOMPARE(bin.rejected, (std::set<std::string>{"p2", "p3"}));
  QCOMPARE(v.listIds(), (std::vector<std::string>{"p2", "p3"}));
  QCOMPARE(v.shownId(), std::string("p2"));
  QCOMPARE(v->message(), std::optional<std::string>("IMG_1.jpg: kept"));
  // Down on a photo that is rejected already: it stays in the set, and the viewer moves on.
  v.press(ViewerKey::down);
  QCOMPARE(v.shownId(), std::string("p3"));
  QCOMPARE(v->message(), std::optional<std::string>("IMG_2.jpg: rejected"));
  QCOMPARE(bin.rejected, (std::set<std::string>{"p2", "p3"}));
}

void ViewerStateTest::undoBringsTheRejectedPhotoBack() {
  Bin bin;
  Viewer v(photos(5), 0, bin.hooks(false));
  v.press(ViewerKey::down);
  v.press(ViewerKey::down);
  QCOMPARE(v.shownId(), std::string("p3"));
  v.press(ViewerKey::z, kCtrl);
  QCOMPARE(v.shownId(), std::string("p2"));
  // Only the latest reject is undone: p1 stays out of the list. The message left by the reject
  // must go too, as it is no longer true.
  QCOMPARE(v.listIds(), (std::vector<std::string>{"p2", "p3", "p4", "p5"}));
  QVERIFY(!v->message());
  // A redo rejects it again; one with nothing left to redo keeps the shown photo.
  v.press(ViewerKey::y, kCtrl);
  v.press(ViewerKey::y, kCtrl);
  QCOMPARE(v.shownId(), std::string("p3"));
  QCOMPARE(v.listIds(), (std::vector<std::string>{"p3", "p4", "p5"}));
}

void ViewerStateTest::refusedChangesShowNothing_data() {
  QTest::addColumn<bool>("inBin");
  QTest::addColumn<ViewerKey>("key");
  QTest::newRow("reject among the kept") << false << ViewerKey::down;
  QTest::newRow("keep among the rejected") << true << ViewerKey::up;
}

// The viewer starts on p2 in both rows, since the browsed set holds all three photos. The hook is
// called once and the key is taken, but as the bin did not change there must be no message and no
// move, or the user would believe the photo was culled.
void ViewerStateTest::refusedChangesShowNothing() {
  QFETCH(bool, inBin);
  QFETCH(ViewerKey, key);
  Bin bin;
  if (inBin) bin.rejected = {"p1", "p2", "p3"};
  bin.refuse = true;
  Viewer v(photos(3), 1, bin.hooks(inBin));
  QVERIFY(v.press(key));
  QCOMPARE(bin.keeps + bin.rejects, 1);
  QCOMPARE(v.shownId(), std::string("p2"));
  QVERIFY(!v->message());
  QVERIFY(v.indexChanges.empty());
}

// The repeats are taken but do nothing; otherwise a key held a little too long would reject photo
// after photo. After p1 goes, p2 shows, so two repeated moves to the right end on p4.
void ViewerStateTest::holdingDownRejectsOnlyOne() {
  Bin bin;
  Viewer v(photos(5), 0, bin.hooks(false));
  QVERIFY(v.press(ViewerKey::down));
  QVERIFY(v.press(ViewerKey::down, {}, true));
  QVERIFY(v.press(ViewerKey::down, {}, true));
  QCOMPARE(bin.rejected, std::set<std::string>{"p1"});
  // Holding Right moves on with every repeat.
  v.press(ViewerKey::right, {}, true);
  v.press(ViewerKey::right, {}, true);
  QCOMPARE(v.shownId(), std::string("p4"));
}

void ViewerStateTest::culledPhotoStaysZoomedWhenItStaysShown() {
  Bin bin;
  // Set directly and not through change, so the undo stack is empty and the undo below has nothing
  // to take back.
  bin.rejected = {"p2"};
  Viewer v(photos(3), 0, bin.hooks(false));
  v->zoomTo({500, 300}, 3);
  // An undo that changes nothing refreshes onto the same photo: the zoom stays.
  v.press(ViewerKey::z, kCtrl);
  QCOMPARE(v->zoom().scale, 3.0);
}

void ViewerStateTest::withoutCullingTheCullingKeysPassOn() {
  Viewer v(photos(3), 1);
  QVERIFY(!v.press(ViewerKey::up));
  QVERIFY(!v.press(ViewerKey::down));
  QVERIFY(!v.press(ViewerKey::z, kCtrl));
  QVERIFY(!v.press(ViewerKey::y, kCtrl));
  QCOMPARE(v.shownId(), std::string("p2"));
  // Plain Z and Y pass on even with culling.
  Bin bin;
  Viewer c(photos(3), 1, bin.hooks(false));
  QVERIFY(!c.press(ViewerKey::z));
  QVERIFY(!c.press(ViewerKey::y));
}

// The state needs no widgets, so a main without a GUI application is enough. The moc output is
// included after it because the test class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ViewerStateTest)
#include "viewer_state_test.moc"
