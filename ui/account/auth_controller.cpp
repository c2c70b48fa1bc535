/*
 * Turns the sign-in page's actions into calls on the account service and writes their outcome into
 * one state object, emitting changed so the page can redraw. submit and resend build a request and
 * pass it to run, which does the waiting, the failure handling and the end of the busy state;
 * forgot waits for a dialog instead. After such a wait a QPointer tells whether the controller
 * still exists before the state is touched.
 */
#include "ui/account/auth_controller.h"

#include <exception>
#include <string>

#include <QPointer>
#include <QtDebug>

#include "core/util/text.h"
#include "ui/kit/pool.h"

namespace sorvia::ui {

AuthController::AuthController(std::shared_ptr<AccountService> account, QObject* parent)
    : QObject(parent), account_(std::move(account)) {
  if (const auto notice = account_->notice()) state_.error = QString::fromStdString(*notice);
}

void AuthController::setText(AuthField field, const QString& text) {
  if (state_[field] == text) return;
  state_[field] = text;
  Q_EMIT changed();
}

void AuthController::toggleShowPassword() {
  state_.showPassword = !state_.showPassword;
  Q_EMIT changed();
}

void AuthController::go(AuthStep step) {
  if (state_.busy) return;
  state_.go(step);
  Q_EMIT changed();
}

QCoro::Task<> AuthController::submit() {
  if (state_.busy) co_return;
  const bool passed = state_.validate();
  // Emitted before the result is looked at, so that a refused submit still shows its messages.
  Q_EMIT changed();
  if (!passed) co_return;
  // The request runs on the pool and may outlast the controller, so it owns the service pointer
  // and copies of the texts instead of reaching through this.
  const auto account = account_;
  const auto text = [this](AuthField field) { return state_[field].toStdString(); };
  std::function<void()> request;
  std::function<void()> followUp;
  switch (state_.step) {
    case AuthStep::signIn:
      request = [account, login = text(AuthField::login), password = text(AuthField::password)] {
        account->signIn(login, password);
      };
      break;
    case AuthStep::create:
      request = [account, email = text(AuthField::email), name = text(AuthField::name),
                 password = text(AuthField::password), username = text(AuthField::username)] {
        account->startRegistration(email, name, password, username);
      };
      // May capture this, because run calls it only after seeing that the controller still exists.
      followUp = [this] {
        const QString email = QString::fromStdString(trimUnicode(state_[AuthField::email].toStdString()));
        state_.go(AuthStep::code);
        state_.info = QStringLiteral("We sent a 6-digit code to %1.").arg(email);
      };
      break;
    case AuthStep::code:
      request = [account, code = text(AuthField::code), email = text(AuthField::email)] {
        account->finishRegistration(code, email);
      };
      break;
  }
  // Signing in and finishing a registration have no follow-up, so their success only ends the busy
  // state here.
  auto running = run(std::move(request), std::move(followUp));
  co_await running;
}

QCoro::Task<> AuthController::resend() {
  if (state_.busy) co_return;
  auto request = [account = account_, email = state_[AuthField::email].toStdString()] { account->resendCode(email); };
  auto running = run(request, [this] { state_.info = QStringLiteral("A new code is on its way."); });
  co_await running;
}

QCoro::Task<> AuthController::forgot() {
  if (state_.busy || !openResetPassword_) co_return;
  QPointer<AuthController> self(this);
  const std::optional<QString> email = forgotEmailFrom(state_[AuthField::login]);
  auto dialog = openResetPassword_(email);
  const bool reset = co_await dialog;
  // A dialog closed without a reset leaves the error and info lines as they were.
  if (!self || !reset) co_return;
  state_.error.reset();
  state_.info = QStringLiteral("Your password was reset. Please sign in with the new one.");
  Q_EMIT changed();
}

QCoro::Task<> AuthController::follow(AuthLinkAction action) {
  switch (action) {
    case AuthLinkAction::forgot: {
      auto opening = forgot();
      co_await opening;
      break;
    }
    case AuthLinkAction::toCreate:
      go(AuthStep::create);
      break;
    case AuthLinkAction::toSignIn:
      go(AuthStep::signIn);
      break;
    case AuthLinkAction::resend: {
      auto sending = resend();
      co_await sending;
      break;
    }
    case AuthLinkAction::back:
      go(AuthStep::create);
      break;
  }
}

// While the controller lives, success, a server failure and any other exception all reach the last
// lines, so busy is cleared in each case. The follow-up runs before that, so one changed signal
// shows the new step and the enabled controls together.
QCoro::Task<> AuthController::run(std::function<void()> request, std::function<void()> followUp) {
  QPointer<AuthController> self(this);
  state_.beginRequest();
  Q_EMIT changed();
  try {
    auto requesting = kit::onPool(std::move(request));
    co_await requesting;
    if (!self) co_return;
    if (followUp) followUp();
  } catch (const SorviaException& failure) {
    if (!self) co_return;
    state_.failed(failure);
  } catch (const std::exception& failure) {
    qWarning("sign-in: %s", failure.what());
  } catch (...) {
    qWarning("sign-in: unknown failure");
  }
  if (!self) co_return;
  state_.busy = false;
  Q_EMIT changed();
}

}  // namespace sorvia::ui
