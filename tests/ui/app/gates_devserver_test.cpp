// The gates against the development server over loopback: signing in through the real sign-in
// page reaches the project list, and a session the server stops honouring brings the sign-in
// page back with the reason.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "core/account/http_sorvia_api.h"
#include "tests/account/account_test_support.h"
#include "tests/support/temp_dir.h"
#include "ui/app/account_gate.h"
#include "tests/ui/app/root_fixture.h"
#include "ui/app/lumorra.h"
#include "ui/kit/animation.h"
#include "ui/kit/testing.h"
#include "ui/projects/project_list_page.h"

namespace sorvia::app {

// Each test gets its own folder, services and root view, while clock_ and jobs_ serve the whole
// class. Accounts are made under a unique address for each test, since the server is outside what
// init rebuilds.
class GatesDevServerTest : public QObject {
  Q_OBJECT

  kit::FakeClock clock_;
  kit::JobRegistry jobs_;
  std::unique_ptr<sorvia::test::TempDir> dir_;
  std::shared_ptr<HttpSorviaApi> api_;
  std::shared_ptr<ManualScheduler> scheduler_;
  std::shared_ptr<AccountService> account_;
  std::shared_ptr<UpdatePolicy> policy_;
  std::unique_ptr<test::RootView> root_;

  Lumorra& root() { return *root_->root; }

  // Until the pool has nothing left: every request of the page has had its answer.
  void settle() {
    // Several rounds, because handling one answer can start work that only a later round delivers.
    for (int round = 0; round < 4; ++round) kit::settleEvents();
  }

  // A failed QVERIFY in here returns from this helper alone, so the tests check the outcome
  // themselves right after calling it.
  void signInThroughThePage(const std::string& email) {
    ui::AuthPage* page = root().accountGate()->authPage();
    QVERIFY(page != nullptr);
    // Key clicks go through the field's own input handling and emit textEdited, which setText
    // would not.
    QTest::keyClicks(page->findChild<QLineEdit*>("auth-login"), QString::fromStdString(email));
    QTest::keyClicks(page->findChild<QLineEdit*>("auth-password"), sorvia::test::kPassword);
    page->findChild<QPushButton*>("auth-submit")->click();
    settle();
  }

 private slots:
  // At scale 0 the checks do not have to wait for animations to play out.
  void initTestCase() { kit::setAnimationScale(0); }

  void init() {
    dir_ = std::make_unique<sorvia::test::TempDir>();
    api_ = std::make_shared<HttpSorviaApi>(sorvia::test::devServer().apiBaseUrl());
    // Periodic checks run when a test calls runPending, so none can interfere halfway through a
    // test.
    scheduler_ = std::make_shared<ManualScheduler>();
    account_ = std::make_shared<AccountService>(api_, std::make_shared<sorvia::test::MemoryCredentialStore>(),
                                                dir_->path(), scheduler_, std::string("Test computer"));
    // The credential store is empty, so this settles on signed out, and the root view opens with
    // the sign-in page that signInThroughThePage needs.
    account_->restore();
    policy_ = std::make_shared<UpdatePolicy>(api_, dir_->path(), scheduler_);
    root_ = std::make_unique<test::RootView>(dir_->path(), account_, policy_, clock_, jobs_);
  }

  void cleanup() {
    // The view goes first, as it uses everything below; the folder goes last, because the account
    // and the policy were given its path.
    root_.reset();
    policy_.reset();
    account_.reset();
    scheduler_.reset();
    api_.reset();
    dir_.reset();
  }

  void signInReachesTheProjectList() {
    const std::string email = sorvia::test::uniqueEmail();
    // The account is made directly through the client, so the page is tested for signing in alone.
    sorvia::test::createAccount(*api_, email);
    signInThroughThePage(email);
    QVERIFY(account_->state() == AccountState::signedIn);
    QVERIFY(root().shell() != nullptr);
    QVERIFY(root().shell()->findChild<ui::ProjectListPage*>() != nullptr);
    // The sign-in page must be gone, not merely covered by the shell.
    QVERIFY(root().accountGate()->authPage() == nullptr);
  }

  void revokedSessionBringsBackTheSignInPage() {
    const std::string email = sorvia::test::uniqueEmail();
    sorvia::test::createAccount(*api_, email);
    signInThroughThePage(email);
    QVERIFY(root().shell() != nullptr);

    Json revoke = Json::object();
    // The shell check above makes sure that there is a token to dereference.
    revoke["token"] = *account_->token();
    // This ends the session on the server alone. The program learns of it with its next request,
    // which is why the shell stays until the session check below runs.
    sorvia::test::serverHook("POST", "/__test/account/revoke", revoke);
    scheduler_->runPending();  // the session check the sign-in scheduled
    settle();

    QVERIFY(root().shell() == nullptr);
    ui::AuthPage* page = root().accountGate()->authPage();
    QVERIFY(page != nullptr);
    QCOMPARE(page->findChild<QLabel*>("auth-error")->text(), QString("You were signed out. Please sign in again."));
    // This is a new page: the address typed for the first sign-in is not carried over.
    QVERIFY(page->findChild<QLineEdit*>("auth-login")->text().isEmpty());
  }
};

}  // namespace sorvia::app

QTEST_MAIN(sorvia::app::GatesDevServerTest)
#include "gates_devserver_test.moc"
