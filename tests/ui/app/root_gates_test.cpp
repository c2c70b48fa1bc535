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

class RootGatesTest : public QObject {
  Q_OBJECT

  kit::FakeClock clock_;
  kit::JobRegistry jobs_;
  std::unique_ptr<sorvia::test::TempDir> dir_;
  std::unique_ptr<sorvia::test::SignInAccount> scripted_;
  std::shared_ptr<UpdatePolicy> policy_;
  std::unique_ptr<test::RootView> root_;

  Lumorra& root() { return *root_->root; }

  // The shell with a second screen over the project list and the profile section open.
  QPointer<ui::AppShell> deepShell() {
    ui::AppShell* shell = root().shell();
    shell->stack()->pushScreen(new QWidget);
    root().controller()->setAccountSection(ui::AccountSection::profile);
    kit::settleEvents();
    return shell;
  }
  void expectFreshShell(const QPointer<ui::AppShell>& before) {
    ui::AppShell* shell = root().shell();
    QVERIFY(shell != nullptr);
    QVERIFY(!before);
    QCOMPARE(shell->stack()->depth(), 1);
    QVERIFY(qobject_cast<ui::ProjectListPage*>(shell->stack()->top()) != nullptr ||
            shell->stack()->top()->findChild<ui::ProjectListPage*>() != nullptr);
    QVERIFY(!root().controller()->accountSection());
  }

 private slots:
  void initTestCase() { kit::setAnimationScale(0); }

  void init() {
    dir_ = std::make_unique<sorvia::test::TempDir>();
    scripted_ = std::make_unique<sorvia::test::SignInAccount>(dir_->path());
    scripted_->account->restore();
    scripted_->account->signIn("ada", "correct horse");
    policy_ = std::make_shared<UpdatePolicy>(scripted_->api, dir_->path(), scripted_->scheduler);
    root_ = std::make_unique<test::RootView>(dir_->path(), scripted_->account, policy_, clock_, jobs_);
  }

  void cleanup() {
    root_.reset();
    policy_.reset();
    scripted_.reset();
    dir_.reset();
  }

  void themeAndProfileChangesKeepTheShell() {
    QPointer<ui::AppShell> shell = deepShell();
    root_->preferences->setThemeMode(ThemeMode::dark);
    scripted_->account->updateName("Ada Lovelace");
    policy_->check();
    kit::settleEvents();
    QCOMPARE(root().shell(), shell.data());
    QCOMPARE(shell->stack()->depth(), 2);
    QCOMPARE(root().controller()->accountSection(), std::optional(ui::AccountSection::profile));
  }

  void signingInAgainStartsAtTheProjectList() {
    QPointer<ui::AppShell> before = deepShell();
    scripted_->account->signOut();
    kit::settleEvents();
    QVERIFY(root().shell() == nullptr);
    QVERIFY(root().accountGate()->authPage() != nullptr);

    scripted_->account->signIn("ada", "correct horse");
    kit::settleEvents();
    expectFreshShell(before);
  }

  void liftedBlockStartsAtTheProjectList() {
    QPointer<ui::AppShell> before = deepShell();
    scripted_->api->setVersion(SorviaAppVersion{"2.0.0", "2.0.0", std::nullopt, std::nullopt});
    policy_->check();
    kit::settleEvents();
    QVERIFY(root().shell() == nullptr);
    QVERIFY(root().accountGate() == nullptr);
    QVERIFY(root().updateGate()->page() != nullptr);

    scripted_->api->setVersion(SorviaAppVersion{"2.0.0", "1.0.0", std::nullopt, std::nullopt});
    policy_->check();
    kit::settleEvents();
    expectFreshShell(before);
  }
};

}  // namespace sorvia::app

QTEST_MAIN(sorvia::app::RootGatesTest)
#include "root_gates_test.moc"
