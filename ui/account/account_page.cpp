/*
 * Frames one account section as a scrolling page under its title, in a screen stack of its own.
 * Construction leaves an empty layout; the first Show or Polish event runs build, which looks up
 * the shell's account service and preferences and chooses the section's page. After that, palette
 * changes recolour the surface through paintInTheme, which build also calls once.
 */
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>

#include "ui/account/account_blocks.h"
#include "ui/account/account_pages.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/steady_scroll_area.h"
#include "ui/shell/shell_scope.h"

namespace sorvia::ui {

namespace {

constexpr int kFrameMargin = 24;

// The page shown in the profile section outside a signed-in shell.
QWidget* noAccountPage(QWidget* parent) {
  const Theme& theme = accountThemeOf(parent);
  return accountText(QStringLiteral("Sign in to Sorvia to see this page."), theme.text.bodyMedium, parent);
}

}  // namespace

AccountPage::AccountPage(AccountSection section, kit::Clock& clock, BrowserOpen open, QWidget* parent)
    : QWidget(parent), section_(section), clock_(clock), open_(std::move(open)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

bool AccountPage::event(QEvent* event) {
  // Built once it is in its shell, where the account service and the preferences are found.
  if (!built_ && (event->type() == QEvent::Show || event->type() == QEvent::Polish)) build();
  return QWidget::event(event);
}

void AccountPage::build() {
  // Set before any child is made, so that a Show or Polish arriving during the build cannot start
  // a second one.
  built_ = true;
  const ShellScope* scope = ShellScope::scopeOf(this);
  // Outside a shell both stay null: the settings and updates pages are handed the null account,
  // while profile falls back to noAccountPage.
  std::shared_ptr<AccountService> account = scope ? scope->account() : nullptr;
  std::shared_ptr<AppPreferences> preferences = scope ? scope->preferences() : nullptr;
  const QString name = accountSectionName(section_);

  auto* stack = new kit::ScreenStack(this);
  stack->setObjectName(QStringLiteral("account-nav-") + name);
  layout()->addWidget(stack);

  auto* scroll = new kit::SteadyScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* surface = new QWidget;
  surface->setObjectName(QStringLiteral("account-page-") + name);
  surface->setAttribute(Qt::WA_StyledBackground);
  // paintInTheme does nothing without surface_ and selects by object name, so both must be set
  // before it runs.
  surface_ = surface;
  paintInTheme();
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
  column->setSpacing(16);
  column->addWidget(accountText(accountSectionTitle(section_), accountThemeOf(this).text.headlineSmall, surface));
  QWidget* page = nullptr;
  switch (section_) {
    case AccountSection::settings:
      page = new SettingsPage(account, preferences, clock_, open_, surface);
      break;
    case AccountSection::profile:
      page = account ? static_cast<QWidget*>(new ProfilePage(account, surface)) : noAccountPage(surface);
      break;
    case AccountSection::updates:
      page = new UpdatesPage(account, clock_, open_, surface);
      break;
  }
  column->addWidget(page);
  column->addStretch(1);
  // The scroll area takes ownership of the surface here. Its layout must already be set, or it
  // would not become visible.
  scroll->setWidget(surface);
  stack->pushScreen(scroll);
}

void AccountPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) paintInTheme();
}

// The #name selector keeps the colour off the widgets inside the surface. A palette change before
// build finds no surface and is ignored.
void AccountPage::paintInTheme() {
  if (!surface_) return;
  useAccountControls(surface_, QStringLiteral("#%1 { background: %2; }")
                                   .arg(surface_->objectName(), QColor(accountThemeOf(this).surfaces.windowBackground).name()));
}

QWidget* makeAccountPage(AccountSection section, kit::Clock& clock) { return new AccountPage(section, clock); }

}  // namespace sorvia::ui
