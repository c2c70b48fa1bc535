#pragma once
// Popup menus drawn by the screens themselves, shown in the window's overlay: no nested event
// loop, the same look on every platform, and always inside the window.

#include <optional>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/kit/async.h"

namespace sorvia::kit {

// The colours a menu is drawn in. The theme sets them for each brightness; until then they
// come from the window's palette.
struct MenuColors {
  QColor surface;
  QColor onSurface;
  QColor onSurfaceVariant;
  QColor error;
  QColor disabled;
  QColor primary;
  QColor edge;
};
MenuColors menuColors(const QWidget* context);
void setMenuColors(const MenuColors& light, const MenuColors& dark);

struct WinMenuShape {
  double radius = 8;
  QColor edge;
};
WinMenuShape winMenuShape(const QWidget* context);

struct WinMenuOptions {
  bool checked = false;
  bool danger = false;
  bool enabled = true;
  QString key;       // the row's objectName when not empty
  QString shortcut;  // shown after the label when not empty
};

struct WinMenuItem {
  QIcon icon;
  QString label;
  QVariant value;
  WinMenuOptions options;
  QColor foreground;  // decided by enabled and danger
};

// The row colour: disabled wins over danger.
QColor menuItemForeground(const MenuColors& colors, bool danger, bool enabled);

template <class T>
WinMenuItem winMenuItem(const QWidget* context, const QIcon& icon, const QString& label, T value, WinMenuOptions options = {}) {
  const MenuColors colors = menuColors(context);
  QColor foreground = menuItemForeground(colors, options.danger, options.enabled);
  return WinMenuItem{icon, label, QVariant::fromValue(std::move(value)), std::move(options), foreground};
}

// Sizes of the menu and its rows.
namespace menu_metrics {
inline constexpr int kMinWidth = 230;
inline constexpr int kMaxWidth = 340;
inline constexpr int kRowHeight = 38;
inline constexpr int kPadding = 14;
inline constexpr int kIcon = 18;
inline constexpr int kIconGap = 12;
inline constexpr int kCheckGap = 12;
inline constexpr int kShortcutGap = 24;
inline constexpr int kVerticalPadding = 6;
}  // namespace menu_metrics

// The menu's rectangle for a popup of size at the anchor point, kept inside bounds: it opens
// below and to the right of the point, flips to the other side where it would not fit, and is
// pushed inside where neither side fits.
QRect placeMenu(QSize size, QPoint anchor, const QRect& bounds);

// The row's key order of moves: the next enabled row from current in direction step (+1, -1),
// wrapping; -1 when no row is enabled.
int nextEnabledRow(const std::vector<bool>& enabled, int current, int step);

class WinMenuPopup;

// Opens the menu with its corner at the global position; yields the chosen row's value, or none
// when dismissed (click outside, Esc) or when context was deleted before the answer.
Deferred<std::optional<QVariant>> openWinMenu(QWidget* context, QPoint globalPosition, std::vector<WinMenuItem> items);

template <class T>
QCoro::Task<std::optional<T>> showWinMenu(QWidget* context, QPoint globalPosition, std::vector<WinMenuItem> items) {
  auto value = co_await openWinMenu(context, globalPosition, std::move(items));
  if (!value || !value->template canConvert<T>()) co_return std::nullopt;
  co_return value->template value<T>();
}

}  // namespace sorvia::kit
