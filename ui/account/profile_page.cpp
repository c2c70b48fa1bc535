/*
 * Runs the profile page: a name form, the username and email, and buttons that open the password
 * and deletion dialogs. Input goes to the controller, which keeps the state and signals changed;
 * follow then copies that state into the widgets, so the input handlers write to no widget
 * themselves. Loading, saving and the dialogs run as coroutines started with startFlow. Colours
 * are handled apart from this, in paintInTheme, once at the start and again when the palette
 * changes.
 */
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/account/account_service.h"
#include "ui/account/account_area_controllers.h"
#include "ui/account/account_blocks.h"
#include "ui/account/account_dialogs.h"
#include "ui/account/account_pages.h"
#include "ui/account/busy_button.h"
#include "ui/account/page_parts.h"
#include "ui/kit/flow_starter.h"
#include "ui/shell/shell_failure.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

namespace {

constexpr int kSaveCircle = 18;
constexpr int kNameFormWidth = 520;

// The full-name field with its error line, and the Save button: stacked when the window is
// narrow, else side by side and at most 520 pixels wide together.
class NameForm : public NarrowAware {
 public:
  // besideLabel: how far the field's box lies below the top of the field's column, where the
  // button lines up with it when they stand side by side.
  NameForm(QWidget* field, QPushButton* save, int besideLabel, QWidget* parent)
      : NarrowAware(parent), field_(field), save_(save), besideLabel_(besideLabel) {
    field_->setParent(this);
    save_->setParent(this);
    // Called from this constructor's body, where a call of applyNarrow already reaches this class,
    // and after both widgets have moved in.
    followWindow();
  }

 protected:
  void applyNarrow(bool narrow) override {
    // A widget takes a new layout only once the old one is gone. Deleting it leaves the field and
    // the button alive, as they belong to the form. On the first run there is no layout and this
    // does nothing.
    delete layout();
    if (narrow) {
      auto* column = new QVBoxLayout(this);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(12);
      column->addWidget(field_);
      column->addWidget(save_);
      // Lifts the 520 limit that the wide arrangement may have set.
      setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
      auto* row = new QHBoxLayout(this);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(12);
      row->addWidget(field_, 1, Qt::AlignTop);
      auto* button = new QVBoxLayout;
      // With a label 17 high and a spacing of 4, besideLabel is 21, and the button starts level
      // with the text box.
      button->setContentsMargins(0, besideLabel_, 0, 0);
      button->addWidget(save_);
      button->addStretch(1);
      row->addLayout(button);
      setMaximumWidth(kNameFormWidth);
    }
  }

 private:
  QWidget* field_;
  QPushButton* save_;
  int besideLabel_;
};

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

// The widgets that follow and paintInTheme update, plus a record of what was last shown. The
// pointers own nothing: the widgets belong to their Qt parents.
class ProfilePage::Parts {
 public:
  QLineEdit* name = nullptr;
  QLabel* nameError = nullptr;
  BusyButton* save = nullptr;
  QWidget* saved = nullptr;  // holds the name-saved notice
  QWidget* rows = nullptr;  // the username and e-mail rows
  QWidget* passwordNotice = nullptr;
  QPushButton* change = nullptr;
  QPushButton* remove = nullptr;
  // Whether the notice is up now; follow compares it with the state.
  bool savedShown = false;
  bool passwordShown = false;
  std::optional<std::optional<SorviaUser>> rowsOf;  // the user the rows show
};

ProfilePage::ProfilePage(std::shared_ptr<AccountService> account, QWidget* parent)
    : QWidget(parent), controller_(new ProfileController(std::move(account), this)), parts_(std::make_unique<Parts>()) {
  setObjectName(QStringLiteral("profile-page"));
  const Theme& theme = accountThemeOf(this);
  Parts& p = *parts_;

  auto* field = new QWidget(this);
  auto* fieldColumn = new QVBoxLayout(field);
  fieldColumn->setContentsMargins(0, 0, 0, 0);
  fieldColumn->setSpacing(4);
  QLabel* label = accountText(QStringLiteral("Full name"), theme.text.labelLarge, field);
  fieldColumn->addWidget(label);
  p.name = new QLineEdit(controller_->state().name, field);
  p.name->setObjectName(QStringLiteral("profile-name"));
  label->setBuddy(p.name);
  p.name->setMinimumHeight(44);
  fieldColumn->addWidget(p.name);
  p.nameError = accountText(QString(), theme.text.bodySmall, field);
  p.nameError->setObjectName(QStringLiteral("profile-name-error"));
  fieldColumn->addWidget(p.nameError);
  p.save = new BusyButton(QStringLiteral("Save"), kSaveCircle, this);
  p.save->setObjectName(QStringLiteral("profile-save-name"));
  p.save->setProperty(kVariantProperty, QStringLiteral("filled"));
  // Side by side, the button stands beside the text box, below the label.
  const int besideLabel = label->sizeHint().height() + fieldColumn->spacing();
  auto* form = new NameForm(field, p.save, besideLabel, this);
  p.saved = partHolder(this);
  p.rows = partHolder(this);
  QLabel* fixedNote =
      accountText(QStringLiteral("Your username and email cannot be changed here."), theme.text.bodySmall, this);
  auto* details = new AccountCard(QStringLiteral("Your details"), std::nullopt, {form, p.saved, p.rows, fixedNote}, this);

  p.passwordNotice = partHolder(this);
  // Hidden to match savedShown and passwordShown, both false at first: follow touches a holder
  // just when its flag changes.
  p.saved->hide();
  p.passwordNotice->hide();
  auto* change = new QPushButton(QStringLiteral("Change password"), this);
  change->setObjectName(QStringLiteral("profile-change-password"));
  p.change = change;
  auto* password = new AccountCard(
      QStringLiteral("Password"),
      QStringLiteral("Use a password only you know. Changing it signs your other computers and phones out."),
      {p.passwordNotice, new AccountActions({change}, this)}, this);

  auto* remove = new QPushButton(QStringLiteral("Delete my account"), this);
  remove->setObjectName(QStringLiteral("profile-delete-account"));
  p.remove = remove;
  auto* deletion = new AccountCard(QStringLiteral("Delete account"),
                                   QStringLiteral("Your photos and projects on your computer are not touched."),
                                   {new AccountActions({remove}, this)}, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new AccountGrid({details, password, deletion}, this));

  QPointer<QWidget> context(this);
  // The pointer turns null when the page is destroyed, so a late failure is not reported over a
  // widget that is gone.
  controller_->setFailureReporter([context](const std::exception& error) {
    if (context) reportShellFailure(context, error);
  });
  // textEdited comes from typing alone, so the setText in follow does not come back here as a new
  // name.
  connect(p.name, &QLineEdit::textEdited, controller_, [this](const QString& typed) { controller_->setName(typed); });
  connect(p.name, &QLineEdit::returnPressed, controller_, [this] {
    kit::startFlow("Saving the name", this, controller_->saveName());
  });
  connect(p.save, &QPushButton::clicked, controller_, [this] {
    kit::startFlow("Saving the name", this, controller_->saveName());
  });
  connect(change, &QPushButton::clicked, this, [this] {
    kit::startFlow("Changing the password", this, changePassword());
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    kit::startFlow("Deleting the account", this, deleteAccount());
  });
  // This covers later changes, so follow is called once by hand below for the state as it stands.
  // refresh starts last, when the widgets exist and the connection is made.
  connect(controller_, &AccountAreaController::changed, this, &ProfilePage::follow);
  paintInTheme();
  follow();
  kit::startFlow("Loading the profile", this, controller_->refresh());
}

// Defined here because the unique_ptr needs the complete Parts to delete it.
ProfilePage::~ProfilePage() = default;

void ProfilePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) paintInTheme();
}

// The sheets and icons get fixed colours, so they have to be made again when the palette changes.
void ProfilePage::paintInTheme() {
  const Theme& theme = accountThemeOf(this);
  const Parts& p = *parts_;
  const QColor danger(theme.status.danger);
  p.nameError->setStyleSheet(QStringLiteral("color: %1;").arg(danger.name()));
  setButtonIcon(p.change, QStringLiteral("lock_outline"), QColor(theme.scheme.primary));
  setButtonIcon(p.remove, QStringLiteral("delete_outline"), danger);
  p.remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(danger.name()));
}

void ProfilePage::follow() {
  const ProfilePageState& state = controller_->state();
  const std::optional<SorviaUser> user = controller_->user();
  Parts& p = *parts_;
  // setText moves the cursor to the end. Skipping it when the state already holds the typed text
  // keeps the cursor in place.
  if (p.name->text() != state.name) p.name->setText(state.name);
  p.name->setEnabled(!state.saving);
  p.nameError->setText(state.nameError.value_or(QString()));
  p.nameError->setVisible(state.nameError.has_value());
  p.save->setEnabled(state.saveEnabled(user));
  p.save->setBusy(state.saving);

  // follow runs at each changed signal, so the notice is touched just when its flag flips: false
  // to true adds one, true to false empties and hides the holder.
  if (p.savedShown != state.nameSaved) {
    p.savedShown = state.nameSaved;
    discardChildren(p.saved);
    if (state.nameSaved) {
      p.saved->layout()->addWidget(
          new AccountNotice(QStringLiteral("Your name was saved."), false, QStringLiteral("profile-name-saved"), p.saved));
    }
    p.saved->setVisible(state.nameSaved);
  }
  if (p.passwordShown != state.passwordChanged) {
    p.passwordShown = state.passwordChanged;
    discardChildren(p.passwordNotice);
    if (state.passwordChanged) {
      p.passwordNotice->layout()->addWidget(new AccountNotice(QStringLiteral("Your password was changed."), false,
                                                              QStringLiteral("profile-password-changed"),
                                                              p.passwordNotice));
    }
    p.passwordNotice->setVisible(state.passwordChanged);
  }
  if (p.rowsOf == user) return;
  p.rowsOf = user;
  discardChildren(p.rows);
  p.rows->layout()->addWidget(new AccountRow(QStringLiteral("Username"), user ? text(user->username) : QString(), p.rows));
  p.rows->layout()->addWidget(new AccountRow(QStringLiteral("Email"), user ? text(user->email) : QString(), p.rows));
}

QCoro::Task<> ProfilePage::changePassword() {
  // The page can be destroyed while a dialog is open. This pointer lives in the coroutine's frame
  // and outlasts it, so it is checked before a member is used again.
  QPointer<ProfilePage> self(this);
  auto asking = showChangePasswordDialog(this, controller_->account());
  const PasswordChangeResult result = co_await asking;
  if (!self) co_return;
  if (result == PasswordChangeResult::changed) {
    controller_->passwordChanged();
  } else if (result == PasswordChangeResult::forgot) {
    // Read after the wait, since the user may have changed while the dialog was open.
    const std::optional<SorviaUser> user = controller_->user();
    if (!user || user->email.empty()) co_return;
    auto resetting = showResetPasswordDialog(this, controller_->account(), text(user->email));
    // Nothing of the page is used after this wait, so self is not checked again.
    co_await resetting;
  }
}

QCoro::Task<> ProfilePage::deleteAccount() {
  auto asking = showDeleteAccountDialog(this, controller_->account());
  // No member is used after the wait, so unlike changePassword this keeps no pointer to the page.
  co_await asking;
}

}  // namespace sorvia::ui
