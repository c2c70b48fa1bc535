/*
 * Carries out the password and deletion requests behind the account dialogs, as coroutines built
 * on one shared routine. An action turns back while the form is busy, copies the typed texts into
 * a request and awaits run(), which marks the form busy and puts a server failure into it. After a
 * success the action itself clears busy and emits changed(); the ones that complete a dialog's
 * purpose then emit done. The controller can be deleted during a request, so state is touched
 * after an await only if a QPointer to it still holds.
 */
#include "ui/account/account_dialog_controllers.h"

#include <QPointer>

#include "core/account/account_service.h"
#include "ui/account/account_request.h"

namespace sorvia::ui {

AccountFormController::AccountFormController(std::shared_ptr<AccountService> account, QObject* parent)
    : QObject(parent), account_(std::move(account)) {}

void AccountFormController::setText(AccountField field, const QString& text) {
  mutableForm().text[field] = text;
  emit changed();
}

void AccountFormController::toggleShowPassword() {
  mutableForm().showPassword = !mutableForm().showPassword;
  emit changed();
}

// Emits no changed(), so a view that calls this has to empty its own edits.
void AccountFormController::forget() { mutableForm().clearTexts(); }

QCoro::Task<bool> AccountFormController::run(Request request) {
  QPointer<AccountFormController> self(this);
  mutableForm().beginRequest();
  emit changed();
  // The call owns the request and a share of the service, so it needs nothing from the controller,
  // which may be gone before it ends.
  auto call = [account = account_, request = std::move(request)] { request(*account); };
  const auto reply = co_await askAccount(std::move(call), reportFailure_);
  if (!self) co_return false;
  // Busy stays set on success, so the caller can finish its own state and show everything with one
  // changed().
  if (reply.ok()) co_return true;
  AccountForm& form = mutableForm();
  form.busy = false;
  if (reply.failure) form.failed(*reply.failure);
  emit changed();
  co_return false;
}

ResetPasswordController::ResetPasswordController(std::shared_ptr<AccountService> account,
                                                 std::optional<QString> fixedEmail, std::optional<QString> initialEmail,
                                                 QObject* parent)
    : AccountFormController(std::move(account), parent), state_(std::move(fixedEmail), std::move(initialEmail)) {}

QCoro::Task<> ResetPasswordController::submit() {
  if (state_.codeSent) {
    co_await reset();
  } else {
    co_await sendCode();
  }
}

QCoro::Task<> ResetPasswordController::sendCode() {
  if (state_.busy) co_return;
  const bool passes = state_.check(state_.fields());
  // Emitted whether the check passes or not, so the view shows its outcome in both cases.
  emit changed();
  if (!passes) co_return;
  co_await askForCode(true);
}

QCoro::Task<> ResetPasswordController::resend() {
  if (state_.busy) co_return;
  co_await askForCode(false);
}

QCoro::Task<> ResetPasswordController::askForCode(bool first) {
  QPointer<ResetPasswordController> self(this);
  // run() emits changed() before it waits, so the old info line disappears at once. A failure
  // leaves codeSent alone: a first request stays at the email step, a resend at the code step.
  state_.info.reset();
  const std::string email = state_[AccountField::resetEmail].toStdString();
  auto request = [email](AccountService& account) { account.forgotPassword(email); };
  const bool sent = co_await run(std::move(request));
  if (!self || !sent) co_return;
  state_.codeSent = true;
  state_.info = first ? state_.sentInfo() : kResendInfo;
  state_.busy = false;
  emit changed();
}

QCoro::Task<> ResetPasswordController::reset() {
  if (state_.busy) co_return;
  const bool passes = state_.check(state_.fields());
  emit changed();
  if (!passes) co_return;
  QPointer<ResetPasswordController> self(this);
  state_.info.reset();
  // The request gets its own copies, because forget() may clear the form's texts while it is still
  // running.
  const std::string code = state_[AccountField::resetCode].toStdString();
  const std::string email = state_[AccountField::resetEmail].toStdString();
  const std::string password = state_[AccountField::resetNew].toStdString();
  auto request = [code, email, password](AccountService& account) { account.resetPassword(code, email, password); };
  const bool done = co_await run(std::move(request));
  if (!self || !done) co_return;
  state_.busy = false;
  emit changed();
  // Comes last, since a receiver may close the dialog on it. The local bool done hides the signal,
  // hence this->.
  emit this->done(true);
}

ChangePasswordController::ChangePasswordController(std::shared_ptr<AccountService> account, QObject* parent)
    : AccountFormController(std::move(account), parent) {}

QCoro::Task<> ChangePasswordController::save() {
  if (state_.busy) co_return;
  const bool passes = state_.check(ChangePasswordState::fields());
  emit changed();
  if (!passes) co_return;
  QPointer<ChangePasswordController> self(this);
  const std::string current = state_[AccountField::changeCurrent].toStdString();
  const std::string password = state_[AccountField::changeNew].toStdString();
  auto request = [current, password](AccountService& account) { account.changePassword(current, password); };
  const bool changed = co_await run(std::move(request));
  if (!self || !changed) co_return;
  state_.busy = false;
  emit this->changed();
  emit done(PasswordChangeResult::changed);
}

DeleteAccountController::DeleteAccountController(std::shared_ptr<AccountService> account, QObject* parent)
    : AccountFormController(std::move(account), parent) {}

QCoro::Task<> DeleteAccountController::remove() {
  if (state_.busy) co_return;
  // No request is made for a form that may not delete; changed() only lets the view show why.
  if (!state_.mayDelete()) {
    emit changed();
    co_return;
  }
  QPointer<DeleteAccountController> self(this);
  const std::string password = state_[AccountField::deletePassword].toStdString();
  auto request = [password](AccountService& account) { account.deleteAccount(password); };
  const bool deleted = co_await run(std::move(request));
  if (!self || !deleted) co_return;
  state_.busy = false;
  emit changed();
  emit done(true);
}

}  // namespace sorvia::ui
