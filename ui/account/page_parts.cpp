/*
 * Supplies the pieces for parts that are rebuilt: partHolder makes the empty column,
 * discardChildren clears it before new widgets go in, and setButtonIcon gives buttons their icons.
 */
#include "ui/account/page_parts.h"

#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "assets/assets.h"
#include "ui/kit/icons.h"

namespace sorvia::ui {

void discardChildren(QWidget* holder) {
  for (QWidget* child : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (holder->layout()) holder->layout()->removeWidget(child);
    child->setObjectName(QString());
    // Nested widgets have keys of their own that a lookup would still find.
    for (QObject* inner : child->findChildren<QObject*>()) inner->setObjectName(QString());
    child->hide();
    // Takes effect once control is back in the event loop; until then the child is merely hidden.
    child->deleteLater();
  }
}

QWidget* partHolder(QWidget* parent, int spacing) {
  auto* holder = new QWidget(parent);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return holder;
}

void setButtonIcon(QPushButton* button, const QString& icon, const QColor& colour) {
  setButtonIcon(button, icon, kit::ColourSource([colour] { return colour; }));
}

void setButtonIcon(QPushButton* button, const QString& icon, kit::ColourSource colour) {
  button->setIcon(kit::tintedIcon(assets::kIconFolder, icon, std::move(colour)));
  button->setIconSize(QSize(18, 18));
}

}  // namespace sorvia::ui
