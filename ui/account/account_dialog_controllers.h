#pragma once
// The steps of the account dialogs against the account service; no widget. Requests run on the
// pool; an outcome changes the state only while its controller (owned by its dialog) exists.

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "ui/account/account_forms.h"
#include "ui/account/account_request.h"

namespace sorvia {
class AccountService;
}

namespace sorvia::ui {

class AccountFormController : public QObject {
  Q_OBJECT
 public:
  using Request = std::function<void(AccountService&)>;

  // Told of a failure that is not the server client's; the form shows nothing for it.
  void setFailureReporter(FailureReporter reporter) { reportFailure_ = std::move(reporter); }
  const AccountForm& form() const { return const_cast<AccountFormController*>(this)->mutableForm(); }
  void setText(AccountField field, const QString& text);
  void toggleShowPassword();
  // Forgets the typed texts, as the dialog closes.
  void forget();

 Q_SIGNALS:
  void changed();

 protected:
  AccountFormController(std::shared_ptr<AccountService> account, QObject* parent);
  virtual AccountForm& mutableForm() = 0;
  // Runs request with the form busy; a server failure goes to the form. True when it succeeded
  // and this controller still exists (then it is still busy; the caller clears that).
  QCoro::Task<bool> run(Request request);

  std::shared_ptr<AccountService> account_;

 private:
  FailureReporter reportFailure_;
};

class ResetPasswordController : public AccountFormController {
  Q_OBJECT
 public:
  ResetPasswordController(std::shared_ptr<AccountService> account, std::optional<QString> fixedEmail,
                          std::optional<QString> initialEmail, QObject* parent = nullptr);
  const ResetPasswordState& state() const { return state_; }

  // The filled button, or Enter in the step's last field.
  QCoro::Task<> submit();
  QCoro::Task<> sendCode();
  QCoro::Task<> resend();
  QCoro::Task<> reset();

 Q_SIGNALS:
  void done(bool reset);

 protected:
  AccountForm& mutableForm() override { return state_; }

 private:
  // Asks for a code to the email; the first time the info line says where it went.
  QCoro::Task<> askForCode(bool first);

  ResetPasswordState state_;
};

class ChangePasswordController : public AccountFormController {
  Q_OBJECT
 public:
  explicit ChangePasswordController(std::shared_ptr<AccountService> account, QObject* parent = nullptr);
  const ChangePasswordState& state() const { return state_; }
  QCoro::Task<> save();

 Q_SIGNALS:
  void done(sorvia::ui::PasswordChangeResult result);

 protected:
  AccountForm& mutableForm() override { return state_; }

 private:
  ChangePasswordState state_;
};

class DeleteAccountController : public AccountFormController {
  Q_OBJECT
 public:
  explicit DeleteAccountController(std::shared_ptr<AccountService> account, QObject* parent = nullptr);
  const DeleteAccountState& state() const { return state_; }
  QCoro::Task<> remove();

 Q_SIGNALS:
  void done(bool deleted);

 protected:
  AccountForm& mutableForm() override { return state_; }

 private:
  DeleteAccountState state_;
};

}  // namespace sorvia::ui
