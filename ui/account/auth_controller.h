#pragma once
// Runs the sign-in page's requests against the account service and keeps the page's state; no
// widget. One request at a time: while one runs, submits, links and Enter do nothing.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/account/account_service.h"
#include "ui/account/auth_page_state.h"

namespace sorvia::ui {

class AuthController : public QObject {
  Q_OBJECT

 public:
  // Opens the reset-password dialog with a suggested address; yields whether the password was
  // reset.
  using ResetPasswordOpener = std::function<QCoro::Task<bool>(std::optional<QString> initialEmail)>;

  // The state's error line starts as the service's notice: why the last session ended.
  explicit AuthController(std::shared_ptr<AccountService> account, QObject* parent = nullptr);

  const AuthPageState& state() const { return state_; }
  void setResetPasswordOpener(ResetPasswordOpener opener) { openResetPassword_ = std::move(opener); }

  // Typing changes the text only; checks run on submit.
  void setText(AuthField field, const QString& text);
  void toggleShowPassword();
  void go(AuthStep step);
  QCoro::Task<> submit();
  QCoro::Task<> resend();
  QCoro::Task<> forgot();
  // What a link does.
  QCoro::Task<> follow(AuthLinkAction action);

 Q_SIGNALS:
  void changed();

 private:
  // Runs request on the pool with the busy state; the follow-up runs after a success while the
  // controller lives. A failure other than the server's is logged and shows nothing.
  QCoro::Task<> run(std::function<void()> request, std::function<void()> followUp);

  std::shared_ptr<AccountService> account_;
  ResetPasswordOpener openResetPassword_;
  AuthPageState state_;
};

}  // namespace sorvia::ui
