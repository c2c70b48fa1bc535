// Decoding at a width on the pool, the memory budget, and an item's picture while it changes.

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include "ui/kit/image_cache.h"
#include "ui/kit/testing.h"

using namespace sorvia::kit;

namespace {
// A picture of its own colour, so a test can tell which one it got.
QImage solid(QSize size, QColor colour) {
  // This format takes 4 bytes a pixel, so a 10 by 10 picture counts 400 bytes against a budget.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}
QColor colourOf(const QImage& image) { return image.pixelColor(0, 0); }
}  // namespace

// Most tests give the cache a decoder of their own that paints a solid colour, counts calls,
// blocks or throws, so no files are needed and the order of events can be steered. Decoders run on
// pool threads, while answers reach the test's thread once its events are handled; settleEvents()
// therefore stands between a request and the checks on it.
class ImageCacheTest : public QObject {
  Q_OBJECT
 private slots:
  void decodesAtTheRequestedWidth_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("expected");  // invalid: unreadable
    QTest::newRow("smaller") << "wide.png" << 100 << QSize(100, 50);
    // The file is 400 by 200, so width 3 gives a height of 3 * 200 / 400 = 1.5, cut to 1.
    QTest::newRow("odd height rounds down") << "wide.png" << 3 << QSize(3, 1);
    QTest::newRow("never wider than the file") << "wide.png" << 1000 << QSize(400, 200);
    // Width 0 sets no limit and yields the file's own size.
    QTest::newRow("any width") << "wide.png" << 0 << QSize(400, 200);
    QTest::newRow("not a picture") << "broken.png" << 100 << QSize();
    QTest::newRow("missing") << "missing.png" << 100 << QSize();
  }
  void decodesAtTheRequestedWidth() {
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(QSize, expected);
    QTemporaryDir folder;
    QVERIFY(solid(QSize(400, 200), Qt::red).save(folder.filePath("wide.png")));
    QFile broken(folder.filePath("broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Starts as a PNG does, so the file is taken for one and fails only when its content is read.
    broken.write("\x89PNG\r\n\x1a\n not really");
    broken.close();
    const QImage image = decodeAtWidth(folder.filePath(file), width);
    QCOMPARE(image.isNull(), !expected.isValid());
    if (expected.isValid()) QCOMPARE(image.size(), expected);
  }

  void keepsTheMostRecentlyUsedWithinItsBudget() {
    const std::int64_t one = solid(QSize(10, 10), Qt::red).sizeInBytes();
    // The budget holds two pictures, 800 bytes. The path doubles as the colour name.
    ImageCache cache(2 * one, [](const QString& path, int) { return solid(QSize(10, 10), QColor(path)); });
    QObject receiver;
    auto load = [&](const QString& path) {
      cache.request(path, 10, &receiver, [](const QImage&) {});
      settleEvents();
    };
    load("red");
    load("green");
    // Looking a picture up counts as use. Without this line red would be the oldest and would be
    // dropped for blue in place of green.
    QVERIFY(!cache.cached("red", 10).isNull());  // used: now newer than green
    load("blue");
    QVERIFY(cache.contains("red", 10));
    QVERIFY(!cache.contains("green", 10));
    QVERIFY(cache.contains("blue", 10));
    QCOMPARE(cache.usedBytes(), 2 * one);
    QVERIFY(!cache.contains("red", 20));  // another width is another picture
  }

  // The picture takes 50 * 50 * 4 = 10000 bytes against a budget of 100. The receiver still gets
  // it, and the used bytes stay at 0.
  void aPictureLargerThanTheBudgetIsDeliveredButNotKept() {
    ImageCache cache(100, [](const QString&, int) { return solid(QSize(50, 50), Qt::red); });
    QObject receiver;
    QImage got;
    cache.request("big", 50, &receiver, [&](const QImage& image) { got = image; });
    settleEvents();
    QCOMPARE(got.size(), QSize(50, 50));
    QCOMPARE(cache.usedBytes(), 0);
  }

  // Two requests and a prefetch for the same path and width join one decode. The second receiver
  // is deleted before events are handled, so its callback must be dropped without costing the
  // first one its answer.
  void oneDecodeServesEveryWaiter() {
    std::atomic<int> decodes{0};
    ImageCache cache(1 << 20, [&](const QString&, int) {
      ++decodes;
      return solid(QSize(4, 4), Qt::blue);
    });
    QObject first;
    auto* second = new QObject;
    int firstGot = 0;
    int secondGot = 0;
    cache.request("a", 4, &first, [&](const QImage&) { ++firstGot; });
    cache.request("a", 4, second, [&](const QImage&) { ++secondGot; });
    cache.prefetch("a", 4);
    delete second;  // gone: not called
    settleEvents();
    QCOMPARE(decodes.load(), 1);
    QCOMPARE(firstGot, 1);
    QCOMPARE(secondGot, 0);
    // No settling follows: for a cached picture the callback runs inside request(), so callers
    // must be ready for it before the call returns.
    cache.request("a", 4, &first, [&](const QImage&) { ++firstGot; });
    QCOMPARE(firstGot, 2);  // cached: at once
    QCOMPARE(decodes.load(), 1);
  }

  void anItemKeepsItsPictureUntilTheNextArrives() {
    // Starts at zero, so the decode of "slow-red" blocks until the test releases it. Declared
    // before the cache, it outlives the cache that uses it.
    QSemaphore slowMayFinish;
    ImageCache cache(1 << 20, [&](const QString& path, int) {
      if (path == "slow-red") slowMayFinish.acquire();
      if (path == "unreadable") return QImage();
      if (path == "throws") throw std::runtime_error("decoder broke");
      // Takes the part after the last dash: "slow-red" paints red, and "green" has no dash and is
      // used whole.
      return solid(QSize(4, 4), QColor(path.section('-', -1)));
    });
    CachedImage item(cache);
    int changes = 0;
    connect(&item, &CachedImage::changed, this, [&] { ++changes; });
    item.load("green", 4);
    settleEvents();
    QCOMPARE(colourOf(item.current()), QColor("green"));

    // The older request answers last; the item keeps the newer picture.
    item.load("slow-red", 4);
    item.load("blue", 4);
    QCOMPARE(colourOf(item.current()), QColor("green"));  // the old one until then
    // The slow decode holds a worker, so wait for the fast one alone.
    while (!cache.contains("blue", 4)) {
      // Delivers finished decodes without waiting for the blocked one. The loop needs a second
      // worker, since the first is held until the release below.
      QCoreApplication::sendPostedEvents();
      QThread::yieldCurrentThread();
    }
    QCOMPARE(colourOf(item.current()), QColor("blue"));
    slowMayFinish.release();
    settleEvents();
    QCOMPARE(colourOf(item.current()), QColor("blue"));
    // One change for green and one for blue. Neither starting a load nor the late red answer
    // counts.
    QCOMPARE(changes, 2);

    // A null image and an exception in the decoder end alike. Unlike a pending load, a failed one
    // takes the previous picture away.
    for (const char* bad : {"unreadable", "throws"}) {
      item.load(bad, 4);
      settleEvents();
      QVERIFY(item.current().isNull());
      QVERIFY(item.unreadable());
    }
    QVERIFY(!cache.contains("unreadable", 4));  // asked again next time
  }
};

QTEST_MAIN(ImageCacheTest)
#include "image_cache_test.moc"
