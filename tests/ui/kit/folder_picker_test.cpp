// The folder picker: the real one opens without a nested loop; the fake answers for the user.

#include <QFileDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "ui/kit/folder_picker.h"
#include "ui/kit/testing.h"

using namespace sorvia::kit;

// The real picker is driven through the QFileDialog it opens under the parent, the fake through
// its own answer(). In both cases a flow runs until pickFolder suspends it, the test checks the
// open request, answers it, and lets events settle before reading what the flow received.
class FolderPickerTest : public QObject {
  Q_OBJECT
 private slots:
  void dialogPickerAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("accepted") << "accept" << true;
    QTest::newRow("cancelled") << "reject" << false;
    // Losing the parent must end the wait with no folder, as cancelling does, or the flow would
    // never finish.
    QTest::newRow("parent went away") << "delete parent" << false;
  }
  void dialogPickerAnswers() {
    QFETCH(QString, how);
    QFETCH(bool, chosen);
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("out");
    // On the heap because one row deletes it while the dialog is open; the other rows delete it at
    // the end.
    auto* parent = new QWidget;
    parent->show();
    DialogFolderPicker picker;
    // The outer optional tells whether the flow has finished, the inner one is the picker's
    // answer. Cancelling therefore gives a set outer value holding an empty inner one, which
    // differs from still waiting.
    std::optional<std::optional<QString>> got;
    // The coroutine reaches its captures through the lambda object, so the lambda needs a name and
    // must live until the task is done.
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
      // accept() is protected in QFileDialog, so it is called by name through the meta-object. The
      // folder "out" was created beforehand because Directory mode accepts only one that exists.
      QMetaObject::invokeMethod(dialog, "accept");  // as the dialog's own button does
    }
    if (how == "reject") dialog->reject();
    if (how == "delete parent") delete parent;
    settleEvents();
    QVERIFY(got);
    QCOMPARE(got->has_value(), chosen);
    if (chosen) QCOMPARE(**got, folder.filePath("out"));
    // The QPointer has become null, so the dialog is destroyed after each kind of answer and does
    // not pile up under a living parent.
    QVERIFY(!dialog);
    if (how != "delete parent") delete parent;
  }

  // Asked without a title or a start folder, the dialog is titled as the system's and opens
  // where the user keeps pictures, not in the program's working folder.
  void dialogTitleAndStartFolder_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("start");  // "pictures": the home's Pictures folder
    QTest::addColumn<bool>("picturesExist");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownStart");  // "home", "pictures" or a path
    QTest::newRow("none given") << "" << "" << true << "Select Folder" << "pictures";
    QTest::newRow("no pictures folder") << "" << "" << false << "Select Folder" << "home";
    QTest::newRow("both given") << "Choose where the arranged sheets are created" << "given" << true
                                << "Choose where the arranged sheets are created" << "given";
  }
  void dialogTitleAndStartFolder() {
    QFETCH(QString, title);
    QFETCH(QString, start);
    QFETCH(bool, picturesExist);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownStart);
    QTemporaryDir home, working, given;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // The user's own user-dirs settings, read from the config folder, could place Pictures
    // elsewhere. An empty config folder leaves the default, Pictures under the home set above.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    if (picturesExist) QDir(home.path()).mkdir("Pictures");
    const QString before = QDir::currentPath();
    QDir::setCurrent(working.path());
    // Runs on an early return from a failed check too, so later tests don't inherit a deleted
    // home. Being declared after the temporary folders, it leaves the working one before that is
    // removed.
    const auto restore = qScopeGuard([&] {
      QDir::setCurrent(before);
      qputenv("HOME", oldHome);
      // A null value means the variable was not set at all, which differs from set but empty, so
      // it is removed again.
      if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
      else qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    // Turns a row's word into a real path. Canonical paths are compared because the temporary
    // folder may be reached through a symbolic link.
    const auto place = [&](const QString& which) {
      if (which == "home") return QDir(home.path()).canonicalPath();
      if (which == "pictures") return QDir(home.filePath("Pictures")).canonicalPath();
      return which == "given" ? QDir(given.path()).canonicalPath() : which;
    };
    QWidget parent;
    parent.show();
    DialogFolderPicker picker;
    auto task = picker.pickFolder(&parent, title, start == "given" ? given.path() : start);
    auto* dialog = parent.findChild<QFileDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), shownTitle);
    QCOMPARE(dialog->directory().canonicalPath(), place(shownStart));
    QVERIFY(dialog->directory().canonicalPath() != QDir(working.path()).canonicalPath());
    // Closes the request so that the flow ends while the picker and the parent still exist.
    dialog->reject();
    settleEvents();
  }

  // The flow asks a second time only once the first answer has resumed it, so one request is open
  // at a time. An empty answer stands for cancelling, and answer() returns false when nobody is
  // waiting.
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

  // The picker is destroyed while the flow is suspended on it. The flow must still be resumed,
  // with an answer that holds no folder.
  void aFakeGoingAwayAnswersWithNone() {
    auto picker = std::make_unique<FakeFolderPicker>();
    std::optional<std::optional<QString>> got;
    auto flow = [&]() -> QCoro::Task<> { got = co_await picker->pickFolder(nullptr, "Output folder", "/photos"); };
    auto task = flow();
    picker.reset();
    settleEvents();
    QVERIFY(got && !*got);
  }
};

QTEST_MAIN(FolderPickerTest)
#include "folder_picker_test.moc"
