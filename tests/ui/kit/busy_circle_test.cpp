// The busy circle in a push button's icon spot: drawn where the icon was, the label and width
// kept, one circle however often the button turns busy, and the icon back afterwards.

#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "ui/kit/animation.h"
#include "ui/kit/busy_circle.h"

using namespace sorvia::kit;

namespace {

// One plain colour in exactly the button's icon size, so that redArea() can find the icon by its
// pixels.
QIcon solid(QColor colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

// The rectangle the pure red pixels of the button's picture cover.
QRect redArea(QWidget& button) {
  // Grabs the button as painted and unites the matching pixels into one rectangle. Only the exact
  // red counts, so a blended edge is left out; with no such pixel the result stays empty.
  const QImage image = button.grab().toImage();
  QRect area;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == QColor(Qt::red)) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

}  // namespace

class BusyCircleTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { setAnimationScale(0); }

  void standsWhereTheIconWas_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("icon and text") << "Check for selections" << "";
    QTest::newRow("icon alone") << "" << "";
    // Padding and border shift the place where the icon is drawn, so the circle has to follow the
    // style and not the bare size.
    QTest::newRow("padded by a style sheet")
        << "Import customer selection" << "QPushButton { padding: 0px 20px; border: 1px solid gray; min-height: 44px; }";
  }
  void standsWhereTheIconWas() {
    QFETCH(QString, text);
    QFETCH(QString, sheet);
    QPushButton button(text);
    button.setStyleSheet(sheet);
    button.setIconSize(QSize(16, 16));
    button.setIcon(solid(Qt::red));
    // Larger than its hint, so the button has spare room and a change of size would show.
    button.resize(button.sizeHint() + QSize(40, 10));
    button.show();
    // The icon's place is measured from the picture before the button turns busy, as afterwards
    // there is no icon left to measure.
    const QRect icon = redArea(button);
    QCOMPARE(icon.size(), QSize(16, 16));
    const QSize size = button.size();
    const QSize hint = button.sizeHint();

    setBusyIcon(&button, true, solid(Qt::red), Qt::blue);
    BusyCircle* circle = busyIconOf(&button);
    QVERIFY(circle);
    QVERIFY(circle->isVisible());
    QCOMPARE(circle->size(), QSize(16, 16));
    // One pixel either way is allowed for rounding when the content is centred.
    QVERIFY2(qAbs(circle->x() - icon.x()) <= 1 && qAbs(circle->y() - icon.y()) <= 1,
             qPrintable(QStringLiteral("circle at %1,%2, icon at %3,%4")
                            .arg(circle->x()).arg(circle->y()).arg(icon.x()).arg(icon.y())));
    QVERIFY(redArea(button).isEmpty());  // the icon gave way
    QCOMPARE(button.text(), text);
    QCOMPARE(button.size(), size);
    QCOMPARE(button.sizeHint(), hint);
  }

  void followsTheButtonAndLeavesOnce() {
    QPushButton button(QStringLiteral("Check"));
    button.setIconSize(QSize(16, 16));
    button.resize(200, 40);
    button.show();
    setBusyIcon(&button, true, solid(Qt::red), Qt::blue);
    setBusyIcon(&button, true, solid(Qt::red), Qt::blue);  // a rebuild while still busy
    QCOMPARE(button.findChildren<BusyCircle*>().size(), 1);
    const QPoint before = busyIconOf(&button)->pos();
    button.resize(300, 60);
    // The button grew by 100 by 20, and centred content moves by half of that: 50 by 10.
    QCOMPARE(busyIconOf(&button)->pos(), before + QPoint(50, 10));

    // Turned on twice but off once: the calls are not counted, and a single one ends the busy
    // state.
    setBusyIcon(&button, false, solid(Qt::red), Qt::blue);
    QVERIFY(!busyIconOf(&button));
    QVERIFY(button.findChildren<BusyCircle*>().isEmpty());
    // This button was never given an icon of its own, so the red square can only be the one passed
    // to setBusyIcon().
    QCOMPARE(redArea(button).size(), QSize(16, 16));
  }
};

QTEST_MAIN(BusyCircleTest)
#include "busy_circle_test.moc"
