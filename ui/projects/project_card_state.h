#pragma once
// What a project row shows and offers, and the column geometry it shares with the table
// header: pure decisions, no widget.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/project.h"
#include "core/util/time.h"
#include "ui/projects/count_format.h"
#include "ui/projects/dashboard_status.h"
#include "ui/projects/summary_loader.h"

namespace sorvia::ui {

struct ProjectTableColumns {
  static constexpr int kCount = 6;
  static constexpr int kUpdatedColumn = 4;
  static constexpr std::array<std::string_view, kCount> kTitles = {"Project", "Status", "Photos",
                                                                   "Selections", "Last updated", ""};
  static constexpr std::array<int, kCount> kMinWidths = {190, 238, 80, 126, 108, 152};
  static constexpr std::array<int, kCount> kWeights = {468, 243, 113, 165, 170, 194};
  static constexpr int fullInnerWidth = 190 + 238 + 80 + 126 + 108 + 152;
  static constexpr int minInnerWidth = fullInnerWidth - 108;

  // The six widths for a row or header of inner width x; a hidden column is 0. From the sum of
  // the visible minimums up they add up to x.
  static std::array<double, kCount> widths(double innerWidth);
};

// "YYYY-MM-DD" of the instant in local time.
std::string formatDate(Timestamp time);

enum class ProjectMenuAction { showPhotoFolder, showPackageFolder, deleteProject };

struct ProjectMenuEntry {
  std::optional<ProjectMenuAction> action;  // nothing for the divider
  std::string_view label;
  std::string_view icon;
  bool danger = false;
};

// Everything a row decides from its project, summary and start-up attention.
struct ProjectCardState {
  ProjectCardState(Project project, SummaryState summary, bool startupAttention);

  // The summary when it is ready, else nothing.
  const ProjectSummary* summary() const { return readySummary(summaryState); }
  DashboardStatus status() const;

  // Customer and event joined, or the placeholder when both are empty.
  std::string subtitle() const;
  // Nothing shows "-".
  std::optional<std::string> photosText() const;
  bool waitingForCustomer() const;
  // "selected / rejected" counts; nothing when the summary is not ready or nothing is imported.
  std::optional<std::string> selectionsText() const;
  std::string updatedText() const;
  std::vector<ProjectMenuEntry> menuEntries() const;

  // Table form from the minimum table width up, compact below it.
  static bool tableForm(double innerWidth) { return innerWidth >= ProjectTableColumns::minInnerWidth; }
  // The gap between Open and the menu button in the actions column.
  static int actionsGap(double actionsWidth) { return actionsWidth > 180 ? 22 : 4; }

  bool operator==(const ProjectCardState&) const = default;

  Project project;
  SummaryState summaryState;
  bool startupAttention = false;
};

}  // namespace sorvia::ui
