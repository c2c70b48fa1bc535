// The account dialogs' wiring: keys as object names, busy disables the fields and the actions and
// shows the circle, Enter twice sends one request, hidden passwords and the eye, the answers,
// server field errors under their fields, and a dialog gone while its request is pending.

#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

#include "assets/assets.h"
#include "tests/ui/account/scripted_api.h"
#include "ui/account/account_dialogs.h"
#include "ui/account/busy_button.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

// Drives the dialogs the way a user does, with key presses and button clicks on widgets looked up
// by object name, against a scripted account service whose calls can be counted, held or made to
// fail. A test builds a Fixture, starts a dialog coroutine, which runs at once up to its first
// wait so the dialog already exists, and keeps its task. It then fills fields, settles the events
// and compares widget state with the call counts. Tests that need a request in flight call
// holdNext() before submitting, and release() before the final settling.
struct Fixture {
  Fixture() : account(folder.path().toStdString()) {
    window.resize(900, 700);
    bar = new kit::MessageBar(&window, clock);
    window.show();
    // QApplication::focusWidget() is null unless a window of the application is active, so the
    // focus checks depend on this.
    QApplication::setActiveWindow(&window);
    account.signIn();
  }
  // The destructor body runs before the members are destroyed, so open dialogs finish while the
  // window, clock and account still exist.
  ~Fixture() { closeAll(); }

  // Searches all descendants of the window and gives null for an unknown name or a widget of
  // another type. Hidden widgets are found too, so a result proves existence, not visibility.
  template <typename T = QWidget>
  T* find(const QString& key) const {
    return window.findChild<T*>(key);
  }
  // Null means that no dialog object is left under the window, which is stricter than a dialog
  // being hidden.
  kit::BlurredDialog* dialog() const { return window.findChild<kit::BlurredDialog*>(); }
  // Replaces the field's text: with the selection, typing "123456" over "12345" gives "123456"
  // instead of "12345123456". A failed QVERIFY2 returns from this helper only; the failure is
  // recorded, but the calling test runs on.
  void type(const QString& key, const QString& text) {
    auto* edit = find<QLineEdit>(key);
    QVERIFY2(edit, qPrintable(key));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // QPushButton::click() does nothing on a disabled button, so the enabled check turns a silent
  // no-op into a failure. Events are settled before returning, which makes this helper unfit for
  // tests that want to look at a pending request.
  void click(const QString& key) {
    auto* button = find<QPushButton>(key);
    QVERIFY2(button, qPrintable(key));
    QVERIFY2(button->isEnabled(), qPrintable(key));
    button->click();
    kit::settleEvents();
  }
  // Does not settle events, so that two presses can follow each other directly; the caller settles
  // when it wants the result. The field must exist.
  void enter(const QString& key) { QTest::keyClick(find<QLineEdit>(key), Qt::Key_Return); }
  // Walks a list collected beforehand, so dismissing a dialog cannot disturb the search through
  // the window's children.
  void closeAll() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    kit::settleEvents();
  }

  // Members are built in this order and destroyed in reverse. The folder must precede the account,
  // which takes its path in the constructor, and the clock precedes the window, whose child bar is
  // given the clock.
  QTemporaryDir folder;
  test::ScriptedAccount account;
  kit::FakeClock clock;
  QWidget window;
  kit::MessageBar* bar;
};

// Opens the dialog of that name ("reset", "change" or "delete") over context.
QCoro::Task<> openDialog(QString dialog, QWidget* context, std::shared_ptr<AccountService> account) {
  // The name and the service are taken by value, so the coroutine frame holds its own copies while
  // it is suspended. An unknown name opens nothing and completes at once.
  if (dialog == "reset") co_await showResetPasswordDialog(context, account);
  if (dialog == "change") co_await showChangePasswordDialog(context, account);
  if (dialog == "delete") co_await showDeleteAccountDialog(context, account);
}

// True only if the button exists, reports busy, has a circle that is really on screen and has
// given up its caption. A button of another class gives false instead of a crash.
bool busyShown(const Fixture& fixture, const QString& submitKey) {
  auto* submit = fixture.find<BusyButton>(submitKey);
  return submit && submit->busy() && submit->circle()->isVisible() && submit->text().isEmpty();
}

}  // namespace

// QtTest calls the private slots: initTestCase() once at the start, then each test. A test with a
// matching _data() slot runs once per row and builds a new Fixture each time, so no row sees
// another's calls.
class AccountDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Scale 0 takes the fades out of opening and closing, so the tests can expect a dialog to be
    // gone after settling. The setting is global; a test that changes it has to put it back.
    kit::setAnimationScale(0);
    assets::initAssets();
  }

  // The first key of each row is the name of the dialog itself, the rest are widgets inside it.
  void keysAreObjectNames_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("reset") << "reset"
                           << QStringList{"reset-password-dialog", "reset-email", "reset-code", "reset-new", "reset-again",
                                          "reset-resend", "reset-cancel", "reset-submit", "reset-info"};
    QTest::newRow("change") << "change"
                            << QStringList{"change-password-dialog", "password-current", "password-new", "password-again",
                                           "password-forgot", "password-cancel", "password-save"};
    QTest::newRow("delete") << "delete"
                            << QStringList{"delete-account-dialog", "delete-password", "delete-cancel", "delete-confirm"};
  }
  void keysAreObjectNames() {
    QFETCH(QString, dialog);
    QFETCH(QStringList, keys);
    Fixture fixture;
    auto task = openDialog(dialog, &fixture.window, fixture.account.service);
    // Everything has to exist as soon as the dialog opens. This includes "reset-code", which the
    // reset flow only uses after the code has been sent.
    for (const QString& key : keys) QVERIFY2(fixture.find(key), qPrintable(key));
    // A click beside the dialog does not close it.
    QTest::mouseClick(fixture.dialog(), Qt::LeftButton, {}, QPoint(3, 3));
    // Closing may need events to complete, so they are settled first; without this the dialog
    // could still be found although the click had closed it.
    kit::settleEvents();
    QVERIFY(fixture.dialog());
  }

  void passwordFieldsHideTheirTextAndTheEyeShowsThemAll_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("secret");
    QTest::newRow("reset") << "reset" << QStringList{"reset-new", "reset-again"};
    QTest::newRow("change") << "change" << QStringList{"password-current", "password-new", "password-again"};
    QTest::newRow("delete") << "delete" << QStringList{"delete-password"};
  }
  void passwordFieldsHideTheirTextAndTheEyeShowsThemAll() {
    QFETCH(QString, dialog);
    QFETCH(QStringList, secret);
    Fixture fixture;
    auto task = openDialog(dialog, &fixture.window, fixture.account.service);
    const auto eyes = fixture.dialog()->findChildren<QAction*>("show-password");
    // One eye serves the whole dialog: in the "change" row a single trigger has to reveal three
    // fields.
    QCOMPARE(eyes.size(), 1);
    QCOMPARE(eyes.front()->toolTip(), QStringLiteral("Show password"));
    for (const QString& key : secret) QCOMPARE(fixture.find<QLineEdit>(key)->echoMode(), QLineEdit::Password);
    eyes.front()->trigger();
    QCOMPARE(eyes.front()->toolTip(), QStringLiteral("Hide password"));
    for (const QString& key : secret) QCOMPARE(fixture.find<QLineEdit>(key)->echoMode(), QLineEdit::Normal);
  }

  void resetFromSignInSendsTheCodeThenResets() {
    Fixture fixture;
    // Empty until the dialog answers, which keeps "still open" apart from false.
    std::optional<bool> answer;
    auto flow = [&]() -> QCoro::Task<> {
      // The third argument is left empty and the address goes in as the fourth, which prefills the
      // field but leaves it editable. resetFromProfileFixesTheAddress() passes it third, and the
      // field is disabled.
      answer = co_await showResetPasswordDialog(&fixture.window, fixture.account.service, std::nullopt,
                                                QStringLiteral("ana@example.com"));
    };
    // The lambda must stay a named variable: its coroutine reaches the captures through the lambda
    // object, so a temporary would leave them dangling after the first suspension.
    auto task = flow();
    auto* email = fixture.find<QLineEdit>("reset-email");
    QVERIFY(email->isEnabled());
    QCOMPARE(QApplication::focusWidget(), email);
    QCOMPARE(email->text(), QStringLiteral("ana@example.com"));

    // The same button serves both steps. This click sends the code and moves the dialog to the
    // second step, where the caption becomes "Reset password".
    fixture.click("reset-submit");
    QCOMPARE(fixture.account.api->calls("forgotPassword"), 1);
    QVERIFY(!email->isVisible());
    QCOMPARE(QApplication::focusWidget(), fixture.find("reset-code"));
    QCOMPARE(fixture.find<QLabel>("reset-info")->text(),
             QStringLiteral("If ana@example.com has an Sorvia account, we sent a 6-digit code to it. It works for 10 minutes."));
    QCOMPARE(fixture.find<QPushButton>("reset-submit")->text(), QStringLiteral("Reset password"));

    fixture.click("reset-resend");
    QCOMPARE(fixture.account.api->calls("forgotPassword"), 2);
    QCOMPARE(fixture.find<QLabel>("reset-info")->text(), QStringLiteral("A new code is on its way."));

    // A failed check sends nothing and shows under its field.
    fixture.type("reset-code", "12345");
    fixture.click("reset-submit");
    QCOMPARE(fixture.account.api->calls("resetPassword"), 0);
    QCOMPARE(fixture.find<QLabel>("reset-code-error")->text(), QStringLiteral("Enter the 6 digits from the email."));

    fixture.type("reset-code", "123456");
    fixture.type("reset-new", "a new password");
    fixture.type("reset-again", "a new password");
    // Enter in the last field submits like the button does.
    fixture.enter("reset-again");
    kit::settleEvents();
    QCOMPARE(fixture.account.api->calls("resetPassword"), 1);
    // The answer is set only when the coroutine resumes, so this also proves that the dialog
    // returned to its caller.
    QCOMPARE(answer, std::optional<bool>(true));
    QVERIFY(!fixture.dialog());
  }

  void resetFromProfileFixesTheAddress() {
    Fixture fixture;
    auto flow = [&]() -> QCoro::Task<> {
      co_await showResetPasswordDialog(&fixture.window, fixture.account.service, QStringLiteral("ana@example.com"));
    };
    auto task = flow();
    QVERIFY(!fixture.find<QLineEdit>("reset-email")->isEnabled());
    QCOMPARE(fixture.find<QLineEdit>("reset-email")->text(), QStringLiteral("ana@example.com"));
    const QList<QLabel*> labels = fixture.dialog()->findChildren<QLabel*>();
    // The text alone is not enough, since a label can exist while hidden; the same label has to
    // match and be visible.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
      return label->text() == "We will send a 6-digit code to ana@example.com." && label->isVisible();
    }));
  }

  void busyDisablesEverythingAndShowsTheCircle_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<std::string>("operation");
    QTest::addColumn<QStringList>("fill");  // key, text, key, text...
    QTest::addColumn<QString>("submit");
    QTest::addColumn<QStringList>("disabled");
    QTest::newRow("reset") << "reset" << std::string("forgotPassword") << QStringList{"reset-email", "ana@example.com"}
                           << "reset-submit" << QStringList{"reset-email", "reset-cancel", "reset-submit"};
    QTest::newRow("change") << "change" << std::string("changePassword")
                            << QStringList{"password-current", "old password", "password-new", "new password",
                                           "password-again", "new password"}
                            << "password-save"
                            << QStringList{"password-current", "password-new", "password-again", "password-forgot",
                                           "password-cancel", "password-save"};
    QTest::newRow("delete") << "delete" << std::string("deleteAccount") << QStringList{"delete-password", "my password"}
                            << "delete-confirm" << QStringList{"delete-password", "delete-cancel", "delete-confirm"};
  }
  void busyDisablesEverythingAndShowsTheCircle() {
    QFETCH(QString, dialog);
    QFETCH(std::string, operation);
    QFETCH(QStringList, fill);
    QFETCH(QString, submit);
    QFETCH(QStringList, disabled);
    Fixture fixture;
    auto task = openDialog(dialog, &fixture.window, fixture.account.service);
    for (int i = 0; i + 1 < fill.size(); i += 2) fixture.type(fill[i], fill[i + 1]);
    // Must come before the submit, or the request could finish before the busy state is looked at.
    fixture.account.api->holdNext(operation);
    // The list alternates key and text, so the last key is second from the end: six entries for
    // "change" give index 4, "password-again". Enter is pressed there. The list must not be empty.
    const QString last = fill[fill.size() - 2];
    // Enter twice, and the button too: one request.
    fixture.enter(last);
    fixture.enter(last);
    // Clicks directly because the first Enter may already have disabled the button, which the
    // fixture's click() would report as a failure.
    fixture.find<QPushButton>(submit)->click();
    // From here the request is known to be in flight, so the checks below cannot run too early or
    // too late.
    fixture.account.api->waitUntilHeld();
    for (const QString& key : disabled) QVERIFY2(!fixture.find(key)->isEnabled(), qPrintable(key));
    QVERIFY(busyShown(fixture, submit));
    fixture.account.api->release();
    kit::settleEvents();
    // Counted after the release and settling, so that a second request that was merely queued
    // would show up as 2.
    QCOMPARE(fixture.account.api->calls(operation), 1);
  }

  void dialogGoneWhileItsRequestIsPending_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<std::string>("operation");
    QTest::addColumn<QStringList>("fill");
    QTest::newRow("reset") << "reset" << std::string("forgotPassword") << QStringList{"reset-email", "ana@example.com"};
    QTest::newRow("change") << "change" << std::string("changePassword")
                            << QStringList{"password-current", "old password", "password-new", "new password",
                                           "password-again", "new password"};
    QTest::newRow("delete") << "delete" << std::string("deleteAccount") << QStringList{"delete-password", "my password"};
  }
  void dialogGoneWhileItsRequestIsPending() {
    QFETCH(QString, dialog);
    QFETCH(std::string, operation);
    QFETCH(QStringList, fill);
    Fixture fixture;
    // A separate widget under the window, so the dialog's context can be destroyed while the
    // window stays alive for the lookups.
    auto* caller = new QWidget(&fixture.window);
    bool answered = false;
    auto flow = [&]() -> QCoro::Task<> {
      co_await openDialog(dialog, caller, fixture.account.service);
      answered = true;
    };
    auto task = flow();
    for (int i = 0; i + 1 < fill.size(); i += 2) fixture.type(fill[i], fill[i + 1]);
    fixture.account.api->holdNext(operation);
    fixture.enter(fill[fill.size() - 2]);
    fixture.account.api->waitUntilHeld();
    delete caller;  // closes the dialog
    // The pool is still busy with the held call, so only the posted events are delivered.
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are asked for by type, because a plain sendPostedEvents() outside an
    // event loop may leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!fixture.dialog());
    // Only now does the held call return, with no dialog left to show its result.
    fixture.account.api->release();
    kit::settleEvents();
    // The coroutine has to complete even so, otherwise its caller would wait forever, and the
    // message bar has to stay empty.
    QVERIFY(answered);
    QCOMPARE(fixture.bar->text(), QString());
  }

  void serverFieldErrorsShowUnderTheirFields() {
    Fixture fixture;
    auto flow = [&]() -> QCoro::Task<> { co_await showChangePasswordDialog(&fixture.window, fixture.account.service); };
    auto task = flow();
    fixture.type("password-current", "old password");
    fixture.type("password-new", "new password");
    fixture.type("password-again", "new password");
    // The failure names the server's field, current_password; the dialog has to map it to its own
    // "password-current-error" label.
    fixture.account.api->failWith("changePassword",
                                  SorviaException(SorviaFailureKind::invalid, "Please check the form.",
                                                  {{"current_password", "That is not your password."}}));
    fixture.click("password-save");
    QCOMPARE(fixture.find<QLabel>("password-current-error")->text(), QStringLiteral("That is not your password."));
    QVERIFY(fixture.find<QLabel>("password-current-error")->isVisible());
    // The general error line is absent altogether, not just empty, when the failure belongs to a
    // field.
    QVERIFY(!fixture.find("password-error"));
    // The dialog keeps the input, and is open.
    QCOMPARE(fixture.find<QLineEdit>("password-new")->text(), QStringLiteral("new password"));
    // An enabled button shows that the busy state ended with the failure, so the user can try
    // again.
    QVERIFY(fixture.find<QPushButton>("password-save")->isEnabled());
  }

  void failuresShowOnTheErrorLine_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<std::string>("operation");
    QTest::addColumn<QStringList>("fill");
    QTest::addColumn<QString>("errorKey");
    QTest::newRow("reset") << "reset" << std::string("forgotPassword") << QStringList{"reset-email", "ana@example.com"}
                           << "reset-error";
    QTest::newRow("change") << "change" << std::string("changePassword")
                            << QStringList{"password-current", "old password", "password-new", "new password",
                                           "password-again", "new password"}
                            << "password-error";
    QTest::newRow("delete") << "delete" << std::string("deleteAccount") << QStringList{"delete-password", "my password"}
                            << "delete-error";
  }
  void failuresShowOnTheErrorLine() {
    QFETCH(QString, dialog);
    QFETCH(std::string, operation);
    QFETCH(QStringList, fill);
    QFETCH(QString, errorKey);
    Fixture fixture;
    auto task = openDialog(dialog, &fixture.window, fixture.account.service);
    for (int i = 0; i + 1 < fill.size(); i += 2) fixture.type(fill[i], fill[i + 1]);
    // Only a kind is given, with no message and no field errors, so the failure belongs to no
    // field and lands on the general line.
    fixture.account.api->failWith(operation, SorviaException(SorviaFailureKind::notFound));
    fixture.enter(fill[fill.size() - 2]);
    kit::settleEvents();
    auto* error = fixture.find<QLabel>(errorKey);
    QVERIFY(error);
    QCOMPARE(error->text(), QStringLiteral("This isn't available yet. Please try again a little later."));
    QVERIFY(fixture.dialog());
    // The last text in the list belongs to the last key: for "delete" the field must still hold
    // "my password" after the failure.
    QCOMPARE(fixture.find<QLineEdit>(fill[fill.size() - 2])->text(), fill.back());
  }

  // The empty field is caught by the dialog itself, so the count stays 0. The button is enabled
  // even with nothing typed, as click() requires.
  void deleteWithoutAPasswordSendsNothing() {
    Fixture fixture;
    auto flow = [&]() -> QCoro::Task<> { co_await showDeleteAccountDialog(&fixture.window, fixture.account.service); };
    auto task = flow();
    fixture.click("delete-confirm");
    QCOMPARE(fixture.account.api->calls("deleteAccount"), 0);
    QCOMPARE(fixture.find<QLabel>("delete-error")->text(), QStringLiteral("Please type your password."));
  }

  void answers_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fill");
    // One int column covers both answer types: the change dialog's enum values are cast, and the
    // yes or no of the other two becomes 1 or 0.
    QTest::addColumn<int>("answer");
    const int cancelled = static_cast<int>(PasswordChangeResult::cancelled);
    QTest::newRow("change: cancel") << "change" << "password-cancel" << QStringList{} << cancelled;
    QTest::newRow("change: forgot") << "change" << "password-forgot" << QStringList{}
                                    << static_cast<int>(PasswordChangeResult::forgot);
    QTest::newRow("change: changed") << "change" << "password-save"
                                     << QStringList{"password-current", "old password", "password-new", "new password",
                                                    "password-again", "new password"}
                                     << static_cast<int>(PasswordChangeResult::changed);
    QTest::newRow("delete: cancel") << "delete" << "delete-cancel" << QStringList{} << 0;
    QTest::newRow("delete: deleted") << "delete" << "delete-confirm" << QStringList{"delete-password", "my password"} << 1;
    QTest::newRow("reset: cancel") << "reset" << "reset-cancel" << QStringList{} << 0;
  }
  void answers() {
    QFETCH(QString, dialog);
    QFETCH(QString, button);
    QFETCH(QStringList, fill);
    QFETCH(int, answer);
    Fixture fixture;
    // Stays empty if the dialog never answers, and an empty optional equals no expected value, not
    // even 0.
    std::optional<int> got;
    auto flow = [&]() -> QCoro::Task<> {
      // co_await binds tighter than the conditional operator, so the awaited answer is what gets
      // turned into 1 or 0.
      if (dialog == "reset") got = co_await showResetPasswordDialog(&fixture.window, fixture.account.service) ? 1 : 0;
      if (dialog == "change") got = static_cast<int>(co_await showChangePasswordDialog(&fixture.window, fixture.account.service));
      if (dialog == "delete") got = co_await showDeleteAccountDialog(&fixture.window, fixture.account.service) ? 1 : 0;
    };
    auto task = flow();
    for (int i = 0; i + 1 < fill.size(); i += 2) fixture.type(fill[i], fill[i + 1]);
    fixture.click(button);
    QCOMPARE(got, std::optional<int>(answer));
    QVERIFY(!fixture.dialog());
  }

  void closingClearsThePasswordFields() {
    Fixture fixture;
    auto flow = [&]() -> QCoro::Task<> { co_await showDeleteAccountDialog(&fixture.window, fixture.account.service); };
    auto task = flow();
    kit::setAnimationScale(1);  // the dialog fades out, still holding its fields
    // Restores the global scale even when a check returns early. It is declared after the fixture
    // and so runs before the fixture's destructor, which then closes dialogs without a fade.
    const auto restore = qScopeGuard([] { kit::setAnimationScale(0); });
    fixture.type("delete-password", "my password");
    // Becomes null if the field is deleted, so the check below fails cleanly instead of reading
    // freed memory.
    QPointer<QLineEdit> password = fixture.find<QLineEdit>("delete-password");
    // No settling here: the field must already be empty when the click returns, not only once the
    // fade is over.
    fixture.find<QPushButton>("delete-cancel")->click();
    QVERIFY(password);
    QVERIFY(password->text().isEmpty());
  }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(AccountDialogsTest)
#include "account_dialogs_test.moc"
