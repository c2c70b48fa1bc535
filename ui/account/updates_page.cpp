/*
 * Shows how the installed version stands against the newest one, with a status text, version
 * details and buttons. The constructor builds the fixed widgets once and keeps pointers to the
 * changing ones in Parts; follow() then fills them from the controller's state and rebuilds the
 * detail rows and the buttons. The first show or a click on Check again starts a check, and the
 * controller's changed signal brings control back to follow(). A palette change gets there through
 * paintInTheme().
 */
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "assets/assets.h"
#include "core/account/account_service.h"
#include "core/account/app_version.h"
#include "ui/account/account_area_controllers.h"
#include "ui/account/account_blocks.h"
#include "ui/account/account_pages.h"
#include "ui/account/busy_button.h"
#include "ui/account/page_parts.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

namespace {

// Used for both the spinner and the icon, so the texts beside them don't move when one takes the
// other's place.
constexpr int kStatusIcon = 28;

QColor toneColour(UpdatesPageState::Tone tone, const Theme& theme) {
  switch (tone) {
    case UpdatesPageState::Tone::success:
      return QColor(theme.status.success);
    case UpdatesPageState::Tone::primary:
      return QColor(theme.scheme.primary);
    case UpdatesPageState::Tone::danger:
      return QColor(theme.status.danger);
    case UpdatesPageState::Tone::warning:
      return QColor(theme.status.warning);
    // There is no default label, so compilers can warn when a tone is added without a colour.
    // none, or a value outside the enum, ends at the plain text colour below.
    case UpdatesPageState::Tone::none:
      break;
  }
  return QColor(theme.scheme.onSurface);
}

}  // namespace

// Plain pointers that own nothing: the widgets belong to their Qt parents. The null values last
// only until the constructor's body sets them, and follow() and paintInTheme() use them without a
// check.
class UpdatesPage::Parts {
 public:
  BusyCircle* spinner = nullptr;
  QLabel* icon = nullptr;
  QLabel* title = nullptr;
  QLabel* body = nullptr;
  QLabel* notes = nullptr;
  QWidget* rows = nullptr;
  QWidget* actions = nullptr;
  QFrame* divider = nullptr;
};

UpdatesPage::UpdatesPage(std::shared_ptr<AccountService> account, kit::Clock& clock, BrowserOpen open, QWidget* parent)
    : QWidget(parent),
      controller_(new UpdatesController(std::move(account), clock, this)),
      open_(std::move(open)),
      parts_(std::make_unique<Parts>()) {
  setObjectName(QStringLiteral("updates-page"));
  const Theme& theme = accountThemeOf(this);
  Parts& p = *parts_;

  auto* status = new QWidget(this);
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->setSpacing(12);
  p.spinner = new BusyCircle(kStatusIcon, status, 2.5);
  p.icon = new QLabel(status);
  p.icon->setFixedSize(kStatusIcon, kStatusIcon);
  statusRow->addWidget(p.spinner, 0, Qt::AlignTop);
  statusRow->addWidget(p.icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  p.title = accountText(QString(), theme.text.titleLarge, status);
  p.title->setObjectName(QStringLiteral("updates-status"));
  texts->addWidget(p.title);
  texts->addSpacing(4);
  p.body = accountText(QString(), theme.text.bodyMedium, status);
  texts->addWidget(p.body);
  p.notes = accountText(QString(), theme.text.bodyMedium, status);
  p.notes->setObjectName(QStringLiteral("updates-notes"));
  texts->addSpacing(8);
  texts->addWidget(p.notes);
  statusRow->addLayout(texts, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  p.divider = divider;
  p.rows = partHolder(this);
  p.actions = partHolder(this);
  auto* spacer = new QWidget(this);
  spacer->setFixedHeight(16);
  auto* gap = new QWidget(this);
  gap->setFixedHeight(12);
  auto* version = new AccountCard(QStringLiteral("Sorvia version"), std::nullopt,
                                  {status, spacer, divider, p.rows, gap, p.actions}, this);
  auto* how = new AccountCard(QStringLiteral("How updating works"), std::nullopt,
                              {accountText(QStringLiteral("Download the new version, close Sorvia, and open the new one. "
                                                          "Your projects, your account and your Google Drive connection "
                                                          "stay as they are."),
                                           theme.text.bodyMedium, this)},
                              this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new AccountGrid({version, how}, this));
  connect(controller_, &AccountAreaController::changed, this, &UpdatesPage::follow);
  // Has to come last, as it uses the parts set above. It ends in follow(), so this also draws the
  // first state before the page has started a check.
  paintInTheme();
}

// Defined here, where Parts is complete, because the unique_ptr needs the full type to delete it.
UpdatesPage::~UpdatesPage() = default;

void UpdatesPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Coming back to the page doesn't check again; after the first show, a new check comes from the
  // Check again button.
  if (checked_) return;
  checked_ = true;
  kit::startFlow("Checking for updates", this, controller_->check());
}

void UpdatesPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) paintInTheme();
}

void UpdatesPage::paintInTheme() {
  const Theme& theme = accountThemeOf(this);
  parts_->spinner->setColour(QColor(theme.scheme.primary));
  parts_->divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QColor(theme.surfaces.line).name()));
  // The icons are drawn in the theme's colours.
  follow();
}

void UpdatesPage::follow() {
  const UpdatesPageState& state = controller_->state();
  const Theme& theme = accountThemeOf(this);
  Parts& p = *parts_;
  const bool checking = state.check == UpdateCheck::checking;
  p.spinner->setVisible(checking);
  p.icon->setVisible(!checking);
  // The hidden icon keeps its old picture during a check and is drawn afresh once the check is
  // over.
  if (!checking) {
    p.icon->setPixmap(kit::renderIcon(assets::kIconFolder, state.icon(), {kStatusIcon, kStatusIcon},
                                      toneColour(state.tone(), theme), devicePixelRatioF()));
  }
  p.title->setText(state.title());
  p.body->setText(state.body());
  p.notes->setVisible(state.showsNotes());
  // showsNotes() may be true only when both version and notes are set, since both are read here
  // without a further check. Otherwise the label is emptied as well as hidden.
  p.notes->setText(state.showsNotes() ? QString::fromStdString(*state.version->notes) : QString());

  discardChildren(p.rows);
  const QString installed = QString::fromUtf8(kInstalledVersion.data(), static_cast<qsizetype>(kInstalledVersion.size()));
  p.rows->layout()->addWidget(new AccountRow(QStringLiteral("Installed"), installed, p.rows));
  // With no version, or a version without latest, the row is left out, so the card has between one
  // and three rows.
  if (state.version && state.version->latest) {
    p.rows->layout()->addWidget(new AccountRow(QStringLiteral("Newest"), QString::fromStdString(*state.version->latest), p.rows));
  }
  if (state.checkedAt) {
    p.rows->layout()->addWidget(new AccountRow(QStringLiteral("Last checked"), formatAccountDate(*state.checkedAt), p.rows));
  }

  discardChildren(p.actions);
  std::vector<QAbstractButton*> buttons;
  if (state.showsDownload()) {
    auto* download = new QPushButton(QStringLiteral("Download the update"), p.actions);
    download->setObjectName(QStringLiteral("updates-download"));
    download->setProperty(kVariantProperty, QStringLiteral("filled"));
    setButtonIcon(download, QStringLiteral("download"), QColor(theme.scheme.onPrimary));
    // The address came from the server: only an https one with a host is opened, else the site.
    const QString address = serverAddressOrSite(state.version ? state.version->downloadUrl : std::nullopt);
    connect(download, &QPushButton::clicked, this, [this, address] {
      kit::startFlow("Opening the download page", this, openOrTell(this, address, open_));
    });
    buttons.push_back(download);
  }
  auto* again = new QPushButton(QStringLiteral("Check again"), p.actions);
  again->setObjectName(QStringLiteral("updates-check"));
  setButtonIcon(again, QStringLiteral("refresh"), QColor(theme.scheme.primary));
  // The button is enabled or disabled only by a rebuild, so the controller has to report a change
  // both when a check starts and when it ends.
  again->setEnabled(state.checkEnabled());
  connect(again, &QPushButton::clicked, controller_, [this] {
    kit::startFlow("Checking for updates", this, controller_->check());
  });
  buttons.push_back(again);
  p.actions->layout()->addWidget(new AccountActions(buttons, p.actions));
}

}  // namespace sorvia::ui
