#include "ui/shell/app_shell.h"

#include <exception>

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QStackedLayout>

#include "core/account/account_service.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/pool.h"
#include "ui/shell/pop_to_projects.h"
#include "ui/shell/sidebar_state.h"

namespace sorvia::ui {

AppShell::AppShell(ShellController* controller, std::shared_ptr<AccountService> account,
                   std::shared_ptr<AppPreferences> preferences, const ScreenFactory& rootScreen, kit::Clock& clock,
                   AccountPageFactory accountPage, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      account_(account),
      clock_(&clock),
      accountPageFactory_(std::move(accountPage)) {
  stack_ = new kit::ScreenStack;
  scope_ = new ShellScope(this, controller, std::move(account), std::move(preferences), stack_);
  const auto projects = [this] {
    kit::startFlow("Back to projects", this, goToProjects(), [this] { walkingToProjects_ = false; });
  };
  sidebar_ = new AppSidebar(controller, {projects, [this] { logOut(); }}, this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(sidebar_);
  auto* content = new QWidget(this);
  content_ = new QStackedLayout(content);
  content_->addWidget(stack_);
  row->addWidget(content, 1);

  if (controller_) {
    connect(controller_, &ShellController::accountSectionChanged, this, &AppShell::followAccountSection);
    connect(controller_, &ShellController::overlayChanged, this, &AppShell::followOverlay);
  }
  if (rootScreen) stack_->pushScreen(rootScreen());
  followAccountSection();
  followOverlay();
}

AppShell::~AppShell() {
  // The controller must not call back into a shell that is half gone, and the overlay view
  // must not stay over whatever the window shows next.
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
  if (shownOverlay_) kit::OverlayHost::of(shownOverlay_)->remove(shownOverlay_);
}

QCoro::Task<> AppShell::goToProjects() {
  // A second tap during the walk would ask the same screen's guard twice.
  if (walkingToProjects_) co_return;
  walkingToProjects_ = true;
  QPointer<AppShell> self(this);
  co_await popToProjects(QPointer<kit::ScreenStack>(stack_), delayOn(*clock_));
  if (self) self->walkingToProjects_ = false;
}

void AppShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  sidebar_->setSidebarWidth(sidebarWidthFor(event->size().width()));
}

void AppShell::followAccountSection() {
  const auto section = controller_ ? controller_->accountSection() : std::nullopt;
  if (accountPage_) {
    content_->removeWidget(accountPage_);
    accountPage_->hide();
    accountPage_->deleteLater();
    accountPage_ = nullptr;
  }
  if (!section) {
    // The stack comes back exactly as it was: it was only hidden.
    content_->setCurrentWidget(stack_);
    return;
  }
  accountPage_ = accountPageFactory_ ? accountPageFactory_(*section) : new QWidget;
  content_->addWidget(accountPage_);
  content_->setCurrentWidget(accountPage_);
}

void AppShell::followOverlay() {
  QWidget* view = controller_ ? controller_->overlay() : nullptr;
  if (view == shownOverlay_) return;
  if (shownOverlay_) kit::OverlayHost::of(shownOverlay_)->remove(shownOverlay_);
  shownOverlay_ = view;
  if (view) kit::OverlayHost::of(this)->insert(view);
}

void AppShell::logOut() {
  if (!account_) return;
  // Signing out talks to the credential store and the server; the gate hears of it through the
  // account service's listeners.
  kit::runOnPool(
      this, [account = account_] { account->signOut(); }, [] {},
      [](const std::exception_ptr&) {});
}

}  // namespace sorvia::ui
