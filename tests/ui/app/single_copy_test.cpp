// Two copies of the built program over one data folder: the second says that Sorvia is already
// running and touches nothing in the folder; the photo viewer, which writes nothing there,
// still starts beside the first.

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <filesystem>
#include <map>
#include <string>

#include "platform/platform.h"
#include "tests/support/built_program.h"
#include "tests/support/temp_dir.h"
#include "ui/app/core_startup.h"

namespace fs = std::filesystem;

namespace {

// Every entry under the folder with its size and last change, to see that nothing changed.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path& folder) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
    out[entry.path().string()] = {size, entry.last_write_time()};
  }
  return out;
}

QStringList keys(const std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>& entries) {
  QStringList out;
  for (const auto& [path, facts] : entries) out << QString::fromStdString(path);
  return out;
}

}  // namespace

class SingleCopyTest : public QObject {
  Q_OBJECT

  static void startOver(QProcess& process, const sorvia::test::TempDir& home, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("APPDATA", QString::fromStdString(home.path().string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(sorvia::test::builtProgram("sorvia").string()), arguments);
  }

  static void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(10000);
  }

 private slots:
  void aSecondCopyEndsAndTouchesNothing() {
    sorvia::test::TempDir home;
    const fs::path data = home / "TervaneDovrique";
    QProcess first;
    startOver(first, home, {});
    QVERIFY(first.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(data / ".instance.lock"), 60000);
    // Once the first copy is past its start-up it writes nothing more there.
    auto before = listing(data);
    for (int round = 0; round < 60; ++round) {
      QTest::qWait(1000);
      const auto now = listing(data);
      if (now == before) break;
      before = now;
    }
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(sorvia::platform::InstanceLock::tryAcquire(data) == nullptr);

    QProcess second;
    startOver(second, home, {});
    QVERIFY(second.waitForStarted(10000));
    QString said;
    const auto saysSo = [&] {
      said += QString::fromUtf8(second.readAll());
      return said.contains(QString::fromUtf8(sorvia::app::kAnotherCopyRunningText.data()));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(saysSo(), qPrintable(said), 60000);
    // Its message stays until it is read: the window's close, which nobody gives here, ends it.
    QCOMPARE(second.state(), QProcess::Running);
    const auto after = listing(data);
    QCOMPARE(keys(after), keys(before));
    QVERIFY(after == before);
    stop(second);

    QProcess viewer;
    startOver(viewer, home, {"--photo-viewer", QString::fromStdString((home / "missing.json").string())});
    QVERIFY(viewer.waitForStarted(10000));
    QVERIFY(!viewer.waitForFinished(5000));
    QVERIFY(!QString::fromUtf8(viewer.readAll()).contains(QString::fromUtf8(sorvia::app::kAnotherCopyRunningText.data())));
    QCOMPARE(first.state(), QProcess::Running);
    stop(viewer);
    stop(first);
  }
};

QTEST_MAIN(SingleCopyTest)
#include "single_copy_test.moc"
