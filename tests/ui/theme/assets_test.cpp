// The bundled fonts, icons and pictures load from the resources.

#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSvgRenderer>
#include <QtTest>

#include "assets/assets.h"
#include "ui/theme/app_font.h"

// Loads the bundled resources once, then reads them back through Qt's font, SVG and image classes,
// so a broken or absent asset fails here. initTestCase has to run first, since the font, icon and
// picture checks all read what it sets up.
class AssetsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { sorvia::assets::initAssets(); }

  void interBecomesTheApplicationFont() {
    QVERIFY(sorvia::ui::installApplicationFont());
    // A second call must also report success, so repeated installation is harmless to the caller.
    QVERIFY(sorvia::ui::installApplicationFont());
    // QFontInfo reports the family actually matched, so a silent fallback to another font would
    // show here.
    QCOMPARE(QFontInfo(QGuiApplication::font()).family(), QStringLiteral("Inter"));
    // The four weights the type scale uses are real faces, not synthesised ones.
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Inter"));
    for (const char* style : {"Regular", "Medium", "Semi Bold", "Bold"}) {
      QVERIFY2(styles.contains(QLatin1String(style)), qPrintable(styles.join(", ")));
    }
  }

  void everyIconIsAValidSvg() {
    int icons = 0;
    for (QDirIterator it(sorvia::assets::kIconFolder, {QStringLiteral("*.svg")}); it.hasNext();) {
      const QString path = it.next();
      QSvgRenderer renderer(path);
      QVERIFY2(renderer.isValid(), qPrintable(path));
      QCOMPARE(renderer.defaultSize(), QSize(24, 24));
      ++icons;
    }
    // An empty folder would skip the loop and pass with nothing checked.
    QVERIFY(icons > 0);
    QVERIFY(QFile::exists(sorvia::assets::kIconFolder + QStringLiteral("/image_outlined.svg")));
  }

  void picturesTheScreensNameLoad_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"app_logo.png", "package_ready.png", "share_telegram.png", "share_whatsapp.png"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void picturesTheScreensNameLoad() {
    QFETCH(QString, name);
    const QImage image(sorvia::assets::imagePath(name));
    QVERIFY(!image.isNull());
    // The pictures need an alpha channel so they can sit on light and dark backgrounds alike.
    QVERIFY(image.hasAlphaChannel());
  }
};

QTEST_MAIN(AssetsTest)
#include "assets_test.moc"
