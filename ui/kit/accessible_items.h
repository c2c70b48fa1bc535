#pragma once
// Accessibility for what the screens draw themselves. A view that paints its items (tiles,
// strips, a filmstrip) shows them to a screen reader one by one, as Qt's own item views do;
// a widget that is one control of its own drawing (a menu row, a panel row) is seen as that
// control. Each gives a name, a role, a state and actions; the first action is the default
// one, which a screen reader offers as "activate".

#include <functional>
#include <optional>

#include <QAccessible>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace sorvia::kit {

// What a screen reader is told of one item or control.
struct AccessibleItem {
  QString name;
  QString description;
  QAccessible::Role role = QAccessible::ListItem;
  QRect rect;  // in the view's coordinates; an item's own, unused for a control
  bool enabled = true;
  bool selectable = false;
  bool selected = false;
  bool checkable = false;
  bool checked = false;
  bool current = false;  // the keyboard's place in the view
  // QAccessibleActionInterface's names; the first is the default.
  QStringList actions;
};

inline AccessibleItem accessibleRole(QAccessible::Role role) {
  AccessibleItem item;
  item.role = role;
  return item;
}

// A painted view's items. The view widget derives from this as well; items are told apart by
// a key that stays theirs while they are shown, so a screen reader keeps its place when the
// view changes around it.
class AccessibleItems {
 public:
  virtual ~AccessibleItems() = default;
  virtual QAccessible::Role accessibleViewRole() const { return QAccessible::List; }
  virtual int accessibleItemCount() const = 0;
  virtual QString accessibleItemKey(int index) const = 0;
  // -1 when no item has the key now.
  virtual int accessibleItemIndex(const QString& key) const = 0;
  virtual AccessibleItem accessibleItem(int index) const = 0;
  virtual void doAccessibleItemAction(int index, const QString& action) = 0;
  // The item at a point of the view and the keyboard's item, -1 for none. These ask every
  // item; a view of many items answers from its geometry and its cursor instead.
  virtual int accessibleItemAt(QPoint local) const;
  virtual int accessibleCurrentItem() const;
};

// Makes widget, which draws a control of its own, seen as that control: describe is asked at
// every question, act carries out an action by its name.
void setAccessibleControl(QWidget* widget, std::function<AccessibleItem()> describe,
                          std::function<void(const QString& action)> act);

// Makes widget's child widgets for which hides answers true absent to a screen reader: they are
// not among widget's children, so a reader walking the tree never meets them. hides is asked
// at every question; call accessibleChildrenChanged when its answers change.
void setAccessibleChildFilter(QWidget* widget, std::function<bool(const QWidget* child)> hides);
// The children widget shows to a screen reader changed.
void accessibleChildrenChanged(QWidget* widget);

// The items of view changed (added, gone, selected): a screen reader that follows it hears
// of it, and the interfaces of items that are gone are let go.
void accessibleItemsChanged(QWidget* view);
// The keyboard's place in view moved to the item.
void accessibleItemFocused(QWidget* view, int index);
// Whether a screen reader follows view: it has asked for the view's interface, so changes of
// its items are worth telling.
bool accessibleItemsFollowed(const QWidget* view);
// One item of view was added (QAccessible::ObjectCreated), is about to go while it still
// answers (ObjectDestroyed), or has a new name or description (NameChanged,
// DescriptionChanged). Told only while a screen reader follows view.
void accessibleItemEvent(QWidget* view, int index, QAccessible::Event event);
// One item's checked state changed.
void accessibleItemCheckedChanged(QWidget* view, int index);
// Hears every event the painted views tell, as they tell it, before the toolkit hands it on.
// The toolkit hands events on (to a screen reader, or an update handler) only while a reader
// is active, which no test platform makes it; tests listen here. None: nobody listens.
void setAccessibleEventWitness(std::function<void(QAccessibleEvent&)> witness);

// Installs the interfaces' factory; a view calls it once it is built, with itself, so that an
// interface asked for while it was being built gives way to its own.
void installAccessibleItems(QWidget* view = nullptr);

}  // namespace sorvia::kit
