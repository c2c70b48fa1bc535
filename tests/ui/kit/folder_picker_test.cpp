// The folder picker: the real one opens without a nested loop; the fake answers for the user.

#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "ui/kit/folder_picker.h"
#include "ui/kit/testing.h"

using namespace sorvia::kit;

class FolderPickerTest : public QObject {
  Q_OBJECT
 private slots:
  void dialogPickerAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("accepted") << "accept" << true;
    QTest::newRow("cancelled") << "reject" << false;
    QTest::newRow("parent went away") << "delete parent" << false;
  }
  void dialogPickerAnswers() {
    QFETCH(QString, how);
    QFETCH(bool, chosen);
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("out");
    auto* parent = new QWidget;
    parent->show();
    DialogFolderPicker picker;
    std::optional<std::optional<QString>> got;
    auto flow = [&]() -> QCoro::Task<> { got = co_await picker.pickFolder(parent, "Output folder", folder.path()); };
    auto task = flow();
    // It returned to us with the dialog open: no nested loop.
    QPointer<QFileDialog> dialog = parent->findChild<QFileDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    QVERIFY(!got);
    if (how == "accept") {
      dialog->selectFile(folder.filePath("out"));
      QMetaObject::invokeMethod(dialog, "accept");  // as the dialog's own button does
    }
    if (how == "reject") dialog->reject();
    if (how == "delete parent") delete parent;
    settleEvents();
    QVERIFY(got);
    QCOMPARE(got->has_value(), chosen);
    if (chosen) QCOMPARE(**got, folder.filePath("out"));
    QVERIFY(!dialog);
    if (how != "delete parent") delete parent;
  }

  void fakeFolderPickerAnswersInOrder() {
    FakeFolderPicker picker;
    std::optional<QString> first, second;
    bool firstDone = false;
    auto flow = [&]() -> QCoro::Task<> {
      first = co_await picker.pickFolder(nullptr, "Output folder", "/photos");
      firstDone = true;
      second = co_await picker.pickFolder(nullptr, "Again", "/photos/out");
    };
    auto task = flow();
    QCOMPARE(picker.open(), 1);
    QCOMPARE(picker.asked().front().startFolder, QString("/photos"));
    QVERIFY(picker.answer(QString("/photos/out")));
    settleEvents();
    QVERIFY(firstDone);
    QCOMPARE(first, QString("/photos/out"));
    QVERIFY(picker.answer(std::nullopt));
    settleEvents();
    QCOMPARE(second, std::nullopt);
    QVERIFY(!picker.answer(QString("/nowhere")));
  }
};

QTEST_MAIN(FolderPickerTest)
#include "folder_picker_test.moc"
