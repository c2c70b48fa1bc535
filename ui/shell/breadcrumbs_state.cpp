/*
 * Derives a crumb's key, weight and the trail's spoken name from plain data, without widgets; an
 * empty trail gives an empty name.
 */
#include "ui/shell/breadcrumbs_state.h"

#include <QStringList>

namespace sorvia::ui {

QString crumbKey(const Crumb& crumb) { return QStringLiteral("crumb-") + crumb.label; }

QString breadcrumbsAccessibleName(const std::vector<Crumb>& crumbs) {
  QStringList labels;
  for (const Crumb& crumb : crumbs) labels << crumb.label;
  return labels.join(QStringLiteral(", "));
}

int crumbWeight(bool isLast) { return isLast ? 600 : 500; }

}  // namespace sorvia::ui
