// The shell controller with its reporters and holders, and the walk back to the project list.

#include <QtTest>
#include <qcoro/qcorosignal.h>

#include <memory>

#include "ui/shell/pop_to_projects.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_location_reporter.h"
#include "ui/shell/shell_scope.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace std::chrono_literals;

namespace {

ShellLocation at(ShellSection section, std::int64_t binCount = 0) {
  ShellLocation location;
  location.section = section;
  location.binCount = binCount;
  return location;
}

// Runs what the reporters scheduled after the current frame.
void nextFrame() { QCoreApplication::sendPostedEvents(); }

// A screen stack of named screens; a screen named in refusing says no to its pop.
class FakeStack : public QObject {
 public:
  explicit FakeStack(QStringList screens) : screens(std::move(screens)) {}
  bool canPop() const { return screens.size() >= 2; }
  QCoro::Task<bool> maybePop() {
    ++asked;
    if (refusing.contains(screens.last())) co_return false;
    popped << screens.takeLast();
    co_return true;
  }

  QStringList screens;
  QStringList refusing;
  QStringList popped;
  int asked = 0;
};

// Hands out waits that end when the test fires them.
class FakeTimer : public QObject {
  Q_OBJECT

 public:
  PopDelay delay() {
    return [this](std::chrono::milliseconds duration) { return wait(this, duration); };
  }
  // The awaiting coroutine resumes from the event loop.
  void fire() {
    emit fired();
    QCoreApplication::processEvents();
  }

  std::vector<std::chrono::milliseconds> waits;

 signals:
  void fired();

 private:
  static QCoro::Task<> wait(FakeTimer* timer, std::chrono::milliseconds duration) {
    timer->waits.push_back(duration);
    co_await qCoro(timer, &FakeTimer::fired);
  }
};

// A widget with the shell's scope, as the shell puts it above every screen.
struct Shell {
  Shell() : scope(new ShellScope(&host, &controller, nullptr, nullptr)) {}
  ShellController controller;
  QWidget host;
  ShellScope* scope;
};

}  // namespace

class ShellControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void currentFollowsTheLatestReporter();
  void notifiesOnlyWhenTheSidebarChanges();
  void nothingHappensAfterDispose();
  void reportersRegisterAfterTheFrame();
  void reporterPlacedLaterFindsTheShell();
  void reporterGoneBeforeItsFrameNeverRegisters();
  void scopeIsFoundFromInsideTheShellOnly();
  void overlayHolderOwnsItsView();
  void accountSectionNotifiesOnChange();
  void popToProjects_data();
  void popToProjects();
  void popToProjectsWithoutStackOrAfterItIsGone();
};

void ShellControllerTest::currentFollowsTheLatestReporter() {
  ShellController controller;
  QVERIFY(controller.current().sameAs(ShellLocation{}));

  controller.set(1, at(ShellSection::overview));
  controller.set(2, at(ShellSection::arrange));
  QCOMPARE(controller.current().section, ShellSection::arrange);

  // A known reporter keeps its place in the order.
  controller.set(1, at(ShellSection::projects));
  QCOMPARE(controller.current().section, ShellSection::arrange);

  controller.remove(2);
  QCOMPARE(controller.current().section, ShellSection::projects);
  controller.remove(1);
  QVERIFY(controller.current().sameAs(ShellLocation{}));
}

void ShellControllerTest::notifiesOnlyWhenTheSidebarChanges() {
  ShellController controller;
  QSignalSpy changed(&controller, &ShellController::changed);

  ShellLocation location = at(ShellSection::arrange);
  location.onArrange = [] {};
  controller.set(1, location);
  QCOMPARE(changed.count(), 1);

  // Fresh actions of the same presence: stored, so the newest one runs, but no redraw.
  int ran = 0;
  location.onArrange = [&ran] { ++ran; };
  controller.set(1, location);
  QCOMPARE(changed.count(), 1);
  controller.current().onArrange();
  QCOMPARE(ran, 1);

  location.binCount = 3;
  controller.set(1, location);
  QCOMPARE(changed.count(), 2);

  // A covered reporter changing does not change what is current.
  controller.set(2, location);
  controller.set(1, at(ShellSection::overview));
  QCOMPARE(changed.count(), 2);

  // A removal notifies even when the current location stays the same; an unknown one does not.
  controller.remove(1);
  QCOMPARE(changed.count(), 3);
  controller.remove(1);
  controller.remove(99);
  QCOMPARE(changed.count(), 3);
}

void ShellControllerTest::nothingHappensAfterDispose() {
  ShellController controller;
  controller.set(1, at(ShellSection::overview));
  auto* view = new QWidget;
  QPointer<QWidget> overlay = view;
  controller.setOverlay(view);
  controller.setAccountSection(AccountSection::profile);

  controller.dispose();
  QVERIFY(controller.isDisposed());
  QSignalSpy changed(&controller, &ShellController::changed);
  QSignalSpy overlayChanged(&controller, &ShellController::overlayChanged);
  QSignalSpy sectionChanged(&controller, &ShellController::accountSectionChanged);
  controller.set(2, at(ShellSection::arrange));
  controller.remove(1);
  controller.setAccountSection(AccountSection::settings);
  auto* late = new QWidget;
  QPointer<QWidget> lateOverlay = late;
  controller.setOverlay(late);

  QVERIFY(controller.current().sameAs(ShellLocation{}));
  QCOMPARE(controller.accountSection(), std::nullopt);
  QCOMPARE(controller.overlay(), nullptr);
  QCOMPARE(changed.count() + overlayChanged.count() + sectionChanged.count(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!overlay);
  QVERIFY(!lateOverlay);
}

void ShellControllerTest::reportersRegisterAfterTheFrame() {
  Shell shell;
  QSignalSpy changed(&shell.controller, &ShellController::changed);

  auto* workspace = new ShellLocationReporter(at(ShellSection::overview), new QWidget, &shell.host);
  QVERIFY(shell.controller.current().sameAs(ShellLocation{}));
  nextFrame();
  QCOMPARE(shell.controller.current().section, ShellSection::overview);

  auto* editor = new ShellLocationReporter(at(ShellSection::arrange), nullptr, &shell.host);
  nextFrame();
  QCOMPARE(shell.controller.current().section, ShellSection::arrange);
  QCOMPARE(changed.count(), 2);

  // The value current when the frame ends is the one reported.
  editor->setLocation(at(ShellSection::arrange, 1));
  editor->setLocation(at(ShellSection::arrange, 2));
  nextFrame();
  QCOMPARE(shell.controller.current().binCount, 2);

  delete editor;
  QCOMPARE(shell.controller.current().section, ShellSection::arrange);
  nextFrame();
  QCOMPARE(shell.controller.current().section, ShellSection::overview);

  QVERIFY(workspace->child() != nullptr);
  QCOMPARE(workspace->child()->parentWidget(), workspace);
}

void ShellControllerTest::reporterPlacedLaterFindsTheShell() {
  Shell shell;
  auto* screen = new QWidget;
  new ShellLocationReporter(at(ShellSection::overview), nullptr, screen);
  nextFrame();
  QVERIFY(shell.controller.current().sameAs(ShellLocation{}));

  // A screen is built first and pushed into the shell afterwards.
  screen->setParent(&shell.host);
  shell.host.show();
  nextFrame();
  QCOMPARE(shell.controller.current().section, ShellSection::overview);

  // Moved out of the shell, it leaves the controller.
  screen->setParent(nullptr);
  screen->show();
  nextFrame();
  QVERIFY(shell.controller.current().sameAs(ShellLocation{}));
  delete screen;
  nextFrame();
}

void ShellControllerTest::reporterGoneBeforeItsFrameNeverRegisters() {
  Shell shell;
  QSignalSpy changed(&shell.controller, &ShellController::changed);
  delete new ShellLocationReporter(at(ShellSection::overview), nullptr, &shell.host);
  nextFrame();
  QCOMPARE(changed.count(), 0);
  QVERIFY(shell.controller.current().sameAs(ShellLocation{}));

  // A controller gone before the removal runs takes the removal with it.
  auto controller = std::make_unique<ShellController>();
  QWidget host;
  new ShellScope(&host, controller.get(), nullptr, nullptr);
  auto* reporter = new ShellLocationReporter(at(ShellSection::overview), nullptr, &host);
  nextFrame();
  controller.reset();
  delete reporter;
  nextFrame();
}

void ShellControllerTest::scopeIsFoundFromInsideTheShellOnly() {
  Shell shell;
  QWidget page(&shell.host);
  QWidget field(&page);
  QWidget outside;
  QCOMPARE(ShellScope::scopeOf(&field), shell.scope);
  QCOMPARE(ShellScope::maybeOf(&field), &shell.controller);
  QCOMPARE(ShellScope::maybeOf(&shell.host), &shell.controller);
  QCOMPARE(ShellScope::scopeOf(&outside), nullptr);
  QCOMPARE(ShellScope::maybeOf(nullptr), nullptr);
}

void ShellControllerTest::overlayHolderOwnsItsView() {
  ShellController controller;
  QSignalSpy changed(&controller, &ShellController::overlayChanged);
  QPointer<QWidget> viewer = new QWidget;
  controller.setOverlay(viewer);
  controller.setOverlay(viewer);
  QCOMPARE(changed.count(), 1);
  QCOMPARE(controller.overlay(), viewer.data());

  // Replaced: the old view goes, the new one is held.
  QPointer<QWidget> second = new QWidget;
  controller.setOverlay(second);
  QCOMPARE(changed.count(), 2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!viewer);
  QCOMPARE(controller.overlay(), second.data());

  // Deleted by someone else: the holder empties and says so.
  delete second.data();
  QCOMPARE(controller.overlay(), nullptr);
  QCOMPARE(changed.count(), 3);

  QPointer<QWidget> third = new QWidget;
  controller.setOverlay(third);
  controller.setOverlay(nullptr);
  QCOMPARE(changed.count(), 5);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!third);
}

void ShellControllerTest::accountSectionNotifiesOnChange() {
  ShellController controller;
  QSignalSpy changed(&controller, &ShellController::accountSectionChanged);
  QCOMPARE(controller.accountSection(), std::nullopt);
  controller.setAccountSection(AccountSection::settings);
  controller.setAccountSection(AccountSection::settings);
  controller.setAccountSection(AccountSection::updates);
  controller.setAccountSection(std::nullopt);
  QCOMPARE(changed.count(), 3);
  QCOMPARE(controller.accountSection(), std::nullopt);
}

void ShellControllerTest::popToProjects_data() {
  QTest::addColumn<QStringList>("screens");
  QTest::addColumn<QStringList>("refusing");
  QTest::addColumn<QStringList>("popped");
  QTest::addColumn<QStringList>("left");

  QStringList deep{"home"};
  for (int screen = 1; screen <= 10; ++screen) deep << QStringLiteral("s%1").arg(screen);
  const QStringList deepPopped{"s10", "s9", "s8", "s7", "s6", "s5", "s4", "s3"};

  QTest::newRow("editor over workspace") << QStringList{"home", "workspace", "editor"} << QStringList{}
                                         << QStringList{"editor", "workspace"} << QStringList{"home"};
  QTest::newRow("editor refuses") << QStringList{"home", "workspace", "editor"} << QStringList{"editor"}
                                  << QStringList{} << QStringList{"home", "workspace", "editor"};
  QTest::newRow("workspace refuses after the editor")
      << QStringList{"home", "workspace", "editor"} << QStringList{"workspace"} << QStringList{"editor"}
      << QStringList{"home", "workspace"};
  QTest::newRow("home alone") << QStringList{"home"} << QStringList{} << QStringList{} << QStringList{"home"};
  QTest::newRow("eleven screens stop after eight") << deep << QStringList{} << deepPopped
                                                   << QStringList{"home", "s1", "s2"};
}

void ShellControllerTest::popToProjects() {
  QFETCH(QStringList, screens);
  QFETCH(QStringList, refusing);
  QFETCH(QStringList, popped);
  QFETCH(QStringList, left);

  FakeStack stack(screens);
  stack.refusing = refusing;
  FakeTimer timer;
  QCoro::Task<> walk = ui::popToProjects(QPointer<FakeStack>(&stack), timer.delay());

  // Each pop waits 40 ms on the timer before the next one is asked.
  for (qsizetype pop = 1; pop <= popped.size(); ++pop) {
    QCOMPARE(stack.popped, popped.mid(0, pop));
    QCOMPARE(timer.waits.size(), std::size_t(pop));
    QCOMPARE(timer.waits.back(), 40ms);
    QVERIFY(!walk.isReady());
    timer.fire();
  }
  QVERIFY(walk.isReady());
  QCOMPARE(stack.popped, popped);
  QCOMPARE(stack.screens, left);
  QCOMPARE(timer.waits.size(), std::size_t(popped.size()));
}

void ShellControllerTest::popToProjectsWithoutStackOrAfterItIsGone() {
  FakeTimer timer;
  QVERIFY(ui::popToProjects(QPointer<FakeStack>(), timer.delay()).isReady());

  auto stack = std::make_unique<FakeStack>(QStringList{"home", "workspace", "editor"});
  QCoro::Task<> walk = ui::popToProjects(QPointer<FakeStack>(stack.get()), timer.delay());
  QCOMPARE(stack->popped, QStringList{"editor"});
  stack.reset();
  timer.fire();
  QVERIFY(walk.isReady());
  QCOMPARE(timer.waits.size(), std::size_t(1));
}

QTEST_MAIN(ShellControllerTest)
#include "shell_controller_test.moc"
