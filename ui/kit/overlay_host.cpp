/*
 * Stretches one widget over its parent and stacks views in it as child widgets, with Qt's child
 * order as the stacking order: the last child is on top. insert and remove change the children,
 * and updateVisibility then shows or hides the host by their count. The parent's resizes come in
 * through an event filter, and follow passes the new size on. Modality is a dynamic property on a
 * view, which hiddenByModal reads whenever the accessibility filters ask.
 */
#include "ui/kit/overlay_host.h"

#include <algorithm>

#include <QAction>
#include <QChildEvent>
#include <QEvent>
#include <QPointer>
#include <QShortcut>

#include "ui/kit/accessible_items.h"

namespace sorvia::kit {

namespace {
const char* const kModal = "sorvia_modal_view";
}

OverlayHost::OverlayHost(QWidget* parent) : QWidget(parent) {
  setObjectName("overlay-host");
  parent->installEventFilter(this);
  follow();
  hide();
  // The filters hold a guarded pointer, so a call after the host is gone answers false instead of
  // reaching a dead object.
  QPointer<OverlayHost> self(this);
  const auto hidden = [self](const QWidget* child) { return self && self->hiddenByModal(child); };
  setAccessibleChildFilter(parent, hidden);
  setAccessibleChildFilter(this, hidden);
}

void OverlayHost::setModal(QWidget* view, bool modal) {
  // A view that was never marked reads as false, so clearing it again tells the accessibility tree
  // nothing.
  if (!view || view->parentWidget() != this || view->property(kModal).toBool() == modal) return;
  view->setProperty(kModal, modal);
  accessibleChildrenChanged(parentWidget());
  accessibleChildrenChanged(this);
}

bool OverlayHost::hiddenByModal(const QWidget* widget) const {
  // The host holds the modal view but counts as outside it for isBeneath, so without this line the
  // dialog would be hidden along with its host.
  if (widget == this) return false;
  const QObjectList& stacking = children();
  // Walks from the top down, and the first modal view found decides. With children a, m1, b, m2
  // and both m1 and m2 modal, m2 hides a, m1 and b.
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    auto* view = qobject_cast<QWidget*>(*it);
    if (view && view->property(kModal).toBool()) return isBeneath(view, widget);
  }
  return false;
}

void OverlayHost::insert(QWidget* view) {
  // Changing the parent hides a widget, so show has to come after it.
  view->setParent(this);
  view->setGeometry(rect());
  view->show();
  view->raise();
  updateVisibility();
}

void OverlayHost::remove(QWidget* view) {
  if (!view || view->parentWidget() != this) return;
  // Must come before setParent(nullptr), because setModal ignores a view that is no longer a child
  // of this host.
  setModal(view, false);
  view->hide();
  view->setParent(nullptr);
  view->deleteLater();
  updateVisibility();
}

int OverlayHost::count() const {
  int views = 0;
  for (auto* child : children()) {
    if (child->isWidgetType()) ++views;
  }
  return views;
}

OverlayHost* OverlayHost::of(QWidget* widget) {
  QWidget* window = widget->window();
  if (auto* host = window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
  return new OverlayHost(window);
}

bool OverlayHost::isBeneath(const QWidget* view, const QWidget* widget) {
  if (!widget || !view || widget->window() != view->window()) return false;
  if (widget == view || view->isAncestorOf(widget)) return false;
  const QWidget* host = view->parentWidget();
  // Climbs to the host's direct child that holds widget, as only those have a place in the
  // stacking order. For a button in the child at index 0 and a view at index 1, 0 < 1 gives true.
  const QWidget* above = widget;
  while (above && above->parentWidget() != host) above = above->parentWidget();
  if (!above) return true;  // outside the overlay
  const QObjectList& stacking = host->children();
  return stacking.indexOf(const_cast<QWidget*>(above)) < stacking.indexOf(const_cast<QWidget*>(view));
}

bool OverlayHost::isShortcutBeneath(const QWidget* view, QObject* receiver, const QEvent* event) {
  if (event->type() != QEvent::Shortcut) return false;
  if (auto* shortcut = qobject_cast<QShortcut*>(receiver)) return isBeneath(view, qobject_cast<QWidget*>(shortcut->parent()));
  if (auto* action = qobject_cast<QAction*>(receiver)) {
    const auto owners = action->associatedObjects();
    // An action can be attached to several widgets; one of them beneath the view is enough.
    return std::any_of(owners.begin(), owners.end(), [view](QObject* owner) { return isBeneath(view, qobject_cast<QWidget*>(owner)); });
  }
  return false;
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) follow();
  return QWidget::eventFilter(watched, event);
}

void OverlayHost::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // Catches views that were deleted or given another parent without remove.
  if (event->type() == QEvent::ChildRemoved) updateVisibility();
}

void OverlayHost::follow() {
  setGeometry(parentWidget()->rect());
  for (auto* child : children()) {
    if (auto* view = qobject_cast<QWidget*>(child)) view->setGeometry(rect());
  }
}

void OverlayHost::updateVisibility() {
  const bool empty = count() == 0;
  setVisible(!empty);
  // Siblings added to the window since the last change would otherwise lie above the host.
  if (!empty) raise();
}

}  // namespace sorvia::kit
