/*
 * Keeps the rules behind the account dialogs: which fields a step has, what counts as a valid
 * entry and which line of text the user gets. check fills one map with local problems and failed
 * fills another with the server's; message reads both to choose the line under a field. The reset,
 * change and delete states add their own steps and wording to that shared form.
 */
#include "ui/account/account_forms.h"

#include <QRegularExpression>

namespace sorvia::ui {

namespace {

// operator[] hands out a reference, so a field without a text needs a string that outlives the
// call.
const QString kEmpty;

std::optional<QString> emailProblem(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.contains(QLatin1Char('@')) && trimmed.size() >= 5) return std::nullopt;
  return QStringLiteral("Please enter your email.");
}

// Compares exactly, untrimmed. Two empty texts are equal, so an empty pair is reported by the new
// password's own check instead.
std::optional<QString> repeatProblem(const QString& again, const QString& password) {
  if (again == password) return std::nullopt;
  return QStringLiteral("The two passwords are different.");
}

std::optional<QString> checkOf(const AccountForm& form, AccountField field) {
  switch (field) {
    case AccountField::resetEmail:
      return emailProblem(form[field]);
    case AccountField::resetCode:
      return codeProblem(form[field]);
    case AccountField::resetNew:
      return newPasswordProblem(form[field]);
    case AccountField::resetAgain:
      return repeatProblem(form[field], form[AccountField::resetNew]);
    case AccountField::changeCurrent:
      if (form[field].isEmpty()) return QStringLiteral("Please enter your current password.");
      return std::nullopt;
    case AccountField::changeNew:
      if (auto problem = newPasswordProblem(form[field])) return problem;
      // Reached only with 8 or more characters, so a short password equal to the current one gets
      // the length message.
      if (form[field] == form[AccountField::changeCurrent]) {
        return QStringLiteral("Choose a password you have not used just now.");
      }
      return std::nullopt;
    case AccountField::changeAgain:
      return repeatProblem(form[field], form[AccountField::changeNew]);
    case AccountField::deletePassword:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

QString accountFailureText(const SorviaException& failure) {
  if (failure.kind() == SorviaFailureKind::notFound) {
    return QStringLiteral("This isn't available yet. Please try again a little later.");
  }
  return QString::fromStdString(failure.message());
}

std::optional<QString> newPasswordProblem(const std::optional<QString>& text) {
  if (!text || text->size() < 8) return QStringLiteral("Use at least 8 characters.");
  return std::nullopt;
}

// The anchors refuse longer input: " 123456 " passes after trimming, 1234567 does not.
std::optional<QString> codeProblem(const QString& text) {
  static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
  if (sixDigits.match(text.trimmed()).hasMatch()) return std::nullopt;
  return QStringLiteral("Enter the 6 digits from the email.");
}

// Built on the first call and kept, so the reference stays valid. A field added to the enum needs
// a row here, as at() throws std::out_of_range without one.
const AccountFieldInfo& accountFieldInfo(AccountField field) {
  static const std::map<AccountField, AccountFieldInfo> kFields{
      {AccountField::resetEmail, {"reset-email", "Email", {}, "email", false}},
      {AccountField::resetCode, {"reset-code", "6-digit code", {}, "code", false}},
      {AccountField::resetNew, {"reset-new", "New password", "At least 8 characters", "password", true}},
      {AccountField::resetAgain, {"reset-again", "Type the new password again", {}, {}, true}},
      {AccountField::changeCurrent, {"password-current", "Current password", {}, "current_password", true}},
      {AccountField::changeNew, {"password-new", "New password", "At least 8 characters", "password", true}},
      {AccountField::changeAgain, {"password-again", "Type the new password again", {}, {}, true}},
      {AccountField::deletePassword, {"delete-password", "Type your password to confirm", {}, {}, true}},
  };
  return kFields.at(field);
}

const QString& AccountForm::operator[](AccountField field) const {
  const auto found = text.find(field);
  return found == text.end() ? kEmpty : found->second;
}

// A check's message wins over the server's. Fields with an empty serverKey, such as the repeated
// password, stop after the first lookup and so never show a server error.
std::optional<QString> AccountForm::message(AccountField field) const {
  if (const auto found = checks.find(field); found != checks.end()) return found->second;
  const std::string& serverKey = accountFieldInfo(field).serverKey;
  if (serverKey.empty()) return std::nullopt;
  if (const auto found = fieldErrors.find(serverKey); found != fieldErrors.end()) return found->second;
  return std::nullopt;
}

void AccountForm::beginRequest() {
  busy = true;
  error.reset();
  fieldErrors.clear();
}

// busy stays set, so the caller has to clear it. Field errors of an earlier failure are replaced,
// not added to.
void AccountForm::failed(const SorviaException& failure) {
  error = accountFailureText(failure);
  fieldErrors.clear();
  for (const auto& [name, message] : failure.fieldErrors()) fieldErrors.emplace(name, QString::fromStdString(message));
}

// Tests each listed field even after one fails, so all the messages appear together. Clearing
// first also drops messages of fields not listed, such as those of an earlier step.
bool AccountForm::check(const std::vector<AccountField>& fields) {
  checks.clear();
  for (const AccountField field : fields) {
    if (auto problem = checkOf(*this, field)) checks.emplace(field, *problem);
  }
  return checks.empty();
}

void AccountForm::clearTexts() {
  for (auto& [field, value] : text) value.clear();
}

// fixed wins over initialEmail; with neither, the field starts empty. A fixed address is stored as
// text too, because check and sentInfo read it from there.
ResetPasswordState::ResetPasswordState(std::optional<QString> fixed, std::optional<QString> initialEmail)
    : fixedEmail(std::move(fixed)) {
  text[AccountField::resetEmail] = fixedEmail.value_or(initialEmail.value_or(QString()));
}

QString ResetPasswordState::title() const {
  return codeSent ? QStringLiteral("Check your email") : QStringLiteral("Reset your password");
}

QString ResetPasswordState::sentence() const {
  if (fixedEmail) return QStringLiteral("We will send a 6-digit code to ") + *fixedEmail + QStringLiteral(".");
  return QStringLiteral("Type the email of your Sorvia account. We will send you a 6-digit code.");
}

QString ResetPasswordState::submitText() const {
  return codeSent ? QStringLiteral("Reset password") : QStringLiteral("Send me a code");
}

std::vector<AccountField> ResetPasswordState::fields() const {
  if (!codeSent) return {AccountField::resetEmail};
  return {AccountField::resetCode, AccountField::resetNew, AccountField::resetAgain};
}

// Worded with an "if", so the line does not tell whether the address has an account.
QString ResetPasswordState::sentInfo() const {
  return QStringLiteral("If ") + (*this)[AccountField::resetEmail].trimmed() +
         QStringLiteral(" has an Sorvia account, we sent a 6-digit code to it. It works for 10 minutes.");
}

ChangePasswordState::ChangePasswordState() = default;

std::vector<AccountField> ChangePasswordState::fields() {
  return {AccountField::changeCurrent, AccountField::changeNew, AccountField::changeAgain};
}

DeleteAccountState::DeleteAccountState() = default;

// Refuses only a completely empty text; a single space counts as typed. On true an older error
// line stays until beginRequest clears it.
bool DeleteAccountState::mayDelete() {
  if (!(*this)[AccountField::deletePassword].isEmpty()) return true;
  error = QStringLiteral("Please type your password.");
  return false;
}

}  // namespace sorvia::ui
