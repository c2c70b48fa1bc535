/*
 * Answers Qt's accessibility queries for widgets that paint their own content. When Qt asks for a
 * widget's interface, the installed factory picks one by what it finds there: the AccessibleItems
 * base first, then a ControlHook child, then a FilterHook child. The interfaces hold little
 * themselves and ask the widget or its hook again at each question. Qt caches one interface per
 * object, so the setup calls also let go of one made too early. Views with a living interface
 * stand in a shared table, which later change notices consult before they send an event.
 */
#include "ui/kit/accessible_items.h"

#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace sorvia::kit {
namespace {

// A cast across to a sibling base class. It gives null while only the QWidget part of the view
// exists, as during QWidget's own constructor.
AccessibleItems* itemsOf(QWidget* view) { return view ? dynamic_cast<AccessibleItems*>(view) : nullptr; }

QAccessible::State stateOf(const AccessibleItem& item, QAccessible::State state) {
  state.selectable = item.selectable;
  state.selected = item.selected;
  state.checkable = item.checkable;
  state.checked = item.checked;
  state.disabled = !item.enabled;
  // Only raised, not cleared: a control whose description leaves current false keeps the focused
  // flag Qt worked out for the widget.
  if (item.current) state.focused = true;
  return state;
}

// One painted item. It has no object of its own: the view's interface keeps it by its key.
class ItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ItemInterface(QWidget* view, QString key) : view_(view), key_(std::move(key)) {}

  bool isValid() const override { return index() >= 0; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    const int at = index();
    if (at < 0) return {};
    // The cast needs no null check here or below: index() is negative whenever itemsOf finds
    // nothing.
    const AccessibleItem item = itemsOf(view_)->accessibleItem(at);
    if (t == QAccessible::Name) return item.name;
    if (t == QAccessible::Description) return item.description;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const int at = index();
    if (at < 0) return {};
    const QRect local = itemsOf(view_)->accessibleItem(at).rect;
    // An empty rect stays empty instead of becoming a place on the screen. Otherwise the view's
    // origin is added: an item at (10, 20) in a view whose corner is at (100, 200) is reported at
    // (110, 220).
    return local.isEmpty() ? QRect() : local.translated(view_->mapToGlobal(QPoint(0, 0)));
  }

  QAccessible::Role role() const override {
    const int at = index();
    return at < 0 ? QAccessible::NoRole : itemsOf(view_)->accessibleItem(at).role;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    const int at = index();
    if (at < 0) {
      state.invalid = true;
      return state;
    }
    const AccessibleItem item = itemsOf(view_)->accessibleItem(at);
    state.focusable = true;
    state.invisible = !view_->isVisible();
    state.offscreen = item.rect.isEmpty() || !view_->rect().intersects(item.rect);
    return stateOf(item, state);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Qt finds the actions only through this cast; with null here a reader would see an item
    // without any.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    const int at = index();
    return at < 0 ? QStringList() : itemsOf(view_)->accessibleItem(at).actions;
  }
  void doAction(const QString& action) override {
    const int at = index();
    // The item's actions are asked for anew, so a name it no longer offers does nothing.
    if (at >= 0 && actionNames().contains(action)) itemsOf(view_)->doAccessibleItemAction(at, action);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  const QString& key() const { return key_; }
  QWidget* view() const { return view_; }

 private:
  // Turns the key into today's position at each question. If the item before it goes, an item at
  // index 2 is found at 1 and this interface still speaks for it. A destroyed view or a key that
  // is gone gives -1, which the other methods answer with empty values.
  int index() const {
    AccessibleItems* items = itemsOf(view_);
    return items ? items->accessibleItemIndex(key_) : -1;
  }

  QPointer<QWidget> view_;
  QString key_;
};

class ItemView;
// The views whose interface exists, so a change of their items reaches it without making one.
QHash<const QWidget*, ItemView*>& liveViews() {
  static QHash<const QWidget*, ItemView*> views;
  return views;
}

// A painted view: its items first, then its child widgets (scroll bars, a viewport).
class ItemView : public QAccessibleWidget {
 public:
  ItemView(QWidget* view, AccessibleItems* items)
      : QAccessibleWidget(view, items->accessibleViewRole()), view_(view), items_(items) {
    liveViews().insert(view, this);
  }
  ~ItemView() override {
    // The pointer serves only as a table key here and is not followed.
    liveViews().remove(view_);
    // Items have no QObject whose end would remove their interfaces from Qt's cache, so the view's
    // interface must do it.
    for (const QAccessible::Id id : std::as_const(ids_)) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return items_->accessibleItemCount() + QAccessibleWidget::childCount(); }

  QAccessibleInterface* child(int index) const override {
    const int items = items_->accessibleItemCount();
    if (index < 0) return nullptr;
    // Indexes past the items belong to the child widgets: with 3 items, index 4 is widget child 1.
    if (index >= items) return QAccessibleWidget::child(index - items);
    const QString key = items_->accessibleItemKey(index);
    if (const auto found = ids_.constFind(key); found != ids_.constEnd()) return QAccessible::accessibleInterface(*found);
    auto* made = new ItemInterface(view_, key);
    // Registering puts the interface in Qt's cache and gives an id. Later calls for the same key
    // look that id up, so a reader gets the same object for as long as the item stays.
    ids_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const auto* item = dynamic_cast<const ItemInterface*>(child)) {
      // The view is compared too, as two views may use equal keys for different items.
      return item->view() == view_ ? items_->accessibleItemIndex(item->key()) : -1;
    }
    const int widget = QAccessibleWidget::indexOfChild(child);
    // The miss has to be caught before shifting: with 3 items, -1 + 3 would name the last item.
    return widget < 0 ? -1 : widget + items_->accessibleItemCount();
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // Screen coordinates become the view's own first. A painted item wins over a child widget at
    // the same point.
    if (const int item = items_->accessibleItemAt(view_->mapFromGlobal(QPoint(x, y))); item >= 0) return child(item);
    for (int i = 0, n = QAccessibleWidget::childCount(); i < n; ++i) {
      QAccessibleInterface* widget = QAccessibleWidget::child(i);
      if (widget && !widget->state().invisible && widget->rect().contains(x, y)) return widget;
    }
    return nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    if (const int item = items_->accessibleCurrentItem(); item >= 0) return child(item);
    return QAccessibleWidget::focusChild();
  }

  // Lets go of the interfaces of items that are gone.
  void prune() {
    for (auto it = ids_.begin(); it != ids_.end();) {
      // Asks the view which keys still exist, so it has to run after the view has changed its
      // items.
      if (items_->accessibleItemIndex(it.key()) >= 0) {
        ++it;
        continue;
      }
      QAccessible::deleteAccessibleInterface(*it);
      it = ids_.erase(it);
    }
  }

 private:
  QWidget* view_;
  AccessibleItems* items_;
  // Interfaces made so far, by item key; mutable because the const child() fills it on demand.
  mutable QHash<QString, QAccessible::Id> ids_;
};

// What setAccessibleControl gave the widget, kept as its child.
class ControlHook : public QObject {
 public:
  ControlHook(QWidget* widget, std::function<AccessibleItem()> describe, std::function<void(const QString&)> act)
      : QObject(widget), describe(std::move(describe)), act(std::move(act)) {}
  std::function<AccessibleItem()> describe;
  std::function<void(const QString&)> act;
};

ControlHook* hookOf(QWidget* widget) {
  // Searches direct children only. The class declares no Q_OBJECT, so dynamic_cast is used and not
  // qobject_cast.
  for (QObject* child : widget->children()) {
    if (auto* hook = dynamic_cast<ControlHook*>(child)) return hook;
  }
  return nullptr;
}

class ControlInterface : public QAccessibleWidget {
 public:
  ControlInterface(QWidget* widget, ControlHook* hook) : QAccessibleWidget(widget), hook_(hook) {}

  QString text(QAccessible::Text t) const override {
    if (hook_ && (t == QAccessible::Name || t == QAccessible::Description)) {
      const AccessibleItem item = hook_->describe();
      const QString& said = t == QAccessible::Name ? item.name : item.description;
      // An empty name or description falls through to what Qt says of the widget.
      if (!said.isEmpty()) return said;
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::Role role() const override { return hook_ ? hook_->describe().role : QAccessibleWidget::role(); }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (!hook_) return state;
    // Set whatever the widget's focus policy is; the description then overwrites the selection,
    // check and disabled flags.
    state.focusable = true;
    return stateOf(hook_->describe(), state);
  }
  QStringList actionNames() const override { return hook_ ? hook_->describe().actions : QStringList(); }
  void doAction(const QString& action) override {
    // A disabled widget ignores actions, even if its description still lists them.
    if (hook_ && widget()->isEnabled() && actionNames().contains(action)) hook_->act(action);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<ControlHook> hook_;
};

// What setAccessibleChildFilter gave the widget, kept as its child, with the role its interface
// had before.
class FilterHook : public QObject {
 public:
  FilterHook(QWidget* widget, std::function<bool(const QWidget*)> hides, QAccessible::Role role)
      : QObject(widget), hides(std::move(hides)), role(role) {}
  std::function<bool(const QWidget*)> hides;
  QAccessible::Role role;
};

FilterHook* filterOf(QWidget* widget) {
  for (QObject* child : widget->children()) {
    if (auto* hook = dynamic_cast<FilterHook*>(child)) return hook;
  }
  return nullptr;
}

// A widget whose children a screen reader meets only as far as its filter lets it: the same
// children Qt's own widget interface lists, less those the filter hides.
class FilteredChildren : public QAccessibleWidget {
 public:
  FilteredChildren(QWidget* widget, FilterHook* hook) : QAccessibleWidget(widget, hook->role), hook_(hook) {}

  int childCount() const override { return static_cast<int>(shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = shown();
    // The list is built anew at each call, so an index is good only until the children or the
    // filter's answers change; one past the end gives null.
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // An interface without a widget object casts to null, which the list does not hold, so the
    // answer is -1.
    return child ? static_cast<int>(shown().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
  }

 private:
  QList<QWidget*> shown() const {
    QList<QWidget*> out;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (!child || child->isWindow() || qobject_cast<QMenu*>(child) || qobject_cast<QFocusFrame*>(child) ||
          child->objectName() == QLatin1String("qt_rubberband") ||
          child->objectName() == QLatin1String("qt_spinbox_lineedit")) {
        continue;
      }
      // The filter is asked last, only about children that passed the checks above. With a label,
      // a menu and a button where it hides the label, the button alone is left, at index 0.
      // Without a filter function nothing more is hidden.
      if (hook_ && hook_->hides && hook_->hides(child)) continue;
      out.append(child);
    }
    return out;
  }

  QPointer<FilterHook> hook_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  // Null leaves the object to other factories and Qt's own. The type check is what makes the
  // static_cast below valid.
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (AccessibleItems* items = itemsOf(widget)) return new ItemView(widget, items);
  if (ControlHook* hook = hookOf(widget)) return new ControlInterface(widget, hook);
  if (FilterHook* hook = filterOf(widget)) return new FilteredChildren(widget, hook);
  return nullptr;
}

// An interface made for the widget before it was ready (a name set while it was being built
// asks for one) is let go, so the next question gets ours.
void dropEarlierInterface(QWidget* widget) {
  // The query returns the cached interface or makes one through the factory. One of our three
  // kinds stays; another kind is deleted, so that the next query runs the factory again.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
  if (made && !dynamic_cast<ItemView*>(made) && !dynamic_cast<ControlInterface*>(made) &&
      !dynamic_cast<FilteredChildren*>(made)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

}  // namespace

// Builds a description of each item until one contains the point; where rects overlap, the lowest
// index wins.
int AccessibleItems::accessibleItemAt(QPoint local) const {
  for (int i = 0, n = accessibleItemCount(); i < n; ++i) {
    if (accessibleItem(i).rect.contains(local)) return i;
  }
  return -1;
}

int AccessibleItems::accessibleCurrentItem() const {
  for (int i = 0, n = accessibleItemCount(); i < n; ++i) {
    if (accessibleItem(i).current) return i;
  }
  return -1;
}

void setAccessibleControl(QWidget* widget, std::function<AccessibleItem()> describe,
                          std::function<void(const QString& action)> act) {
  // The factory has to be in place before dropEarlierInterface queries the widget, or that query
  // could not give our kind.
  installAccessibleItems();
  delete hookOf(widget);
  new ControlHook(widget, std::move(describe), std::move(act));
  dropEarlierInterface(widget);
}

namespace {

// A static inside the function, empty until setAccessibleEventWitness fills it.
std::function<void(QAccessibleEvent&)>& witness() {
  static std::function<void(QAccessibleEvent&)> heard;
  return heard;
}

void tell(QAccessibleEvent& event) {
  if (witness()) witness()(event);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void setAccessibleChildFilter(QWidget* widget, std::function<bool(const QWidget* child)> hides) {
  installAccessibleItems();
  // Keeps the role Qt's own interface gives the widget (a window's, a plain container's).
  QAccessibleInterface* before = QAccessible::queryAccessibleInterface(widget);
  // Read before the old interface and hook go. On a repeated call the interface is a
  // FilteredChildren that carries the first role, so the role survives.
  const QAccessible::Role role = before ? before->role() : QAccessible::Client;
  delete filterOf(widget);
  new FilterHook(widget, std::move(hides), role);
  // Deleted whatever its kind, since even a FilteredChildren would still point at the hook just
  // deleted.
  if (before) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
}

void accessibleChildrenChanged(QWidget* widget) {
  QAccessibleEvent changed(widget, QAccessible::ObjectReorder);
  tell(changed);
}

void accessibleItemsChanged(QWidget* view) {
  ItemView* shown = liveViews().value(view);
  if (!shown) return;
  // Pruned before the event, so whoever reacts to it no longer finds interfaces of items that are
  // gone.
  shown->prune();
  QAccessibleEvent changed(view, QAccessible::ObjectReorder);
  tell(changed);
}

void accessibleItemFocused(QWidget* view, int index) {
  // Depends on accessibility being active and not on the view's interface existing, and goes
  // straight to Qt without passing the witness.
  if (!QAccessible::isActive() || index < 0) return;
  QAccessibleEvent focused(view, QAccessible::Focus);
  // An item's index serves as the child index because ItemView lists the items before the child
  // widgets.
  focused.setChild(index);
  QAccessible::updateAccessibility(&focused);
}

bool accessibleItemsFollowed(const QWidget* view) { return liveViews().contains(view); }

void accessibleItemEvent(QWidget* view, int index, QAccessible::Event type) {
  if (index < 0 || !accessibleItemsFollowed(view)) return;
  QAccessibleEvent event(view, type);
  event.setChild(index);
  tell(event);
}

void accessibleItemCheckedChanged(QWidget* view, int index) {
  if (index < 0 || !accessibleItemsFollowed(view)) return;
  QAccessible::State changed;
  // Marks which flag changed, not its new value: it is true for unchecking as well, and the value
  // is read from state().
  changed.checked = true;
  QAccessibleStateChangeEvent event(view, changed);
  event.setChild(index);
  tell(event);
}

void setAccessibleEventWitness(std::function<void(QAccessibleEvent&)> heard) { witness() = std::move(heard); }

void installAccessibleItems(QWidget* view) {
  // The static's initializer runs once, so any number of views share a single installed factory.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
  if (view) dropEarlierInterface(view);
}

}  // namespace sorvia::kit
