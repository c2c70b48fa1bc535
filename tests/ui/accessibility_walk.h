#pragma once
// The accessibility tree under a widget as a screen reader walks it: through
// QAccessibleInterface alone, from the root's interface down, skipping what is not shown.
// Works under the offscreen platform: the interfaces are asked for, no bridge is needed.

#include <functional>

#include <QAccessible>
#include <QObject>
#include <QStringList>
#include <QWidget>

namespace sorvia::ui::test {

// Controls a screen reader lets the user act on or type into: each needs a name.
inline bool interactiveRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
      return true;
    default:
      return false;
  }
}

// Where an interface sits: its object's key, else its parent's place and its index there.
inline QString accessiblePlace(QAccessibleInterface* at) {
  QStringList keys;
  for (QAccessibleInterface* up = at; up && keys.size() < 4; up = up->parent()) {
    QObject* object = up->object();
    if (object && !object->objectName().isEmpty() && !object->objectName().startsWith(QLatin1String("qt_"))) {
      keys.prepend(object->objectName());
      if (up != at) break;
    } else if (!object) {
      QAccessibleInterface* parent = up->parent();
      keys.prepend(QStringLiteral("item %1").arg(parent ? parent->indexOfChild(up) : -1));
    } else if (up == at) {
      keys.prepend(QString::fromLatin1(object->metaObject()->className()));
    }
  }
  return keys.join(QLatin1Char('/'));
}

// Calls visit for every shown interface under root (root included), depth first.
inline void walkAccessible(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit,
                           int depth = 0) {
  if (!root || !root->isValid() || root->state().invisible || depth > 60) return;
  visit(root);
  for (int i = 0, n = root->childCount(); i < n; ++i) walkAccessible(root->child(i), visit, depth + 1);
}

inline void walkAccessible(QWidget* root, const std::function<void(QAccessibleInterface*)>& visit) {
  walkAccessible(QAccessible::queryAccessibleInterface(root), visit);
}

// Every shown control under root without a name, as "role at place"; empty when all have one.
inline QStringList unnamedControls(QWidget* root) {
  QStringList unnamed;
  walkAccessible(root, [&](QAccessibleInterface* at) {
    if (!interactiveRole(at->role()) || !at->text(QAccessible::Name).trimmed().isEmpty()) return;
    unnamed << QStringLiteral("role %1 at %2").arg(at->role()).arg(accessiblePlace(at));
  });
  return unnamed;
}

// Fails the test, listing them, when a shown control under root has no name (in a Qt Test).
#define VERIFY_EVERY_CONTROL_NAMED(root)                                                    \
  do {                                                                                      \
    const QStringList unnamedUnderRoot = ::sorvia::ui::test::unnamedControls(root);         \
    QVERIFY2(unnamedUnderRoot.isEmpty(), qPrintable(unnamedUnderRoot.join(QStringLiteral(", ")))); \
  } while (false)

// The first shown interface under root with the role and name.
inline QAccessibleInterface* findAccessible(QWidget* root, QAccessible::Role role, const QString& name) {
  QAccessibleInterface* found = nullptr;
  walkAccessible(root, [&](QAccessibleInterface* at) {
    if (!found && at->role() == role && at->text(QAccessible::Name) == name) found = at;
  });
  return found;
}

// Carries out the interface's action through its action interface; false when it has none such.
inline bool doAccessibleAction(QAccessibleInterface* at, const QString& action) {
  QAccessibleActionInterface* actions = at ? at->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(action)) return false;
  actions->doAction(action);
  return true;
}

}  // namespace sorvia::ui::test
