// The gate chain in the root view: the shell survives what does not end the session or block
// the version, and after either the application starts afresh at the project list.

#include <QtTest>

#include <memory>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/account/auth_test_support.h"
#include "ui/app/account_gate.h"
#include "tests/ui/app/root_fixture.h"
#include "ui/app/lumorra.h"
#include "ui/app/update_gate.h"
#include "ui/kit/animation.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/projects/project_list_page.h"

namespace sorvia::app {

// Each test gets a signed-in root of its own, makes its shell recognisable with deepShell(),
// changes the account or the policy, and then checks whether that same shell is still there or a
// new one has taken its place.
class RootGatesTest : public QObject {
  Q_OBJECT

  kit::FakeClock clock_;
  kit::JobRegistry jobs_;
  // Declared after the clock and the job registry because the root is built on references to both:
  // members are destroyed in reverse order, so it goes first.
  std::unique_ptr<test::SignedInRoot> signedIn_;

  Lumorra& root() { return signedIn_->root(); }
  sorvia::test::SignInAccount& scripted() { return signedIn_->scripted; }

  // The shell with a second screen over the project list and the profile section open.
  QPointer<ui::AppShell> deepShell() {
    ui::AppShell* shell = root().shell();
    // Depth is now 2, the project list and this screen. Together with the open section it gives a
    // shell state that a new shell would not have.
    shell->stack()->pushScreen(new QWidget);
    root().controller()->setAccountSection(ui::AccountSection::profile);
    kit::settleEvents();
    return shell;
  }
  void expectFreshShell(const QPointer<ui::AppShell>& before) {
    ui::AppShell* shell = root().shell();
    QVERIFY(shell != nullptr);
    // The QPointer turns null only when the old shell is destroyed, so a shell merely hidden
    // behind the gate would fail here.
    QVERIFY(!before);
    QCOMPARE(shell->stack()->depth(), 1);
    // The top screen may be the list page itself or a widget that contains it.
    QVERIFY(qobject_cast<ui::ProjectListPage*>(shell->stack()->top()) != nullptr ||
            shell->stack()->top()->findChild<ui::ProjectListPage*>() != nullptr);
    QVERIFY(!root().controller()->accountSection());
  }

 private slots:
  // At scale 0 no test has to move the clock: settling the events is enough to reach the final
  // state.
  void initTestCase() { kit::setAnimationScale(0); }

  void init() { signedIn_ = std::make_unique<test::SignedInRoot>(clock_, jobs_); }

  // Destroys the root before the next init(). Assigning there alone would build the new root while
  // the old one still lived.
  void cleanup() { signedIn_.reset(); }

  void themeAndProfileChangesKeepTheShell() {
    QPointer<ui::AppShell> shell = deepShell();
    signedIn_->view->preferences->setThemeMode(ThemeMode::dark);
    scripted().account->updateName("Ada Lovelace");
    signedIn_->policy->check();
    kit::settleEvents();
    // A rebuilt shell would differ from this pointer, which would have become null with the old
    // one.
    QCOMPARE(root().shell(), shell.data());
    QCOMPARE(shell->stack()->depth(), 2);
    QCOMPARE(root().controller()->accountSection(), std::optional(ui::AccountSection::profile));
  }

  void signingInAgainStartsAtTheProjectList() {
    QPointer<ui::AppShell> before = deepShell();
    scripted().account->signOut();
    kit::settleEvents();
    // Checked between signing out and in again: the shell must already be gone while the sign-in
    // page shows.
    QVERIFY(root().shell() == nullptr);
    QVERIFY(root().accountGate()->authPage() != nullptr);

    scripted().account->signIn("ada", "correct horse");
    kit::settleEvents();
    expectFreshShell(before);
  }

  void liftedBlockStartsAtTheProjectList() {
    QPointer<ui::AppShell> before = deepShell();
    scripted().api->setVersion(SorviaAppVersion{"2.0.0", "2.0.0", std::nullopt, std::nullopt});
    signedIn_->policy->check();
    kit::settleEvents();
    QVERIFY(root().shell() == nullptr);
    // The update gate sits outside the account gate, so a block takes the account gate away along
    // with the shell, although the user is still signed in.
    QVERIFY(root().accountGate() == nullptr);
    QVERIFY(root().updateGate()->page() != nullptr);

    // Only the second value drops, from 2.0.0 to 1.0.0. The first stays at 2.0.0, so a newer
    // version alone does not block.
    scripted().api->setVersion(SorviaAppVersion{"2.0.0", "1.0.0", std::nullopt, std::nullopt});
    signedIn_->policy->check();
    kit::settleEvents();
    expectFreshShell(before);
  }
};

}  // namespace sorvia::app

QTEST_MAIN(sorvia::app::RootGatesTest)
#include "root_gates_test.moc"
