#pragma once
// The fields of the account dialogs, their checks, and what each dialog shows at each step; no
// widget. Checks run only when a dialog's action is used, never while typing.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/account/sorvia_exception.h"

namespace sorvia::ui {

// What the change-password dialog ends with.
enum class PasswordChangeResult { changed, forgot, cancelled };

// The message every account view shows for a failure of the server client.
QString accountFailureText(const SorviaException& failure);

// A new password's problem: fewer than 8 characters, counted untrimmed; an absent text is too
// short.
std::optional<QString> newPasswordProblem(const std::optional<QString>& text);
// The e-mailed code: six digits once trimmed.
std::optional<QString> codeProblem(const QString& text);

enum class AccountField {
  resetEmail,
  resetCode,
  resetNew,
  resetAgain,
  changeCurrent,
  changeNew,
  changeAgain,
  deletePassword,
};

struct AccountFieldInfo {
  QString key;  // the field's object name
  QString label;
  QString hint;  // empty for none
  std::string serverKey;  // the server's name of the field in its errors; empty for none
  bool secret = false;  // hidden unless the dialog shows passwords
};
const AccountFieldInfo& accountFieldInfo(AccountField field);

// Text, check results and server errors of one dialog's fields.
struct AccountForm {
  std::map<AccountField, QString> text;
  std::map<AccountField, QString> checks;  // the last check's messages
  std::map<std::string, QString> fieldErrors;  // the server's, by its field names
  std::optional<QString> error;
  bool busy = false;
  bool showPassword = false;

  const QString& operator[](AccountField field) const;
  // The line under a field: its check's message, else the server's error for it.
  std::optional<QString> message(AccountField field) const;
  // Starts a request: busy, no error line, no server field errors.
  void beginRequest();
  // A failed request: the error line by the common rule and the server's field errors.
  void failed(const SorviaException& failure);
  // Checks fields and keeps their messages; true when all pass.
  bool check(const std::vector<AccountField>& fields);
  // Forgets every typed text (passwords included), as a closing dialog does.
  void clearTexts();
};

// The reset-password dialog: email entry, then code entry once the code is sent.
struct ResetPasswordState : AccountForm {
  ResetPasswordState(std::optional<QString> fixedEmail, std::optional<QString> initialEmail);

  std::optional<QString> fixedEmail;
  bool codeSent = false;
  std::optional<QString> info;

  QString title() const;
  // The sentence of the email step.
  QString sentence() const;
  QString submitText() const;
  bool emailEditable() const { return !fixedEmail && !busy; }
  // The fields of the current step, in order.
  std::vector<AccountField> fields() const;
  // The info line after the code was sent to the email.
  QString sentInfo() const;
};
inline const QString kResendInfo = QStringLiteral("A new code is on its way.");

// The change-password dialog.
struct ChangePasswordState : AccountForm {
  ChangePasswordState();
  // The error line hides while any server field error shows.
  bool showsErrorLine() const { return error.has_value() && fieldErrors.empty(); }
  static std::vector<AccountField> fields();
};

// The delete-account dialog: one password field without a check; an empty one is refused on the
// error line.
struct DeleteAccountState : AccountForm {
  DeleteAccountState();
  // False (with the error line set) when nothing may be sent.
  bool mayDelete();
};

}  // namespace sorvia::ui
