#pragma once
// Makes the shell controller and the shared services reachable from every screen inside the
// shell: the scope hangs on the shell's widget and is found by walking up the parents.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QWidget>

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
  ShellScope(QWidget* host, ShellController* controller, std::shared_ptr<AccountService> account,
             std::shared_ptr<AppPreferences> preferences);

  // The nearest scope at or above widget; none outside the shell.
  static ShellScope* scopeOf(const QWidget* widget);
  // That scope's controller, or none.
  static ShellController* maybeOf(const QWidget* widget);

  ShellController* controller() const { return controller_; }
  const std::shared_ptr<AccountService>& account() const { return account_; }
  const std::shared_ptr<AppPreferences>& preferences() const { return preferences_; }

 private:
  QPointer<ShellController> controller_;
  std::shared_ptr<AccountService> account_;
  std::shared_ptr<AppPreferences> preferences_;
};

}  // namespace sorvia::ui
