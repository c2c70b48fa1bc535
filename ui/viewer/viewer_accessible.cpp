// What a screen reader meets in the viewer's filmstrip: the browsed photos as a list's items,
// keyed by photo id; the shown one is selected, and pressing one shows it.

#include <QStringList>

#include "ui/viewer/viewer_overlay.h"

namespace sorvia::ui {

int ViewerFilmstrip::accessibleItemCount() const { return state_.count(); }

QString ViewerFilmstrip::accessibleItemKey(int index) const {
  if (index < 0 || index >= state_.count()) return {};
  return QString::fromStdString(state_.at(index).id);
}

int ViewerFilmstrip::accessibleItemIndex(const QString& key) const {
  const std::string id = key.toStdString();
  for (int position = 0; position < state_.count(); ++position) {
    if (state_.at(position).id == id) return position;
  }
  return -1;
}

kit::AccessibleItem ViewerFilmstrip::accessibleItem(int index) const {
  kit::AccessibleItem item;
  if (index < 0 || index >= state_.count()) return item;
  const ViewerPhoto& photo = state_.at(index);
  item.name = QString::fromStdString(photo.name);
  QStringList about;
  if (photo.page) about << QString::fromStdString(*photo.page);
  if (photo.highlight) about << QStringLiteral("Highlight");
  if (photo.creation) about << QStringLiteral("Creation");
  item.description = about.join(QStringLiteral(", "));
  item.rect = itemRect(index);
  item.selectable = true;
  item.selected = index == state_.index();
  item.current = item.selected;
  item.actions = {QAccessibleActionInterface::pressAction()};
  return item;
}

void ViewerFilmstrip::doAccessibleItemAction(int index, const QString&) {
  if (index >= 0 && index < state_.count()) state_.go(index);
}

}  // namespace sorvia::ui
