#pragma once
// The sign-in page's three steps: their fields, checks, links and the decisions of a submit;
// no widget.

#include <array>
#include <optional>
#include <vector>

#include <QString>

#include "core/account/sorvia_exception.h"

namespace sorvia::ui {

enum class AuthStep { signIn, create, code };

// Each field keeps one text for the life of the page; the password is shared by the sign-in
// and the create step.
enum class AuthField { login, password, name, username, email, code };
inline constexpr int kAuthFieldCount = 6;

enum class AuthInput { text, email, number };

struct AuthFieldInfo {
  AuthField field;
  QString key = {};  // the control's object name
  QString label = {};
  QString hint = {};       // empty for none
  QString serverKey = {};  // the request field whose server error shows here; empty for none
  bool hidden = false;     // a password: hidden text and the eye button
  AuthInput input = AuthInput::text;
  QString autofill = {};  // empty for none
};

// In the order shown.
const std::vector<AuthFieldInfo>& authFields(AuthStep step);

QString authTitle(AuthStep step);
QString authSubmitText(AuthStep step);

enum class AuthLinkAction { forgot, toCreate, toSignIn, resend, back };

struct AuthLink {
  QString key;
  QString text;
  AuthLinkAction action;
};
const std::vector<AuthLink>& authLinks(AuthStep step);

// The message a field's check gives on submit, or none when it passes. The create step's
// password and the code share the account dialogs' checks.
std::optional<QString> checkAuthField(const AuthFieldInfo& field, const QString& text);

// The reset dialog's suggested address: the login, trimmed, when it holds an at sign.
std::optional<QString> forgotEmailFrom(const QString& login);

struct AuthPageState {
  AuthStep step = AuthStep::signIn;
  bool busy = false;
  bool showPassword = false;
  std::optional<QString> error;
  std::optional<QString> info;
  // Server key to message, from the last failed request.
  FieldErrors fieldErrors;
  std::array<QString, kAuthFieldCount> text;
  // The messages of the last submit's checks, by field.
  std::array<std::optional<QString>, kAuthFieldCount> checks;

  const QString& operator[](AuthField field) const { return text[static_cast<int>(field)]; }
  QString& operator[](AuthField field) { return text[static_cast<int>(field)]; }

  // What shows under a field of the current step: its failed check, else the server's error for
  // its key.
  std::optional<QString> messageFor(const AuthFieldInfo& field) const;
  // The error line: the error, unless a field of the current step already says the same under
  // itself (an invalid reply's message is its first field message), so it shows once.
  std::optional<QString> errorLine() const;

  // Checks the current step's fields and keeps their messages; true when all pass.
  bool validate();
  // Messages, server errors and checks go; the texts stay.
  void go(AuthStep to);
  // A request starts: busy, and the messages of the one before are gone.
  void beginRequest();
  // The request failed with the server's answer: its message unchanged, whatever its kind.
  void failed(const SorviaException& failure);
};

}  // namespace sorvia::ui
