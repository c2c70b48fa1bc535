#pragma once
// The frame of the signed-in application: the sidebar, the content (the root screen stack, or
// the open account section's page over it) and controller.overlay above both. The overlay view
// goes into the window's overlay host, so dialogs opened later still come above it.

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/kit/clock.h"
#include "ui/kit/screen_stack.h"
#include "ui/shell/account_section.h"
#include "ui/shell/app_sidebar.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_scope.h"

class QStackedLayout;

namespace sorvia::ui {

class AppShell : public QWidget {
  Q_OBJECT

 public:
  // Makes the stack's root screen, the project list.
  using ScreenFactory = std::function<QWidget*()>;
  // Makes the page of an open account section; without one the section shows an empty page.
  using AccountPageFactory = std::function<QWidget*(AccountSection)>;

  // controller, account, preferences and clock outlive the shell (the root view keeps them, so a
  // shell built again loses nothing); clock times the walk back to the project list.
  AppShell(ShellController* controller, std::shared_ptr<AccountService> account,
           std::shared_ptr<AppPreferences> preferences, const ScreenFactory& rootScreen, kit::Clock& clock,
           AccountPageFactory accountPage = {}, QWidget* parent = nullptr);
  ~AppShell() override;

  kit::ScreenStack* stack() const { return stack_; }
  AppSidebar* sidebar() const { return sidebar_; }
  ShellScope* scope() const { return scope_; }
  // The open account section's page, or none.
  QWidget* accountPage() const { return accountPage_; }

  // The sidebar's "Projects": pops back to the project list.
  QCoro::Task<> goToProjects();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void followAccountSection();
  void followOverlay();
  void logOut();

  QPointer<ShellController> controller_;
  std::shared_ptr<AccountService> account_;
  kit::Clock* clock_;
  AccountPageFactory accountPageFactory_;
  kit::ScreenStack* stack_ = nullptr;
  ShellScope* scope_ = nullptr;
  AppSidebar* sidebar_ = nullptr;
  QStackedLayout* content_ = nullptr;
  QPointer<QWidget> accountPage_;
  QPointer<QWidget> shownOverlay_;
};

}  // namespace sorvia::ui
