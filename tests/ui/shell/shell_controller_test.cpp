// The shell controller with its reporters and holders, and the walk back to the project list.

#include <QtTest>

#include <memory>

#include "ui/kit/clock.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/shell/pop_to_projects.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_location_reporter.h"
#include "ui/shell/shell_scope.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace std::chrono_literals;

namespace {

// Drives a ShellController directly and through reporters placed in widgets, then walks guarded
// screen stacks back to their root. Posted work is run by hand with nextFrame or
// kit::settleEvents, and the walk's pauses pass when a FakeClock is advanced, so the tests can
// look at the state before and after a step. Reporters reach the controller through the ShellScope
// above them, which the Shell fixture sets up. A location equal to a default ShellLocation means
// that nobody is reporting.
ShellLocation at(ShellSection section, std::int64_t binCount = 0) {
  ShellLocation location;
  location.section = section;
  location.binCount = binCount;
  return location;
}

// Runs what the reporters scheduled after the current frame.
void nextFrame() { QCoreApplication::sendPostedEvents(); }

// A guard that logs the screen it was asked for and answers at once.
QCoro::Task<bool> answer(QStringList* asked, QString screen, bool mayGo) {
  // The name is logged before the answer is given, so a screen that refuses is logged too;
  // popToProjects counts on that to tell refusals from pops. The parameters are taken by value
  // because they live in the coroutine's frame.
  asked->append(screen);
  co_return mayGo;
}

// A root stack of named screens; those named in refusing say no to their pop.
std::unique_ptr<kit::ScreenStack> stackOf(const QStringList& screens, const QStringList& refusing,
                                          QStringList* asked) {
  auto stack = std::make_unique<kit::ScreenStack>();
  for (const QString& name : screens) {
    auto* screen = new QWidget;
    screen->setObjectName(name);
    stack->pushScreen(screen);
    // The answer is worked out here, once, so the guard keeps a bool and not a reference to
    // refusing. The lambda is no coroutine itself: it hands copies to answer, whose task then does
    // not depend on the lambda staying alive. The asked list is held by pointer and must outlive
    // the stack.
    stack->setPopGuard(screen, [asked, name, mayGo = !refusing.contains(name)] { return answer(asked, name, mayGo); });
  }
  return stack;
}

QStringList screensOf(const kit::ScreenStack& stack) {
  QStringList names;
  // Looking at direct children alone leaves out widgets nested inside a screen. A popped screen
  // has to be gone from the stack's children, not merely hidden, or its name would still turn up
  // here.
  for (auto* screen : stack.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!screen->objectName().isEmpty()) names << screen->objectName();
  }
  return names;
}

// A widget with the shell's scope, as the shell puts it above every screen.
struct Shell {
  // Members are destroyed in reverse order, so host and the reporters parented to it go before the
  // controller they report to. The scope pointer comes last because its initializer needs the
  // addresses of the other two.
  Shell() : scope(new ShellScope(&host, &controller, nullptr, nullptr, nullptr)) {}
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

// The order is set by a reporter's first set call: current() is the latest one still registered,
// and a default location once none is left.
void ShellControllerTest::currentFollowsTheLatestReporter() {
  ShellController controller;
  QVERIFY(controller.current().sameAs(ShellLocation{}));

  controller.set(1, at(ShellSection::overview));
  controller.set(2, at(ShellSection::arrange));
  QCOMPARE(controller.current().section, ShellSection::arrange);

  // A known reporter keeps its place in the order.
  controller.set(1, at(ShellSection::projects));
  QCOMPARE(controller.current().section, ShellSection::arrange);

  // Removing 2 uncovers 1 with projects, the value from its second set and not the overview it
  // began with, so an update to a covered reporter was kept.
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
  // Two std::function values cannot be compared, only tested for being empty, so swapping one set
  // action for another cannot count as a change.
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
  // A QPointer turns null when its widget is deleted, which lets the test see the deletion without
  // touching a dead pointer.
  QPointer<QWidget> overlay = view;
  controller.setOverlay(view);
  controller.setAccountSection(AccountSection::profile);

  controller.dispose();
  QVERIFY(controller.isDisposed());
  // The spies are made after dispose, so they count what the later calls emit and nothing that
  // dispose itself may have emitted.
  QSignalSpy changed(&controller, &ShellController::changed);
  QSignalSpy overlayChanged(&controller, &ShellController::overlayChanged);
  QSignalSpy sectionChanged(&controller, &ShellController::accountSectionChanged);
  controller.set(2, at(ShellSection::arrange));
  controller.remove(1);
  controller.setAccountSection(AccountSection::settings);
  auto* late = new QWidget;
  QPointer<QWidget> lateOverlay = late;
  // Ownership passes with the call even on a disposed controller: the view is not held, yet it is
  // deleted, so a caller has nothing to clean up.
  controller.setOverlay(late);

  QVERIFY(controller.current().sameAs(ShellLocation{}));
  QCOMPARE(controller.accountSection(), std::nullopt);
  QCOMPARE(controller.overlay(), nullptr);
  QCOMPARE(changed.count() + overlayChanged.count() + sectionChanged.count(), 0);
  // Delivers deletions put off with deleteLater. Without the explicit event type, sendPostedEvents
  // leaves them waiting while no event loop is running.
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

  // Removal waits for the frame as registration does, so the deleted editor's location stays
  // current until nextFrame; then the workspace beneath it shows again.
  delete editor;
  QCOMPARE(shell.controller.current().section, ShellSection::arrange);
  nextFrame();
  QCOMPARE(shell.controller.current().section, ShellSection::overview);

  QVERIFY(workspace->child() != nullptr);
  // The reporter adopts the widget it was given as its child, so deleting the reporter deletes
  // that widget as well.
  QCOMPARE(workspace->child()->parentWidget(), workspace);
}

void ShellControllerTest::reporterPlacedLaterFindsTheShell() {
  Shell shell;
  auto* screen = new QWidget;
  // The parent is outside the shell, so no scope is found above the reporter and the frame passes
  // with nothing registered.
  new ShellLocationReporter(at(ShellSection::overview), nullptr, screen);
  nextFrame();
  QVERIFY(shell.controller.current().sameAs(ShellLocation{}));

  // A screen is built first and pushed into the shell afterwards.
  screen->setParent(&shell.host);
  // The screen was not shown before, so showing host shows it as well, and by the next frame the
  // reporter has found the shell from its new place.
  shell.host.show();
  nextFrame();
  QCOMPARE(shell.controller.current().section, ShellSection::overview);

  // Moved out of the shell, it leaves the controller.
  screen->setParent(nullptr);
  // Taking the parent away makes the screen a hidden window of its own, so it needs its own show,
  // and the test now has to delete it.
  screen->show();
  nextFrame();
  QVERIFY(shell.controller.current().sameAs(ShellLocation{}));
  delete screen;
  nextFrame();
}

void ShellControllerTest::reporterGoneBeforeItsFrameNeverRegisters() {
  Shell shell;
  QSignalSpy changed(&shell.controller, &ShellController::changed);
  // Created and deleted within one frame: the registration it had scheduled must not reach the
  // controller, not even as an add followed by a remove, which would signal.
  delete new ShellLocationReporter(at(ShellSection::overview), nullptr, &shell.host);
  nextFrame();
  QCOMPARE(changed.count(), 0);
  QVERIFY(shell.controller.current().sameAs(ShellLocation{}));

  // A controller gone before the removal runs takes the removal with it.
  auto controller = std::make_unique<ShellController>();
  QWidget host;
  new ShellScope(&host, controller.get(), nullptr, nullptr, nullptr);
  auto* reporter = new ShellLocationReporter(at(ShellSection::overview), nullptr, &host);
  nextFrame();
  // The controller goes first, while the reporter is still registered with it. No check follows
  // the last nextFrame: getting through it without touching the deleted controller is the result.
  controller.reset();
  delete reporter;
  nextFrame();
}

void ShellControllerTest::scopeIsFoundFromInsideTheShellOnly() {
  Shell shell;
  // Both widgets are locals with a parent, so they must be declared after shell; they then leave
  // host before host would try to delete them.
  QWidget page(&shell.host);
  QWidget field(&page);
  QWidget outside;
  // The search climbs from the widget it is given, here from field through page to host. It counts
  // the starting widget's own scope too, as the check on host shows.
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
  // Setting the held view again is no replacement: it neither signals nor deletes the view.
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
  // No events are processed in between, so the holder learns of the deletion at once.
  QCOMPARE(controller.overlay(), nullptr);
  QCOMPARE(changed.count(), 3);

  QPointer<QWidget> third = new QWidget;
  controller.setOverlay(third);
  controller.setOverlay(nullptr);
  // Three signals so far, one for taking the third view and one for letting it go.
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
  // Three changes: none to settings, settings to updates, updates to none. The repeated settings
  // is silent.
  QCOMPARE(changed.count(), 3);
  QCOMPARE(controller.accountSection(), std::nullopt);
}

// The popped column reads from the top screen down, the left column from the root up. A row may
// name one refusing screen at most, since the test expects zero or one refusal.
void ShellControllerTest::popToProjects_data() {
  QTest::addColumn<QStringList>("screens");
  QTest::addColumn<QStringList>("refusing");
  QTest::addColumn<QStringList>("popped");
  QTest::addColumn<QStringList>("left");

  QStringList deep{"home"};
  for (int screen = 1; screen <= 10; ++screen) deep << QStringLiteral("s%1").arg(screen);
  // Home and s1 to s10 make eleven screens; eight pops take s10 down to s3 and leave three.
  const QStringList deepPopped{"s10", "s9", "s8", "s7", "s6", "s5", "s4", "s3"};

  QTest::newRow("editor over workspace") << QStringList{"home", "workspace", "editor"} << QStringList{}
                                         << QStringList{"editor", "workspace"} << QStringList{"home"};
  QTest::newRow("editor refuses") << QStringList{"home", "workspace", "editor"} << QStringList{"editor"}
                                  << QStringList{} << QStringList{"home", "workspace", "editor"};
  QTest::newRow("workspace refuses after the editor")
      << QStringList{"home", "workspace", "editor"} << QStringList{"workspace"} << QStringList{"editor"}
      << QStringList{"home", "workspace"};
  // The root has a guard here as well, yet it is not asked, because the walk ends at the last
  // screen left.
  QTest::newRow("home alone") << QStringList{"home"} << QStringList{} << QStringList{} << QStringList{"home"};
  QTest::newRow("eleven screens stop after eight") << deep << QStringList{} << deepPopped
                                                   << QStringList{"home", "s1", "s2"};
}

void ShellControllerTest::popToProjects() {
  QFETCH(QStringList, screens);
  QFETCH(QStringList, refusing);
  QFETCH(QStringList, popped);
  QFETCH(QStringList, left);

  QStringList asked;
  auto stack = stackOf(screens, refusing, &asked);
  kit::FakeClock clock;
  QCoro::Task<> walk = ui::popToProjects(QPointer<kit::ScreenStack>(stack.get()), delayOn(clock));
  kit::settleEvents();

  // Each pop waits 40 ms on the clock before the next screen is asked.
  for (qsizetype pop = 1; pop <= popped.size(); ++pop) {
    QCOMPARE(asked, popped.mid(0, pop));
    QVERIFY(!walk.isReady());
    clock.advance(39ms);
    kit::settleEvents();
    QCOMPARE(asked, popped.mid(0, pop));
    clock.advance(1ms);
    kit::settleEvents();
  }
  QVERIFY(walk.isReady());
  // The log starts with the popped screens, as the loop checked, so whatever follows them was
  // asked and refused.
  const QStringList refused = asked.mid(popped.size());
  QCOMPARE(refused.size(), refusing.isEmpty() ? 0 : 1);
  QCOMPARE(screensOf(*stack), left);
  QCOMPARE(stack->depth(), int(left.size()));
}

void ShellControllerTest::popToProjectsWithoutStackOrAfterItIsGone() {
  kit::FakeClock clock;
  // With no stack the task is finished on return, without events or clock.
  QVERIFY(ui::popToProjects(QPointer<kit::ScreenStack>(), delayOn(clock)).isReady());

  QStringList asked;
  auto stack = stackOf({"home", "workspace", "editor"}, {}, &asked);
  QCoro::Task<> walk = ui::popToProjects(QPointer<kit::ScreenStack>(stack.get()), delayOn(clock));
  kit::settleEvents();
  QCOMPARE(asked, QStringList{"editor"});
  // The editor has been asked and the walk is inside its 40 ms pause. The QPointer it holds turns
  // null here, so on waking it must end without asking the workspace.
  stack.reset();
  clock.advance(40ms);
  kit::settleEvents();
  QVERIFY(walk.isReady());
  QCOMPARE(asked, QStringList{"editor"});
}

QTEST_MAIN(ShellControllerTest)
#include "shell_controller_test.moc"
