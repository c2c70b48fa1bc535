#pragma once
// The trail of links in the page headers of the workspace and the create-project page.

#include <functional>
#include <vector>

#include <QString>

namespace sorvia::ui {

struct Crumb {
  QString label;
  std::function<void()> onTap;  // empty: the crumb is not a link
};

// "crumb-" and the label: the key of a crumb that is a link.
QString crumbKey(const Crumb& crumb);
// The trail is announced once, as its labels joined with ", ".
QString breadcrumbsAccessibleName(const std::vector<Crumb>& crumbs);
// Title-small at 600 for the last crumb, 500 for the others.
int crumbWeight(bool isLast);

}  // namespace sorvia::ui
