// The sign-in page's controller over a real account service and a scripted server: what each
// step sends, what its answer does to the page, one request at a time, and a page that goes
// while its request is out.

#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <optional>

#include "tests/support/temp_dir.h"
#include "tests/ui/account/auth_test_support.h"
#include "ui/account/auth_controller.h"
#include "ui/kit/testing.h"

namespace sorvia::ui {

// Each test builds its own AuthController on the fixture's account. Tests that submit call
// kit::settleEvents() before they read the outcome, because submit() returns before the answer has
// reached the page. To look at the page in mid-request, a test calls holdNext() before submit(),
// then waitUntilHeld(), and later release().
class AuthControllerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> dir_;
  // Declared after dir_, so it is also destroyed before it: the account is built on that folder's
  // path and must not outlive it.
  std::unique_ptr<test::SignInAccount> fixture_;

  test::SignInAccount& scripted() { return *fixture_; }
  std::shared_ptr<AccountService> account() { return fixture_->account; }

  void fillCreate(AuthController& controller) {
    controller.go(AuthStep::create);
    controller.setText(AuthField::name, "Ada Tester");
    controller.setText(AuthField::username, "ada");
    controller.setText(AuthField::email, " ada@example.com ");
    controller.setText(AuthField::password, "correct horse");
  }

 private slots:
  // QtTest runs this before every test and every data row, so call counts, scripted failures and
  // the session start afresh each time.
  void init() {
    dir_ = std::make_unique<test::TempDir>();
    fixture_ = std::make_unique<test::SignInAccount>(dir_->path());
    account()->restore();
  }

  // Queued events run first, while the account they may refer to still exists. The fixture then
  // goes before the folder it was built on.
  void cleanup() {
    kit::settleEvents();
    fixture_.reset();
    dir_.reset();
  }

  void noticeOfTheEndedSessionIsTheFirstError_data() {
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("error");  // empty: none
    QTest::newRow("server refused the session") << true << "You were signed out. Please sign in again.";
    QTest::newRow("plain sign-out") << false << "";
  }

  // The controller is made only after the session has ended, and no events run before the checks.
  // The notice must therefore already be in the state when the constructor returns.
  void noticeOfTheEndedSessionIsTheFirstError() {
    QFETCH(bool, refused);
    QFETCH(QString, error);
    account()->signIn("ada", "correct horse");
    if (refused) {
      // The failure is set for "me" because that is the call recheckSession() makes. An
      // unauthorized answer there ends the session without signOut() being called.
      scripted().api->failNext("me", SorviaException(SorviaFailureKind::unauthorized, "Unauthenticated."));
      account()->recheckSession();
    } else {
      account()->signOut();
    }
    QVERIFY(account()->state() == AccountState::signedOut);
    AuthController controller(account());
    // A missing error becomes an empty string here, which lets one text column cover both rows.
    QCOMPARE(controller.state().error.value_or(QString()), error);
    QCOMPARE(controller.state().step, AuthStep::signIn);
  }

  // Only the login is trimmed: " ada " is sent as "ada", while " correct horse " keeps both its
  // spaces, since they may be part of the password.
  void signInSendsWhatWasTyped() {
    AuthController controller(account());
    controller.setText(AuthField::login, " ada ");
    controller.setText(AuthField::password, " correct horse ");
    controller.submit();
    kit::settleEvents();
    QVERIFY(account()->state() == AccountState::signedIn);
    const auto sent = scripted().api->lastArguments("login");
    // Index 0 is the device name. SignInApi::login records device name, login and password in that
    // order.
    QCOMPARE(sent.at(1), std::string("ada"));
    QCOMPARE(sent.at(2), std::string(" correct horse "));
    QVERIFY(!controller.state().busy);
  }

  // The password is filled in and the login left blank, so the login check alone has to stop the
  // request. A count of 0 shows that it stopped before the server was reached.
  void failedCheckSendsNothing() {
    AuthController controller(account());
    controller.setText(AuthField::password, "correct horse");
    controller.submit();
    kit::settleEvents();
    QCOMPARE(scripted().api->calls("login"), 0);
    QCOMPARE(controller.state().checks[static_cast<int>(AuthField::login)],
             std::optional<QString>("Please enter your email or username."));
  }

  void createThenCode() {
    AuthController controller(account());
    fillCreate(controller);
    controller.submit();
    kit::settleEvents();
    // The order is the one SignInApi::registerAccount records: email, name, password, username.
    // The email has lost the spaces fillCreate typed around it.
    QCOMPARE(scripted().api->lastArguments("register"),
             (std::vector<std::string>{"ada@example.com", "Ada Tester", "correct horse", "ada"}));
    QCOMPARE(controller.state().step, AuthStep::code);
    QCOMPARE(controller.state().info, std::optional<QString>("We sent a 6-digit code to ada@example.com."));

    // No email is typed on the code step. The address sent is the one left from the create step,
    // again without its spaces.
    controller.follow(AuthLinkAction::resend);
    kit::settleEvents();
    QCOMPARE(scripted().api->lastArguments("resendCode"), std::vector<std::string>{"ada@example.com"});
    QCOMPARE(controller.state().info, std::optional<QString>("A new code is on its way."));

    controller.setText(AuthField::code, " 123456 ");
    controller.submit();
    kit::settleEvents();
    // The code is trimmed too, so " 123456 " goes out as "123456". The middle argument is the
    // device name given to the account by the SignInAccount constructor.
    QCOMPARE(scripted().api->lastArguments("verifyRegistration"),
             (std::vector<std::string>{"123456", "Test computer", "ada@example.com"}));
    QVERIFY(account()->state() == AccountState::signedIn);
  }

  // Going back from the code step must leave the form filled in, but the line about the code that
  // was sent has to go, as it no longer fits the step shown.
  void changeMyDetailsKeepsWhatWasTyped() {
    AuthController controller(account());
    fillCreate(controller);
    controller.submit();
    kit::settleEvents();
    controller.follow(AuthLinkAction::back);
    QCOMPARE(controller.state().step, AuthStep::create);
    QCOMPARE(controller.state()[AuthField::name], QString("Ada Tester"));
    QCOMPARE(controller.state()[AuthField::username], QString("ada"));
    QVERIFY(!controller.state().info);
  }

  void invalidReplyReachesItsFields() {
    AuthController controller(account());
    fillCreate(controller);
    // Set before submit(), as the failure applies to the next "register" call only. Registration
    // would otherwise succeed and move the page to the code step.
    scripted().api->failNext(
        "register", SorviaException(SorviaFailureKind::invalid, "That username is taken.",
                                           {{"username", "That username is taken."}, {"email", "That email is in use."}}));
    controller.submit();
    kit::settleEvents();
    const AuthPageState& state = controller.state();
    QCOMPARE(state.step, AuthStep::create);
    QCOMPARE(state.error, std::optional<QString>("That username is taken."));
    QCOMPARE(state.fieldErrors.size(), std::size_t{2});
    QVERIFY(!state.busy);
  }

  // An exception that is not a SorviaException gets no message on the page. Its text goes to a
  // warning in the log, and the page must still leave its busy state so the user can try again.
  void unexpectedFailureShowsNothing() {
    AuthController controller(account());
    controller.setText(AuthField::login, "ada");
    controller.setText(AuthField::password, "correct horse");
    scripted().api->failNextUnexpectedly("login");
    // This has to come before submit(): QtTest only swallows messages logged after it, and it
    // fails the test if no matching warning arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^sign-in: the disk is full$"));
    controller.submit();
    kit::settleEvents();
    QVERIFY(!controller.state().busy);
    QVERIFY(!controller.state().error);
    QVERIFY(account()->state() == AccountState::signedOut);
  }

  void oneRequestAtATime() {
    AuthController controller(account());
    controller.setText(AuthField::login, "ada");
    controller.setText(AuthField::password, "correct horse");
    scripted().api->holdNext("login");
    controller.submit();
    // Blocks until the call has reached the scripted server, so the checks below run while the
    // request is certainly out.
    scripted().api->waitUntilHeld();
    QVERIFY(controller.state().busy);
    // All three actions must be ignored while busy. Had toCreate been followed, the step would now
    // be create instead of signIn.
    controller.submit();
    controller.follow(AuthLinkAction::toCreate);
    controller.follow(AuthLinkAction::forgot);
    QCOMPARE(controller.state().step, AuthStep::signIn);
    scripted().api->release();
    kit::settleEvents();
    // Counted after the release and the settling, so a second request that had merely been queued
    // would show up here as 2.
    QCOMPARE(scripted().api->calls("login"), 1);
    QVERIFY(!controller.state().busy);
  }

  void controllerGoneWhileItsRequestIsOut() {
    auto controller = std::make_unique<AuthController>(account());
    controller->setText(AuthField::login, "ada");
    controller->setText(AuthField::password, "correct horse");
    scripted().api->holdNext("login");
    controller->submit();
    scripted().api->waitUntilHeld();
    // The controller is destroyed while the server still holds its call, so the answer arrives
    // with no page to take it. The account must finish signing in all the same.
    controller.reset();
    scripted().api->release();
    kit::settleEvents();
    QVERIFY(account()->state() == AccountState::signedIn);
  }

  void forgotOpensTheResetDialog_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("suggested");  // empty: none
    QTest::addColumn<QString>("info");       // empty: none
    QTest::newRow("address, reset") << " ada@example.com " << true << "ada@example.com"
                                    << "Your password was reset. Please sign in with the new one.";
    QTest::newRow("user name, cancelled") << "ada" << false << "" << "";
  }

  void forgotOpensTheResetDialog() {
    QFETCH(QString, login);
    QFETCH(bool, reset);
    QFETCH(QString, suggested);
    QFETCH(QString, info);
    AuthController controller(account());
    // The outer optional tells whether the opener ran and the inner one is the address it was
    // given. This keeps "opened with no suggestion" apart from "never opened".
    std::optional<std::optional<QString>> asked;
    // The result tells the controller whether the password was reset. Only true brings the info
    // line; a cancelled dialog leaves it empty.
    controller.setResetPasswordOpener([&](std::optional<QString> email) -> QCoro::Task<bool> {
      asked = email;
      co_return reset;
    });
    controller.setText(AuthField::login, login);
    controller.submit();  // leaves a field error behind: the password is blank
    kit::settleEvents();
    controller.follow(AuthLinkAction::forgot);
    kit::settleEvents();
    QVERIFY(asked.has_value());
    QCOMPARE(asked->value_or(QString()), suggested);
    QCOMPARE(controller.state().info.value_or(QString()), info);
  }
};

}  // namespace sorvia::ui

// The controller needs an event loop but no widgets, so a QCoreApplication is enough and the test
// runs without a display.
QTEST_GUILESS_MAIN(sorvia::ui::AuthControllerTest)
#include "auth_controller_test.moc"
