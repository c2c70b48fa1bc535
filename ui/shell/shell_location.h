#pragma once
// Where the user is, as the sidebar draws it: every screen that reports one wraps its content
// in a ShellLocationReporter.

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "core/project/project.h"

namespace sorvia::ui {

// The kind of place, in this order.
enum class ShellSection {
  projects,  // the project list and pages that are not about one project
  overview,  // a project's workspace
  arrange,   // a project's page editor open inside the workspace
};

struct ShellLocation {
  ShellSection section = ShellSection::projects;
  std::optional<Project> project;
  std::optional<std::int64_t> photoCount;  // shown in the sidebar's project tile
  std::optional<QString> thumbPath;        // image file for the project tile
  std::function<void()> onArrange;         // opens the page editor; shows "Arrange Pages"
  std::function<void()> onBin;             // shows or hides the set-aside photos; shows "Rejected"
  std::int64_t binCount = 0;
  bool binActive = false;

  // True when both draw the same sidebar. Actions count by their presence alone, so a screen
  // that rebuilds with fresh callbacks does not redraw the sidebar.
  bool sameAs(const ShellLocation& other) const;
};

}  // namespace sorvia::ui
