/*
 * Builds a centred card with a message, optional notes and two buttons, all driven by a shared
 * policy object. Both buttons hand their work to the pool, so the page stays responsive while a
 * browser opens or a check runs. The policy's listener and the end of a check both lead to
 * followPolicy(), which decides whether the check button is usable.
 */
#include "ui/app/update_required_page.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "customer/translations.h"
#include "ui/account/auth_page_parts.h"
#include "ui/kit/pool.h"
#include "ui/theme/theme.h"

namespace sorvia::app {

namespace {

constexpr int kMaxContentWidth = 456;
constexpr int kFallbackIconSize = 56;
constexpr int kButtonHeight = 48;

const ui::Theme& themeOf(const QWidget* widget) { return ui::buildTheme(ui::brightnessOf(widget->palette())); }

QString translated(const char* text) { return QString::fromStdString(t(text)); }

QLabel* centredText(const QString& text, const ui::TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(style.font());
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

UpdateRequiredPage::UpdateRequiredPage(std::shared_ptr<UpdatePolicy> policy, ui::BrowserOpen open, QWidget* parent)
    : QWidget(parent), policy_(std::move(policy)), open_(std::move(open)) {
  setObjectName(QStringLiteral("update-required-page"));
  // A QWidget subclass paints a style sheet background only with this attribute set.
  setAttribute(Qt::WA_StyledBackground);
  const ui::Theme& theme = themeOf(this);

  QVBoxLayout* column = ui::productPageColumn(this, kMaxContentWidth, logo_);
  QWidget* card = ui::productCard(QStringLiteral("update-card"), column->parentWidget(), 0);
  auto* inCard = static_cast<QVBoxLayout*>(card->layout());
  inCard->addWidget(centredText(translated("Please update Sorvia"), theme.text.headlineMedium, card));
  inCard->addSpacing(12);
  inCard->addWidget(centredText(
      translated("This version can no longer be used, to keep your data safe. Your projects and files are not lost."),
      theme.text.bodyMedium, card));
  // The notes are read once, while the page is built; a later change of the cached policy does not
  // alter the label.
  const auto cached = policy_->cachedPolicy();
  if (cached && cached->notes) {
    inCard->addSpacing(8);
    notes_ = centredText(QString::fromStdString(*cached->notes), theme.text.bodyMedium, card);
    notes_->setObjectName(QStringLiteral("update-notes"));
    // Without this QLabel guesses the format from the content, and notes that look like markup
    // would be drawn as rich text.
    notes_->setTextFormat(Qt::PlainText);
    inCard->addWidget(notes_);
  }
  inCard->addSpacing(24);
  auto* updateNow = new QPushButton(translated("Update now"), card);
  updateNow->setObjectName(QStringLiteral("update-now"));
  updateNow->setProperty("variant", QStringLiteral("filled"));
  updateNow->setMinimumHeight(kButtonHeight);
  connect(updateNow, &QPushButton::clicked, this, [this] {
    // The policy is read again at the click, so an address that arrived after the page was built
    // is the one opened.
    const auto known = policy_->cachedPolicy();
    const std::string address = ui::serverAddressOrSite(known ? known->downloadUrl : std::nullopt).toStdString();
    kit::runOnPool(
        this, [open = open_, address] { open(address); }, [] {}, [](const std::exception_ptr&) {});
  });
  inCard->addWidget(updateNow);
  inCard->addSpacing(8);
  checkAgain_ = new QPushButton(translated("I've updated, check again"), card);
  checkAgain_->setObjectName(QStringLiteral("update-check-again"));
  checkAgain_->setMinimumHeight(kButtonHeight);
  connect(checkAgain_, &QPushButton::clicked, this, [this] {
    // The policy says it is checking once the worker has begun; until then the button stays off.
    checkAgain_->setEnabled(false);
    // Success and failure both end in followPolicy(); without the failure handler a check that
    // throws would leave the button off.
    kit::runOnPool(
        this, [policy = policy_] { policy->check(); }, [this] { followPolicy(); },
        [this](const std::exception_ptr&) { followPolicy(); });
  });
  inCard->addWidget(checkAgain_);
  column->addWidget(card);

  listener_ = policy_->addListener(relay_.wrap([this] { followPolicy(); }));
  paintLogo();
  // A page built while a check is already running starts with its button off, because this reads
  // the policy instead of waiting for the listener.
  followPolicy();
}

UpdateRequiredPage::~UpdateRequiredPage() { policy_->removeListener(listener_); }

void UpdateRequiredPage::followPolicy() { checkAgain_->setEnabled(!policy_->checking()); }

void UpdateRequiredPage::paintLogo() { logo_->setPixmap(ui::productLogo(this, kFallbackIconSize)); }

void UpdateRequiredPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // logo_ is null until the constructor has built the column, so an earlier palette change is
  // passed over; the constructor paints the logo itself.
  if (event->type() == QEvent::PaletteChange && logo_) paintLogo();
}

}  // namespace sorvia::app
