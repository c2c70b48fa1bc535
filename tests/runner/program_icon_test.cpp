// The program's icon as its windows get it: every image of the icon file, at every size the
// desktop asks for, drawn (not an empty square).

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTest>

#include "runner/program_icon.h"

class ProgramIconTest : public QObject {
  Q_OBJECT

 private slots:
  void everySizeOfTheIconFileIsThere_data() {
    QTest::addColumn<int>("side");
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) QTest::addRow("%d", side) << side;
  }

  void everySizeOfTheIconFileIsThere() {
    QFETCH(int, side);
    const QIcon icon = sorvia::runner::programIcon();
    QVERIFY(icon.availableSizes().contains(QSize(side, side)));
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    QCOMPARE(image.size(), QSize(side, side));
    // The middle of the picture is drawn, its corners are not: the mark on a clear ground.
    QVERIFY(qAlpha(image.pixel(side / 2, side / 2)) > 0);
  }
};

QTEST_MAIN(ProgramIconTest)
#include "program_icon_test.moc"
