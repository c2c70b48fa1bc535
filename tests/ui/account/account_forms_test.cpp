// The account dialogs' state: every field's check per step, the texts of the reset steps, which
// server field errors reach which field, and the error lines.

#include <QtTest>

#include <map>
#include <optional>
#include <vector>

#include "ui/account/account_forms.h"

using namespace sorvia;
using namespace sorvia::ui;

using Texts = std::map<AccountField, QString>;
using Fields = std::vector<AccountField>;
using Messages = Texts;  // field to the message under it

// Checks the state objects behind the account dialogs without showing a widget. A test puts texts
// into a map keyed by AccountField, calls check, failed or a getter, and compares what the state
// then reports. Most tests are table driven: the _data slot fills rows and the slot it is named
// after fetches them column by column. messagesOf turns a form into a plain map, so one comparison
// covers both the messages that must be there and those that must not. The aliases are registered
// as metatypes because test columns keep their values as QVariant.
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(Fields)

namespace {

// The expected wordings are spelled out here instead of being read from the form, so a changed
// text in the dialogs fails these tests until both agree.
const QString kShort = QStringLiteral("Use at least 8 characters.");
const QString kDifferent = QStringLiteral("The two passwords are different.");
const QString kEmail = QStringLiteral("Please enter your email.");
const QString kCode = QStringLiteral("Enter the 6 digits from the email.");
const QString kCurrent = QStringLiteral("Please enter your current password.");
const QString kSame = QStringLiteral("Choose a password you have not used just now.");
// Shown for a notFound failure in place of the exception's own message, see errorLines.
const QString kNotYet = QStringLiteral("This isn't available yet. Please try again a little later.");

// Keeps only the fields that have a message, so an empty map means none of the listed fields shows
// one. A message on a field outside the list goes unnoticed.
Messages messagesOf(const AccountForm& form, const Fields& fields) {
  Messages shown;
  for (const AccountField field : fields) {
    if (auto message = form.message(field)) shown.emplace(field, *message);
  }
  return shown;
}

}  // namespace

// QTest runs each private slot as a test, except the _data ones, which it calls first for their
// rows. The object is shared by all slots, so it holds no fields and every test builds its own
// state.
class AccountFormsTest : public QObject {
  Q_OBJECT

 private slots:
  // Most rows start from texts that pass and spoil one field, so a message can be traced to that
  // one change.
  void checksPerStep_data() {
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<Fields>("fields");
    // Messages is the same type as Texts, so the one metatype registration serves both columns.
    QTest::addColumn<Messages>("expected");
    using F = AccountField;
    const Fields email{F::resetEmail};
    const Fields code{F::resetCode, F::resetNew, F::resetAgain};
    const Fields change{F::changeCurrent, F::changeNew, F::changeAgain};

    QTest::newRow("email: empty") << Texts{} << email << Messages{{F::resetEmail, kEmail}};
    QTest::newRow("email: 4 characters with @") << Texts{{F::resetEmail, "a@bc"}} << email
                                                << Messages{{F::resetEmail, kEmail}};
    QTest::newRow("email: 5 characters with @") << Texts{{F::resetEmail, "a@b.c"}} << email << Messages{};
    // Eight characters are typed, but the length is taken after trimming, which leaves the 4 of
    // "a@bc".
    QTest::newRow("email: blanks do not count") << Texts{{F::resetEmail, "  a@bc  "}} << email
                                                << Messages{{F::resetEmail, kEmail}};
    // Long enough at 15 characters, so only the missing @ can cause the message.
    QTest::newRow("email: without @") << Texts{{F::resetEmail, "ana.example.com"}} << email
                                      << Messages{{F::resetEmail, kEmail}};

    const Texts goodCode{{F::resetCode, "123456"}, {F::resetNew, "abcdefgh"}, {F::resetAgain, "abcdefgh"}};
    QTest::newRow("code step: all pass") << goodCode << code << Messages{};
    Texts spaced = goodCode;
    // Trimming leaves exactly 6 digits of the 8 characters typed.
    spaced[F::resetCode] = " 123456 ";
    QTest::newRow("code: trimmed") << spaced << code << Messages{};
    // One digit too few, one too many, a letter, nothing, a blank inside that trimming does not
    // reach, and six Arabic-Indic digits, which Unicode counts as digits but the check refuses.
    for (const char* bad : {"12345", "1234567", "12345a", "", "123 456", "١٢٣٤٥٦"}) {
      Texts texts = goodCode;
      texts[F::resetCode] = QString::fromUtf8(bad);
      // addRow takes a printf format, which puts the bad code into the row's name.
      QTest::addRow("code: \"%s\"", bad) << texts << code << Messages{{F::resetCode, kCode}};
    }
    // The repeat has the same 7 characters, so the length is the only thing to complain about.
    Texts shortNew{{F::resetCode, "123456"}, {F::resetNew, "abcdefg"}, {F::resetAgain, "abcdefg"}};
    QTest::newRow("reset: 7 characters") << shortNew << code << Messages{{F::resetNew, kShort}};
    // Passwords are counted as typed, unlike the email and the code, so blanks are ordinary
    // characters here.
    Texts blanks{{F::resetCode, "123456"}, {F::resetNew, "        "}, {F::resetAgain, "        "}};
    QTest::newRow("reset: 8 blanks count untrimmed") << blanks << code << Messages{};
    Texts otherCase = goodCode;
    // The comparison is exact, and its message goes under the repeat, not under the new password.
    otherCase[F::resetAgain] = "ABCDEFGH";
    QTest::newRow("reset: repeat differs in case") << otherCase << code << Messages{{F::resetAgain, kDifferent}};
    // Two empty passwords are equal, so the repeat gets no message of its own.
    QTest::newRow("code step: all empty")
        << Texts{} << code << Messages{{F::resetCode, kCode}, {F::resetNew, kShort}};

    const Texts goodChange{{F::changeCurrent, "old password"}, {F::changeNew, "new password"},
                           {F::changeAgain, "new password"}};
    QTest::newRow("change: all pass") << goodChange << change << Messages{};
    Texts noCurrent = goodChange;
    noCurrent[F::changeCurrent] = "";
    QTest::newRow("change: no current") << noCurrent << change << Messages{{F::changeCurrent, kCurrent}};
    Texts blankCurrent = goodChange;
    // Only an empty current password is refused; a blank could be the real one.
    blankCurrent[F::changeCurrent] = " ";
    QTest::newRow("change: a blank current is not empty") << blankCurrent << change << Messages{};
    const Texts same{{F::changeCurrent, "same password"}, {F::changeNew, "same password"},
                     {F::changeAgain, "same password"}};
    QTest::newRow("change: new equals current") << same << change << Messages{{F::changeNew, kSame}};
    // Breaks two rules at once, 5 characters and equal to the current one. A field shows a single
    // message, and the length is checked first.
    const Texts shortAndSame{{F::changeCurrent, "short"}, {F::changeNew, "short"}, {F::changeAgain, "short"}};
    QTest::newRow("change: too short comes first") << shortAndSame << change << Messages{{F::changeNew, kShort}};
    Texts otherRepeat = goodChange;
    otherRepeat[F::changeAgain] = "New password";
    QTest::newRow("change: repeat differs in case") << otherRepeat << change << Messages{{F::changeAgain, kDifferent}};
  }
  void checksPerStep() {
    QFETCH(Texts, texts);
    QFETCH(Fields, fields);
    QFETCH(Messages, expected);
    AccountForm form;
    form.text = texts;
    // check returns true only if it finds nothing wrong in the given fields; the next comparison
    // tells which fields failed and why.
    QCOMPARE(form.check(fields), expected.empty());
    QCOMPARE(messagesOf(form, fields), expected);
  }

  void newPasswordProblem_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<bool>("problem");
    // An absent text is treated like an empty one, so a field that was never touched is refused
    // too.
    QTest::newRow("absent") << std::optional<QString>() << true;
    QTest::newRow("empty") << std::optional<QString>("") << true;
    QTest::newRow("7") << std::optional<QString>("1234567") << true;
    QTest::newRow("8") << std::optional<QString>("12345678") << false;
    // Six digits and two blanks make 8, which passes because nothing is trimmed.
    QTest::newRow("8 with blanks around") << std::optional<QString>(" 123456 ") << false;
  }
  void newPasswordProblem() {
    QFETCH(std::optional<QString>, text);
    QFETCH(bool, problem);
    // No value means the password is acceptable; otherwise the result is the message to show.
    QCOMPARE(ui::newPasswordProblem(text), problem ? std::optional<QString>(kShort) : std::nullopt);
  }

  // fixedEmail is an address the user may not change, initialEmail only a suggestion that stays
  // editable.
  void resetStepTexts_data() {
    QTest::addColumn<std::optional<QString>>("fixedEmail");
    QTest::addColumn<std::optional<QString>>("initialEmail");
    QTest::addColumn<bool>("codeSent");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("submit");
    const QString typeIt = "Type the email of your Sorvia account. We will send you a 6-digit code.";
    const std::optional<QString> none;
    QTest::newRow("from sign-in, suggested") << none << std::optional<QString>("ana@example.com") << false
                                             << "ana@example.com" << true << "Reset your password" << typeIt
                                             << "Send me a code";
    QTest::newRow("from sign-in, nothing") << none << none << false << "" << true << "Reset your password" << typeIt
                                           << "Send me a code";
    QTest::newRow("from profile") << std::optional<QString>("ana@example.com") << std::optional<QString>("x@y.zz")
                                  << false << "ana@example.com" << false << "Reset your password"
                                  << "We will send a 6-digit code to ana@example.com." << "Send me a code";
    // Only the title and the button follow codeSent; the sentence stays that of the first step.
    QTest::newRow("code sent") << none << std::optional<QString>("ana@example.com") << true << "ana@example.com" << true
                               << "Check your email" << typeIt << "Reset password";
  }
  void resetStepTexts() {
    QFETCH(std::optional<QString>, fixedEmail);
    QFETCH(std::optional<QString>, initialEmail);
    QFETCH(bool, codeSent);
    QFETCH(QString, email);
    QFETCH(bool, editable);
    QFETCH(QString, title);
    QFETCH(QString, sentence);
    QFETCH(QString, submit);
    ResetPasswordState state(fixedEmail, initialEmail);
    // Set by hand, so the second step is reached without any request.
    state.codeSent = codeSent;
    QCOMPARE(state[AccountField::resetEmail], email);
    QCOMPARE(state.emailEditable(), editable);
    QCOMPARE(state.title(), title);
    QCOMPARE(state.sentence(), sentence);
    QCOMPARE(state.submitText(), submit);
    // A running request locks the email even in rows where it was editable. This comes last so
    // that it cannot affect the comparisons above.
    state.busy = true;
    QVERIFY(!state.emailEditable());
  }

  void sentInfoNamesTheTrimmedEmail() {
    // The typed text has blanks around it, which must not end up in the middle of the sentence.
    ResetPasswordState state(std::nullopt, QStringLiteral("  ana@example.com "));
    QCOMPARE(state.sentInfo(), QStringLiteral("If ana@example.com has an Sorvia account, we sent a 6-digit code to it. "
                                              "It works for 10 minutes."));
  }

  // The server names fields by its own keys. Each row pairs a key with the dialog that is open and
  // the field, if any, that should show the error.
  void serverFieldErrorsReachTheirFields_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<std::string>("serverKey");
    QTest::addColumn<Messages>("expected");
    using F = AccountField;
    QTest::newRow("reset email step: email") << "reset email" << std::string("email") << Messages{{F::resetEmail, "bad"}};
    // The code field belongs to the next step, so its error has no place to appear here.
    QTest::newRow("reset email step: code is not shown") << "reset email" << std::string("code") << Messages{};
    QTest::newRow("reset code step: code") << "reset code" << std::string("code") << Messages{{F::resetCode, "bad"}};
    // The same key "password" also reaches changeNew in the change dialog; which field shows it
    // depends on the fields asked for.
    QTest::newRow("reset code step: password") << "reset code" << std::string("password")
                                               << Messages{{F::resetNew, "bad"}};
    QTest::newRow("reset code step: email is not shown") << "reset code" << std::string("email") << Messages{};
    QTest::newRow("change: current_password") << "change" << std::string("current_password")
                                              << Messages{{F::changeCurrent, "bad"}};
    QTest::newRow("change: password") << "change" << std::string("password") << Messages{{F::changeNew, "bad"}};
    QTest::newRow("change: an unknown key") << "change" << std::string("name") << Messages{};
    QTest::newRow("delete: none") << "delete" << std::string("password") << Messages{};
  }
  void serverFieldErrorsReachTheirFields() {
    QFETCH(QString, dialog);
    QFETCH(std::string, serverKey);
    QFETCH(Messages, expected);
    ResetPasswordState reset(std::nullopt, std::nullopt);
    // codeSent decides which step's fields the call to fields() returns.
    reset.codeSent = dialog == "reset code";
    const Fields fields = dialog.startsWith("reset") ? reset.fields()
                          : dialog == "change"      ? ChangePasswordState::fields()
                                                    : Fields{AccountField::deletePassword};
    AccountForm form;
    // Has to precede failed, because beginRequest clears the errors that failed stores.
    form.beginRequest();
    form.failed(SorviaException(SorviaFailureKind::invalid, "The form has errors.", {{serverKey, "bad"}}));
    QCOMPARE(messagesOf(form, fields), expected);
    // The general message is kept in every row, so an error whose field is not shown still reaches
    // the user.
    QCOMPARE(form.error, std::optional<QString>("The form has errors."));
  }

  void checkMessagesComeBeforeServerErrors() {
    AccountForm form;
    form.failed(SorviaException(SorviaFailureKind::invalid, "x", {{"password", "Too common."}}));
    QCOMPARE(form.message(AccountField::changeNew), std::optional<QString>("Too common."));
    // Nothing was typed, so the check finds the password too short, and that message now hides the
    // server's "Too common."
    form.check({AccountField::changeNew});
    QCOMPARE(form.message(AccountField::changeNew), std::optional<QString>(kShort));
    form.beginRequest();
    QVERIFY(!form.error);
    QVERIFY(form.fieldErrors.empty());
  }

  void errorLines_data() {
    QTest::addColumn<SorviaFailureKind>("kind");
    QTest::addColumn<bool>("withFieldErrors");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("changeDialogShowsIt");
    QTest::newRow("not found") << SorviaFailureKind::notFound << false << kNotYet << true;
    QTest::newRow("network") << SorviaFailureKind::network << false << "The server said no." << true;
    // The message is still stored, but the change dialog leaves out its error line because the
    // field already carries the explanation.
    QTest::newRow("with field errors") << SorviaFailureKind::invalid << true << "The server said no." << false;
  }
  void errorLines() {
    QFETCH(SorviaFailureKind, kind);
    QFETCH(bool, withFieldErrors);
    QFETCH(QString, error);
    QFETCH(bool, changeDialogShowsIt);
    FieldErrors fields;
    // The key belongs to a field that the change dialog shows.
    if (withFieldErrors) fields.emplace_back("current_password", "Wrong password.");
    ChangePasswordState change;
    change.failed(SorviaException(kind, "The server said no.", fields));
    QCOMPARE(change.error, std::optional<QString>(error));
    QCOMPARE(change.showsErrorLine(), changeDialogShowsIt);
  }

  // As with the current password, a blank counts as typed and only the empty text is held back.
  void deleteRefusesAnEmptyPassword_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sends");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a blank is sent") << " " << true;
    QTest::newRow("typed") << "correct horse" << true;
  }
  void deleteRefusesAnEmptyPassword() {
    QFETCH(QString, password);
    QFETCH(bool, sends);
    DeleteAccountState state;
    state.text[AccountField::deletePassword] = password;
    // The call also sets the error when it refuses, so it has to run before the error is read.
    QCOMPARE(state.mayDelete(), sends);
    QCOMPARE(state.error, sends ? std::nullopt : std::optional<QString>("Please type your password."));
  }

  // Passwords must not outlive the dialog in its state, so every text reads as empty afterwards.
  void closingForgetsTheTexts() {
    ChangePasswordState state;
    state.text[AccountField::changeCurrent] = "old password";
    state.text[AccountField::changeNew] = "new password";
    state.clearTexts();
    QVERIFY(state[AccountField::changeCurrent].isEmpty());
    QVERIFY(state[AccountField::changeNew].isEmpty());
  }
};

// Supplies main and the application object. The .moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(AccountFormsTest)
#include "account_forms_test.moc"
