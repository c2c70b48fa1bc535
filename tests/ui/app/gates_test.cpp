// The two gates over a real account service and update policy whose server is scripted: which
// view each shows for which state, that a notification that changes nothing keeps the very
// same view, and that the application goes only after running work lets it.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/accessibility_walk.h"
#include "tests/ui/account/auth_test_support.h"
#include "tests/ui/account/recording_browser.h"
#include "tests/ui/app/gate_test_support.h"
#include "ui/app/account_gate.h"
#include "ui/account/web_pages.h"
#include "ui/app/update_gate.h"
#include "ui/kit/animation.h"
#include "ui/kit/testing.h"

namespace sorvia::app {

namespace {

// The address the update page falls back to when the policy's download address is missing or
// refused.
QString siteRoot() { return ui::sorviaPageAddress("/"); }

// Writes the cached policy the way a check leaves it; "" leaves a member out.
void writePolicy(const std::filesystem::path& folder, const QString& minimum, const QString& downloadUrl = {},
                 const QString& notes = {}) {
  Json policy = Json::object();
  policy["latest"] = "1.0.9";
  // An empty argument keeps the key and writes null as its value.
  policy["minimum"] = minimum.isEmpty() ? Json() : Json(minimum.toStdString());
  policy["download_url"] = downloadUrl.isEmpty() ? Json() : Json(downloadUrl.toStdString());
  policy["notes"] = notes.isEmpty() ? Json() : Json(notes.toStdString());
  // An existing policy object sees the new file only after load(), so each test loads after
  // writing.
  writeFileDirect(folder / kUpdatePolicyFile, toCompactJson(policy));
}

}  // namespace

// The account service and the update policy share one scripted server, folder and scheduler. The
// gates are locals of the tests, so they are destroyed before cleanup takes the services away.
class GatesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<sorvia::test::TempDir> dir_;
  std::unique_ptr<sorvia::test::SignInAccount> scripted_;
  std::shared_ptr<UpdatePolicy> policy_;
  // Not renewed between tests. A HeldJob ends its job when it is destroyed, so no test leaves one
  // running for the next.
  kit::JobRegistry jobs_;
  int built_ = 0;
  sorvia::test::RecordingBrowser browser_;

  // Stands in for the application. The counter shows whether a gate built it at all, and whether
  // it built it again when it should have kept the first one.
  GateChild child() {
    return [this] {
      ++built_;
      auto* view = new QWidget;
      view->setObjectName("application");
      return view;
    };
  }
  std::unique_ptr<UpdateGate> updateGate() {
    return std::make_unique<UpdateGate>(policy_, jobs_, child(), browser_.opener());
  }
  std::unique_ptr<AccountGate> accountGate() {
    return std::make_unique<AccountGate>(scripted_->account, jobs_, child());
  }
  AccountService& account() { return *scripted_->account; }

 private slots:
  void initTestCase() { kit::setAnimationScale(0); }

  void init() {
    dir_ = std::make_unique<sorvia::test::TempDir>();
    scripted_ = std::make_unique<sorvia::test::SignInAccount>(dir_->path());
    policy_ = std::make_shared<UpdatePolicy>(scripted_->api, dir_->path(), scripted_->scheduler);
    built_ = 0;
    // A new browser has its own list and its own failure flag, so a test that made it fail does
    // not affect the next.
    browser_ = {};
  }

  void cleanup() {
    // Lets jobs that ended with the test finish while the services and the folder still exist.
    kit::settleEvents();
    policy_.reset();
    scripted_.reset();
    dir_.reset();
  }

  // The running version is 1.0.8. The cached latest is 1.0.9 in each row that has a file, so the
  // minimum alone decides.
  void cachedPolicyDecides_data() {
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("minimum");  // empty: none
    QTest::addColumn<bool>("blocked");
    QTest::newRow("minimum above this version") << true << "1.0.9" << true;
    QTest::newRow("minimum is this version") << true << "1.0.8" << false;
    // The first three numbers are equal, so the build after the plus sign decides, and 10 is later
    // than the running one.
    QTest::newRow("a later build of this version") << true << "1.0.8+10" << true;
    // A short version is compared as well: 2 is above the leading 1 of 1.0.8.
    QTest::newRow("a major version ahead") << true << "2" << true;
    QTest::newRow("no minimum") << true << "" << false;
    // An unreadable minimum counts as none, so a bad policy does not lock people out.
    QTest::newRow("a minimum that does not parse") << true << "one.two" << false;
    QTest::newRow("no cached policy") << false << "" << false;
  }

  void cachedPolicyDecides() {
    QFETCH(bool, file);
    QFETCH(QString, minimum);
    QFETCH(bool, blocked);
    if (file) writePolicy(dir_->path(), minimum);
    policy_->load();
    const auto gate = updateGate();
    QCOMPARE(gate->page() != nullptr, blocked);
    QCOMPARE(gate->findChild<QWidget*>("update-required") != nullptr, blocked);
    QCOMPARE(gate->findChild<QWidget*>("application") != nullptr, !blocked);
    // While blocked, the application is not even built, rather than built and hidden.
    QCOMPARE(built_, blocked ? 0 : 1);
  }

  // An address reaches the browser as it stands when it is https, names a host and has no blank or
  // quote in it. The other rows expect the site's root instead, so the button leads somewhere in
  // each case.
  void updateNowOpensOnlyASafeAddress_data() {
    QTest::addColumn<QString>("download");  // empty: none
    QTest::addColumn<QString>("opened");
    QTest::newRow("none: the site's root") << "" << siteRoot();
    QTest::newRow("https with a host") << "https://downloads.example/sorvia-1.0.9.exe"
                                       << "https://downloads.example/sorvia-1.0.9.exe";
    QTest::newRow("plain http") << "http://downloads.example/sorvia.exe" << siteRoot();
    // Three slashes leave the host empty, although the scheme is right.
    QTest::newRow("no host") << "https:///sorvia.exe" << siteRoot();
    QTest::newRow("a file") << "file:///C:/Windows/System32/calc.exe" << siteRoot();
    QTest::newRow("script") << "javascript:alert(1)" << siteRoot();
    QTest::newRow("relative") << "/download" << siteRoot();
    QTest::newRow("a blank inside") << "https://downloads.example/a b.exe" << siteRoot();
    QTest::newRow("a quote inside") << "https://downloads.example/\"x.exe" << siteRoot();
  }

  void updateNowOpensOnlyASafeAddress() {
    QFETCH(QString, download);
    QFETCH(QString, opened);
    // A minimum of 1.0.9 is above 1.0.8, which brings up the page with the button.
    writePolicy(dir_->path(), "1.0.9", download);
    policy_->load();
    const auto gate = updateGate();
    gate->findChild<QPushButton*>("update-now")->click();
    kit::settleEvents();
    // Comparing the whole list also proves that one click opens one address.
    QCOMPARE(*browser_.asked, std::vector<std::string>{opened.toStdString()});
  }

  void browserThatFailsLeavesThePage() {
    writePolicy(dir_->path(), "1.0.9");
    policy_->load();
    const auto gate = updateGate();
    *browser_.fails = true;
    gate->findChild<QPushButton*>("update-now")->click();
    kit::settleEvents();
    // The browser records the address before it throws, so a failed attempt still counts as 1.
    QCOMPARE(browser_.asked->size(), std::size_t{1});
    QVERIFY(gate->page() != nullptr);
  }

  void notesShowAsTheServerWroteThem() {
    writePolicy(dir_->path(), "1.0.9");
    policy_->load();
    // With null notes the label is left out altogether, not shown empty.
    QVERIFY(updateGate()->findChild<QLabel*>("update-notes") == nullptr);
    writePolicy(dir_->path(), "1.0.9", {}, "<b>Faster</b> previews");
    policy_->load();
    const auto gate = updateGate();
    auto* notes = gate->findChild<QLabel*>("update-notes");
    QVERIFY(notes != nullptr);
    QCOMPARE(notes->text(), QString("<b>Faster</b> previews"));
    // As plain text the tags appear as characters; automatic detection could have rendered them as
    // bold.
    QCOMPARE(notes->textFormat(), Qt::PlainText);
    gate->QWidget::show();
    VERIFY_EVERY_CONTROL_NAMED(gate.get());
  }

  void checkAgainLiftsTheBlock() {
    writePolicy(dir_->path(), "1.0.9");
    policy_->load();
    const auto gate = updateGate();
    auto* button = gate->findChild<QPushButton*>("update-check-again");
    // The new minimum equals the running 1.0.8, so the block has to lift even though 1.0.9 is the
    // latest.
    scripted_->api->setVersion(SorviaAppVersion{"1.0.9", "1.0.8", std::nullopt, std::nullopt});
    // Armed before the click, or the request could slip through before the test looks at the
    // button.
    scripted_->api->holdNext("appVersion");
    button->click();
    scripted_->api->waitUntilHeld();
    // Delivers posted events without settleEvents, which would wait for the request being held
    // here.
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
    QVERIFY(!button->isEnabled());
    QVERIFY(gate->page() != nullptr);

    scripted_->api->release();
    kit::settleEvents();
    QVERIFY(gate->page() == nullptr);
    QVERIFY(gate->child() != nullptr);
    // The application is built once, and only after the block has lifted.
    QCOMPARE(built_, 1);
  }

  void failedCheckKeepsTheBlock() {
    writePolicy(dir_->path(), "1.0.9");
    policy_->load();
    const auto gate = updateGate();
    // Fails the next check only. Without an answer the cached minimum of 1.0.9 still applies, and
    // the button must work again for another try.
    scripted_->api->failNext("appVersion", SorviaException(SorviaFailureKind::network));
    auto* button = gate->findChild<QPushButton*>("update-check-again");
    button->click();
    kit::settleEvents();
    QVERIFY(gate->page() != nullptr);
    QVERIFY(button->isEnabled());
  }

  void blockWaitsForRunningWork() {
    // No policy has been loaded, so the gate opens with the application.
    const auto gate = updateGate();
    QWidget* application = gate->child();
    QVERIFY(application != nullptr);
    // The two jobs differ in how they meet a switch: the first has to be waited for, the second is
    // cancelled by it.
    test::HeldJob arranging(jobs_, "prj_1", kit::OnSwitch::wait);
    test::HeldJob previews(jobs_, "prj_2", kit::OnSwitch::cancel);
    scripted_->api->setVersion(SorviaAppVersion{"2.0.0", "2.0.0", std::nullopt, std::nullopt});
    policy_->check();
    kit::settleEvents();
    // The cancelled job is already over, while the other has not even been asked to stop. Until it
    // ends, the same application view stays and no update page shows.
    QVERIFY(previews.job->cancelRequested() && !previews.job->running());
    QVERIFY(arranging.job->running() && !arranging.job->cancelRequested());
    QCOMPARE(gate->child(), application);
    QVERIFY(gate->page() == nullptr);

    arranging.end();
    kit::settleEvents();
    QVERIFY(gate->child() == nullptr);
    QVERIFY(gate->page() != nullptr);
  }

  void accountStates() {
    const auto gate = accountGate();
    // Before restore() it is not known whether anyone is signed in, so neither the sign-in page
    // nor the application may show.
    QVERIFY(gate->loadingPage() != nullptr);
    QVERIFY(gate->child() == nullptr && gate->authPage() == nullptr);

    account().restore();
    kit::settleEvents();
    QVERIFY(gate->authPage() != nullptr);
    QCOMPARE(gate->authPage()->objectName(), QString("auth-page"));
    QVERIFY(gate->loadingPage() == nullptr);

    account().signIn("ada", "correct horse");
    kit::settleEvents();
    QVERIFY(gate->child() != nullptr);
    QVERIFY(gate->authPage() == nullptr);
  }

  void notificationThatChangesNothingKeepsTheView() {
    account().restore();
    const auto gate = accountGate();
    // A QPointer becomes null when its widget is deleted, so a new page that happens to get the
    // old address cannot pass for the old one.
    QPointer<ui::AuthPage> page = gate->authPage();
    page->findChild<QLineEdit*>("auth-login")->setText("typed");
    account().restore();  // notifies, still signed out
    kit::settleEvents();
    QCOMPARE(gate->authPage(), page.data());

    account().signIn("ada", "correct horse");
    kit::settleEvents();
    QPointer<QWidget> shell = gate->child();
    QVERIFY(shell);
    // Both calls leave the state at signed in, so the gate has no reason to build another view.
    account().updateName("Ada Lovelace");  // notifies, still signed in
    account().recheckSession();
    kit::settleEvents();
    QCOMPARE(gate->child(), shell.data());
    QCOMPARE(built_, 1);
  }

  void signOutWaitsForRunningWorkAndShowsAFreshPage() {
    account().restore();
    const auto gate = accountGate();
    gate->authPage()->findChild<QLineEdit*>("auth-login")->setText("ada");
    account().signIn("ada", "correct horse");
    kit::settleEvents();
    QPointer<QWidget> shell = gate->child();

    test::HeldJob undoing(jobs_, "prj_1", kit::OnSwitch::wait);
    // The session check asks for the user. An unauthorized answer there ends the session, unlike
    // the network failure that leaves the update block as it was.
    scripted_->api->failNext("me", SorviaException(SorviaFailureKind::unauthorized, "Unauthenticated."));
    account().recheckSession();
    kit::settleEvents();
    // Already signed out, yet the shell stays for as long as the job runs.
    QCOMPARE(gate->child(), shell.data());

    undoing.end();
    kit::settleEvents();
    // The QPointer is null, so the old view was destroyed and not just hidden.
    QVERIFY(!shell);
    ui::AuthPage* page = gate->authPage();
    QVERIFY(page != nullptr);
    // The name typed before signing in is gone, so this page is a new one.
    QCOMPARE(page->findChild<QLineEdit*>("auth-login")->text(), QString());
    QCOMPARE(page->findChild<QLabel*>("auth-error")->text(), QString("You were signed out. Please sign in again."));
  }

  void signedInAgainDuringTheWaitKeepsTheShell() {
    account().restore();
    account().signIn("ada", "correct horse");
    const auto gate = accountGate();
    QPointer<QWidget> shell = gate->child();
    test::HeldJob arranging(jobs_, "prj_1", kit::OnSwitch::wait);
    // The job keeps the shell in place, and the gate is now waiting to switch to the sign-in page.
    account().signOut();
    kit::settleEvents();
    account().signIn("ada", "correct horse");
    kit::settleEvents();
    // When the wait ends, the gate has to go by the state of that moment, signed in, and not by
    // the sign-out that began the wait.
    arranging.end();
    kit::settleEvents();
    QCOMPARE(gate->child(), shell.data());
    QCOMPARE(built_, 1);
  }

  // There is nothing to compare at the end: the test passes if ending the job does not reach into
  // the deleted gate.
  void gateGoneDuringTheWait() {
    account().restore();
    account().signIn("ada", "correct horse");
    auto gate = accountGate();
    test::HeldJob arranging(jobs_, "prj_1", kit::OnSwitch::wait);
    account().signOut();
    kit::settleEvents();
    QVERIFY(gate->child() != nullptr);
    // Destroyed while its switch is still pending on the job.
    gate.reset();
    arranging.end();
    kit::settleEvents();
  }
};

}  // namespace sorvia::app

QTEST_MAIN(sorvia::app::GatesTest)
#include "gates_test.moc"
