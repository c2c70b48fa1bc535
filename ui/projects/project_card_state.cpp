/*
 * Turns a project, its summary and the start-up attention flag into the texts, status and menu of
 * one row, and divides an inner width among the table's columns. The row's answers are computed on
 * request from the values the constructor takes over, without caching, so a changed state shows up
 * at the next call. The texts that depend on the summary go through summary() and give nothing
 * until it is ready.
 */
#include "ui/projects/project_card_state.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <cstdio>

#include "core/util/text.h"

namespace sorvia::ui {

// Shares x by weight, then pins each column that falls below its minimum and shares the rest again
// until none does. At x = 1000 the passes pin Status, Selections and the untitled last column,
// then Photos, then Last updated, which leaves Project 1000 - 704 = 296. Each extra pass pins at
// least one more column, so the loop ends.
std::array<double, ProjectTableColumns::kCount> ProjectTableColumns::widths(double x) {
  std::array<bool, kCount> visible{};
  visible.fill(true);
  if (x < fullInnerWidth) visible[kUpdatedColumn] = false;

  std::array<bool, kCount> pinned{};
  std::array<double, kCount> out{};
  for (bool pinnedMore = true; pinnedMore;) {
    pinnedMore = false;
    double sum = 0;
    double total = 0;
    for (int i = 0; i < kCount; ++i) {
      if (!visible[i]) continue;
      if (pinned[i]) {
        sum += kMinWidths[i];
      } else {
        total += kWeights[i];
      }
    }
    for (int i = 0; i < kCount; ++i) {
      out[i] = 0;
      if (!visible[i]) continue;
      if (pinned[i]) {
        out[i] = kMinWidths[i];
        continue;
      }
      out[i] = total == 0 ? 0 : kWeights[i] * (x - sum) / total;
      if (out[i] < kMinWidths[i]) {
        pinned[i] = true;
        pinnedMore = true;
      }
    }
  }
  return out;
}

std::string formatDate(Timestamp time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const QDate date = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone()).date();
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", date.year(), date.month(), date.day());
  return text;
}

ProjectCardState::ProjectCardState(Project project_, SummaryState summary_, bool startupAttention_)
    : project(std::move(project_)), summaryState(std::move(summary_)), startupAttention(startupAttention_) {}

DashboardStatus ProjectCardState::status() const { return deriveDashboardStatus(startupAttention, summaryState); }

std::string ProjectCardState::subtitle() const {
  std::string text = project.customerName;
  if (!project.eventName.empty()) text += (text.empty() ? "" : " \u00B7 ") + project.eventName;
  return text.empty() ? "No customer or event set" : text;
}

std::optional<std::string> ProjectCardState::photosText() const {
  const ProjectSummary* s = summary();
  if (!s || !s->photoCount) return std::nullopt;
  // Of the photos a stopped preview run was making, those with a preview.
  if (s->previewsMissing > 0) {
    // With 120 photos and 30 previews missing this reads "120 of 150"; the sum is made in 64 bits.
    return formatCount(*s->photoCount) + " of " + formatCount(std::int64_t{*s->photoCount} + s->previewsMissing);
  }
  return formatCount(*s->photoCount);
}

bool ProjectCardState::waitingForCustomer() const { return status() == DashboardStatus::packageReady; }

std::optional<std::string> ProjectCardState::selectionsText() const {
  const ProjectSummary* s = summary();
  if (!s || !s->selectedCount) return std::nullopt;
  return formatCount(*s->selectedCount) + " / " + formatCount(s->rejectedCount.value_or(0));
}

std::string ProjectCardState::updatedText() const { return formatDate(project.updatedAt); }

std::vector<ProjectMenuEntry> ProjectCardState::menuEntries() const {
  std::vector<ProjectMenuEntry> entries;
  if (project.sourceFolder && !project.sourceFolder->empty()) {
    entries.push_back({ProjectMenuAction::showPhotoFolder, "Show photo folder in Explorer", "folder_outlined"});
  }
  if (const ProjectSummary* s = summary(); s && s->packagePath) {
    entries.push_back({ProjectMenuAction::showPackageFolder, "Show package folder", "folder_zip_outlined"});
  }
  // The divider needs something above it, so a project with neither folder gets the delete entry
  // alone.
  if (!entries.empty()) entries.push_back({std::nullopt, {}, {}});
  entries.push_back({ProjectMenuAction::deleteProject, "Delete project\u2026", "delete_outline", true});
  return entries;
}

}  // namespace sorvia::ui
