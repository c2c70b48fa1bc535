/*
 * Builds the three account dialogs and turns the way each one closes into a result its caller can
 * await. A build function creates a controller and an AccountDialogView, adds the rows from top to
 * bottom, connects the buttons and Enter, and ends with a follow lambda that copies the form's
 * state to the widgets. Typing and requests go to the controller, whose changed() runs follow
 * again, while its done signal closes the dialog with a value. The frame owns the controller and
 * the controller owns the view, so all of them go together.
 */
#include "ui/account/account_dialogs.h"

#include <functional>
#include <vector>

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "assets/assets.h"
#include "ui/account/account_blocks.h"
#include "ui/account/account_dialog_controllers.h"
#include "ui/account/busy_button.h"
#include "ui/account/dialog_frame.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/shell/shell_failure.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

namespace {

constexpr int kBusyCircle = 18;

// One text field, remembering which of the form's fields it shows.
struct FieldView : AccountFieldView {
  AccountField field = AccountField::resetEmail;
};

// Makes the field with the text the form already holds, so an email given at the start is there
// when the dialog opens.
FieldView makeField(AccountField field, AccountFormController* controller, QWidget* parent) {
  const AccountFieldInfo& info = accountFieldInfo(field);
  // The first initialiser fills the AccountFieldView base, the second the field member.
  FieldView view{accountField(info.key, info.label, info.secret, 44, parent), field};
  view.edit->setText(controller->form()[field]);
  view.edit->setPlaceholderText(info.hint);
  // textEdited comes only from the user's editing, not from setText() or clear(). Filling or
  // emptying an edit in code therefore never reaches the form, which is why clearFields() has to
  // clear both sides.
  QObject::connect(view.edit, &QLineEdit::textEdited, controller,
                   [controller, field](const QString& text) { controller->setText(field, text); });
  return view;
}

// The eye of a password field; it flips the dialog's show-password flag for all its fields.
QAction* addEye(QLineEdit* edit, AccountFormController* controller) {
  // The icon starts empty; follow() passes the action to showPasswordEye() with the current flag,
  // so the builder must call setEye() before its first follow().
  auto* eye = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
  eye->setObjectName(QStringLiteral("show-password"));
  QObject::connect(eye, &QAction::triggered, controller, [controller] { controller->toggleShowPassword(); });
  return eye;
}

// Holds the dialog's error notice, made again whenever its text changes.
class ErrorLine : public QWidget {
 public:
  ErrorLine(const QString& key, QWidget* parent) : QWidget(parent), key_(key) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Hidden from the start to agree with the empty shown_, because show() returns early when it
    // is first given no text.
    hide();
  }
  // Replaces QWidget::show() for this class. Going from no text to "A" makes a notice, "A" again
  // does nothing, and no text deletes the notice and hides the line. The comparison matters
  // because follow runs on every keystroke, and the notice would otherwise be rebuilt each time.
  void show(const std::optional<QString>& text) {
    if (text == shown_) return;
    shown_ = text;
    // Deleting the notice also takes it out of the layout and sets the QPointer to null, so the
    // next call can delete again without harm.
    delete notice_;
    if (text) {
      notice_ = new AccountNotice(*text, true, key_, this);
      layout()->addWidget(notice_);
    }
    setVisible(text.has_value());
  }

 private:
  QString key_;
  std::optional<QString> shown_;
  QPointer<AccountNotice> notice_;
};

// The parts every account dialog has: its frame, fields, error line and two actions.
class AccountDialogView : public QObject {
 public:
  // The view is a child of the controller from the start. The controller arrives without a parent
  // and is handed to the frame in the body, once the frame exists.
  AccountDialogView(kit::BlurredDialog& dialog, AccountFormController* controller, const QString& key,
                    const QString& title)
      : QObject(controller), dialog_(&dialog), controller_(controller), frame_(new AccountDialogFrame(dialog, key, title)) {
    controller->setParent(frame_);
    QPointer<QWidget> context(frame_);
    // The reporter holds the frame weakly: a failure that arrives after the dialog has gone finds
    // a null context and is dropped here.
    controller->setFailureReporter([context](const std::exception& error) {
      if (context) reportShellFailure(context, error);
    });
  }
  // Covers a dialog that goes away without close(). When the controller is being deleted and takes
  // the view with it, controller_ already reads null, so forget() is not called on a
  // half-destroyed object.
  ~AccountDialogView() override { clearFields(); }

  AccountDialogFrame* frame() const { return frame_; }

  // The reference is good only until the next call, as push_back may move the vector's elements.
  // The builders therefore keep a copy of the FieldView. A field not made through here is left out
  // of follow() and clearFields().
  FieldView& field(AccountField which) {
    fields_.push_back(makeField(which, controller_, frame_->body()));
    return fields_.back();
  }

  // Follows the form's common parts: fields enabled, hidden texts, messages, the buttons.
  void follow(const AccountForm& form) {
    for (FieldView& view : fields_) {
      if (!view.edit || !view.message) continue;
      // Applies to every field alike; a dialog with a stricter rule for one field has to set it
      // after this call, as the reset dialog does for the email.
      view.edit->setEnabled(!form.busy);
      if (accountFieldInfo(view.field).secret) {
        view.edit->setEchoMode(form.showPassword ? QLineEdit::Normal : QLineEdit::Password);
      }
      // Texts are never written back to the edits here, so a changed() caused by typing leaves the
      // cursor where it is.
      const std::optional<QString> message = form.message(view.field);
      view.message->setText(message.value_or(QString()));
      view.message->setVisible(message.has_value());
    }
    if (eye_) showPasswordEye(eye_, form.showPassword, frame_);
    // Cancel is disabled during a request too, so neither button can close the dialog or start a
    // second request until the answer is in.
    if (cancel_) cancel_->setEnabled(!form.busy);
    if (submit_) {
      submit_->setEnabled(!form.busy);
      submit_->setBusy(form.busy);
    }
  }

  void setEye(QAction* eye) { eye_ = eye; }
  void setActions(QPushButton* cancel, BusyButton* submit) {
    cancel_ = cancel;
    submit_ = submit;
    frame_->finishActions(cancel, submit);
  }

  // Clears every typed text, then closes with value.
  void close(QVariant value) {
    // The texts are cleared first, while the edits surely exist. The value must have the type the
    // show function asks for: bool for reset and delete, int for change.
    clearFields();
    if (dialog_) dialog_->close(std::move(value));
  }

 private:
  void clearFields() {
    // forget() empties the form without a changed(), so the edits are cleared one by one below.
    if (controller_) controller_->forget();
    for (FieldView& view : fields_) {
      if (view.edit) view.edit->clear();
    }
  }

  QPointer<kit::BlurredDialog> dialog_;
  QPointer<AccountFormController> controller_;
  AccountDialogFrame* frame_;
  std::vector<FieldView> fields_;
  QPointer<QAction> eye_;
  QPointer<QPushButton> cancel_;
  QPointer<BusyButton> submit_;
};

BusyButton* filledButton(const QString& text, const QString& key, QWidget* parent) {
  auto* button = new BusyButton(text, kBusyCircle, parent);
  button->setObjectName(key);
  return button;
}

// Builds the rows of both steps at once: the email with its sentence, then the code, the new
// password twice and the resend button. Nothing is added or removed later; follow shows the rows
// of the current step according to codeSent.
QWidget* buildResetDialog(kit::BlurredDialog& dialog, std::shared_ptr<AccountService> account,
                          std::optional<QString> fixedEmail, std::optional<QString> initialEmail) {
  auto* controller = new ResetPasswordController(std::move(account), std::move(fixedEmail), std::move(initialEmail));
  auto* view = new AccountDialogView(dialog, controller, QStringLiteral("reset-password-dialog"),
                                     controller->state().title());
  AccountDialogFrame* frame = view->frame();
  QWidget* body = frame->body();
  const Theme& theme = accountThemeOf(&dialog);

  auto* error = new ErrorLine(QStringLiteral("reset-error"), body);
  frame->addRow(error);
  QLabel* info = accountText(QString(), theme.text.bodyMedium, body);
  info->setObjectName(QStringLiteral("reset-info"));
  frame->addRow(info);
  QLabel* sentence = accountText(controller->state().sentence(), theme.text.bodyMedium, body);
  frame->addRow(sentence);
  FieldView email = view->field(AccountField::resetEmail);
  // Only a hint for input methods such as on-screen keyboards; it does not stop other characters
  // from being typed.
  email.edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  frame->addRow(email.box);
  FieldView code = view->field(AccountField::resetCode);
  code.edit->setInputMethodHints(Qt::ImhDigitsOnly);
  frame->addRow(code.box);
  FieldView fresh = view->field(AccountField::resetNew);
  view->setEye(addEye(fresh.edit, controller));
  frame->addRow(fresh.box);
  FieldView again = view->field(AccountField::resetAgain);
  frame->addRow(again.box);
  QPushButton* resend = accountTextButton(QStringLiteral("Send the code again"), QStringLiteral("reset-resend"), body);
  frame->addRow(resend, Qt::AlignLeft);

  QPushButton* cancel = accountTextButton(QStringLiteral("Cancel"), QStringLiteral("reset-cancel"), body);
  BusyButton* submit = filledButton(controller->state().submitText(), QStringLiteral("reset-submit"), body);
  view->setActions(cancel, submit);

  // Enter in the email field belongs to the first step and Enter in the repeated password to the
  // second, so each calls its step directly. The filled button serves both steps and leaves the
  // choice to submit().
  QObject::connect(email.edit, &QLineEdit::returnPressed, controller, [controller, body] {
    kit::startFlow("Sending the code", body, controller->sendCode());
  });
  QObject::connect(again.edit, &QLineEdit::returnPressed, controller, [controller, body] {
    kit::startFlow("Resetting the password", body, controller->reset());
  });
  QObject::connect(resend, &QPushButton::clicked, controller, [controller, body] {
    kit::startFlow("Sending the code", body, controller->resend());
  });
  QObject::connect(submit, &QPushButton::clicked, controller, [controller, body] {
    kit::startFlow("Resetting the password", body, controller->submit());
  });
  QObject::connect(cancel, &QPushButton::clicked, view, [view] { view->close(false); });
  QObject::connect(controller, &ResetPasswordController::done, view, [view](bool reset) { view->close(reset); });

  // The lambda is copied into the connection, and the copy here is called once as well. The shared
  // flag makes both see the same value, and lets a lambda that is not mutable change it.
  auto follow = [=, wasSent = std::make_shared<bool>(false)] {
    const ResetPasswordState& state = controller->state();
    view->follow(state);
    frame->setTitle(state.title());
    error->show(state.error);
    info->setText(state.info.value_or(QString()));
    info->setVisible(state.info.has_value());
    sentence->setVisible(!state.codeSent);
    email.box->setVisible(!state.codeSent);
    // Must come after view->follow(), which has just enabled the email by busy alone.
    email.edit->setEnabled(state.emailEditable());
    for (QWidget* part : {code.box, fresh.box, again.box, static_cast<QWidget*>(resend)}) part->setVisible(state.codeSent);
    resend->setEnabled(!state.busy);
    submit->setLabel(state.submitText());
    // Moves the focus once, when the code step first appears. By then the code row is visible, and
    // askForCode() has cleared busy, so the edit is enabled and can take the focus. After a resend
    // codeSent is still true and so is the flag, so the focus stays where the user has it.
    if (state.codeSent && !*wasSent) {
      *wasSent = true;
      code.edit->setFocus(Qt::OtherFocusReason);
    }
  };
  QObject::connect(controller, &AccountFormController::changed, view, follow);
  // No changed() has been emitted yet, so this first call puts the widgets into their starting
  // state.
  follow();
  return frame;
}

QWidget* buildChangeDialog(kit::BlurredDialog& dialog, std::shared_ptr<AccountService> account) {
  auto* controller = new ChangePasswordController(std::move(account));
  auto* view = new AccountDialogView(dialog, controller, QStringLiteral("change-password-dialog"),
                                     QStringLiteral("Change your password"));
  AccountDialogFrame* frame = view->frame();
  QWidget* body = frame->body();
  const Theme& theme = accountThemeOf(&dialog);

  auto* error = new ErrorLine(QStringLiteral("password-error"), body);
  frame->addRow(error);
  FieldView current = view->field(AccountField::changeCurrent);
  view->setEye(addEye(current.edit, controller));
  frame->addRow(current.box);
  FieldView fresh = view->field(AccountField::changeNew);
  frame->addRow(fresh.box);
  FieldView again = view->field(AccountField::changeAgain);
  frame->addRow(again.box);
  QPushButton* forgot = accountTextButton(QStringLiteral("Forgot your current password?"), QStringLiteral("password-forgot"), body);
  frame->addRow(forgot, Qt::AlignLeft);
  frame->addRow(accountText(QStringLiteral("Your other computers and phones will be signed out."), theme.text.bodySmall, body));

  QPushButton* cancel = accountTextButton(QStringLiteral("Cancel"), QStringLiteral("password-cancel"), body);
  BusyButton* save = filledButton(QStringLiteral("Change password"), QStringLiteral("password-save"), body);
  view->setActions(cancel, save);

  // The result travels as an int in the QVariant, and showChangePasswordDialog() casts it back.
  // Cancel, the forgot button and the done signal all close through here and differ only in the
  // value.
  const auto closeWith = [view](PasswordChangeResult result) { view->close(static_cast<int>(result)); };
  QObject::connect(again.edit, &QLineEdit::returnPressed, controller, [controller, body] {
    kit::startFlow("Changing the password", body, controller->save());
  });
  QObject::connect(save, &QPushButton::clicked, controller, [controller, body] {
    kit::startFlow("Changing the password", body, controller->save());
  });
  QObject::connect(forgot, &QPushButton::clicked, view, [closeWith] { closeWith(PasswordChangeResult::forgot); });
  QObject::connect(cancel, &QPushButton::clicked, view, [closeWith] { closeWith(PasswordChangeResult::cancelled); });
  QObject::connect(controller, &ChangePasswordController::done, view, closeWith);

  auto follow = [=] {
    const ChangePasswordState& state = controller->state();
    view->follow(state);
    // The state decides whether its error belongs in the line at the top; if not, passing no text
    // also removes a notice left from before.
    error->show(state.showsErrorLine() ? state.error : std::nullopt);
    // This button closes the dialog, so like Cancel it is disabled while a change is under way.
    forgot->setEnabled(!state.busy);
  };
  QObject::connect(controller, &AccountFormController::changed, view, follow);
  follow();
  return frame;
}

QWidget* buildDeleteDialog(kit::BlurredDialog& dialog, std::shared_ptr<AccountService> account) {
  auto* controller = new DeleteAccountController(std::move(account));
  auto* view = new AccountDialogView(dialog, controller, QStringLiteral("delete-account-dialog"),
                                     QStringLiteral("Delete your account?"));
  AccountDialogFrame* frame = view->frame();
  QWidget* body = frame->body();
  const Theme& theme = accountThemeOf(&dialog);
  const QColor danger(theme.status.danger);

  // A copy, so the heavier weight applies to this one line and not to the theme's style.
  TextStyle warningStyle = theme.text.bodyLarge;
  warningStyle.weight = 600;
  QLabel* warning = accountText(QStringLiteral("This cannot be undone."), warningStyle, body);
  warning->setStyleSheet(QStringLiteral("color: %1;").arg(danger.name()));
  frame->addRow(warning);
  frame->addRow(accountText(QStringLiteral("Every computer and phone is signed out. Your account details and your "
                                           "project list on our server are deleted."),
                            theme.text.bodyMedium, body));
  frame->addRow(accountText(QStringLiteral("Your photos and projects on your own computer are not touched. The same "
                                           "email cannot sign up again for 30 days."),
                            theme.text.bodyMedium, body));
  auto* error = new ErrorLine(QStringLiteral("delete-error"), body);
  frame->addRow(error);
  FieldView password = view->field(AccountField::deletePassword);
  view->setEye(addEye(password.edit, controller));
  frame->addRow(password.box);

  QPushButton* cancel = accountTextButton(QStringLiteral("Cancel"), QStringLiteral("delete-cancel"), body);
  BusyButton* confirm = filledButton(QStringLiteral("Delete my account"), QStringLiteral("delete-confirm"), body);
  // A request disables this button, so the disabled state is named too and it stays in the danger
  // colour while busy.
  confirm->setStyleSheet(QStringLiteral("QPushButton, QPushButton:disabled { background-color: %1; color: white; }")
                             .arg(danger.name()));
  view->setActions(cancel, confirm);
  confirm->circle()->setColour(Qt::white);

  // Enter and the button start the same flow; if both come quickly, remove() turns the second away
  // because the form is busy.
  QObject::connect(password.edit, &QLineEdit::returnPressed, controller, [controller, body] {
    kit::startFlow("Deleting the account", body, controller->remove());
  });
  QObject::connect(confirm, &QPushButton::clicked, controller, [controller, body] {
    kit::startFlow("Deleting the account", body, controller->remove());
  });
  QObject::connect(cancel, &QPushButton::clicked, view, [view] { view->close(false); });
  QObject::connect(controller, &DeleteAccountController::done, view, [view](bool deleted) { view->close(deleted); });

  auto follow = [=] {
    const DeleteAccountState& state = controller->state();
    view->follow(state);
    error->show(state.error);
    // Set again after view->follow(), so the circle ends up white on the danger colour whatever
    // setBusy() did to it.
    confirm->circle()->setColour(Qt::white);
  };
  QObject::connect(controller, &AccountFormController::changed, view, follow);
  follow();
  return frame;
}

}  // namespace

// True only after a completed reset; Cancel gives false, and so does a dialog that ends without an
// answer. The parameters are taken by value because the coroutine outlives the caller's
// expression, and build copies them again for the builder.
QCoro::Task<bool> showResetPasswordDialog(QWidget* context, std::shared_ptr<AccountService> account,
                                          std::optional<QString> fixedEmail, std::optional<QString> initialEmail) {
  auto build = [account, fixedEmail, initialEmail](kit::BlurredDialog& dialog) {
    return buildResetDialog(dialog, account, fixedEmail, initialEmail);
  };
  auto asking = kit::showBlurredDialog<bool>(build, context, false);
  const std::optional<bool> answer = co_await asking;
  co_return answer.value_or(false);
}

QCoro::Task<PasswordChangeResult> showChangePasswordDialog(QWidget* context, std::shared_ptr<AccountService> account) {
  auto build = [account](kit::BlurredDialog& dialog) { return buildChangeDialog(dialog, account); };
  auto asking = kit::showBlurredDialog<int>(build, context, false);
  const std::optional<int> answer = co_await asking;
  // No answer means the dialog ended without close(), which counts as cancelled, so callers have
  // no fourth case to handle.
  co_return answer ? static_cast<PasswordChangeResult>(*answer) : PasswordChangeResult::cancelled;
}

// True means the service call for the deletion has succeeded, since done(true) is emitted only
// after that. A failed attempt keeps the dialog open with its error, and leaving it then gives
// false.
QCoro::Task<bool> showDeleteAccountDialog(QWidget* context, std::shared_ptr<AccountService> account) {
  auto build = [account](kit::BlurredDialog& dialog) { return buildDeleteDialog(dialog, account); };
  auto asking = kit::showBlurredDialog<bool>(build, context, false);
  const std::optional<bool> answer = co_await asking;
  co_return answer.value_or(false);
}

}  // namespace sorvia::ui
