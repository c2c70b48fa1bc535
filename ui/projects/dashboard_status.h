#pragma once
// The one-word status of a project in the list, derived from its summary by a fixed order of
// precedence, and how each status looks.

#include <cstdint>
#include <string_view>

#include "ui/projects/summary_loader.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

enum class DashboardStatus {
  draft,
  noPackage,
  previewsReady,
  packageReady,
  selectionReceived,
  arrangementCompleted,
  needsAttention,
  checking,
  unavailable,
};

// Opaque colours as 0xRRGGBB, one shade per theme brightness.
struct StatusShades {
  std::uint32_t dark = 0;
  std::uint32_t light = 0;
};

std::string_view dashboardStatusLabel(DashboardStatus status);
// The Material icon's name among the bundled icons.
std::string_view dashboardStatusIcon(DashboardStatus status);
StatusShades dashboardStatusShades(DashboardStatus status);
std::uint32_t dashboardStatusColor(DashboardStatus status, Brightness brightness);

// Start-up attention first, whatever the summary; then the summary's state; then its facts.
DashboardStatus deriveDashboardStatus(bool startupAttention, const SummaryState& summary);
DashboardStatus deriveDashboardStatus(const ProjectSummary& summary);

}  // namespace sorvia::ui
