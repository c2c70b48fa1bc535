#include "ui/shell/shell_scope.h"

namespace sorvia::ui {

ShellScope::ShellScope(QWidget* host, ShellController* controller, std::shared_ptr<AccountService> account,
                       std::shared_ptr<AppPreferences> preferences, kit::ScreenStack* stack)
    : QObject(host),
      controller_(controller),
      account_(std::move(account)),
      preferences_(std::move(preferences)),
      stack_(stack) {}

ShellScope* ShellScope::scopeOf(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    if (auto* scope = at->findChild<ShellScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  }
  // Dialogs, menus and the overlay view sit in the window's overlay host, beside the shell
  // rather than inside it; a window holds one shell at most.
  if (widget->window() != widget) return widget->window()->findChild<ShellScope*>();
  return nullptr;
}

ShellController* ShellScope::maybeOf(const QWidget* widget) {
  ShellScope* scope = scopeOf(widget);
  return scope ? scope->controller() : nullptr;
}

}  // namespace sorvia::ui
