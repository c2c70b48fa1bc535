// Paths as the screens show them: in each platform's own form.

#include <QtTest>

#include "ui/workspace/shown_path.h"

using sorvia::PathStyle;
using sorvia::ui::shownPath;

// QTest keeps each table cell by its metatype, so addColumn and QFETCH on a PathStyle need this
// declaration.
Q_DECLARE_METATYPE(PathStyle)

class ShownPathTest : public QObject {
  Q_OBJECT
 private slots:
  void shownPath_data() {
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("windows: a folder as Qt gives it") << PathStyle::windows << "C:/Users/anna/Album Müller"
                                                      << "C:\\Users\\anna\\Album Müller";
    // Both leading slashes turn as well, one for one: //nas becomes \\nas, which Windows needs to
    // read it as a share.
    QTest::newRow("windows: a share") << PathStyle::windows << "//nas/photos/2026" << "\\\\nas\\photos\\2026";
    QTest::newRow("windows: already its own") << PathStyle::windows << "D:\\Sheets\\Anna" << "D:\\Sheets\\Anna";
    QTest::newRow("windows: both kinds") << PathStyle::windows << "D:\\Sheets/Anna_selection_1/Sheet 01"
                                         << "D:\\Sheets\\Anna_selection_1\\Sheet 01";
    QTest::newRow("windows: relative") << PathStyle::windows << "Sheet 01/IMG_1000.jpg" << "Sheet 01\\IMG_1000.jpg";
    QTest::newRow("posix: as it is") << PathStyle::posix << "/home/anna/Album Müller" << "/home/anna/Album Müller";
    // A POSIX file name may hold a backslash, so a\b here is one name and must not be split or
    // turned into a/b.
    QTest::newRow("posix: a backslash in a name") << PathStyle::posix << "/home/anna/a\\b" << "/home/anna/a\\b";
    QTest::newRow("empty") << PathStyle::windows << "" << "";
  }

  void shownPath() {
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, shown);
    // The leading :: is needed because this slot has the same name and would hide the function
    // under test.
    QCOMPARE(::shownPath(path, style), shown);
    // The std::string overload must give the same text; toStdString yields UTF-8, so the "Müller"
    // rows also check its decoding.
    QCOMPARE(::shownPath(path.toStdString(), style), shown);
  }
};

QTEST_MAIN(ShownPathTest)
#include "shown_path_test.moc"
