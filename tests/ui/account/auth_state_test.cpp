// The sign-in page's decisions: each step's field checks on submit, which server field errors
// show under which field, and what a change of step keeps.

#include <QtTest>

#include <optional>

#include "ui/account/auth_page_state.h"

// QtTest keeps column values by their meta type, so these types must be declared to it before
// addColumn and QFETCH can use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(sorvia::ui::AuthStep)
Q_DECLARE_METATYPE(sorvia::ui::AuthField)
Q_DECLARE_METATYPE(sorvia::FieldErrors)

namespace sorvia::ui {
namespace {

// Returns a reference into what authFields() gives for the step, so that list has to outlive the
// call. A field the step does not have is a mistake in a test row, and qFatal ends the program
// there, which is why no return follows.
const AuthFieldInfo& infoOf(AuthStep step, AuthField field) {
  for (const AuthFieldInfo& info : authFields(step)) {
    if (info.field == field) return info;
  }
  qFatal("no such field on that step");
}

}  // namespace

// Tests the page's state as plain data: no account, server or event loop takes part, and requests
// are played by calling beginRequest() and failed() directly.
class AuthStateTest : public QObject {
  Q_OBJECT

 private slots:
  void fieldChecks_data() {
    QTest::addColumn<AuthStep>("step");
    QTest::addColumn<AuthField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: the check passes

    const QString login = "Please enter your email or username.";
    const QString shortPassword = "Use at least 8 characters.";
    const QString badCode = "Enter the 6 digits from the email.";
    QTest::newRow("blank login") << AuthStep::signIn << AuthField::login << "" << login;
    QTest::newRow("login of spaces") << AuthStep::signIn << AuthField::login << "  \t " << login;
    QTest::newRow("user name as login") << AuthStep::signIn << AuthField::login << "ada" << "";
    QTest::newRow("sign-in password of spaces") << AuthStep::signIn << AuthField::password << "   "
                                                << "Please enter your password.";
    // Signing in has no length rule, so "x" passes. The minimum of 8 applies only where a new
    // password is chosen.
    QTest::newRow("short sign-in password") << AuthStep::signIn << AuthField::password << "x" << "";
    QTest::newRow("blank name") << AuthStep::create << AuthField::name << " " << "Please enter your name.";
    QTest::newRow("blank username") << AuthStep::create << AuthField::username << "" << "Please enter a username.";
    QTest::newRow("username hint is no rule") << AuthStep::create << AuthField::username << "a-" << "";
    QTest::newRow("blank email") << AuthStep::create << AuthField::email << "" << "Please enter your email.";
    QTest::newRow("email is only required") << AuthStep::create << AuthField::email << "nobody" << "";
    QTest::newRow("7 characters") << AuthStep::create << AuthField::password << "1234567" << shortPassword;
    // The length is taken before any trimming, so 8 spaces pass where the 7 characters of
    // "1234567" do not. The sign-in step differs: there a password of spaces alone counts as
    // missing.
    QTest::newRow("8 spaces count untrimmed") << AuthStep::create << AuthField::password << "        " << "";
    // An empty new password gets the length message; this step has no separate one for a missing
    // password.
    QTest::newRow("empty new password") << AuthStep::create << AuthField::password << "" << shortPassword;
    QTest::newRow("six digits") << AuthStep::code << AuthField::code << "123456" << "";
    QTest::newRow("six digits in spaces") << AuthStep::code << AuthField::code << "  123456 " << "";
    QTest::newRow("five digits") << AuthStep::code << AuthField::code << "12345" << badCode;
    QTest::newRow("seven digits") << AuthStep::code << AuthField::code << "1234567" << badCode;
    QTest::newRow("a letter among six") << AuthStep::code << AuthField::code << "12a456" << badCode;
    // These are six digits by Unicode's reckoning, so a check built on QChar::isDigit() would
    // accept them. Only 0 to 9 may pass.
    QTest::newRow("digits of another script") << AuthStep::code << AuthField::code
                                              << QString::fromUtf8("١٢٣٤٥٦") << badCode;
    // Trimming removes blanks at the ends only. The one in the middle stays, which leaves seven
    // characters, one of them no digit.
    QTest::newRow("digits across a blank") << AuthStep::code << AuthField::code << "123 456" << badCode;
  }

  // Checks each row twice: on the field alone, then through validate() on the whole form, where
  // the same message must come back from messageFor().
  void fieldChecks() {
    QFETCH(AuthStep, step);
    QFETCH(AuthField, field);
    QFETCH(QString, text);
    QFETCH(QString, message);

    const auto problem = checkAuthField(infoOf(step, field), text);
    QCOMPARE(problem.value_or(QString()), message);

    // Through a submit: the field shows the message and the form does not pass.
    AuthPageState state;
    state.step = step;
    // The filler is 14 characters long, so it also passes the password minimum. It is no valid
    // code, hence the digits on the next line. The text under test goes in last so that nothing
    // overwrites it, and validate() then depends on that field alone.
    for (const AuthFieldInfo& info : authFields(step)) state[info.field] = "filled in fine";
    state[AuthField::code] = "000000";
    state[field] = text;
    QCOMPARE(state.validate(), message.isEmpty());
    QCOMPARE(state.messageFor(infoOf(step, field)).value_or(QString()), message);
  }

  void serverFieldErrors_data() {
    QTest::addColumn<AuthStep>("step");
    QTest::addColumn<FieldErrors>("errors");
    QTest::addColumn<QStringList>("shown");  // "<field key>=<message>" for every field with one

    QTest::newRow("create: username and email") << AuthStep::create
                                                << FieldErrors{{"username", "That username is taken."},
                                                               {"email", "That email is in use."}}
                                                << QStringList{"auth-username=That username is taken.",
                                                               "auth-email=That email is in use."};
    QTest::newRow("create: name and password") << AuthStep::create
                                               << FieldErrors{{"name", "Too long."}, {"password", "Too weak."}}
                                               << QStringList{"auth-name=Too long.", "auth-password=Too weak."};
    QTest::newRow("sign-in: login") << AuthStep::signIn << FieldErrors{{"login", "No such account."}}
                                    << QStringList{"auth-login=No such account."};
    // The same key does reach the password field on the create step, two rows up; which keys a
    // field accepts depends on the step.
    QTest::newRow("sign-in: password has no server key")
        << AuthStep::signIn << FieldErrors{{"password", "Wrong password."}} << QStringList{};
    QTest::newRow("code: code") << AuthStep::code << FieldErrors{{"code", "That code is wrong."}}
                                << QStringList{"auth-code=That code is wrong."};
    // The email was typed on an earlier step, so there is no field here to show the message under.
    // It remains in state.error.
    QTest::newRow("code: email shows nowhere") << AuthStep::code << FieldErrors{{"email", "Unknown address."}}
                                               << QStringList{};
    QTest::newRow("a key no field has") << AuthStep::create << FieldErrors{{"device_name", "Too long."}}
                                        << QStringList{};
  }

  void serverFieldErrors() {
    QFETCH(AuthStep, step);
    QFETCH(FieldErrors, errors);
    QFETCH(QStringList, shown);

    AuthPageState state;
    state.go(step);
    state.beginRequest();
    // Needs at least one error in each row, since front() on an empty list is undefined.
    const std::string first = errors.front().second;
    state.failed(SorviaException(SorviaFailureKind::invalid, first, errors));
    // Filled in the order of authFields(step), so the expected lists must follow the fields' order
    // on the step and not the order of the server's errors.
    QStringList actual;
    for (const AuthFieldInfo& info : authFields(step)) {
      if (const auto message = state.messageFor(info)) actual << info.key + "=" + *message;
    }
    QCOMPARE(actual, shown);
    // The state keeps the general message even when a field shows the same text. Showing it only
    // once is up to the page, which auth_page_test checks.
    QCOMPARE(state.error, std::optional<QString>(QString::fromStdString(first)));
  }

  void everyKindShowsItsMessageUnchanged() {
    AuthPageState state;
    state.beginRequest();
    state.failed(SorviaException(SorviaFailureKind::notFound, "Not found."));
    QCOMPARE(state.error, std::optional<QString>("Not found."));
    QVERIFY(state.fieldErrors.empty());
  }

  void changingStepKeepsTextsAndDropsMessages() {
    AuthPageState state;
    state.go(AuthStep::create);
    state[AuthField::name] = "Ada";
    state[AuthField::email] = "ada@example.com";
    state[AuthField::password] = "short";
    // Fails on the blank username and on "short", which has 5 characters. This leaves check
    // messages behind, so that with the two lines below each sort of message is present before the
    // step changes.
    QVERIFY(!state.validate());
    state.failed(SorviaException(SorviaFailureKind::invalid, "Taken.", {{"username", "Taken."}}));
    state.info = "We sent a 6-digit code to ada@example.com.";

    // Leaves the step and returns to it, which shows that the texts survive both changes and the
    // messages do not come back with the step.
    state.go(AuthStep::code);
    state.go(AuthStep::create);
    QCOMPARE(state[AuthField::name], QString("Ada"));
    QCOMPARE(state[AuthField::email], QString("ada@example.com"));
    QCOMPARE(state[AuthField::password], QString("short"));
    QVERIFY(!state.error && !state.info && state.fieldErrors.empty());
    for (const AuthFieldInfo& info : authFields(AuthStep::create)) QVERIFY(!state.messageFor(info));
  }

  // Sets all three by hand, as if left from earlier requests. An old error must not stand beside
  // the spinner or be taken for the new request's answer.
  void requestClearsTheMessagesBeforeIt() {
    AuthPageState state;
    state.error = "You were signed out. Please sign in again.";
    state.info = "A new code is on its way.";
    state.fieldErrors = {{"login", "No such account."}};
    state.beginRequest();
    QVERIFY(state.busy);
    QVERIFY(!state.error && !state.info && state.fieldErrors.empty());
  }

  void forgotEmail_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("email");  // empty: none
    QTest::newRow("address, trimmed") << "  ada@example.com " << "ada@example.com";
    QTest::newRow("user name") << "ada" << "";
    QTest::newRow("blank") << "   " << "";
  }

  void forgotEmail() {
    QFETCH(QString, login);
    QFETCH(QString, email);
    QCOMPARE(forgotEmailFrom(login).value_or(QString()), email);
  }
};

}  // namespace sorvia::ui

// Nothing here needs an application object, so none is made.
QTEST_APPLESS_MAIN(sorvia::ui::AuthStateTest)
#include "auth_state_test.moc"
