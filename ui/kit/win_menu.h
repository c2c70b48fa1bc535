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

// The row colour: disabled wins over danger.
QColor menuItemForeground(const MenuColors& colors, bool danger, bool enabled);

// One row of a menu. Made by winMenuItem, then refined:
// winMenuItem(this, icon, "Delete", Action::remove).danger().key("more-delete").
class WinMenuItem {
 public:
  WinMenuItem(QIcon icon, QString label, QVariant value, MenuColors colors)
      : icon_(std::move(icon)), label_(std::move(label)), value_(std::move(value)), colors_(std::move(colors)) {}
  // A thin line between groups of rows; it cannot be chosen and the keys pass over it.
  static WinMenuItem divider(MenuColors colors) {
    WinMenuItem item({}, {}, {}, std::move(colors));
    item.divider_ = true;
    item.enabled_ = false;
    return item;
  }

  WinMenuItem& checked(bool on = true) { checked_ = on; return *this; }
  WinMenuItem& danger(bool on = true) { danger_ = on; return *this; }
  WinMenuItem& enabled(bool on) { enabled_ = on; return *this; }
  // The row's objectName.
  WinMenuItem& key(QString key) { key_ = std::move(key); return *this; }
  // Shown after the label (and after the check mark).
  WinMenuItem& shortcut(QString text) { shortcut_ = std::move(text); return *this; }

  const QIcon& icon() const { return icon_; }
  const QString& label() const { return label_; }
  const QVariant& value() const { return value_; }
  const MenuColors& colors() const { return colors_; }
  bool isChecked() const { return checked_; }
  bool isDanger() const { return danger_; }
  bool isEnabled() const { return enabled_; }
  bool isDivider() const { return divider_; }
  const QString& keyName() const { return key_; }
  const QString& shortcutText() const { return shortcut_; }
  QColor foreground() const { return menuItemForeground(colors_, danger_, enabled_); }

 private:
  QIcon icon_;
  QString label_;
  QVariant value_;
  MenuColors colors_;
  bool checked_ = false;
  bool danger_ = false;
  bool enabled_ = true;
  bool divider_ = false;
  QString key_;
  QString shortcut_;
};

template <class T>
WinMenuItem winMenuItem(const QWidget* context, const QIcon& icon, const QString& label, T value) {
  return WinMenuItem(icon, label, QVariant::fromValue(std::move(value)), menuColors(context));
}

inline WinMenuItem winMenuDivider(const QWidget* context) { return WinMenuItem::divider(menuColors(context)); }

// Sizes of the menu and its rows.
namespace menu_metrics {
inline constexpr int kMinWidth = 230;
inline constexpr int kMaxWidth = 340;
inline constexpr int kRowHeight = 38;
inline constexpr int kDividerHeight = 16;
inline constexpr int kPadding = 14;
inline constexpr int kIcon = 18;
inline constexpr int kIconGap = 12;
inline constexpr int kCheckGap = 12;
inline constexpr int kShortcutGap = 24;
inline constexpr int kVerticalPadding = 6;
}  // namespace menu_metrics

// Where a row of the given size draws its parts, left to right: icon, label (taking what is
// left), check mark, shortcut text. Empty rectangles for parts the row does not have.
struct WinMenuRowParts {
  QRect icon, label, check, shortcut;
};
WinMenuRowParts menuRowParts(QSize row, bool checked, int shortcutWidth);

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
