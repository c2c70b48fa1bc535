/*
 * Finds the shell's shared objects for a widget by climbing its parents until one of them has a
 * scope as a direct child.
 */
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
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    // Direct children only: a recursive search from a common ancestor could pick up a scope from
    // another branch.
    if (auto* scope = at->findChild<ShellScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  }
  return nullptr;
}

ShellController* ShellScope::maybeOf(const QWidget* widget) {
  ShellScope* scope = scopeOf(widget);
  return scope ? scope->controller() : nullptr;
}

}  // namespace sorvia::ui
