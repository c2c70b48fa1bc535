#pragma once
// The account's modal dialogs: resetting a forgotten password with an e-mailed code, changing
// the password, and deleting the account. Each opens over the whole window, is not closed by a
// click beside it, and yields its answer only while its caller exists.

#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "ui/account/account_forms.h"

class QWidget;

namespace sorvia {
class AccountService;
}

namespace sorvia::ui {

// True when the password was reset. fixedEmail: the signed-in account's address, shown and not
// editable; initialEmail: a suggestion the user may change.
QCoro::Task<bool> showResetPasswordDialog(QWidget* context, std::shared_ptr<AccountService> account,
                                          std::optional<QString> fixedEmail = std::nullopt,
                                          std::optional<QString> initialEmail = std::nullopt);

// cancelled also when the dialog ends without an answer.
QCoro::Task<PasswordChangeResult> showChangePasswordDialog(QWidget* context, std::shared_ptr<AccountService> account);

// True when the account was deleted.
QCoro::Task<bool> showDeleteAccountDialog(QWidget* context, std::shared_ptr<AccountService> account);

}  // namespace sorvia::ui
