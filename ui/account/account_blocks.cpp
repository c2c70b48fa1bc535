/*
 * Builds the shared pieces of the account pages: cards, label and value rows, button groups,
 * notices and input fields, all coloured from the palette of the widget they sit in. Cards, rows
 * and button groups derive from NarrowAware, which watches the top-level window and calls
 * applyNarrow() when its width crosses the narrow limit. Each of them calls followWindow() at the
 * end of its constructor, once the parts that applyNarrow() uses exist. Widgets belong to their Qt
 * parents, so the raw pointers here own nothing.
 */
#include "ui/account/account_blocks.h"

#include <array>
#include <chrono>

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "assets/assets.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

namespace {

constexpr int kCardGap = 16;
constexpr int kCardPadding = 24;
constexpr int kCardPaddingNarrow = 16;
constexpr int kRowLabelWidth = 140;
constexpr int kNoticeIcon = 20;

void clearLayout(QWidget* widget) {
  // Deleting a layout leaves its widgets with their parent.
  delete widget->layout();
}

}  // namespace

// The width of the whole window counts, not that of the widget, so all parts of one window switch
// together. A null context counts as wide.
bool isNarrowScreen(const QWidget* context) { return context && isNarrowWidth(context->window()->width()); }

// Works on a copy, so the account area's button height does not reach other users of the theme.
Theme withAccountControls(const Theme& theme) {
  Theme copy = theme;
  copy.metrics.buttonMinHeight = kAccountButtonMinHeight;
  return copy;
}

// The sheet applies to root and everything below it. extraRules come last, so they win over the
// button rule where both have equal specificity.
void useAccountControls(QWidget* root, const QString& extraRules) {
  const Theme theme = withAccountControls(accountThemeOf(root));
  const QString sheet =
      QStringLiteral("QPushButton { min-height: %1px; min-width: 0px; }\n").arg(theme.metrics.buttonMinHeight) + extraRules;
  // Setting the same sheet again would only polish the widgets once more.
  if (root->styleSheet() != sheet) root->setStyleSheet(sheet);
}

QString formatAccountDate(Timestamp time) {
  static const std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // floor rounds towards the past also for times before 1970, where a plain cast would round
  // towards zero and could move a time just before midnight into the next day.
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
  const QDate date = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime).date();
  // Months count from 1 and the table from 0: 5 March 2024 reads kMonths[2] and gives "5 Mar
  // 2024". The day is that of the computer's time zone, while the month names stay English in
  // every locale.
  return QStringLiteral("%1 %2 %3").arg(date.day()).arg(QLatin1String(kMonths[date.month() - 1])).arg(date.year());
}

// context is dereferenced, so it must not be null, unlike in isNarrowScreen().
const Theme& accountThemeOf(const QWidget* context) { return buildTheme(brightnessOf(context->palette())); }

QLabel* accountText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Names and server messages pass through here; as plain text, any markup in them is shown
  // literally instead of being rendered.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QLabel* accountText(const QString& text, const TextStyle& style, QWidget* parent) {
  QLabel* label = accountText(text, parent);
  label->setFont(style.font());
  return label;
}

// Does not call followWindow(): during this constructor a virtual call cannot reach the derived
// applyNarrow(), and the derived members do not exist yet.
NarrowAware::NarrowAware(QWidget* parent) : QWidget(parent) {}

// Moves the event filter when the widget has come under another window, then applies the layout
// only if it differs from the last one. applied_ forces the first call through, since narrow_
// alone cannot tell "wide" from "not yet laid out".
void NarrowAware::followWindow() {
  QWidget* window = this->window();
  if (window != window_) {
    // Without this, resizing the former window would still be reported to this widget.
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window != this) window->installEventFilter(this);
  }
  const bool narrow = isNarrowScreen(this);
  if (applied_ && narrow == narrow_) return;
  applied_ = true;
  narrow_ = narrow;
  applyNarrow(narrow);
}

bool NarrowAware::event(QEvent* event) {
  // A parent change is sent to the moved widget itself, not to its descendants. A part whose
  // ancestor was moved into another window therefore catches up when it is shown.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) followWindow();
  return QWidget::event(event);
}

bool NarrowAware::eventFilter(QObject* watched, QEvent* event) {
  // The window already has its new width when the resize event arrives. The event is only
  // observed: the base call lets it go on to the window.
  if (watched == window_ && event->type() == QEvent::Resize) followWindow();
  return QWidget::eventFilter(watched, event);
}

AccountGrid::AccountGrid(const std::vector<QWidget*>& cards, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kCardGap);
  for (QWidget* card : cards) column->addWidget(card);
  // The stretch takes the spare height, so the cards keep to the top instead of spreading out.
  column->addStretch(1);
}

AccountCard::AccountCard(const QString& title, const std::optional<QString>& description,
                         const std::vector<QWidget*>& content, QWidget* parent)
    : NarrowAware(parent), box_(new QFrame(this)) {
  const Theme& theme = accountThemeOf(this);
  QFrame* box = box_;
  box->setProperty(kVariantProperty, QStringLiteral("card"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(box);
  auto* column = new QVBoxLayout(box);
  // No automatic spacing, because the gaps differ: 4 between title and description, 16 before the
  // content.
  column->setSpacing(0);
  column->setAlignment(Qt::AlignTop);
  column->addWidget(accountText(title, theme.text.titleMedium, box));
  if (description) {
    column->addSpacing(4);
    QLabel* text = accountText(*description, theme.text.bodyMedium, box);
    text->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(text);
  }
  column->addSpacing(16);
  for (QWidget* part : content) column->addWidget(part);
  // Must come after box has its layout, since applyNarrow() sets the margins on it.
  followWindow();
}

void AccountCard::applyNarrow(bool narrow) {
  const int padding = narrow ? kCardPaddingNarrow : kCardPadding;
  box_->layout()->setContentsMargins(padding, padding, padding, padding);
}

AccountRow::AccountRow(const QString& label, const QString& value, QWidget* parent)
    : NarrowAware(parent), label_(accountText(label, this)), value_(accountText(value, this)) {
  label_->setForegroundRole(QPalette::PlaceholderText);
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  followWindow();
}

void AccountRow::applyNarrow(bool narrow) {
  const Theme& theme = accountThemeOf(this);
  // A widget that already has a layout does not accept a second one, so the old one goes first.
  // The two labels survive and are placed again.
  clearLayout(this);
  QBoxLayout* layout = nullptr;
  if (narrow) {
    layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    label_->setFont(theme.text.bodySmall.font());
    // The wide form fixes the label at 140 pixels through both its minimum and maximum width; both
    // must be lifted, or the label would stay that narrow when stacked above the value.
    label_->setMinimumWidth(0);
    label_->setMaximumWidth(QWIDGETSIZE_MAX);
    layout->addWidget(label_);
    layout->addWidget(value_);
  } else {
    layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    label_->setFont(theme.text.bodyMedium.font());
    label_->setFixedWidth(kRowLabelWidth);
    layout->addWidget(label_, 0, Qt::AlignTop);
    layout->addWidget(value_, 1, Qt::AlignTop);
  }
  value_->setFont(theme.text.bodyMedium.font());
  layout->setContentsMargins(0, 8, 0, 8);
}

AccountActions::AccountActions(const std::vector<QAbstractButton*>& buttons, QWidget* parent) : NarrowAware(parent) {
  for (QAbstractButton* button : buttons) {
    // The buttons become children at once, so they are owned here whichever layout is in place.
    // Each pointer is dereferenced and must not be null.
    button->setParent(this);
    buttons_.emplace_back(button);
  }
  followWindow();
}

void AccountActions::applyNarrow(bool narrow) {
  clearLayout(this);
  QLayout* layout = nullptr;
  if (narrow) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    layout = column;
  } else {
    layout = new kit::FlowLayout(this, 12, 8);
  }
  layout->setContentsMargins(0, 0, 0, 0);
  for (const auto& button : buttons_) {
    // The constructor needs real buttons, so an entry can be null only if it became so later; it
    // is left out of the new layout.
    if (!button) continue;
    // In the narrow column each button fills the full width; in the flow it keeps its natural
    // width. The height is fixed in both.
    button->setSizePolicy(narrow ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(button);
  }
}

AccountNotice::AccountNotice(const QString& message, bool error, const QString& key, QWidget* parent)
    : QWidget(parent), error_(error), icon_(new QLabel(this)), message_(accountText(message, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  icon_->setFixedSize(kNoticeIcon, kNoticeIcon);
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addWidget(message_, 1, Qt::AlignTop);
  if (!key.isEmpty()) message_->setObjectName(key);
  paintInTheme();
}

void AccountNotice::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The colour is baked into the icon's pixmap and the label's style sheet, so neither follows a
  // switch between light and dark unless it is made again.
  if (event->type() == QEvent::PaletteChange) paintInTheme();
}

void AccountNotice::paintInTheme() {
  const Theme& theme = accountThemeOf(this);
  const QColor colour(error_ ? theme.status.danger : theme.status.success);
  message_->setFont(theme.text.bodyMedium.font());
  message_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
  // The device pixel ratio is passed along so that the icon can be drawn sharply on scaled
  // screens.
  icon_->setPixmap(kit::renderIcon(assets::kIconFolder,
                                   error_ ? QStringLiteral("error_outline") : QStringLiteral("check_circle_outline"),
                                   {kNoticeIcon, kNoticeIcon}, colour, devicePixelRatioF()));
}

// Returns the parts for the caller to wire up. parent must not be null, because the theme is read
// from it, and it owns the box and thereby the rest.
AccountFieldView accountField(const QString& key, const QString& label, bool secret, int editHeight, QWidget* parent) {
  const Theme& theme = accountThemeOf(parent);
  AccountFieldView view;
  view.box = new QWidget(parent);
  auto* column = new QVBoxLayout(view.box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  QLabel* title = accountText(label, theme.text.labelLarge, view.box);
  column->addWidget(title);
  view.edit = new QLineEdit(view.box);
  view.edit->setObjectName(key);
  // The buddy link ties the label to the edit, which also lets assistive technology announce the
  // edit by its label.
  title->setBuddy(view.edit);
  view.edit->setMinimumHeight(editHeight);
  if (secret) {
    view.edit->setEchoMode(QLineEdit::Password);
    // The echo mode only masks the text on screen; the hints ask input methods not to predict or
    // remember it.
    view.edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  }
  column->addWidget(view.edit);
  view.message = accountText(QString(), theme.text.bodySmall, view.box);
  // The name derives from the field's key: "email" gives "email-error".
  view.message->setObjectName(key + QStringLiteral("-error"));
  setVariant(view.message, QStringLiteral("danger"));
  // A hidden widget takes no room in the layout, so the field stays compact until there is an
  // error to show.
  view.message->hide();
  column->addWidget(view.message);
  return view;
}

// Icon and text name what a click will do, not the present state: while the password is shown,
// they offer to hide it.
void showPasswordEye(QAction* eye, bool shown, const QWidget* context) {
  const QColor colour(accountThemeOf(context).scheme.onSurfaceVariant);
  eye->setIcon(kit::tintedIcon(assets::kIconFolder,
                               shown ? QStringLiteral("visibility_off_outlined") : QStringLiteral("visibility_outlined"),
                               colour));
  eye->setToolTip(shown ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
  eye->setText(eye->toolTip());
}

}  // namespace sorvia::ui
