/*
 * Checks the viewer overlay by itself, without an editor: its keys and buttons, culling, decoding,
 * zooming and panning, the filmstrip and the caption. A test builds a Shown, which places the
 * overlay over a window of known size and gives it a fake clock and an image cache with a counting
 * decoder. It then drives the overlay by keys or pointer and reads its state, its named child
 * widgets or the cache. Decoding runs on a pool, so events must be settled before pictures or
 * counts are read.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QShortcut>
#include <QTextLayout>

#include <set>

#include "assets/assets.h"
#include "tests/ui/window_pointer.h"
#include "ui/kit/animation.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/testing.h"
#include "ui/theme/app_font.h"
#include "ui/viewer/viewer_overlay.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using namespace std::chrono_literals;

namespace {

// Files under "/good/" decode to a small picture, tinted by the name's length so
// two files tell apart; every other file is unreadable. Decodes are counted by file.
struct Decoder {
  // Shared, because the cache holds its own copy of the function from fn(): both must count into
  // the same map, and the map must live as long as either.
  std::shared_ptr<std::map<QString, int>> decodes = std::make_shared<std::map<QString, int>>();
  kit::ImageCache::Decoder fn() {
    auto counts = decodes;
    return [counts](const QString& path, int width) -> QImage {
      // Runs on the pool; the test reads the counts only after the pool is idle.
      (*counts)[path]++;
      if (!path.startsWith("/good/")) return {};
      // Small whatever the width asked: the tests look at which file shows, not at its pixels.
      const int w = std::min(width, 48);
      // A request for a width of 1200 gives a picture of 48 by 32.
      QImage image(w, w * 2 / 3, QImage::Format_RGB32);
      // The hue comes from the length of the whole path: "/good/p.jpg" has 11 characters, and 11 *
      // 37 % 360 is 47, while "/good/thumb.jpg" has 15 and gives 195.
      image.fill(QColor::fromHsv(static_cast<int>(path.size() * 37 % 360), 200, 200));
      return image;
    };
  }
};

// Page, caption and highlight keep their defaults, so a test that needs them sets them on the
// result.
ViewerPhoto photo(int n, std::optional<std::string> preview = std::nullopt, std::optional<std::string> thumb = std::nullopt) {
  ViewerPhoto p;
  p.id = "p" + std::to_string(n);
  p.name = "IMG_" + std::to_string(n) + ".jpg";
  p.preview = std::move(preview);
  p.thumb = std::move(thumb);
  return p;
}

// Names count from one and indexes from zero: the photo at index 1 is p2, with the preview
// "/good/preview2.jpg". They have no thumbnails.
std::vector<ViewerPhoto> photos(int count) {
  std::vector<ViewerPhoto> out;
  for (int n = 1; n <= count; ++n) out.push_back(photo(n, "/good/preview" + std::to_string(n) + ".jpg"));
  return out;
}

// A window with the overlay over it, as a caller puts it.
struct Shown {
  Decoder decoder;
  // The cache and the clock are declared before the window, so they outlive it and the overlay
  // inside it, which was given pointers to both.
  kit::ImageCache cache{64 * 1024 * 1024, decoder.fn()};
  kit::FakeClock clock;
  QWidget window;
  PhotoViewerOverlay* overlay = nullptr;
  int closes = 0;
  // Each index the overlay reports, in order, so a test can see repeated or needless reports as
  // well as the last one.
  std::vector<int> indexChanges;

  Shown(std::vector<ViewerPhoto> list, int start, std::optional<ViewerCulling> culling = std::nullopt,
        bool showClose = true) {
    // Tests rely on this size: 1000 is the width handed to filmstripOffset(), and the caption's
    // place is worked out from the height of 776.
    window.resize(1000, 776);
    PhotoViewerOverlay::Options options;
    options.cache = &cache;
    // With a fake clock, time between taps passes only when a test advances it, so the 300 ms
    // limit can be tested exactly.
    options.clock = &clock;
    options.doubleTap = 300ms;
    // Tests must ask the cache for this same width to find the large pictures.
    options.pictureWidth = 1200;
    overlay = new PhotoViewerOverlay(std::move(list), start, std::move(culling), showClose, options, &window);
    // Only counts. The overlay is not taken down when it asks to close, so a test can go on
    // reading it.
    overlay->onClose = [this] { ++closes; };
    overlay->onIndexChanged = [this](int i) { indexChanges.push_back(i); };
    overlay->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    // Lets the first pictures finish decoding before a test looks at them.
    kit::settleEvents();
  }
  // Pending work is finished while the cache, the decoder and the window still exist.
  ~Shown() { kit::settleEvents(); }

  template <class T = QWidget>
  T* find(const char* key) { return overlay->findChild<T*>(key); }
  // False both for a hidden widget and for one that was never made; tests that mean the latter use
  // find(). Visibility is taken relative to the overlay, so the state of the window does not
  // matter.
  bool shows(const char* key) {
    auto* widget = find(key);
    return widget && widget->isVisibleTo(overlay);
  }
  QWidget* picture() { return find("viewer-picture"); }
  // Goes to the overlay whatever has the focus. Events are not settled afterwards, so a test that
  // waits for decoding does that itself.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(overlay, key, modifiers); }
};

// Culling over a plain set. The callbacks hold a reference to it, so the set must be declared
// before the Shown that uses them. Undo and redo report that there is nothing to do.
ViewerCulling rejecting(std::set<std::string>& bin) {
  ViewerCulling c;
  c.isRejected = [&bin](const std::string& id) { return bin.count(id) > 0; };
  c.keep = [&bin](const std::string& id) { bin.erase(id); };
  c.reject = [&bin](const std::string& id) { bin.insert(id); };
  c.undo = [] { return std::nullopt; };
  c.redo = [] { return std::nullopt; };
  return c;
}

}  // namespace

class ViewerOverlayTest : public QObject {
  Q_OBJECT

 private slots:
  // As no animation takes time, a widget that a key shows or hides can be checked at once.
  void initTestCase() {
    assets::initAssets();
    kit::setAnimationScale(0);
  }
  void keysOfTheTopBarAndButtons();
  void previousAndNextFollowThePosition_data();
  void previousAndNextFollowThePosition();
  void keysMoveAndClose();
  void cullingShowsItsHintAndMessage();
  void withoutCullingUpAndDownPassOn();
  void viewerKeysBeatTheWindowsShortcuts();
  void pictureFallsBackToTheThumbnail_data();
  void pictureFallsBackToTheThumbnail();
  void eachPhotoIsDecodedOnceAndItsNeighboursAhead();
  void doubleTapUsesTheInjectedInterval();
  void doubleClicksZoomAndFit_data();
  void doubleClicksZoomAndFit();
  void wheelZoomsAndFitToWindowResets();
  void dragPansAZoomedPicture();
  void filmstripItemsByKey();
  void aLongFilmstripHoldsOnlyWhatItShows();
  void captionAndMarks();
  void aCaptionsEmojiIsInColour();
};

void ViewerOverlayTest::keysOfTheTopBarAndButtons() {
  Shown shown(photos(3), 1);
  QCOMPARE(shown.find<kit::ElidedLabel>("viewer-name")->text(), QString("IMG_2.jpg"));
  QCOMPARE(shown.find<QLabel>("viewer-position")->text(), QString("2 / 3"));
  auto* close = shown.find<QAbstractButton>("viewer-close");
  QVERIFY(close);
  QCOMPARE(close->toolTip(), QString("Close (Esc)"));
  QCOMPARE(shown.find<QAbstractButton>("viewer-prev")->toolTip(), QString("Previous (←)"));
  QCOMPARE(shown.find<QAbstractButton>("viewer-next")->toolTip(), QString("Next (→)"));
  QVERIFY(!shown.shows("viewer-fit"));
  // Without culling the hint is not made at all, whereas the fit button exists but may be hidden.
  QVERIFY(!shown.find("viewer-hint"));
  QVERIFY(shown.overlay->hasFocus());
  close->click();
  QCOMPARE(shown.closes, 1);

  // With showClose false the overlay has no close button, not just a hidden one.
  Shown bare(photos(2), 0, std::nullopt, false);
  QVERIFY(!bare.find("viewer-close"));
}

void ViewerOverlayTest::previousAndNextFollowThePosition_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("start");
  QTest::addColumn<bool>("previous");
  QTest::addColumn<bool>("next");
  QTest::newRow("first") << 3 << 0 << false << true;
  QTest::newRow("middle") << 3 << 1 << true << true;
  QTest::newRow("last") << 3 << 2 << true << false;
  // A single photo is first and last at once, so neither button shows.
  QTest::newRow("one photo") << 1 << 0 << false << false;
}

void ViewerOverlayTest::previousAndNextFollowThePosition() {
  QFETCH(int, count);
  QFETCH(int, start);
  QFETCH(bool, previous);
  QFETCH(bool, next);
  Shown shown(photos(count), start);
  QCOMPARE(shown.shows("viewer-prev"), previous);
  QCOMPARE(shown.shows("viewer-next"), next);
  if (next) {
    shown.find<QAbstractButton>("viewer-next")->click();
    QCOMPARE(shown.overlay->state().index(), start + 1);
    // Exactly one report: the starting index is not reported, and a click is reported once.
    QCOMPARE(shown.indexChanges, std::vector<int>{start + 1});
  }
}

void ViewerOverlayTest::keysMoveAndClose() {
  Shown shown(photos(5), 0);
  // Right, Space and PageDown each go one photo on, from index 0 to 3, and Backspace goes one back
  // to 2.
  shown.press(Qt::Key_Right);
  shown.press(Qt::Key_Space);
  shown.press(Qt::Key_PageDown);
  QCOMPARE(shown.overlay->state().index(), 3);
  shown.press(Qt::Key_Backspace);
  QCOMPARE(shown.overlay->state().index(), 2);
  shown.press(Qt::Key_End);
  QCOMPARE(shown.find<QLabel>("viewer-position")->text(), QString("5 / 5"));
  // Plus zooms in, which brings up the fit button, and 0 fits the picture again and hides it.
  shown.press(Qt::Key_Plus);
  QVERIFY(shown.shows("viewer-fit"));
  shown.press(Qt::Key_0);
  QVERIFY(!shown.shows("viewer-fit"));
  // Tab keeps the focus in the viewer, away from the editor beneath.
  shown.press(Qt::Key_Tab);
  QVERIFY(shown.overlay->hasFocus());
  shown.press(Qt::Key_Escape);
  QCOMPARE(shown.closes, 1);
}

void ViewerOverlayTest::cullingShowsItsHintAndMessage() {
  std::set<std::string> bin;
  Shown shown(photos(3), 0, rejecting(bin));
  QCOMPARE(shown.find<QLabel>("viewer-hint")->text(), QString("↑ Keep    ↓ Reject    Ctrl+Z Undo    Ctrl+Y Redo"));
  QVERIFY(!shown.shows("viewer-done"));
  // Rejecting p1 leaves p2 and p3 with the viewer still at index 0, hence "1 / 2". The message
  // names the photo that was rejected, not the one now shown.
  shown.press(Qt::Key_Down);
  QCOMPARE(bin, std::set<std::string>{"p1"});
  QVERIFY(shown.shows("viewer-done"));
  QCOMPARE(shown.find<QLabel>("viewer-done")->text(), QString("IMG_1.jpg: rejected"));
  QCOMPARE(shown.find<QLabel>("viewer-position")->text(), QString("1 / 2"));
}

void ViewerOverlayTest::withoutCullingUpAndDownPassOn() {
  Shown shown(photos(3), 1);
  // The event is built by hand because the test needs its accepted flag afterwards. A key event
  // starts out accepted, so it ends unaccepted only if the overlay and the window above it both
  // ignore it.
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(shown.overlay, &up);
  QVERIFY(!up.isAccepted());
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(shown.overlay, &right);
  QVERIFY(right.isAccepted());
}

// The viewer must keep keys from the shortcuts of its window, which would otherwise act on the
// editor hidden below it.
void ViewerOverlayTest::viewerKeysBeatTheWindowsShortcuts() {
  std::set<std::string> bin;
  Shown shown(photos(3), 0, rejecting(bin));
  // A shortcut of the editor beneath, on the same window.
  auto* beneath = new QWidget(&shown.window);
  beneath->show();
  beneath->lower();
  int fired = 0;
  auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), beneath);
  // With this context a shortcut fires wherever the focus is in the window, so moving the focus to
  // the overlay would not be enough to stop it.
  undo->setContext(Qt::WindowShortcut);
  QObject::connect(undo, &QShortcut::activated, [&] { ++fired; });
  auto* other = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), beneath);
  other->setContext(Qt::WindowShortcut);
  QObject::connect(other, &QShortcut::activated, [&] { ++fired; });
  QApplication::setActiveWindow(&shown.window);
  // A key sent to the window goes to the widget with the focus, so the overlay must have it here.
  shown.overlay->setFocus();
  // Through the window system, where shortcuts are matched.
  QTest::keyClick(shown.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  // Ctrl+S is not among the keys in the viewer's hint, yet it too must not reach the window's
  // shortcut.
  QTest::keyClick(shown.window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(fired, 0);
  // The viewer's own keys still work when they come by this route.
  QTest::keyClick(shown.window.windowHandle(), Qt::Key_Right);
  QCOMPARE(shown.overlay->state().index(), 1);
  // Once the viewer is gone the window's shortcuts work again.
  shown.overlay->hide();
  beneath->setFocus();
  QTest::keyClick(shown.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(fired, 1);
}

void ViewerOverlayTest::pictureFallsBackToTheThumbnail_data() {
  QTest::addColumn<QString>("preview");
  QTest::addColumn<QString>("thumb");
  QTest::addColumn<bool>("missing");
  QTest::addColumn<QString>("decoded");  // the file the picture shows
  QTest::newRow("preview") << "/good/p.jpg" << "/good/t.jpg" << false << "/good/p.jpg";
  // Paths outside "/good/" give an empty image, which stands for a file that cannot be read.
  QTest::newRow("preview missing: thumbnail") << "/gone/p.jpg" << "/good/thumb.jpg" << false << "/good/thumb.jpg";
  QTest::newRow("no preview: thumbnail") << "" << "/good/thumb.jpg" << false << "/good/thumb.jpg";
  QTest::newRow("both unreadable: icon") << "/gone/p.jpg" << "/gone/t.jpg" << true << "";
  QTest::newRow("neither: icon") << "" << "" << true << "";
}

void ViewerOverlayTest::pictureFallsBackToTheThumbnail() {
  QFETCH(QString, preview);
  QFETCH(QString, thumb);
  QFETCH(bool, missing);
  QFETCH(QString, decoded);
  auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString()); };
  Shown shown({photo(1, opt(preview), opt(thumb))}, 0);
  // The cast relies on the widget named "viewer-picture" being a ViewerPicture.
  auto* picture = static_cast<ViewerPicture*>(shown.picture());
  QCOMPARE(picture->missing(), missing);
  // The expected image is decoded again at the same width and compared by its pixels, so the tint
  // shows which file was used. This adds to the decode counts, which this test does not read.
  if (!missing) QCOMPARE(picture->image(), shown.decoder.fn()(decoded, 1200));
}

void ViewerOverlayTest::eachPhotoIsDecodedOnceAndItsNeighboursAhead() {
  Shown shown(photos(5), 2);
  // Index 2 shows preview3, so the pictures on either side, 2 and 4, are already decoded, while
  // preview5 is two steps away and must wait.
  QVERIFY(shown.cache.contains("/good/preview2.jpg", 1200));
  QVERIFY(shown.cache.contains("/good/preview4.jpg", 1200));
  QVERIFY(!shown.cache.contains("/good/preview5.jpg", 1200));
  // Now preview4 shows and preview5 is its neighbour.
  shown.press(Qt::Key_Right);
  kit::settleEvents();
  QVERIFY(shown.cache.contains("/good/preview5.jpg", 1200));
  // Resizing the window scales the picture, it does not decode it again.
  shown.window.resize(700, 500);
  shown.overlay->setGeometry(shown.window.rect());
  kit::settleEvents();
  for (const auto& [path, count] : *shown.decoder.decodes) {
    // A preview that was decoded ahead and later shown, or shown while the window was resized,
    // must still count one decode.
    if (path.startsWith("/good/preview")) QCOMPARE(count, 1);
  }
}

void ViewerOverlayTest::doubleTapUsesTheInjectedInterval() {
  Shown shown(photos(2), 0);
  QWidget* picture = shown.picture();
  const QPoint at(200, 100);
  press(picture, Qt::LeftButton, {}, at);
  release(picture, Qt::LeftButton, {}, at);
  // The second tap comes 400 ms after the first, beyond the limit of 300, so it does not zoom but
  // starts a new pair.
  shown.clock.advance(400ms);
  press(picture, Qt::LeftButton, {}, at);
  release(picture, Qt::LeftButton, {}, at);
  QVERIFY(!shown.overlay->state().zoomed());
  shown.clock.advance(200ms);
  // This third tap is 200 ms after the second and zooms on the press, before the button is
  // released.
  press(picture, Qt::LeftButton, {}, at);
  QCOMPARE(shown.overlay->state().zoom().scale, 2.5);
  // The offset keeps the tapped point in place. It works out to (-300, -150), and 200 * 2.5 - 300
  // is 200 again.
  QCOMPARE(shown.overlay->state().zoom().offset, QPointF(200 - 200 * 2.5, 100 - 100 * 2.5));
  QVERIFY(shown.shows("viewer-fit"));
  release(picture, Qt::LeftButton, {}, at);
}

// Double clicks as the window sends them: the second press arrives as a double click, and the
// viewer's own interval decides.
void ViewerOverlayTest::doubleClicksZoomAndFit_data() {
  QTest::addColumn<int>("pause");
  QTest::addColumn<bool>("zooms");
  QTest::newRow("at once") << 0 << true;
  QTest::newRow("within the interval") << 299 << true;
  // The limit itself is already too late: 299 ms still zooms and 300 does not.
  QTest::newRow("after the interval") << 300 << false;
}

void ViewerOverlayTest::doubleClicksZoomAndFit() {
  QFETCH(int, pause);
  QFETCH(bool, zooms);
  Shown shown(photos(2), 0);
  QWidget* picture = shown.picture();
  const QPoint at(200, 100);
  const auto wait = [&] { shown.clock.advance(std::chrono::milliseconds(pause)); };
  // The clock is moved on between the two clicks; with no pause an empty function is passed.
  doubleClick(picture, Qt::LeftButton, {}, at, pause > 0 ? std::function<void()>(wait) : std::function<void()>());
  QCOMPARE(shown.overlay->state().zoomed(), zooms);
  if (!zooms) return;
  QCOMPARE(shown.overlay->state().zoom().scale, 2.5);
  // Moves well past the interval, so that the next double click is not joined to the presses of
  // the first.
  shown.clock.advance(1s);
  doubleClick(picture, Qt::LeftButton, {}, at);
  QVERIFY(!shown.overlay->state().zoomed());
  // Neither double click may turn to another photo.
  QCOMPARE(shown.overlay->state().index(), 0);
}

void ViewerOverlayTest::wheelZoomsAndFitToWindowResets() {
  Shown shown(photos(2), 0);
  QWidget* picture = shown.picture();
  // An angle of 120 is one notch of an ordinary mouse wheel, and one notch zooms in by 1.15.
  QWheelEvent up(QPointF(0, 0), picture->mapToGlobal(QPointF(0, 0)), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(picture, &up);
  QCOMPARE(shown.overlay->state().zoom().scale, 1.15);
  // Zoomed about the corner under the pointer, which stays put.
  QCOMPARE(shown.overlay->state().zoom().offset, QPointF(0, 0));
  for (int i = 0; i < 3; ++i) QApplication::sendEvent(picture, &up);
  QVERIFY(shown.shows("viewer-fit"));
  shown.find<QPushButton>("viewer-fit")->click();
  QVERIFY(shown.overlay->state().zoom().identity());
  QVERIFY(!shown.shows("viewer-fit"));
}

void ViewerOverlayTest::dragPansAZoomedPicture() {
  Shown shown(photos(1), 0);
  // Zooming to 2 about (500, 300) sets the offset to (500 - 1000, 300 - 600), which is (-500,
  // -300).
  shown.overlay->state().zoomTo({500, 300}, 2);
  QWidget* picture = shown.picture();
  press(picture, Qt::LeftButton, {}, QPoint(500, 300));
  moveTo(picture, QPoint(560, 280));
  moveTo(picture, QPoint(620, 260));
  release(picture, Qt::LeftButton, {}, QPoint(620, 260));
  // The two moves add up to (120, -40), and the offset changes by exactly that, to (-380, -340).
  QCOMPARE(shown.overlay->state().zoom().offset, QPointF(-500 + 120, -300 - 40));
}

void ViewerOverlayTest::filmstripItemsByKey() {
  Shown shown(photos(40), 20);
  // The shown item is centred: the strip scrolled.
  QCOMPARE(shown.overlay->filmstripOffset(), ui::filmstripOffset(20, 40, 1000));
  // Strip keys count from zero like the indexes, so this is the item at index 22. Its rectangle is
  // in the overlay's coordinates.
  const QRect item = shown.overlay->rectForKey("viewer-thumb-22");
  QVERIFY(shown.overlay->rect().contains(item));
  QCOMPARE(shown.overlay->keyAt(item.center()), QString("viewer-thumb-22"));
  // The last of 40 items has the key 39, and an unknown key gives a null rectangle.
  QVERIFY(shown.overlay->rectForKey("viewer-thumb-40").isNull());
  click(shown.overlay, Qt::LeftButton, {}, item.center());
  QCOMPARE(shown.overlay->state().index(), 22);
  // Choosing an item by a click centres the strip on it again.
  QCOMPARE(shown.overlay->filmstripOffset(), ui::filmstripOffset(22, 40, 1000));
}

void ViewerOverlayTest::aLongFilmstripHoldsOnlyWhatItShows() {
  Shown shown(photos(150), 0);
  auto* strip = shown.find<ViewerFilmstrip>("viewer-filmstrip");
  // Walking the whole strip draws every item once.
  for (int i = 0; i < 150; ++i) {
    shown.overlay->state().go(i);
    // grab() paints the strip right away. Without it the loop would move on before the items of
    // each stop were drawn.
    strip->grab();
  }
  kit::settleEvents();
  // Twelve items fit the strip; the pictures of those long passed are let go.
  QVERIFY(strip->heldPictures() < 100);
  // The last photo's strip picture is in the cache under the strip's own width, not under the 1200
  // of the large picture.
  QVERIFY(shown.cache.contains("/good/preview150.jpg", viewer::kStripDecodeWidth));
}

void ViewerOverlayTest::captionAndMarks() {
  ViewerPhoto marked = photo(1, "/good/a.jpg");
  marked.caption = "A long caption from the customer";
  marked.page = "Page 2";
  marked.highlight = true;
  std::vector<ViewerPhoto> list{marked, photo(2, "/good/b.jpg")};
  Shown shown(list, 0);
  QVERIFY(shown.shows("viewer-caption"));
  QVERIFY(shown.shows("viewer-highlight"));
  QVERIFY(!shown.shows("viewer-creation"));
  QCOMPARE(shown.find<QLabel>("viewer-page")->text(), QString("Page 2"));
  // Centred, its bottom 124 px above the window's.
  const QRect caption = shown.find("viewer-caption")->geometry();
  // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge, at 652.
  QCOMPARE(caption.bottom() + 1, 776 - 124);
  // QRect::center() rounds down between the first and last column: a caption 400 wide runs from
  // 300 to 699, and its centre is given as 499.
  QCOMPARE(caption.center().x(), 500 - 1);
  // The second photo has no caption, page or highlight, so what the first one showed must
  // disappear.
  shown.press(Qt::Key_Right);
  QVERIFY(!shown.shows("viewer-caption"));
  QVERIFY(!shown.shows("viewer-highlight"));
  QVERIFY(!shown.shows("viewer-page"));
}

// Inter has no emoji, and the system's first fallback may draw them in black and white.
void ViewerOverlayTest::aCaptionsEmojiIsInColour() {
  // The font belongs to the system and may not be installed, so the test is skipped there and does
  // not fail.
  if (!QFontDatabase::families().contains("Noto Color Emoji")) QSKIP("no colour emoji font on this system");
  // Must come before the layout is built, which takes the application's font as it is at that
  // moment.
  QVERIFY(ui::installApplicationFont());
  QTextLayout layout(QString::fromUtf8("We laughed \U0001F602 at the rings \U0001F48D"), QApplication::font());
  // A layout has no glyphs to report until a line has been laid out.
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
  QVERIFY2(families.contains("Inter"), qPrintable(families.join(", ")));
  // Both emoji are expected in a single run from the colour font. Together with the run of Inter
  // that makes two, so no third font may have stepped in.
  QCOMPARE(families.count("Noto Color Emoji"), 1);
  QCOMPARE(families.size(), 2);
}

QTEST_MAIN(ViewerOverlayTest)
#include "viewer_overlay_test.moc"
