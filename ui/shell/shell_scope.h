#pragma once
// Makes the shell controller and the shared services reachable from every screen inside the
// shell: the scope hangs on the shell's widget and is found by walking up the parents.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui/kit/screen_stack.h"
#include "ui/shell/shell_controller.h"

namespace sorvia {
class AccountService;
class AppPreferences;
}  // namespace sorvia

namespace sorvia::ui {

class ShellScope : public QObject {
  Q_OBJECT

 public:
  // host: the widget that everything inside the shell descends from; the scope is its child.
  // stack: the root screen stack, which popToProjects walks.
  ShellScope(QWidget* host, ShellController* controller, std::shared_ptr<AccountService> account,
             std::shared_ptr<AppPreferences> preferences, kit::ScreenStack* stack);

  // The nearest scope at or above widget; none outside the shell.
  static ShellScope* scopeOf(const QWidget* widget);
  // That scope's controller, or none.
  static ShellController* maybeOf(const QWidget* widget);

  ShellController* controller() const { return controller_; }
  const std::shared_ptr<AccountService>& account() const { return account_; }
  const std::shared_ptr<AppPreferences>& preferences() const { return preferences_; }
  // None once the stack is gone.
  kit::ScreenStack* stack() const { return stack_; }

 private:
  QPointer<ShellController> controller_;
  std::shared_ptr<AccountService> account_;
  std::shared_ptr<AppPreferences> preferences_;
  QPointer<kit::ScreenStack> stack_;
};

}  // namespace sorvia::ui
