// "Check for selections" on the project list: the run over the packaged projects one after
// another, the per-project counting and its messages, the reload after a receipt, projects
// deleted or busy meanwhile, and the button's place in the wide header inside a shell with an
// account service.

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "core/account/account_service.h"
#include "tests/ui/projects/fake_project_services.h"
#include "ui/kit/animation.h"
#include "ui/kit/busy_circle.h"
#include "ui/kit/clock.h"
#include "ui/kit/screen_stack.h"
#include "ui/projects/busy_projects.h"
#include "ui/projects/project_list_page.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_scope.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

Q_DECLARE_METATYPE(sorvia::ui::SelectionCheckOutcome)

namespace {

const Project kCleo = project("prj_" + std::string(32, 'c'), "Cleo");
const Project kDora = project("prj_" + std::string(32, 'd'), "Dora");

const QString kUnreachable = QStringLiteral("Can't reach Sorvia. Check your internet connection and try again.");

// A clock that stands still keeps the state of two controllers comparable, whenever each was
// loaded.
Timestamp fixedNow() { return Timestamp(std::chrono::seconds(1'800'000'000)); }

// With false the summary is ready but has no package path, which is the case a run has to pass
// over.
ProjectSummary packaged(bool withPackage = true) {
  ProjectSummary summary;
  if (withPackage) summary.packagePath = "/root/packages/p.qvet";
  return summary;
}

// A checker whose every project's check waits for the test.
struct FakeChecker {
  Queue<SelectionCheckOutcome> checks;
  std::vector<std::string> asked;

  // The returned function holds a pointer to this object, so the FakeChecker must outlive the run.
  // A project is noted when its check starts, not when it ends, so asked[i] belongs to checks[i]
  // and its size tells how many checks have begun.
  SelectionChecker checker() {
    return [this](Project p) {
      asked.push_back(p.projectId);
      return next(checks);
    };
  }
};

// A loaded list of Anna, Ben, Cleo and Dora, whose summaries the test gives.
struct Bench {
  // Must stand before controller: members are built in the order they are declared, and the
  // controller's initializer calls fake.services().
  FakeListServices fake;
  FakeChecker checks;
  ProjectListController controller{fake.services(), {}, std::nullopt, fixedNow};
  QStringList messages;

  Bench() {
    // Connected before the load, so messages holds whatever the controller says from the start.
    QObject::connect(&controller, &ProjectListController::message, [this](const QString& m) { messages << m; });
    controller.load();
    // This uses up lists[0]. A later lists.size() of 1 therefore means no reload, and 2 means
    // exactly one.
    answer(fake.lists[0], {kAnna, kBen, kCleo, kDora});
  }
  // Summaries in list order: ready with a package, ready without, failed (left open: loading).
  void summaries(std::vector<std::optional<ProjectSummary>> answers) {
    // An empty optional fails the project's summary, and a vector shorter than the list leaves the
    // rest pending: three answers leave Dora's open.
    for (std::size_t i = 0; i < answers.size(); ++i) {
      if (answers[i]) answer(fake.summaries[i], *answers[i]);
      else fail(fake.summaries[i], std::runtime_error("unreadable"));
    }
  }
  void check() {
    controller.checkSelections(checks.checker());
    // Queued events get their turn here, so the first check has been asked for when the test goes
    // on.
    settleEvents();
  }
};

}  // namespace

class CheckSelectionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Without running animations the visible state can be tested right after an event.
  void initTestCase() { kit::setAnimationScale(0); }
  void messages_data();
  void messages();
  void onlyPackagedProjectsOneAfterAnother();
  void reloadsOnlyAfterAReceipt();
  void noSecondRunWhileOneRuns();
  void deletedOrBusyProjectIsSkipped();
  void failedCheckIsTold_data();
  void failedCheckIsTold();
  void buttonOnlyInTheShellWithAnAccount();
};

// The rows fix the order of precedence: a receipt wins over everything, then a failure with its
// own text, then a problem, and only then "nothing". One and two receipts cover the singular and
// the plural.
void CheckSelectionsTest::messages_data() {
  QTest::addColumn<int>("received");
  QTest::addColumn<int>("problems");
  QTest::addColumn<QString>("failure");  // empty: no check failed
  QTest::addColumn<QString>("text");
  QTest::newRow("nothing") << 0 << 0 << "" << "No new customer selections yet.";
  QTest::newRow("problems only") << 0 << 2 << "" << "Couldn't check right now. Please try again.";
  QTest::newRow("one, with a problem") << 1 << 1 << "" << "Received 1 customer selection.";
  QTest::newRow("two") << 2 << 0 << "" << "Received 2 customer selections.";
  QTest::newRow("twelve, with problems") << 12 << 3 << "" << "Received 12 customer selections.";
  QTest::newRow("a failure is not nothing new") << 0 << 0 << kUnreachable << kUnreachable;
  QTest::newRow("a failure names its cause over a problem") << 0 << 1 << kUnreachable << kUnreachable;
  QTest::newRow("a receipt is told over a failure") << 1 << 0 << kUnreachable << "Received 1 customer selection.";
}

void CheckSelectionsTest::messages() {
  QFETCH(int, received);
  QFETCH(int, problems);
  QFETCH(QString, failure);
  QFETCH(QString, text);
  // The empty column becomes nullopt, so the function is told that no check failed, not that one
  // failed without a text.
  const std::optional<QString> failed = failure.isEmpty() ? std::nullopt : std::optional(failure);
  QCOMPARE(checkSelectionsMessage(received, problems, failed), text);
}

void CheckSelectionsTest::onlyPackagedProjectsOneAfterAnother() {
  Bench b;
  b.summaries({packaged(), packaged(false), std::nullopt});  // Dora's summary is still loading
  b.check();
  QVERIFY(b.controller.state().checking);
  // Only the first check has been asked for while its answer is still open; this shows that the
  // run does not start with several at once.
  QCOMPARE(b.checks.asked, std::vector<std::string>{kAnna.projectId});
  answer(b.checks.checks[0], SelectionCheckOutcome::received);
  // Ben has no package, Cleo's summary failed, Dora's is loading: Anna was the only one.
  QVERIFY(!b.controller.state().checking);
  QCOMPARE(b.checks.asked.size(), 1u);
}

void CheckSelectionsTest::reloadsOnlyAfterAReceipt() {
  // One project received (however many files), another had a problem, a third nothing.
  Bench b;
  b.summaries({packaged(), packaged(), packaged(), packaged()});
  b.check();
  // The answers must be given in this order, since each one lets the run ask for the next check;
  // checks[1] does not exist before checks[0] is answered.
  answer(b.checks.checks[0], SelectionCheckOutcome::received);
  answer(b.checks.checks[1], SelectionCheckOutcome::problem);
  answer(b.checks.checks[2], SelectionCheckOutcome::nothing);
  answer(b.checks.checks[3], SelectionCheckOutcome::nothing);
  QCOMPARE(b.checks.asked.size(), 4u);
  QVERIFY(b.messages.isEmpty());  // after the reload
  QCOMPARE(b.fake.lists.size(), 2u);
  answer(b.fake.lists[1], {kAnna, kBen, kCleo, kDora});
  // The first load used summaries 0 to 3, so the reload's requests are 4 to 7. With these answered
  // the message is there, and it counts the one receipt and leaves out the problem.
  for (std::size_t i = 4; i < 8; ++i) answer(b.fake.summaries[i], packaged());
  QCOMPARE(b.messages, QStringList{"Received 1 customer selection."});

  Bench quiet;
  quiet.summaries({packaged(), packaged(false), packaged(false), packaged(false)});
  quiet.check();
  answer(quiet.checks.checks[0], SelectionCheckOutcome::problem);
  // Without a receipt the list is not fetched again, and the message comes without waiting for a
  // reload.
  QCOMPARE(quiet.fake.lists.size(), 1u);
  QCOMPARE(quiet.messages, QStringList{"Couldn't check right now. Please try again."});
}

void CheckSelectionsTest::noSecondRunWhileOneRuns() {
  Bench b;
  b.summaries({packaged(), packaged(false), packaged(false), packaged(false)});
  b.check();
  // The second call comes while Anna's check is open. One check asked for and one message at the
  // end show that it was neither run beside the first nor kept for later.
  b.check();
  QCOMPARE(b.checks.asked.size(), 1u);
  answer(b.checks.checks[0], SelectionCheckOutcome::nothing);
  QCOMPARE(b.messages, QStringList{"No new customer selections yet."});

  // Before the list has loaded there is nothing to check.
  FakeListServices fake;
  FakeChecker checks;
  // load() is not called on this controller, so it has no projects when the check is requested.
  ProjectListController unloaded(fake.services(), {}, std::nullopt, fixedNow);
  unloaded.checkSelections(checks.checker());
  settleEvents();
  QVERIFY(!unloaded.state().checking);
  QVERIFY(checks.asked.empty());
}

void CheckSelectionsTest::deletedOrBusyProjectIsSkipped() {
  Bench b;
  b.summaries({packaged(), packaged(), packaged(), packaged()});
  // Kept in a named local until the test ends, so Dora is still busy when the run reaches her.
  const BusyProjects::Hold working = BusyProjects::instance().hold(kDora.projectId);
  b.check();
  // While Anna is checked she cannot be deleted.
  QVERIFY(BusyProjects::instance().isBusy(kAnna.projectId));
  // Ben is deleted meanwhile; the list reloads without him.
  b.controller.load();
  answer(b.fake.lists[1], {kAnna, kCleo, kDora});
  answer(b.checks.checks[0], SelectionCheckOutcome::nothing);
  QVERIFY(!BusyProjects::instance().isBusy(kAnna.projectId));
  // This is Cleo's check, not Ben's: the index counts checks asked for, not places in the list.
  answer(b.checks.checks[1], SelectionCheckOutcome::nothing);
  QCOMPARE(b.checks.asked, (std::vector<std::string>{kAnna.projectId, kCleo.projectId}));  // Dora is busy
  QVERIFY(!b.controller.state().checking);
}

void CheckSelectionsTest::failedCheckIsTold_data() {
  QTest::addColumn<int>("first");  // Anna's check: 0 nothing new, 1 out of reach, 2 an unexpected failure
  QTest::addColumn<int>("second");  // Ben's, the same
  QTest::addColumn<QString>("text");
  QTest::newRow("out of reach") << 1 << 0 << kUnreachable;
  QTest::newRow("unexpected failure") << 2 << 0 << "Couldn't check right now. Please try again.";
  // Both checks fail in different ways, and the later failure must not replace the text of the
  // first.
  QTest::newRow("the first failure is told") << 1 << 2 << kUnreachable;
  QTest::newRow("after one that got through") << 0 << 1 << kUnreachable;
}

void CheckSelectionsTest::failedCheckIsTold() {
  QFETCH(int, first);
  QFETCH(int, second);
  QFETCH(QString, text);
  Bench b;
  b.summaries({packaged(), packaged(), packaged(false), packaged(false)});
  b.check();
  // The text of a SelectionCheckFailed is meant for the user and appears as the message; another
  // exception gives the general sentence, and its own text stays unseen. Neither ends the run, or
  // checks[1] would be missing below.
  const auto settle = [&](Deferred<SelectionCheckOutcome>& check, int how) {
    if (how == 0) answer(check, SelectionCheckOutcome::nothing);
    if (how == 1) fail(check, SelectionCheckFailed(kUnreachable.toStdString()));
    if (how == 2) fail(check, std::runtime_error("the pool is gone"));
  };
  settle(b.checks.checks[0], first);
  settle(b.checks.checks[1], second);
  QCOMPARE(b.messages, QStringList{text});

  // Nothing was reloaded or left behind: the list is the one a fresh load shows.
  QCOMPARE(b.fake.lists.size(), 1u);
  // A second bench with the same summaries but no run serves as the measure: a failed check must
  // leave body, checking flag, error, projects and summaries just as they were after loading.
  Bench fresh;
  fresh.summaries({packaged(), packaged(), packaged(false), packaged(false)});
  QCOMPARE(b.controller.state().body(), fresh.controller.state().body());
  QCOMPARE(b.controller.state().checking, fresh.controller.state().checking);
  QCOMPARE(b.controller.state().error, fresh.controller.state().error);
  QVERIFY(b.controller.state().projects == fresh.controller.state().projects);
  QVERIFY(b.controller.state().summaries == fresh.controller.state().summaries);
}

void CheckSelectionsTest::buttonOnlyInTheShellWithAnAccount() {
  QWidget window;
  window.resize(1200, 800);
  auto* stack = new kit::ScreenStack(&window);
  stack->resize(window.size());
  kit::FakeClock clock;
  ShellController shell;
  // The account's services are null because the test only compares the pointer that reaches the
  // factory.
  auto account = std::make_shared<AccountService>(nullptr, nullptr, "", nullptr, std::string("Test computer"));
  auto* scope = new ShellScope(&window, &shell, account, nullptr, stack);
  FakeListServices fake;
  FakeChecker checks;
  std::vector<std::shared_ptr<AccountService>> accounts;
  auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, clock);
  stack->pushScreen(page);
  window.show();
  // The page is already inside the stack under the scope when it starts, and the start requests
  // the list answered below.
  page->start();
  settleEvents();
  answer(fake.lists[0], {kAnna});
  answer(fake.summaries[0], packaged());
  auto* button = window.findChild<QPushButton*>("check-all-selections");
  QVERIFY(button);
  QVERIFY(!button->isVisible());  // no checker yet
  // Setting the factory is enough to bring up the button. It records the account it is given, and
  // the single entry after the click shows that it was called once, for the run, and not already
  // here.
  page->setSelectionCheckerFactory([&](std::shared_ptr<AccountService> given) {
    accounts.push_back(given);
    return checks.checker();
  });
  QVERIFY(button->isVisible());
  QCOMPARE(button->text(), QStringLiteral("Check for selections"));

  QTest::mouseClick(button, Qt::LeftButton);
  settleEvents();
  QCOMPARE(accounts, std::vector<std::shared_ptr<AccountService>>{account});
  QVERIFY(!button->isEnabled());
  QVERIFY(kit::busyIconOf(button) && kit::busyIconOf(button)->isVisible());
  // The button is disabled now, so this click must not start another check.
  QTest::mouseClick(button, Qt::LeftButton);
  settleEvents();
  QCOMPARE(checks.asked.size(), 1u);
  answer(checks.checks[0], SelectionCheckOutcome::nothing);
  QVERIFY(button->isEnabled());
  QVERIFY(!kit::busyIconOf(button));

  window.resize(800, 700);  // narrow: only the wide header has it
  // No layout ties the stack to the window, so each window resize has to be repeated on it for the
  // page to see the new width.
  stack->resize(window.size());
  settleEvents();
  QVERIFY(!button->isVisible());
  window.resize(1200, 800);
  stack->resize(window.size());
  settleEvents();
  QVERIFY(button->isVisible());

  delete scope;  // outside the shell
  // One pixel more than before, because setting an unchanged size brings no resize event and the
  // page would have no cause to look for its shell again.
  window.resize(1201, 800);
  stack->resize(window.size());
  settleEvents();
  QVERIFY(!button->isVisible());
}

QTEST_MAIN(CheckSelectionsTest)
#include "check_selections_test.moc"
