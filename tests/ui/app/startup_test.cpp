// Start-up of the application: the order of the passes and what a failing one leaves out, the
// start-up view's hand-over to the root view, the viewer switch and the root view's theme.

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <thread>
#include <QtTest>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/app/offline_services.h"
#include "ui/kit/animation.h"
#include "ui/kit/clock.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "ui/app/app_main.h"
#include "ui/app/core_startup.h"
#include "ui/app/lumorra.h"
#include "ui/app/startup_passes.h"
#include "ui/app/startup_view.h"
#include "ui/projects/project_list_controller.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

// Drives start-up at three levels: the pass runner with a recording fake, the real passes over
// temporary folders, and the start-up view and main() with injected start functions that throw,
// block or return offline services. The view hands over its outcome through the event loop, so the
// tests build it, connect to its signals or release a blocked start, settle the events and only
// then look. Close handling is tested apart, with its own job registry and fake clock. The
// metatype declarations let the data tables carry these types in their columns.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(sorvia::ui::Brightness)

namespace sorvia::app {
namespace {

// Records each step and throws from the one named.
class FakePasses : public StartupPasses {
 public:
  // Steps are matched by method name, as step() is given them. With throwNonStandard set, each
  // failing step throws a plain int instead of a runtime_error.
  explicit FakePasses(QStringList failing, bool throwNonStandard = false)
      : failing_(std::move(failing)), throwNonStandard_(throwNonStandard) {}

  void restoreAccount() override { step("restoreAccount"); }
  void loadPreferences() override { step("loadPreferences"); }
  void loadUpdatePolicy() override { step("loadUpdatePolicy"); }
  void startUpdateChecks() override { step("startUpdateChecks"); }
  // The step is recorded before the report is built, so a failing pass shows up in calls but
  // returns nothing. The single id "p/a1" is what passes() later looks for in the report.
  ArrangeStartupReport recoverArrangements() override {
    step("recoverArrangements");
    return ArrangeStartupReport{{"p/a1"}, {}, {}, {}, {}, {}};
  }
  FinishDraftStartupReport recoverFinishDrafts() override {
    step("recoverFinishDrafts");
    return FinishDraftStartupReport{{"p/s1"}, {}};
  }
  RetentionReport eraseExpiredProjects() override {
    step("eraseExpiredProjects");
    return RetentionReport{{"Old wedding"}, {}};
  }
  void removeUnfinishedWork() override { step("removeUnfinishedWork"); }

  QStringList calls;

 private:
  // Records first and throws afterwards, so calls also holds the step that failed. That is why a
  // row such as "retention fails" still expects the full list of steps.
  void step(const QString& name) {
    calls << name;
    if (!failing_.contains(name)) return;
    // An int does not derive from std::exception, so a handler for that type alone would let it
    // through and end the pass runner early.
    if (throwNonStandard_) throw 42;
    throw std::runtime_error(("broken " + name).toStdString());
  }

  QStringList failing_;
  bool throwNonStandard_;
};

constexpr int kWait = 60'000;  // ms: a bound for a slow shared machine, not a time limit

// The order counts as well as the names, since the whole list is compared with the recorded calls.
const QStringList kAllSteps = {"restoreAccount",      "loadPreferences",     "loadUpdatePolicy",    "startUpdateChecks",
                               "recoverArrangements", "recoverFinishDrafts", "eraseExpiredProjects",
                               "removeUnfinishedWork"};

// Handed to main() as a function and called directly where a view takes the scheme itself. The
// tests that compare colours before any theme choice expect light from it.
std::unique_ptr<ui::SystemColorScheme> offscreenScheme() {
  ui::SystemSchemeInputs inputs;
  inputs.offscreen = true;
  return std::make_unique<ui::SystemColorScheme>(inputs);
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

  kit::FakeClock clock_;
  // Used only by the test that builds the root view directly. The close test makes its own
  // registry, so its idle() check concerns its own job alone.
  kit::JobRegistry jobs_;

 private slots:
  void passes_data() {
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<bool>("nonStandard");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("recoveryReports");
    QTest::addColumn<bool>("retentionReport");
    QTest::addColumn<int>("warnings");

    // Leaves seven of the eight steps: draft recovery is skipped once arrangement recovery has
    // thrown, while retention and the removal of unfinished work still run.
    QStringList withoutDrafts = kAllSteps;
    withoutDrafts.removeAll("recoverFinishDrafts");
    QTest::newRow("all succeed") << QStringList{} << false << kAllSteps << true << true << 0;
    // Arrangement recovery succeeds here, yet neither recovery report is expected: the two are
    // given together or not at all.
    QTest::newRow("draft recovery fails after the arrangement recovery")
        << QStringList{"recoverFinishDrafts"} << false << kAllSteps << false << true << 1;
    QTest::newRow("arrangement recovery fails: drafts are not tried")
        << QStringList{"recoverArrangements"} << false << withoutDrafts << false << true << 1;
    // Retention is guarded apart from the recoveries, so both of their reports survive and the
    // step after it still runs.
    QTest::newRow("retention fails") << QStringList{"eraseExpiredProjects"} << false << kAllSteps << true << false << 1;
    QTest::newRow("both blocks fail") << QStringList{"recoverFinishDrafts", "eraseExpiredProjects"} << false
                                      << kAllSteps << false << false << 2;
    // This step has no report of its own, so the warning is the only trace of its failure.
    QTest::newRow("removing unfinished work fails: start-up goes on")
        << QStringList{"removeUnfinishedWork"} << false << kAllSteps << true << true << 1;
    // Two throwing steps give two warnings, and the drafts are skipped just as they are after a
    // standard exception.
    QTest::newRow("a value that is no exception") << QStringList{"recoverArrangements", "eraseExpiredProjects"}
                                                  << true << withoutDrafts << false << false << 2;
  }

  void passes() {
    QFETCH(QStringList, failing);
    QFETCH(bool, nonStandard);
    QFETCH(QStringList, calls);
    QFETCH(bool, recoveryReports);
    QFETCH(bool, retentionReport);
    QFETCH(int, warnings);

    // Fixes the exact number of warnings: an expected message that never comes fails the test, and
    // failOnWarning below fails it for one more than expected. With warnings at 2, two "Start-up
    // ... failed" lines must appear and no third.
    for (int i = 0; i < warnings; ++i) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Start-up .* failed"));
    QTest::failOnWarning(QRegularExpression(".*"));
    FakePasses passes(failing, nonStandard);
    const StartupReports reports = runStartupPasses(passes);

    QCOMPARE(passes.calls, calls);
    QCOMPARE(reports.arrange.has_value(), recoveryReports);
    QCOMPARE(reports.finishDraft.has_value(), recoveryReports);
    QCOMPARE(reports.retention.has_value(), retentionReport);
    // A mismatch in the comparisons above has already left the slot, so the optionals are read
    // only when they hold a report.
    if (recoveryReports) {
      QCOMPARE(reports.arrange->rolledBack, std::vector<std::string>{"p/a1"});
      QCOMPARE(reports.finishDraft->restored, std::vector<std::string>{"p/s1"});
    }
    if (retentionReport) QCOMPARE(reports.retention->erased, std::vector<std::string>{"Old wedding"});
  }

  // Loading the preferences is not one of the guarded steps: its exception leaves
  // runStartupPasses, and nothing after it runs. The calls therefore end at the second name.
  void unguardedStepFailureReachesTheCaller() {
    FakePasses passes({"loadPreferences"});
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runStartupPasses(passes));
    QCOMPARE(passes.calls, (QStringList{"restoreAccount", "loadPreferences"}));
  }

  // Neither the projects folder nor its parent exists at first. Each pass has to treat that as
  // nothing to do rather than as an error.
  void missingProjectsRootGivesEmptyReports() {
    test::TempDir dir;
    const auto root = dir / "TervaneDovrique" / "projects";
    CoreStartupPasses passes(root);
    QCOMPARE(passes.recoverArrangements(), ArrangeStartupReport{});
    const auto drafts = passes.recoverFinishDrafts();
    QVERIFY(drafts.restored.empty() && drafts.damaged.empty());
    QVERIFY(passes.eraseExpiredProjects().isEmpty());
    // The lock on the data folder leaves the passes together with what take() returns, so whoever
    // receives the result keeps the folder held.
    QVERIFY(passes.take({}).lock != nullptr);
  }

  void passesOverTheProjectsNeedTheDataFolder() {
    test::TempDir dir;
    const auto root = dir / "TervaneDovrique" / "projects";
    // The lock belongs to the data folder, the parent of the projects root. Holding it here stands
    // for another running copy, although both holders are in one process.
    const auto other = platform::InstanceLock::tryAcquire(root.parent_path());
    QVERIFY(other != nullptr);
    CoreStartupPasses passes(root);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, passes.recoverArrangements());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, passes.recoverFinishDrafts());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, passes.eraseExpiredProjects());
    // The refusal has to come before anything is written, so not even the projects folder may have
    // been made.
    QVERIFY(!std::filesystem::exists(root));
  }

  void anotherCopyOverTheDataFolderStopsStartupFirst() {
    test::TempDir dir;
    // Start-up finds its data folder through this variable, which keeps the test inside the
    // temporary folder. It has to be set before startCoreServices() runs.
    const test::ScopedEnvironmentVariable appData("APPDATA", dir.path().c_str());
    const auto data = dir / "TervaneDovrique";
    const auto other = platform::InstanceLock::tryAcquire(data);
    QVERIFY(other != nullptr);
    QVERIFY_THROWS_EXCEPTION(AnotherCopyRunning, startCoreServices());
    // Not even the account or the preferences were read: nothing but the lock file is there.
    std::vector<std::filesystem::path> entries;
    // The walk goes into subfolders and lists folders too, so even an empty folder made by
    // start-up would show. With one entry expected, the order of the walk does not matter.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) entries.push_back(entry.path());
    QCOMPARE(entries, std::vector<std::filesystem::path>{data / ".instance.lock"});
  }

  void viewTellsOfAnotherCopy() {
    QTest::failOnWarning(QRegularExpression(".*"));
    // The exception is thrown inside the start function but reaches the test as a signal during
    // settleEvents(), so connecting after construction is early enough. Another running copy is an
    // outcome of its own: the failed signal stays silent and no warning is logged.
    StartupView view([]() -> StartedServices { throw AnotherCopyRunning(); }, offscreenScheme(), clock_);
    bool told = false;
    bool failed = false;
    connect(&view, &StartupView::anotherCopyRunning, this, [&] { told = true; });
    connect(&view, &StartupView::failed, this, [&] { failed = true; });
    kit::settleEvents();
    QVERIFY(told && !failed);
    QVERIFY(view.root() == nullptr);
    auto* message = view.findChild<QLabel*>("another-copy-running");
    QVERIFY(message);
    QCOMPARE(message->text(), QStringLiteral("Sorvia is already running."));
  }

  // The second copy's window as the program makes it: themed, no bigger than its message, where
  // the program's window would have stood, and closed by "OK" (which ends the program).
  void anotherCopysWindowIsThemedAtItsSizeUntilRead() {
    QWidget window;
    // The geometry the program's window would have had. The message window has to shrink from it
    // but keep its centre.
    const QRect planned(10, 10, 1280, 720);
    window.setGeometry(planned);
    main({}, window, []() -> StartedServices { throw AnotherCopyRunning(); }, offscreenScheme);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.findChild<QPushButton*>("another-copy-ok") != nullptr);
    auto* ok = window.findChild<QPushButton*>("another-copy-ok");
    auto* message = window.findChild<QLabel*>("another-copy-running");
    QVERIFY(message != nullptr);

    const ui::Theme& theme = ui::buildTheme(ui::Brightness::light);
    QCOMPARE(window.palette().color(QPalette::Window), QColor::fromRgba(theme.surfaces.windowBackground));
    // Retried, because the layout may need further events before the window takes its final size.
    QTRY_COMPARE(window.size(), window.sizeHint());
    // Less than half of the planned size each way, so under 640 by 360. This catches a window that
    // kept the program's size.
    QVERIFY2(window.width() < planned.width() / 2 && window.height() < planned.height() / 2,
             qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
    QVERIFY(message->width() >= message->sizeHint().width());
    // The button's rectangle is moved into window coordinates first, because its own geometry is
    // relative to its parent.
    QVERIFY(window.rect().contains(QRect(ok->mapTo(&window, QPoint()), ok->size())));
    // Whole-pixel rectangles round their centre, so one pixel off on each axis is allowed. The
    // planned centre is (649, 369); a window centred on (650, 370) is at distance 2 and still
    // passes.
    QVERIFY((window.geometry().center() - planned.center()).manhattanLength() <= 2);
    QCOMPARE(window.focusWidget(), ok);

    // Sent to the window's handle rather than to the button, so the click has to find the button
    // by position, as a real one does.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, ok->mapTo(&window, ok->rect().center()));
    QTRY_VERIFY(!window.isVisible());
  }

  void viewShowsTheRootViewWithWhatStartupMade() {
    test::TempDir dir;
    // The constructor returns while start-up is still to be handed over, so the starting page can
    // be checked before any events are processed.
    StartupView view([&] { return offlineServices(dir.path()); }, offscreenScheme(), clock_);
    QVERIFY(view.findChild<QWidget*>("starting") != nullptr);
    QVERIFY(view.root() == nullptr);

    kit::settleEvents();
    Lumorra* root = view.root();
    QVERIFY(root != nullptr);
    QVERIFY(view.findChild<QWidget*>("starting") == nullptr);
    // These values come from offlineServices(): an arrangement report, no draft report and one
    // erased project. The missing one shows that an empty optional is passed on as it is.
    QVERIFY(root->arrangeReport().has_value());
    QVERIFY(!root->finishDraftReport().has_value());
    QCOMPARE(root->retentionReport()->erased, std::vector<std::string>{"Old wedding"});
    QCOMPARE(root->repository()->projectsRoot(), dir / "projects");
    QVERIFY(root->account() && root->preferences() && root->updatePolicy());
    QVERIFY(root->shell() != nullptr && root->shell()->stack() != nullptr);
    // Compares addresses: the shell's pages have to reach the very controller the root view holds,
    // or a change made in one would not show in the other.
    QCOMPARE(root->shell()->scope()->controller(), root->controller());
  }

  // While the passes run, the window is in the system's theme rather than in none.
  void theStartingPageShowsTheSystemsTheme_data() {
    QTest::addColumn<quint32>("portal");  // the desktop's colour scheme: 1 dark, 2 light
    QTest::addColumn<ui::Brightness>("brightness");
    QTest::newRow("dark") << quint32(1) << ui::Brightness::dark;
    QTest::newRow("light") << quint32(2) << ui::Brightness::light;
  }

  void theStartingPageShowsTheSystemsTheme() {
    QFETCH(quint32, portal);
    QFETCH(ui::Brightness, brightness);
    // Keeps start-up waiting for as long as the starting page is examined. The future is shared
    // because a plain one cannot be copied along with the lambda.
    std::promise<void> release;
    auto released = release.get_future().share();
    ui::SystemSchemeInputs system;
    // The offscreen flag stays unset here, so the portal's value decides the theme.
    system.portalColorScheme = portal;
    {
      StartupView view([released]() -> StartedServices {
        released.wait();
        throw std::runtime_error("stopped");
      }, std::make_unique<ui::SystemColorScheme>(system), clock_);
      view.resize(1280, 720);
      view.show();
      QVERIFY(view.findChild<QWidget*>("starting") != nullptr);
      QCOMPARE(view.palette().color(QPalette::Window),
               QColor::fromRgba(ui::buildTheme(brightness).surfaces.windowBackground));
      // Announced before the release, since the warning may come at any moment after it. Start-up
      // ends by throwing, so no services are needed.
      QTest::ignoreMessage(QtWarningMsg, "Start-up failed: stopped");
      release.set_value();
      kit::settleEvents();
    }
    // Runs after the view's scope has ended, so the dark row does not leave its colours to the
    // tests that follow.
    ui::applyTheme(*qApp, ui::Brightness::light);
  }

  void viewGoneBeforeStartupEndsDropsTheServices() {
    test::TempDir dir;
    std::promise<void> release;
    auto released = release.get_future().share();
    // A weak pointer watches the services without keeping them alive, so expired() at the end
    // means that nobody holds them any more.
    std::weak_ptr<AppPreferences> preferences;
    auto* view = new StartupView([&, released] {
      released.wait();
      auto services = offlineServices(dir.path());
      preferences = services.preferences;
      return services;
    }, offscreenScheme(), clock_);
    // Deleted while start-up still waits for the release on the next line. The destructor must not
    // wait for start-up to end, or the two would block each other for good.
    delete view;
    release.set_value();
    kit::settleEvents();
    QVERIFY(preferences.expired());
  }

  void failedStartupIsReported() {
    // The text has to match exactly: a fixed prefix followed by the message of the exception.
    QTest::ignoreMessage(QtWarningMsg, "Start-up failed: no credential store");
    StartupView view([]() -> StartedServices { throw std::runtime_error("no credential store"); }, offscreenScheme(), clock_);
    bool failed = false;
    connect(&view, &StartupView::failed, this, [&] { failed = true; });
    kit::settleEvents();
    QVERIFY(failed);
    QVERIFY(view.root() == nullptr);
  }

  void viewerSwitch_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<bool>("viewer");
    using Args = std::vector<std::string>;
    QTest::newRow("no arguments") << Args{} << false;
    QTest::newRow("switch and hand-off file") << Args{"--photo-viewer", "/tmp/h.json"} << true;
    // The position of the switch does not matter, but its spelling does: other capitals or a value
    // joined with "=" leave the program in its normal mode.
    QTest::newRow("switch second") << Args{"/tmp/h.json", "--photo-viewer"} << true;
    QTest::newRow("capital letters") << Args{"--Photo-Viewer", "/tmp/h.json"} << false;
    QTest::newRow("with a value") << Args{"--photo-viewer=/tmp/h.json"} << false;
    QTest::newRow("other arguments") << Args{"--verbose"} << false;
  }

  void viewerSwitch() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(bool, viewer);
    test::TempDir dir;
    QWidget window;
    bool started = false;
    // The mode is known as soon as main() returns, whereas the start function and its results need
    // the events settled below.
    const StartMode mode = main(
        arguments, window,
        [&] {
          started = true;
          return offlineServices(dir.path());
        },
        offscreenScheme);
    kit::settleEvents();
    QCOMPARE(mode, viewer ? StartMode::photoViewer : StartMode::application);
    // In viewer mode the start function must not be called at all, so no services are made and the
    // data folder is left alone.
    QCOMPARE(started, !viewer);
    QCOMPARE(window.findChild<StartupView*>() != nullptr, !viewer);
  }

  void rootAppliesTheThemeChoiceMadeOnAnotherThread() {
    QTest::failOnWarning(QRegularExpression(".*"));
    kit::setAnimationScale(0);
    test::TempDir dir;
    auto services = offlineServices(dir.path());
    // Kept apart from the root view so that choices can still be made after the view is gone.
    auto preferences = services.preferences;
    const auto scheme = offscreenScheme();
    auto root = std::make_unique<Lumorra>(std::make_shared<ProjectRepository>(services.projectsRoot, systemNow),
                                          std::nullopt, std::nullopt, std::nullopt, services.account, preferences,
                                          services.updatePolicy, *scheme, clock_, jobs_);
    QCOMPARE(root->theme().brightness(), ui::Brightness::light);

    // The join ends the change before the events are settled, so only the delivery to the view's
    // own thread is left to settleEvents().
    std::thread([&] { preferences->setThemeMode(ThemeMode::dark); }).join();
    kit::settleEvents();
    QCOMPARE(root->theme().brightness(), ui::Brightness::dark);

    // A notification still on its way when the view goes reaches no one, and neither does a
    // choice made after: the application keeps the colours the view left it.
    const auto windowColour = [] { return QApplication::palette().color(QPalette::Window); };
    // Dark at this point, from the choice checked just above.
    const QColor left = windowColour();
    // The events are not settled between this change and the reset, so the notification is still
    // queued when the view goes. Settling first would deliver it and test nothing.
    std::thread([&] { preferences->setThemeMode(ThemeMode::light); }).join();
    root.reset();
    kit::settleEvents();
    QCOMPARE(windowColour(), left);
    // Two changes, so that each is a real one whatever came before. The last is light, which
    // differs from the dark colour left behind and would show if something still listened.
    std::thread([&] { preferences->setThemeMode(ThemeMode::dark); }).join();
    kit::settleEvents();
    std::thread([&] { preferences->setThemeMode(ThemeMode::light); }).join();
    kit::settleEvents();
    QCOMPARE(windowColour(), left);
  }

  void theWindowInstallsItsCloseGuard() {
    test::TempDir dir;
    QWidget window;
    main({}, window, [&] { return offlineServices(dir.path()); }, offscreenScheme);
    kit::settleEvents();
    // The guard is found as a child of the window, which therefore owns it and keeps it for as
    // long as it lives itself.
    QVERIFY(window.findChild<CloseGuard*>());
  }

  void aScreensMessageReachesTheWindowsBar() {
    kit::setAnimationScale(0);
    test::TempDir dir;
    QWidget window;
    window.resize(1280, 720);
    main({}, window, [&] { return offlineServices(dir.path()); }, offscreenScheme);
    window.show();
    // A whole start-up, which the sanitizers and a loaded machine make slow.
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<ui::ProjectListController*>() != nullptr, kWait);
    auto* list = window.findChild<ui::ProjectListController*>();
    // The list has to be loaded before its selections are checked, and finding the controller does
    // not yet mean that it is.
    QTRY_VERIFY_WITH_TIMEOUT(list->state().projects.has_value(), kWait);
    auto* bar = window.findChild<kit::MessageBar*>();
    QVERIFY(bar != nullptr);

    // Answers "nothing" for whichever project it is asked about, so the message does not depend on
    // a real check.
    list->checkSelections([](Project) -> QCoro::Task<ui::SelectionCheckOutcome> {
      co_return ui::SelectionCheckOutcome::nothing;
    });
    kit::settleEvents();
    QCOMPARE(bar->text(), QString("No new customer selections yet."));
    // Drawn over the page, not hidden behind it.
    QWidget* top = window.childAt(bar->geometry().center());
    QVERIFY(top == bar || bar->isAncestorOf(top));
  }

  void closingWaitsForRunningJobs_data() {
    QTest::addColumn<QString>("kind");   // empty: nothing runs
    QTest::addColumn<bool>("cancelled");  // the close cancels the job
    QTest::addColumn<bool>("stops");     // the job ends before the bound
    // An empty kind starts no job; the other two columns then say that nothing is cancelled and
    // that the close needs no waiting.
    QTest::newRow("nothing runs: closes at once") << "" << false << true;
    QTest::newRow("an arrangement is cancelled and waited for") << "arrangement" << true << true;
    QTest::newRow("an arrangement that does not stop: closes at the bound") << "arrangement" << true << false;
    QTest::newRow("an undo is waited for") << "undo" << false << true;
  }
  void closingWaitsForRunningJobs() {
    QFETCH(QString, kind);
    QFETCH(bool, cancelled);
    QFETCH(bool, stops);
    kit::JobRegistry jobs;
    kit::FakeClock clock;
    QWidget window;
    // The window owns the guard. The registry and the clock are declared before the window, so
    // they outlive the guard that refers to them.
    new CloseGuard(window, jobs, clock, std::chrono::seconds(10));
    window.show();
    kit::Deferred<int> gate;
    auto cancels = std::make_shared<int>(0);
    // The cancel callback only counts and does not end the job, which lasts until the gate is
    // resolved. That lets one body serve both the job that stops and the one that ignores its
    // cancellation.
    auto body = [gate, cancels](kit::JobContext context) -> QCoro::Task<std::any> {
      context.onCancel([cancels] { ++*cancels; });
      // A local copy lives in the coroutine's own frame, so the wait does not reach back into the
      // lambda's captures after a suspension.
      auto waiting = gate;
      co_return co_await waiting;
    };
    // Both kinds start with the same switch rule, so only the kind can decide whether closing
    // cancels the job.
    if (!kind.isEmpty()) jobs.start({"prj_1", kind, kit::OnSwitch::wait}, body);

    window.close();
    kit::settleEvents();
    QCOMPARE(window.isVisible(), !kind.isEmpty());
    QCOMPARE(*cancels, cancelled ? 1 : 0);
    if (kind.isEmpty()) return;
    // A second close while held changes nothing.
    window.close();
    kit::settleEvents();
    // Still the same count: a repeated close must not cancel the job again.
    QCOMPARE(*cancels, cancelled ? 1 : 0);
    QVERIFY(window.isVisible());

    // Either the job ends, or the fake clock moves by the guard's full ten seconds. Each alone has
    // to close the window, and no real time passes.
    if (stops) gate.resolve(0);
    else clock.advance(std::chrono::seconds(10));
    kit::settleEvents();
    QVERIFY(!window.isVisible());
    // After a close at the bound the job is still running. Resolving the gate lets it finish, so
    // the registry is idle before the locals it uses are destroyed.
    gate.resolve(0);
    kit::settleEvents();
    QVERIFY(jobs.idle());
  }
};

}  // namespace sorvia::app

QTEST_MAIN(sorvia::app::StartupTest)
#include "startup_test.moc"
