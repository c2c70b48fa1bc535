// The sign-in page's wiring: its keys per step, the password fields, busy disabling everything
// and showing the spinner, and Enter pressed twice sending one request.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "tests/support/temp_dir.h"
#include "tests/ui/account/auth_test_support.h"
#include "tests/ui/window_pointer.h"
#include "ui/account/auth_page.h"
#include "ui/account/busy_button.h"
#include "ui/kit/animation.h"
#include "ui/kit/testing.h"

namespace sorvia::ui {

// Works on a real AuthPage through the object names of its widgets. Every test gets a new page and
// account from init(), and the scripted server in the fixture decides how each request ends.
class AuthPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<sorvia::test::TempDir> dir_;
  std::unique_ptr<sorvia::test::SignInAccount> fixture_;
  // Declared last and so destroyed first, which keeps the account alive for as long as the page
  // that uses it.
  std::unique_ptr<AuthPage> page_;

  // findChild looks at descendants only, so the page's own name is not found this way. The result
  // is null when no child has both that name and type T, and callers that use it directly rely on
  // the widget being there.
  template <class T = QWidget>
  T* key(const QString& name) {
    return page_->findChild<T*>(name);
  }
  // isVisibleTo asks whether the widget would be visible if the page were, so the answer does not
  // depend on the window having reached the screen. A widget that does not exist counts as not
  // shown.
  bool shown(const QString& name) {
    QWidget* widget = key(name);
    return widget && widget->isVisibleTo(page_.get());
  }
  // The key events go straight to the named field and add to any text already in it.
  void type(const QString& name, const QString& text) {
    auto* edit = key<QLineEdit>(name);
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }

 private slots:
  // Runs once, ahead of the first init(), so the scale is in force before any page is built.
  void initTestCase() { kit::setAnimationScale(0); }

  void init() {
    dir_ = std::make_unique<sorvia::test::TempDir>();
    fixture_ = std::make_unique<sorvia::test::SignInAccount>(dir_->path());
    fixture_->account->restore();
    page_ = std::make_unique<AuthPage>(fixture_->account);
    page_->resize(900, 700);
    page_->show();
  }

  // The page goes first and the events run after it, so anything it left queued is delivered
  // without it, while the account still exists.
  void cleanup() {
    page_.reset();
    kit::settleEvents();
    fixture_.reset();
    dir_.reset();
  }

  void keysPerStep_data() {
    QTest::addColumn<QString>("link");  // followed from the sign-in step; empty: stay there
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("sign in") << "" << QStringList{"auth-page", "auth-logo", "auth-login", "auth-password",
                                                  "auth-submit", "auth-forgot", "auth-to-create"}
                             << QStringList{"auth-name", "auth-code", "auth-to-sign-in", "auth-error", "auth-info"};
    QTest::newRow("create") << "auth-to-create"
                            << QStringList{"auth-name", "auth-username", "auth-email", "auth-password", "auth-submit",
                                           "auth-to-sign-in"}
                            << QStringList{"auth-login", "auth-code", "auth-forgot"};
  }

  void keysPerStep() {
    QFETCH(QString, link);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, absent);
    if (!link.isEmpty()) key<QPushButton>(link)->click();
    // "auth-page" is the name of page_ itself, which key() cannot find among its children, so it
    // is let through without a lookup.
    for (const QString& name : keys) QVERIFY2(name == "auth-page" || shown(name), qPrintable(name));
    for (const QString& name : absent) QVERIFY2(!shown(name), qPrintable(name));
  }

  // The code step cannot be reached by a link from sign-in: a registration has to succeed first,
  // so the whole create form is filled in and sent.
  void codeStepKeys() {
    key<QPushButton>("auth-to-create")->click();
    type("auth-name", "Ada Tester");
    type("auth-username", "ada");
    type("auth-email", "ada@example.com");
    type("auth-password", "correct horse");
    key<QPushButton>("auth-submit")->click();
    kit::settleEvents();
    for (const char* name : {"auth-code", "auth-resend", "auth-back", "auth-info", "auth-submit"}) {
      QVERIFY2(shown(name), name);
    }
    QCOMPARE(key<QLabel>("auth-info")->text(), QString("We sent a 6-digit code to ada@example.com."));
    // The line repeats an address the user typed. As rich text, any markup in it would be rendered
    // instead of shown.
    QCOMPARE(key<QLabel>("auth-info")->textFormat(), Qt::PlainText);
    // The code step keeps this label because entering the code is what completes the registration.
    QCOMPARE(key<QPushButton>("auth-submit")->text(), QString("Create account"));
  }

  // The tooltip names what the next press will do, not the present state: "Show password" while it
  // is hidden, "Hide password" once it can be read.
  void passwordIsHiddenUntilTheEyeShowsIt() {
    auto* password = key<QLineEdit>("auth-password");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    auto* eye = password->findChild<QAction*>("auth-password-eye");
    QVERIFY(eye != nullptr);
    QCOMPARE(eye->toolTip(), QString("Show password"));
    eye->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QCOMPARE(eye->toolTip(), QString("Hide password"));
  }

  void failedCheckShowsUnderTheField() {
    key<QPushButton>("auth-submit")->click();
    kit::settleEvents();
    QCOMPARE(key<QLabel>("auth-login-error")->text(), QString("Please enter your email or username."));
    QVERIFY(shown("auth-login-error"));
    QCOMPARE(fixture_->api->calls("login"), 0);
  }

  void busyDisablesEverythingAndEnterTwiceSendsOnce() {
    type("auth-login", "ada");
    type("auth-password", "correct horse");
    // Without the hold the answer could arrive before the checks below, and the busy look would
    // already be gone.
    fixture_->api->holdNext("login");
    auto* password = key<QLineEdit>("auth-password");
    QTest::keyClick(password, Qt::Key_Return);
    // No events are processed between the two presses, so the second comes before any answer can
    // have been handled. The count of 1 at the end shows that it sent nothing.
    QTest::keyClick(password, Qt::Key_Return);
    fixture_->api->waitUntilHeld();

    QVERIFY(!key<QLineEdit>("auth-login")->isEnabled());
    QVERIFY(!password->isEnabled());
    QVERIFY(!key<QPushButton>("auth-submit")->isEnabled());
    // While busy, the button gives up its text and the circle is shown instead.
    QVERIFY(key<QPushButton>("auth-submit")->text().isEmpty());
    QVERIFY(key<BusyCircle>("busy-circle")->isVisibleTo(page_.get()));
    QVERIFY(!key<QPushButton>("auth-forgot")->isEnabled());
    QVERIFY(!key<QPushButton>("auth-to-create")->isEnabled());

    fixture_->api->release();
    kit::settleEvents();
    QCOMPARE(fixture_->api->calls("login"), 1);
    QVERIFY(!key<BusyCircle>("busy-circle")->isVisibleTo(page_.get()));
    // The sign-in succeeded, yet the page itself stays on its step and returns to its idle look.
    QCOMPARE(key<QPushButton>("auth-submit")->text(), QString("Sign in"));
  }

  // A server message shows once: under the field it names when that field is on the step,
  // else in the error line.
  void serverErrorShowsOnce_data() {
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("fields");      // server key, message, server key, message...
    QTest::addColumn<QStringList>("underFields");  // field key, message shown under it...
    QTest::addColumn<QString>("errorLine");       // empty: none
    QTest::newRow("credentials under the login") << false << "These details don't match."
                                                 << QStringList{"login", "These details don't match."}
                                                 << QStringList{"auth-login-error", "These details don't match."} << "";
    // The sign-in step links no server key to its password field. The message has no field to
    // appear under, so it must show in the error line or it would be lost.
    QTest::newRow("a key the step has no field for") << false << "Too short."
                                                     << QStringList{"password", "Too short."} << QStringList{}
                                                     << "Too short.";
    QTest::newRow("no field errors") << false << "Our server is having a moment." << QStringList{} << QStringList{}
                                     << "Our server is having a moment.";
    QTest::newRow("two fields of the create step")
        << true << "That username is taken."
        << QStringList{"username", "That username is taken.", "email", "That email is already in use."}
        << QStringList{"auth-username-error", "That username is taken.", "auth-email-error",
                       "That email is already in use."}
        << "";
  }

  void serverErrorShowsOnce() {
    QFETCH(bool, create);
    QFETCH(QString, message);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, underFields);
    QFETCH(QString, errorLine);
    // The clicks and keys below go through the real window, so it has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    const auto typeInto = [&](const QString& name, const QString& text) {
      ui::test::click(key(name));
      // Keys are sent to the window and land in whichever field the click before them focused, so
      // this also tests that clicking a field focuses it. toLatin1() limits the texts to Latin-1,
      // which the ones used here keep to.
      for (const QChar c : text) QTest::keyClick(page_->windowHandle(), c.toLatin1());
    };
    FieldErrors errors;
    // Reads the flat list in pairs: four entries give two field errors. The bound i + 1 skips a
    // last entry that has no partner, and an empty list gives no errors.
    for (int i = 0; i + 1 < fields.size(); i += 2) errors.emplace_back(fields[i].toStdString(), fields[i + 1].toStdString());
    // Field errors belong to an invalid reply, so a row without any is sent as a server failure.
    const SorviaFailureKind kind = errors.empty() ? SorviaFailureKind::server : SorviaFailureKind::invalid;
    if (create) {
      ui::test::click(key("auth-to-create"));
      typeInto("auth-name", "Ada Tester");
      typeInto("auth-username", "ada");
      typeInto("auth-email", "ada@example.com");
      typeInto("auth-password", "correct horse");
      fixture_->api->failNext("register", SorviaException(kind, message.toStdString(), errors));
    } else {
      typeInto("auth-login", "ada");
      typeInto("auth-password", "wrong password");
      fixture_->api->failNext("login", SorviaException(kind, message.toStdString(), errors));
    }
    ui::test::click(key("auth-submit"));
    kit::settleEvents();

    QCOMPARE(shown("auth-error"), !errorLine.isEmpty());
    if (!errorLine.isEmpty()) QCOMPARE(key<QLabel>("auth-error")->text(), errorLine);
    QCOMPARE(key<QLabel>("auth-error")->textFormat(), Qt::PlainText);
    // Collects every visible error label but the page-wide one, so a message under a field the row
    // does not name fails the test as well. Being maps, the two compare equal whatever order the
    // labels are found in.
    QMap<QString, QString> shownUnder, expected;
    for (QLabel* label : page_->findChildren<QLabel*>()) {
      if (label->objectName().endsWith("-error") && label->objectName() != "auth-error" && label->isVisibleTo(page_.get())) {
        shownUnder.insert(label->objectName(), label->text());
      }
    }
    for (int i = 0; i + 1 < underFields.size(); i += 2) expected.insert(underFields[i], underFields[i + 1]);
    QCOMPARE(shownUnder, expected);
    // A failed request must not clear the password, so the user can correct another field and send
    // again.
    QCOMPARE(key<QLineEdit>("auth-password")->text(), create ? QString("correct horse") : QString("wrong password"));
  }

  void pageGoneWhileItsRequestIsOut() {
    type("auth-login", "ada");
    type("auth-password", "correct horse");
    fixture_->api->holdNext("login");
    key<QPushButton>("auth-submit")->click();
    fixture_->api->waitUntilHeld();
    // Destroys the page and its widgets while the call is held. The answer then finds no page, and
    // the account must still end up signed in.
    page_.reset();
    fixture_->api->release();
    kit::settleEvents();
    QVERIFY(fixture_->account->state() == AccountState::signedIn);
  }
};

}  // namespace sorvia::ui

// Widgets need a full QApplication, unlike the controller's test.
QTEST_MAIN(sorvia::ui::AuthPageTest)
#include "auth_page_test.moc"
