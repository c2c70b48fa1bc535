// The shell's widgets: keys as object names, the sidebar's widths at the breakpoints, and the
// wiring of its items, the account switch, the overlay layer and the breadcrumbs.

#include <QtTest>

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <stdexcept>

#include "assets/assets.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/testing.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/breadcrumbs.h"
#include "ui/shell/project_thumbnail.h"
#include "ui/shell/shell_location_reporter.h"
#include "ui/theme/app_font.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace std::chrono_literals;

namespace {

// Runs a whole AppShell on a fresh controller, finds its entries by object name, clicks them and
// reads the result from the widgets, the stack and the controller. A reporter pushed as a screen
// sends its location to the controller, and the sidebar is rebuilt from there. Reporter updates
// and fixture clicks are followed by kit::settleEvents before anything is read, and the pauses of
// the walk home pass when the fixture's FakeClock is advanced. The breadcrumbs and the cover
// picture are tested on their own, without a shell.
QWidget* namedScreen(const QString& name) {
  auto* screen = new QWidget;
  screen->setObjectName(name);
  return screen;
}

// The location is in the overview section with a project and both actions, so the tile, arrange
// and bin entries all appear. Tests vary just the bin count and what arrange runs.
ShellLocation workspaceAt(std::int64_t binCount, std::function<void()> onArrange = [] {}) {
  ShellLocation location;
  location.section = ShellSection::overview;
  Project project;
  project.projectId = "prj_" + std::string(32, 'a');
  project.projectName = "Summer";
  project.eventName = "Wedding";
  location.project = project;
  location.photoCount = 12;
  location.thumbPath = QStringLiteral("/nowhere/thumb.jpg");
  location.onArrange = std::move(onArrange);
  location.onBin = [] {};
  location.binCount = binCount;
  return location;
}

// A pop guard that counts its questions and answers when the test says.
QCoro::Task<bool> waitFor(int* asked, kit::Deferred<bool> answer) {
  // The count goes up before the wait, so the test can see that the question was put while it is
  // still open. The Deferred is a copy that shares its answer with the test's own, which is how
  // resolving that one wakes this task.
  ++*asked;
  co_return co_await answer;
}

// A shell over a fresh controller with the project list as its root screen.
struct ShellFixture {
  explicit ShellFixture(int width = 1280)
      : shell(&controller, nullptr, nullptr, [] { return namedScreen(QStringLiteral("home")); }, clock,
              [](AccountSection section) { return namedScreen(QStringLiteral("page-") + accountSectionName(section)); }) {
    // Sized before it is shown, so the first layout already has the width under test.
    shell.resize(width, 720);
    shell.show();
    kit::settleEvents();
  }

  template <typename T = QWidget>
  T* find(const QString& key) const {
    // Searches the whole tree below the shell, hidden widgets included, so a null result means
    // that the widget is gone and not merely out of sight.
    return shell.findChild<T*>(key);
  }
  void click(const QString& key) {
    auto* button = find<QAbstractButton>(key);
    // A failed QVERIFY2 returns from click and not from the calling test, which carries on with
    // the failure recorded.
    QVERIFY2(button, qPrintable(key));
    button->click();
    kit::settleEvents();
  }

  // The clock and the controller are declared before the shell because its constructor is given
  // both; being destroyed in reverse order, they also outlive it.
  kit::FakeClock clock;
  ShellController controller;
  AppShell shell;
};

}  // namespace

class ShellWidgetsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Qt Test runs this slot once before the others. With the scale at zero, the tests need not
    // wait for animations before reading widths and visibility.
    kit::setAnimationScale(0);
    assets::initAssets();
    installApplicationFont();
  }
  void sidebarWidthFollowsTheWindow_data();
  void sidebarWidthFollowsTheWindow();
  void applicationItemsFollowTheReporter();
  void accountsSwitchTheContentAndKeepTheStack();
  void projectsWalksBackToTheRoot();
  void arrangeRunsTheNewestAction();
  void overlayCoversTheShellWhileItHoldsAView();
  void shellGoneWithAnOverlay();
  void breadcrumbs();
  void coverSquare();
};

void ShellWidgetsTest::sidebarWidthFollowsTheWindow_data() {
  QTest::addColumn<int>("window");
  QTest::addColumn<int>("sidebar");
  QTest::addColumn<bool>("tileKey");
  QTest::addColumn<bool>("accountTitle");
  QTest::newRow("1499") << 1499 << 232 << true << true;
  QTest::newRow("1500") << 1500 << 272 << true << true;
  QTest::newRow("899") << 899 << 76 << false << false;
  QTest::newRow("900") << 900 << 232 << true << true;
}

void ShellWidgetsTest::sidebarWidthFollowsTheWindow() {
  QFETCH(int, window);
  QFETCH(int, sidebar);
  QFETCH(bool, tileKey);
  QFETCH(bool, accountTitle);

  ShellFixture fixture(window);
  QCOMPARE(fixture.shell.sidebar()->width(), sidebar);
  QCOMPARE(fixture.find(QStringLiteral("dashboard-sidebar")), fixture.shell.sidebar());
  // The reporter is itself the screen pushed here, and it reports once the events have settled.
  fixture.shell.stack()->pushScreen(new ShellLocationReporter(workspaceAt(0)));
  kit::settleEvents();
  // The compact tile is the picture alone, without the tile's key.
  QCOMPARE(fixture.find(QStringLiteral("sidebar-project")) != nullptr, tileKey);
  QVERIFY(fixture.find(QStringLiteral("sidebar-project-thumbnail")));

  fixture.click(QStringLiteral("nav-accounts"));
  QCOMPARE(fixture.shell.sidebar()->state().showsAccountTitle, accountTitle);
  // This accepts a QLabel anywhere under the shell as the title, so a label added elsewhere in the
  // shell would fail the 899 row, where none is expected.
  QCOMPARE(fixture.shell.findChild<QLabel*>() != nullptr, accountTitle);

  // Crossing a breakpoint switches the width at once.
  fixture.shell.resize(window < 900 ? 1600 : 800, 720);
  kit::settleEvents();
  QCOMPARE(fixture.shell.sidebar()->width(), window < 900 ? 272 : 76);
}

void ShellWidgetsTest::applicationItemsFollowTheReporter() {
  ShellFixture fixture;
  for (const char* key : {"nav-projects", "nav-accounts"}) QVERIFY2(fixture.find(QLatin1String(key)), key);
  QVERIFY(!fixture.find(QStringLiteral("nav-arrange")));
  QVERIFY(!fixture.find(QStringLiteral("sidebar-project")));
  QVERIFY(fixture.find<QAbstractButton>(QStringLiteral("nav-projects"))->isChecked());
  // To a screen reader an entry is a button, the shown one marked selected, not a check box.
  QAccessibleInterface* projects = QAccessible::queryAccessibleInterface(fixture.find(QStringLiteral("nav-projects")));
  QCOMPARE(projects->role(), QAccessible::Button);
  QCOMPARE(projects->text(QAccessible::Name), QStringLiteral("Projects"));
  // The widget is checked, as tested above, yet its accessible state must say selected and leave
  // out checkable.
  QVERIFY(projects->state().selected && !projects->state().checkable);
  QVERIFY(!QAccessible::queryAccessibleInterface(fixture.find(QStringLiteral("nav-accounts")))->state().selected);

  auto* workspace = new ShellLocationReporter(workspaceAt(0));
  fixture.shell.stack()->pushScreen(workspace);
  kit::settleEvents();
  for (const char* key : {"sidebar-project", "nav-projects", "nav-arrange", "nav-bin", "nav-accounts"}) {
    QVERIFY2(fixture.find(QLatin1String(key)), key);
  }
  QCOMPARE(fixture.find(QStringLiteral("nav-bin"))->accessibleName(), QStringLiteral("Rejected"));

  // The same reporter is updated in place. The count going from 0 to 3 changes what the sidebar
  // draws, so the entry is renamed.
  workspace->setLocation(workspaceAt(3));
  kit::settleEvents();
  QCOMPARE(fixture.find(QStringLiteral("nav-bin"))->accessibleName(), QStringLiteral("Rejected (3)"));

  // Popping the screen takes its reporter along, and the tile and the entries that came from its
  // location go with it.
  fixture.shell.stack()->pop();
  kit::settleEvents();
  QVERIFY(!fixture.find(QStringLiteral("nav-bin")));
  QVERIFY(!fixture.find(QStringLiteral("sidebar-project")));
}

void ShellWidgetsTest::accountsSwitchTheContentAndKeepTheStack() {
  ShellFixture fixture;
  // Kept to compare the widget itself later: a stack rebuilt with another screen named home would
  // not pass.
  QWidget* home = fixture.shell.stack()->top();
  fixture.click(QStringLiteral("nav-accounts"));
  QCOMPARE(fixture.controller.accountSection(), AccountSection::settings);
  for (const char* key : {"nav-account-back", "nav-account-settings", "nav-account-profile", "nav-account-updates",
                          "nav-account-logout"}) {
    QVERIFY2(fixture.find(QLatin1String(key)), key);
  }
  QVERIFY(!fixture.find(QStringLiteral("nav-projects")));
  // The stack is hidden, not emptied, so leaving the account area brings back the same screen.
  QVERIFY(!fixture.shell.stack()->isVisible());
  QCOMPARE(fixture.shell.accountPage()->objectName(), QStringLiteral("page-settings"));

  fixture.click(QStringLiteral("nav-account-profile"));
  QCOMPARE(fixture.controller.accountSection(), AccountSection::profile);
  QCOMPARE(fixture.shell.accountPage()->objectName(), QStringLiteral("page-profile"));
  QVERIFY(fixture.find<QAbstractButton>(QStringLiteral("nav-account-profile"))->isChecked());
  // The search would find a hidden page too, so the settings page has really been removed.
  QVERIFY(!fixture.find(QStringLiteral("page-settings")));

  fixture.click(QStringLiteral("nav-account-back"));
  QCOMPARE(fixture.controller.accountSection(), std::nullopt);
  QVERIFY(fixture.shell.stack()->isVisible());
  QCOMPARE(fixture.shell.stack()->top(), home);
  QCOMPARE(fixture.shell.accountPage(), nullptr);

  // Log out leaves the account area before the session ends.
  fixture.click(QStringLiteral("nav-accounts"));
  fixture.click(QStringLiteral("nav-account-logout"));
  QCOMPARE(fixture.controller.accountSection(), std::nullopt);
  QVERIFY(fixture.find(QStringLiteral("nav-projects")));
}

void ShellWidgetsTest::projectsWalksBackToTheRoot() {
  ShellFixture fixture;
  QCOMPARE(fixture.shell.scope()->stack(), fixture.shell.stack());
  QCOMPARE(ShellScope::maybeOf(fixture.shell.stack()->top()), &fixture.controller);
  fixture.shell.stack()->pushScreen(namedScreen(QStringLiteral("workspace")));
  fixture.shell.stack()->pushScreen(namedScreen(QStringLiteral("editor")));

  fixture.click(QStringLiteral("nav-projects"));
  // The click alone pops the editor, since the pause comes after a pop. The workspace follows at
  // 40 ms, leaving depth 1.
  QCOMPARE(fixture.shell.stack()->depth(), 2);
  fixture.clock.advance(40ms);
  kit::settleEvents();
  QCOMPARE(fixture.shell.stack()->depth(), 1);
  QCOMPARE(fixture.shell.stack()->top()->objectName(), QStringLiteral("home"));
  // Lets the pause after the last pop run out, so the first walk is over before the next click
  // starts another.
  fixture.clock.advance(40ms);
  kit::settleEvents();

  // A guard still asking takes no second question from a second tap.
  auto* editor = namedScreen(QStringLiteral("editor"));
  fixture.shell.stack()->pushScreen(editor);
  int asked = 0;
  kit::Deferred<bool> confirm;
  // The lambda holds a copy of confirm, and the task gets a further copy of it, so the question
  // outlasts the call that asked it.
  fixture.shell.stack()->setPopGuard(editor, [&asked, confirm]() { return waitFor(&asked, confirm); });
  fixture.click(QStringLiteral("nav-projects"));
  fixture.click(QStringLiteral("nav-projects"));
  // The second click finds the first question unanswered. Resolving it once is then enough to pop
  // the editor.
  QCOMPARE(asked, 1);
  confirm.resolve(true);
  kit::settleEvents();
  QCOMPARE(fixture.shell.stack()->depth(), 1);
  fixture.clock.advance(40ms);
  kit::settleEvents();
}

void ShellWidgetsTest::arrangeRunsTheNewestAction() {
  ShellFixture fixture;
  QStringList ran;
  auto* workspace = new ShellLocationReporter(workspaceAt(0, [&ran] { ran << "first"; }));
  fixture.shell.stack()->pushScreen(workspace);
  kit::settleEvents();
  // Both locations draw the same sidebar, so the entry has no reason to be rebuilt; the click must
  // still look up the newest action and not one kept from the first location.
  workspace->setLocation(workspaceAt(0, [&ran] { ran << "second"; }));
  kit::settleEvents();
  fixture.click(QStringLiteral("nav-arrange"));
  QCOMPARE(ran, QStringList{"second"});

  // A failing action ends at the message bar, not in the event loop.
  kit::MessageBar bar(&fixture.shell, fixture.clock);
  workspace->setLocation(workspaceAt(0, [] { throw std::runtime_error("The editor could not open."); }));
  kit::settleEvents();
  // Has to come before the click. It keeps the warning out of the log and also fails the test if
  // the warning does not come.
  QTest::ignoreMessage(QtWarningMsg, "shell failed: The editor could not open.");
  fixture.click(QStringLiteral("nav-arrange"));
  QCOMPARE(bar.text(), QStringLiteral("The editor could not open."));
}

void ShellWidgetsTest::overlayCoversTheShellWhileItHoldsAView() {
  ShellFixture fixture;
  QPointer<QWidget> viewer = namedScreen(QStringLiteral("viewer"));
  fixture.controller.setOverlay(viewer);
  kit::OverlayHost* host = kit::OverlayHost::of(&fixture.shell);
  // Read without settling events first: the view is placed in the host during setOverlay itself.
  QCOMPARE(viewer->parentWidget(), host);
  QVERIFY(host->isVisible());
  QCOMPARE(host->geometry(), fixture.shell.rect());
  QCOMPARE(viewer->geometry(), fixture.shell.rect());

  // A dialog opened from the viewer comes above it; one from a screen covers the sidebar too.
  [[maybe_unused]] auto answer = kit::openBlurredDialog(viewer, [](kit::BlurredDialog&) { return new QWidget; });
  auto* dialog = host->findChild<kit::BlurredDialog*>();
  QVERIFY(dialog);
  // Qt draws sibling widgets in the order of the children list, so the last child is the one on
  // top.
  QCOMPARE(host->children().last(), static_cast<QObject*>(dialog));
  QCOMPARE(dialog->geometry(), fixture.shell.rect());
  dialog->dismiss();
  kit::settleEvents();

  fixture.controller.setOverlay(nullptr);
  kit::settleEvents();
  // The controller owns the view, so clearing the overlay deletes it, and the host hides once the
  // dialog and the view are both gone.
  QVERIFY(!viewer);
  QVERIFY(!host->isVisible());
}

void ShellWidgetsTest::shellGoneWithAnOverlay() {
  kit::FakeClock clock;
  ShellController controller;
  QWidget window;
  // The shell is a child of a larger window here, and the overlay host belongs to that window, so
  // it does not go away with the shell.
  auto* shell = new AppShell(&controller, nullptr, nullptr, nullptr, clock, {}, &window);
  QPointer<QWidget> viewer = new QWidget;
  controller.setOverlay(viewer);
  QCOMPARE(viewer->window(), &window);
  delete shell;
  kit::settleEvents();
  QVERIFY(!viewer);
  // The view was not a child that simply vanished with the shell's own widgets: it must be
  // deleted, dropped by the controller and taken out of the window's host, which lives on.
  QCOMPARE(controller.overlay(), nullptr);
  QCOMPARE(kit::OverlayHost::of(&window)->count(), 0);

  // The controller outlives its shell; a shell built again starts from it.
  AppShell again(&controller, nullptr, nullptr, nullptr, clock);
  // No root screen factory was passed, so the new stack starts empty.
  QCOMPARE(again.stack()->depth(), 0);
}

void ShellWidgetsTest::breadcrumbs() {
  int tapped = 0;
  // A crumb with an action becomes a link with a key. The one without is just named in the
  // accessible text and has no widget under its key.
  Breadcrumbs trail({{QStringLiteral("Projects"), [&tapped] { ++tapped; }}, {QStringLiteral("Summer"), nullptr}});
  trail.show();
  QCOMPARE(trail.accessibleName(), QStringLiteral("Projects, Summer"));
  auto* link = trail.findChild<QWidget*>(QStringLiteral("crumb-Projects"));
  QVERIFY(link);
  QVERIFY(!trail.findChild<QWidget*>(QStringLiteral("crumb-Summer")));
  QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
  QCOMPARE(tapped, 1);
  link->setFocus();
  // Return on the link must do the same as a click, so the trail also works from the keyboard.
  QTest::keyClick(link, Qt::Key_Return);
  QCOMPARE(tapped, 2);
}

void ShellWidgetsTest::coverSquare() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString wide = folder.filePath(QStringLiteral("wide.png"));
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::red);
  QVERIFY(image.save(wide));
  const QString small = folder.filePath(QStringLiteral("small.png"));
  // QImage::scaled ignores the proportions by default, so this one is 40 by 80: taller than wide
  // and below the target on both sides. It must be enlarged as well as squared.
  QVERIFY(image.scaled(40, 80).save(small));
  const QString broken = folder.filePath(QStringLiteral("broken.jpg"));
  QFile file(broken);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  // Closed before decoding, so the text is on disk and the decoder meets a real file whose content
  // is no picture.
  file.close();

  QCOMPARE(decodeCoverSquare(wide, 160).size(), QSize(160, 160));
  QCOMPARE(decodeCoverSquare(small, 160).size(), QSize(160, 160));
  QVERIFY(decodeCoverSquare(broken, 160).isNull());
  // A missing file ends like a broken one, with a null image that the caller has to test for.
  QVERIFY(decodeCoverSquare(folder.filePath(QStringLiteral("missing.png")), 160).isNull());
}

QTEST_MAIN(ShellWidgetsTest)
#include "shell_widgets_test.moc"
