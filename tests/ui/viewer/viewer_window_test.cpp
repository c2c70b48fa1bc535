/*
 * Runs the viewer's window with real widgets, from the hand-off file to the keys that end it. Each
 * test writes a small JSON document into its own temporary folder, passes the path as a program
 * argument and then finds the resulting widgets by type or object name. Reading a valid file
 * removes it, so a file serves one start only. The last test instead follows the runner's own
 * steps to check the window's size.
 */
#include <QtTest>

#include <QApplication>
#include <QLabel>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "assets/assets.h"
#include "platform/runner_host.h"
#include "runner/runner_plan.h"
#include "runner/runner_window.h"
#include "ui/kit/animation.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "ui/theme/theme.h"
#include "ui/viewer/viewer_overlay.h"
#include "ui/viewer/viewer_window.h"

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// The index goes in as raw JSON text, so a test can pass values that are not plain valid indexes,
// such as 2.9 or 99.
std::string photosDocument(int count, const std::string& index) {
  std::string photos;
  for (int n = 1; n <= count; ++n) {
    if (n > 1) photos += ",";
    photos += R"({"id":"p)" + std::to_string(n) + R"(","name":"IMG_)" + std::to_string(n) + R"(.jpg","highlight":true})";
  }
  return R"({"index":)" + index + R"(,"photos":[)" + photos + "]}";
}

// A window as the runner makes it, filled from a hand-off file.
struct Window {
  // The order of these members matters: folder is made from dir, and path from folder. Members are
  // destroyed in reverse, so the window goes before its folder is deleted.
  QTemporaryDir dir;
  QWidget window;
  int quits = 0;
  fs::path folder = dir.path().toStdString();
  std::string path = (folder / "hand-off-0123456789abcdef0123456789abcdef.json").string();

  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the viewer reads them.
  void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // Builds the content without showing the window, which lets a test look at the state before
  // anything is on screen.
  void fill(std::vector<std::string> arguments) {
    window.resize(1000, 700);
    showPhotoViewerWindow(arguments, window, [this] { ++quits; }, folder);
  }
  void show(std::vector<std::string> arguments) {
    fill(std::move(arguments));
    window.show();
    kit::settleEvents();
  }
  // Null when there was no photo to show; the tests use this to tell the two outcomes apart.
  PhotoViewerOverlay* viewer() { return window.findChild<PhotoViewerOverlay*>(); }
  QLabel* empty() { return window.findChild<QLabel*>("viewer-empty"); }
};

}  // namespace

class ViewerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests. With animations scaled to 0, results can be checked as soon as the
  // events have settled.
  void initTestCase() {
    assets::initAssets();
    kit::setAnimationScale(0);
  }
  void nothingToShow_data();
  void nothingToShow();
  void showsTheFileAndRemovesIt();
  void readsBeforeTheWindowShows();
  void viewOnlyAndEscQuits();
  void theWindowHasItsMessageBar();
  void theWindowFillsTheWorkArea();
};

// A file that can't be understood stays on disk, while a well-formed one is removed even when its
// list is empty. In the first two rows no file was ever written, so none exists afterwards.
void ViewerWindowTest::nothingToShow_data() {
  QTest::addColumn<QString>("bytes");  // empty: no file written
  QTest::addColumn<bool>("optionLast");
  QTest::addColumn<bool>("fileStays");
  QTest::newRow("option last") << "" << true << false;
  QTest::newRow("no such file") << "" << false << false;
  QTest::newRow("element without name") << R"({"photos":[{"id":"a"}]})" << false << true;
  QTest::newRow("empty photos: read and removed") << R"({"photos":[]})" << false << false;
}

void ViewerWindowTest::nothingToShow() {
  QFETCH(QString, bytes);
  QFETCH(bool, optionLast);
  QFETCH(bool, fileStays);
  Window w;
  if (!bytes.isEmpty()) w.write(bytes.toStdString());
  w.show(optionLast ? std::vector<std::string>{"--photo-viewer"} : std::vector<std::string>{"--photo-viewer", w.path});
  QVERIFY(!w.viewer());
  QVERIFY(w.empty());
  QCOMPARE(w.empty()->text(), QString("There is no photo to show."));
  QCOMPARE(fs::exists(w.path), fileStays);
  // Esc still ends it, as it would with photos.
  QTest::keyClick(w.window.findChild<PhotoViewerPage*>(), Qt::Key_Escape);
  QCOMPARE(w.quits, 1);
}

void ViewerWindowTest::showsTheFileAndRemovesIt() {
  Window w;
  // The fraction is cut off, not rounded: 2.9 becomes index 2, which is p3, where rounding would
  // show p4.
  w.write(photosDocument(5, "2.9"));
  w.show({"--photo-viewer", w.path});
  QVERIFY(w.viewer());
  QCOMPARE(w.viewer()->state().photo().id, std::string("p3"));
  QVERIFY(w.viewer()->findChild<QWidget*>("viewer-highlight")->isVisibleTo(w.viewer()));
  QVERIFY(!fs::exists(w.path));
  // A second start with the same path has nothing to show.
  Window again;
  // The second window has a temporary folder of its own, so it is pointed at the first one's,
  // where the path lies.
  again.folder = w.folder;
  again.show({"--photo-viewer", w.path});
  QVERIFY(again.empty());
  // The window is dark whatever the system shows.
  QCOMPARE(brightnessOf(QApplication::palette()), Brightness::dark);
}

void ViewerWindowTest::readsBeforeTheWindowShows() {
  Window w;
  w.write(photosDocument(2, "1"));
  w.fill({"--photo-viewer", w.path});
  // Read, removed and built while nothing is on screen yet.
  QVERIFY(!w.window.isVisible());
  QVERIFY(!fs::exists(w.path));
  QVERIFY(w.viewer());
  QCOMPARE(w.viewer()->state().photo().id, std::string("p2"));
}

void ViewerWindowTest::viewOnlyAndEscQuits() {
  Window w;
  // An index past the end is clamped to the last photo, here 2.
  w.write(photosDocument(3, "99"));
  w.show({"--photo-viewer", w.path});
  auto* viewer = w.viewer();
  QCOMPARE(viewer->state().index(), 2);
  QVERIFY(!viewer->findChild<QWidget*>("viewer-close"));
  QVERIFY(!viewer->findChild<QWidget*>("viewer-hint"));
  // This window has no culling, so Up and Down must neither move nor close it.
  QTest::keyClick(viewer, Qt::Key_Up);
  QTest::keyClick(viewer, Qt::Key_Down);
  QCOMPARE(viewer->state().index(), 2);
  QCOMPARE(w.quits, 0);
  QTest::keyClick(viewer, Qt::Key_Escape);
  QCOMPARE(w.quits, 1);
}

void ViewerWindowTest::theWindowHasItsMessageBar() {
  Window w;
  w.write(photosDocument(2, "0"));
  w.show({"--photo-viewer", w.path});
  // A flow of the viewer's that fails tells it in the window's bar, as every screen's flows do.
  QTest::ignoreMessage(QtWarningMsg, "Opening the photo failed: Couldn't open that photo.");
  // The co_return is never reached, but it makes the lambda a coroutine, so the exception ends up
  // in the task and not in this test. The lambda captures nothing, as its object is gone once this
  // statement ends.
  kit::startFlow("Opening the photo", w.viewer()->findChild<QWidget*>("viewer-picture"), []() -> QCoro::Task<> {
    throw std::runtime_error("Couldn't open that photo.");
    co_return;
  }());
  kit::settleEvents();
  const auto bars = w.window.findChildren<kit::MessageBar*>();
  QCOMPARE(bars.size(), 1);
  kit::MessageBar* bar = bars.front();
  QCOMPARE(bar->text(), QString("Couldn't open that photo."));
  QVERIFY(bar->isVisible());
  // Over the photo, not behind it.
  QWidget* top = w.window.childAt(bar->geometry().center());
  QVERIFY(top == bar || bar->isAncestorOf(top));
}

void ViewerWindowTest::theWindowFillsTheWorkArea() {
  // The runner's own steps: the plan from the work area the system gives, then the window.
  QTemporaryDir dir;
  // No path follows the option, so no file is needed: only the window's size matters here.
  const std::vector<std::string> arguments{"--photo-viewer"};
  const auto area = platform::primaryWorkArea();
  QVERIFY(area.has_value());
  runner::RunnerWindow window(runner::planWindow(runner::isPhotoViewerMode(arguments), area));
  showPhotoViewerWindow(arguments, window, [] {}, dir.path().toStdString());
  window.show();
  // The frame's size is known only once the window system has shown the window.
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  kit::settleEvents();
  QCOMPARE(window.windowTitle(), QString("Photo viewer"));
  // The whole window, its frame included, is the work area.
  const QRect workArea = window.screen()->availableGeometry();
  QCOMPARE(window.frameGeometry(), workArea);
  QVERIFY(window.geometry().width() > workArea.width() / 2);
  // The main window keeps its own size wherever it opens.
  runner::RunnerWindow main(runner::planWindow(false, area));
  QCOMPARE(main.geometry(), QRect(10, 10, 1280, 720));
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(ViewerWindowTest)
#include "viewer_window_test.moc"
