/*
 * Draws the sign-in page and passes what the user does to its controller. The constructor builds
 * the card once, with the fields and links of all the steps; after that each changed signal runs
 * rebuild, which copies the controller's state into the widgets and shows just the parts of the
 * current step. Data goes round in one direction: an edit, click or Enter calls the controller,
 * and the widgets follow the state it then holds. Palette changes go through paintIcons, which
 * ends in rebuild too.
 */
#include "ui/account/auth_page.h"

#include <algorithm>

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "assets/assets.h"
#include "ui/account/account_blocks.h"
#include "ui/account/account_dialogs.h"
#include "ui/account/auth_page_parts.h"
#include "ui/account/busy_button.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

namespace {

constexpr int kMaxContentWidth = 456;
constexpr int kFallbackIconSize = 53;
constexpr int kSubmitHeight = 48;
constexpr int kSpinnerSize = 18;
constexpr int kFieldHeight = 40;

QLabel* textLabel(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(style.font());
  return label;
}

// QColor(QRgb) ignores the alpha and name() gives #rrggbb, so 0xff102030 becomes "color:
// #102030;".
QString colourCss(QRgb colour) { return QStringLiteral("color: %1;").arg(QColor(colour).name()); }

// Every field of the page, in the order the steps show theirs.
constexpr std::array<AuthField, kAuthFieldCount> kFieldOrder{AuthField::login, AuthField::name, AuthField::username,
                                                             AuthField::email, AuthField::password, AuthField::code};

// Null when the step does not show the field. The pointer refers into the list from authFields,
// which must outlive its use.
const AuthFieldInfo* shownInfo(AuthStep step, AuthField field) {
  for (const AuthFieldInfo& info : authFields(step)) {
    if (info.field == field) return &info;
  }
  return nullptr;
}

// Any step's description of the field, for what does not change between steps.
const AuthFieldInfo& anyInfo(AuthField field) {
  // The first step in this order that shows the field supplies the description. Each field must
  // belong to at least one step, as reaching the end is undefined behaviour.
  for (AuthStep step : {AuthStep::signIn, AuthStep::create, AuthStep::code}) {
    if (const AuthFieldInfo* info = shownInfo(step, field)) return *info;
  }
  Q_UNREACHABLE();
}

}  // namespace

AuthPage::AuthPage(std::shared_ptr<AccountService> account, QWidget* parent)
    : QWidget(parent), controller_(new AuthController(account, this)) {
  setObjectName(QStringLiteral("auth-page"));
  controller_->setResetPasswordOpener([this, account](std::optional<QString> email) {
    return showResetPasswordDialog(this, account, std::nullopt, std::move(email));
  });
  setAttribute(Qt::WA_StyledBackground);
  QVBoxLayout* column = productPageColumn(this, kMaxContentWidth, logo_);
  logo_->setObjectName(QStringLiteral("auth-logo"));
  column->addWidget(buildCard(column->parentWidget()));

  connect(controller_, &AuthController::changed, this, &AuthPage::rebuild);
  // Also fills the card for the first time, through rebuild: the controller took over any notice
  // in its constructor, before changed was connected.
  paintIcons();
}

QWidget* AuthPage::buildCard(QWidget* parent) {
  const Theme& theme = accountThemeOf(this);
  QWidget* card = productCard(QStringLiteral("auth-card"), parent, 16);
  // Relies on productCard giving the card a QVBoxLayout; the cast is not checked.
  auto* column = static_cast<QVBoxLayout*>(card->layout());

  title_ = textLabel({}, theme.text.headlineMedium, card);
  title_->setAlignment(Qt::AlignHCenter);
  column->addWidget(title_);

  errorLine_ = new QWidget(card);
  auto* errorRow = new QHBoxLayout(errorLine_);
  errorRow->setContentsMargins(0, 0, 0, 0);
  errorRow->setSpacing(8);
  errorIcon_ = new QLabel(errorLine_);
  errorIcon_->setFixedSize(20, 20);
  error_ = new QLabel(errorLine_);
  error_->setObjectName(QStringLiteral("auth-error"));
  // A message containing markup characters is shown as written instead of as rich text.
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  errorRow->addWidget(errorIcon_, 0, Qt::AlignTop);
  errorRow->addWidget(error_, 1);
  column->addWidget(errorLine_);

  info_ = new QLabel(card);
  info_->setObjectName(QStringLiteral("auth-info"));
  info_->setTextFormat(Qt::PlainText);
  info_->setWordWrap(true);
  column->addWidget(info_);

  for (AuthField field : kFieldOrder) buildField(field, card);
  // Each field gets its row up front; a change of step hides and shows rows, so no edit is
  // destroyed or made anew.
  for (AuthField field : kFieldOrder) column->addWidget(fields_[static_cast<int>(field)].box);

  // rebuild and changeEvent take a null submit_ to mean the card is unfinished, so the labels and
  // fields they use must be made before it.
  submit_ = new BusyButton(authSubmitText(controller_->state().step), kSpinnerSize, card);
  submit_->setObjectName(QStringLiteral("auth-submit"));
  submit_->setProperty("variant", QStringLiteral("filled"));
  submit_->setMinimumHeight(kSubmitHeight);
  submit_->setAutoDefault(false);
  connect(submit_, &QPushButton::clicked, controller_, [this] {
    kit::startFlow("Signing in", this, controller_->submit());
  });
  column->addWidget(submit_);

  auto* links = new QVBoxLayout;
  links->setSpacing(4);
  for (AuthStep step : {AuthStep::signIn, AuthStep::create, AuthStep::code}) {
    // rebuild finds the shown links by object name, so a key must be unique across the steps; two
    // buttons with the same one would appear together.
    for (const AuthLink& link : authLinks(step)) {
      auto* button = new QPushButton(link.text, card);
      button->setObjectName(link.key);
      button->setProperty("variant", QStringLiteral("text"));
      button->setAutoDefault(false);
      // Copied, so the click handler does not depend on the link object.
      const AuthLinkAction action = link.action;
      connect(button, &QPushButton::clicked, controller_, [this, action] {
        kit::startFlow("Signing in", this, controller_->follow(action));
      });
      links->addWidget(button, 0, Qt::AlignHCenter);
      links_.push_back(button);
    }
  }
  column->addLayout(links);
  return card;
}

void AuthPage::buildField(AuthField field, QWidget* parent) {
  const AuthFieldInfo& info = anyInfo(field);
  // The enum value is the index into fields_, so the enumerators must stay within that array.
  FieldRow& row = fields_[static_cast<int>(field)];
  const AccountFieldView made = accountField(info.key, info.label, info.hidden, kFieldHeight, parent);
  row.box = made.box;
  row.edit = made.edit;
  row.message = made.message;
  switch (info.input) {
    case AuthInput::email:
      row.edit->setInputMethodHints(row.edit->inputMethodHints() | Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
      break;
    case AuthInput::number: row.edit->setInputMethodHints(row.edit->inputMethodHints() | Qt::ImhDigitsOnly); break;
    case AuthInput::text: break;
  }
  // Other fields keep a null eye, by which rebuild knows to leave their echo mode alone.
  if (info.hidden) {
    row.eye = row.edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    row.eye->setObjectName(info.key + QStringLiteral("-eye"));
    connect(row.eye, &QAction::triggered, controller_, [this] { controller_->toggleShowPassword(); });
  }
  // textEdited fires for typing but not for setText, so the texts rebuild writes do not come back
  // to the controller.
  connect(row.edit, &QLineEdit::textEdited, controller_,
          [this, field](const QString& text) { controller_->setText(field, text); });
  connect(row.edit, &QLineEdit::returnPressed, controller_, [this] {
    kit::startFlow("Signing in", this, controller_->submit());
  });
}

void AuthPage::paintIcons() {
  const Theme& theme = accountThemeOf(this);
  const double dpr = devicePixelRatioF();
  logo_->setPixmap(productLogo(this, kFallbackIconSize));
  errorIcon_->setPixmap(kit::renderIcon(assets::kIconFolder, QStringLiteral("error_outline"), QSize(20, 20),
                                        QColor(theme.status.danger), dpr));
  error_->setStyleSheet(colourCss(theme.status.danger));
  for (FieldRow& row : fields_) row.message->setStyleSheet(colourCss(theme.status.danger));
  // The eye icons are drawn in rebuild, so this is where they pick up the new palette.
  rebuild();
}

void AuthPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first field gets the focus only on the first show; later shows leave the focus where it
  // is.
  if (focused_) return;
  focused_ = true;
  fields_[static_cast<int>(authFields(controller_->state().step).front().field)].edit->setFocus();
}

void AuthPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A theme change repolishes; the icons and danger colours are drawn for the new palette.
  if (event->type() == QEvent::PaletteChange && submit_) paintIcons();
}

void AuthPage::rebuild() {
  if (!submit_) return;
  const AuthPageState& state = controller_->state();
  title_->setText(authTitle(state.step));
  const std::optional<QString> errorLine = state.errorLine();
  errorLine_->setVisible(errorLine.has_value());
  error_->setText(errorLine.value_or(QString()));
  info_->setVisible(state.info.has_value());
  info_->setText(state.info.value_or(QString()));

  for (AuthField field : kFieldOrder) {
    FieldRow& row = fields_[static_cast<int>(field)];
    const AuthFieldInfo* info = shownInfo(state.step, field);
    row.box->setVisible(info != nullptr);
    // A hidden row keeps its old text and message; they are brought up to date when a step shows
    // it again.
    if (!info) continue;
    // setText moves the cursor to the end. Typing x into ab to make axb stores axb in the state
    // first, so the texts match here and the cursor stays behind the x.
    if (row.edit->text() != state[field]) row.edit->setText(state[field]);
    row.edit->setPlaceholderText(info->hint);
    row.edit->setEnabled(!state.busy);
    const auto message = state.messageFor(*info);
    row.message->setVisible(message.has_value());
    row.message->setText(message.value_or(QString()));
    if (row.eye) {
      row.edit->setEchoMode(state.showPassword ? QLineEdit::Normal : QLineEdit::Password);
      showPasswordEye(row.eye, state.showPassword, this);
      row.eye->setEnabled(!state.busy);
    }
  }

  submit_->setEnabled(!state.busy);
  submit_->setLabel(authSubmitText(state.step));
  submit_->setBusy(state.busy);
  const auto& shownLinks = authLinks(state.step);
  for (QPushButton* button : links_) {
    const bool shown = std::any_of(shownLinks.begin(), shownLinks.end(),
                                   [&](const AuthLink& link) { return link.key == button->objectName(); });
    button->setVisible(shown);
    button->setEnabled(!state.busy);
  }
}

}  // namespace sorvia::ui
