/*
 * Compares two locations member by member, reducing the project to its id and name and the
 * callbacks to whether they are set.
 */
#include "ui/shell/shell_location.h"

namespace sorvia::ui {

namespace {

// Gives no value without a project, so a missing project differs from one whose name is merely
// empty.
template <typename Field>
std::optional<Field> projectField(const std::optional<Project>& project, Field Project::*field) {
  if (!project) return std::nullopt;
  return (*project).*field;
}

}  // namespace

bool ShellLocation::sameAs(const ShellLocation& other) const {
  return section == other.section &&
         projectField(project, &Project::projectId) == projectField(other.project, &Project::projectId) &&
         projectField(project, &Project::projectName) == projectField(other.project, &Project::projectName) &&
         photoCount == other.photoCount && thumbPath == other.thumbPath &&
         static_cast<bool>(onArrange) == static_cast<bool>(other.onArrange) &&
         static_cast<bool>(onBin) == static_cast<bool>(other.onBin) && binCount == other.binCount &&
         binActive == other.binActive;
}

}  // namespace sorvia::ui
