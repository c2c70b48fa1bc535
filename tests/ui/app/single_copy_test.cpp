// Two copies of the built program over one data folder: the second says that Sorvia is already
// running and touches nothing in the folder; the photo viewer, which writes nothing there,
// still starts beside the first.

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/platform.h"
#include "tests/support/built_program.h"
#include "tests/support/temp_dir.h"
#include "ui/app/core_startup.h"
#include "ui/viewer/viewer_handoff.h"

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

// Whether some process holds a whole-file lock on the file, as the kernel lists them: read
// without taking the lock, which would make the copy that holds it refuse to start.
bool lockHeld(const fs::path& file) {
  struct stat facts {};
  if (::stat(file.c_str(), &facts) != 0) return false;
  const std::string id = QString::asprintf(" %02x:%02x:%llu ", major(facts.st_dev), minor(facts.st_dev),
                                           static_cast<unsigned long long>(facts.st_ino))
                             .toStdString();
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("FLOCK") != std::string::npos && line.find(id) != std::string::npos) return true;
  }
  return false;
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
    QTRY_VERIFY_WITH_TIMEOUT(lockHeld(data / ".instance.lock"), 60000);
    // Held still while the second runs, so that what changes in the folder is the second's: the
    // first may be writing its start-up files yet.
    // Its own number, never 0: a signal to 0 would reach every process of the group, the tests
    // running beside this one included.
    const auto firstId = static_cast<pid_t>(first.processId());
    QVERIFY(firstId > 0);
    const auto resume = [&] {
      if (first.state() == QProcess::Running) ::kill(firstId, SIGCONT);
    };
    QVERIFY(::kill(firstId, SIGSTOP) == 0);
    auto resumeAtEnd = qScopeGuard(resume);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(sorvia::platform::InstanceLock::tryAcquire(data) == nullptr);
    const auto before = listing(data);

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
    resume();
    resumeAtEnd.dismiss();
    QCOMPARE(first.state(), QProcess::Running);

    // A hand-off file the viewer reads and then removes: gone, it tells that the viewer got past
    // the point where a refusal would have ended it.
    const fs::path handOff = sorvia::ui::writeHandOff({}, sorvia::ui::handOffFolder());
    QProcess viewer;
    startOver(viewer, home, {"--photo-viewer", QString::fromStdString(handOff.string())});
    QVERIFY(viewer.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!fs::exists(handOff) || viewer.state() == QProcess::NotRunning, 60000);
    QVERIFY2(viewer.state() == QProcess::Running, viewer.readAll().constData());
    QVERIFY(!fs::exists(handOff));
    QVERIFY(!QString::fromUtf8(viewer.readAll()).contains(QString::fromUtf8(sorvia::app::kAnotherCopyRunningText.data())));
    QCOMPARE(first.state(), QProcess::Running);
    stop(viewer);
    stop(first);
  }
};

QTEST_MAIN(SingleCopyTest)
#include "single_copy_test.moc"
