/*
 * Decides what the sign-in page shows and whether its input passes, from lists fixed for each step
 * and one state that outlives the steps. validate runs the current step's checks and stores their
 * messages; beginRequest clears what the last request left, and failed stores the message and
 * field errors of a new failure. messageFor and errorLine read those stores back, so that one
 * message is not shown both under its field and in the error line.
 */
#include "ui/account/auth_page_state.h"

#include <string>

#include "core/util/text.h"
#include "ui/account/account_forms.h"

namespace sorvia::ui {

namespace {

// trimUnicode works on a std::string, so the text goes through UTF-8 and back.
QString trimmed(const QString& text) { return QString::fromStdString(trimUnicode(text.toStdString())); }

// "Please enter <wording>." for a text that is blank once trimmed.
std::optional<QString> required(const QString& text, const QString& wording) {
  if (!trimmed(text).isEmpty()) return std::nullopt;
  return QStringLiteral("Please enter %1.").arg(wording);
}

// The wording of each required field's message.
QString requiredWording(AuthField field) {
  switch (field) {
    case AuthField::login: return QStringLiteral("your email or username");
    case AuthField::password: return QStringLiteral("your password");
    case AuthField::name: return QStringLiteral("your name");
    case AuthField::username: return QStringLiteral("a username");
    case AuthField::email: return QStringLiteral("your email");
    case AuthField::code: break;
  }
  // Reached by code alone, whose check in checkAuthField never asks for this wording.
  return {};
}

// The enum's order is the index into text and checks, so a new field needs kAuthFieldCount raised
// with it.
int indexOf(AuthField field) { return static_cast<int>(field); }

}  // namespace

const std::vector<AuthFieldInfo>& authFields(AuthStep step) {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid. The password has no serverKey here: messageFor finds no server error for it, and
  // checkAuthField asks only that it is not blank.
  static const std::vector<AuthFieldInfo> signIn{
      {AuthField::login, QStringLiteral("auth-login"), QStringLiteral("Email or username"), {}, QStringLiteral("login"),
       false, AuthInput::text, QStringLiteral("username")},
      {AuthField::password, QStringLiteral("auth-password"), QStringLiteral("Password"), {}, {}, true, AuthInput::text,
       QStringLiteral("password")},
  };
  static const std::vector<AuthFieldInfo> create{
      {AuthField::name, QStringLiteral("auth-name"), QStringLiteral("Full name"), {}, QStringLiteral("name")},
      {AuthField::username, QStringLiteral("auth-username"), QStringLiteral("Username"),
       QStringLiteral("Letters, numbers and _ (3 to 30)"), QStringLiteral("username")},
      {AuthField::email, QStringLiteral("auth-email"), QStringLiteral("Email"), {}, QStringLiteral("email"), false,
       AuthInput::email},
      {AuthField::password, QStringLiteral("auth-password"), QStringLiteral("Password"),
       QStringLiteral("At least 8 characters"), QStringLiteral("password"), true},
  };
  static const std::vector<AuthFieldInfo> code{
      {AuthField::code, QStringLiteral("auth-code"), QStringLiteral("6-digit code"), {}, QStringLiteral("code"), false,
       AuthInput::number},
  };
  switch (step) {
    case AuthStep::signIn: return signIn;
    case AuthStep::create: return create;
    case AuthStep::code: break;
  }
  return code;
}

QString authTitle(AuthStep step) {
  switch (step) {
    case AuthStep::signIn: return QStringLiteral("Sign in");
    case AuthStep::create: return QStringLiteral("Create your account");
    case AuthStep::code: break;
  }
  return QStringLiteral("Check your email");
}

QString authSubmitText(AuthStep step) {
  switch (step) {
    case AuthStep::signIn: return QStringLiteral("Sign in");
    case AuthStep::create: return QStringLiteral("Send me a code");
    case AuthStep::code: break;
  }
  return QStringLiteral("Create account");
}

const std::vector<AuthLink>& authLinks(AuthStep step) {
  static const std::vector<AuthLink> signIn{
      {QStringLiteral("auth-forgot"), QStringLiteral("Forgot your password?"), AuthLinkAction::forgot},
      {QStringLiteral("auth-to-create"), QStringLiteral("New here? Create an account"), AuthLinkAction::toCreate},
  };
  static const std::vector<AuthLink> create{
      {QStringLiteral("auth-to-sign-in"), QStringLiteral("I already have an account"), AuthLinkAction::toSignIn},
  };
  static const std::vector<AuthLink> code{
      {QStringLiteral("auth-resend"), QStringLiteral("Send the code again"), AuthLinkAction::resend},
      {QStringLiteral("auth-back"), QStringLiteral("Change my details"), AuthLinkAction::back},
  };
  switch (step) {
    case AuthStep::signIn: return signIn;
    case AuthStep::create: return create;
    case AuthStep::code: break;
  }
  return code;
}

std::optional<QString> checkAuthField(const AuthFieldInfo& field, const QString& text) {
  if (field.field == AuthField::code) return codeProblem(text);
  // Only the create step's password names a server field; its rule is the new-password rule.
  if (field.field == AuthField::password && !field.serverKey.isEmpty()) return newPasswordProblem(text);
  return required(text, requiredWording(field.field));
}

std::optional<QString> forgotEmailFrom(const QString& login) {
  const QString email = trimmed(login);
  // A login of x@y with spaces around it gives x@y; one such as anna, without the sign, gives
  // none.
  if (!email.contains(u'@')) return std::nullopt;
  return email;
}

std::optional<QString> AuthPageState::messageFor(const AuthFieldInfo& field) const {
  // A failed check wins, so a server error for the same field stays covered until the check
  // passes.
  if (const auto& check = checks[indexOf(field.field)]) return check;
  if (field.serverKey.isEmpty()) return std::nullopt;
  const std::string key = field.serverKey.toStdString();
  const auto found =
      std::find_if(fieldErrors.begin(), fieldErrors.end(), [&](const auto& entry) { return entry.first == key; });
  if (found == fieldErrors.end()) return std::nullopt;
  return QString::fromStdString(found->second);
}

std::optional<QString> AuthPageState::errorLine() const {
  if (!error) return std::nullopt;
  for (const AuthFieldInfo& field : authFields(step)) {
    // With the error "Taken" and a field error "Taken" for email, the create step shows it under
    // the email field and this gives none. If the key belongs to no field of the step, nothing
    // matches and the line keeps the message.
    if (messageFor(field) == error) return std::nullopt;
  }
  return error;
}

bool AuthPageState::validate() {
  // Also drops the messages of fields that belong to another step.
  checks = {};
  bool passed = true;
  for (const AuthFieldInfo& field : authFields(step)) {
    checks[indexOf(field.field)] = checkAuthField(field, (*this)[field.field]);
    // No early exit: a blank name and a blank email each get their message in the same submit.
    passed &= !checks[indexOf(field.field)].has_value();
  }
  return passed;
}

void AuthPageState::go(AuthStep to) {
  // busy and showPassword are left as they are.
  step = to;
  error.reset();
  info.reset();
  fieldErrors.clear();
  checks = {};
}

void AuthPageState::beginRequest() {
  busy = true;
  error.reset();
  info.reset();
  fieldErrors.clear();
}

void AuthPageState::failed(const SorviaException& failure) {
  error = QString::fromStdString(failure.message());
  // Replaces the whole list, so no entry of an earlier failure remains. busy is not touched here.
  fieldErrors = failure.fieldErrors();
}

}  // namespace sorvia::ui
