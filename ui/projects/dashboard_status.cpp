/*
 * Reduces what is known about a project to one status, and maps each status to a label, an icon
 * and a pair of colours. The derivation is a chain of early returns, so the order of the tests is
 * the precedence. The look comes from a single switch that the label, icon and shade getters
 * share, so a new status needs its case there.
 */
#include "ui/projects/dashboard_status.h"

namespace sorvia::ui {

namespace {

struct Look {
  std::string_view label;
  std::string_view icon;
  StatusShades shades;
};

constexpr StatusShades kGrey{0xA1A1AA, 0x4B5563};
constexpr StatusShades kPending{0xA1A1AA, 0x71717A};

// The return after the switch covers a value outside the enum, which then looks like unavailable.
Look lookOf(DashboardStatus status) {
  switch (status) {
    case DashboardStatus::draft: return {"Draft", "description_outlined", kGrey};
    case DashboardStatus::noPackage: return {"No package", "description_outlined", kGrey};
    case DashboardStatus::previewsReady: return {"Previews ready", "image_outlined", {0xFBBF24, 0xB45309}};
    case DashboardStatus::packageReady: return {"Package ready", "inventory_2_outlined", {0x93C5FD, 0x1D4ED8}};
    case DashboardStatus::selectionReceived: return {"Selection received", "fact_check_outlined", {0x4ADE80, 0x15803D}};
    case DashboardStatus::arrangementCompleted:
      return {"Arrangement completed", "check_circle", {0xC4B5FD, 0x6D28D9}};
    case DashboardStatus::needsAttention: return {"Needs attention", "error", {0xF87171, 0xDC2626}};
    case DashboardStatus::checking: return {"Checking\u2026", "more_horiz", kPending};
    case DashboardStatus::unavailable: return {"Status unavailable", "help_outline", kPending};
  }
  return {"Status unavailable", "help_outline", kPending};
}

}  // namespace

std::string_view dashboardStatusLabel(DashboardStatus status) { return lookOf(status).label; }
std::string_view dashboardStatusIcon(DashboardStatus status) { return lookOf(status).icon; }
StatusShades dashboardStatusShades(DashboardStatus status) { return lookOf(status).shades; }

std::uint32_t dashboardStatusColor(DashboardStatus status, Brightness brightness) {
  const StatusShades shades = dashboardStatusShades(status);
  return brightness == Brightness::dark ? shades.dark : shades.light;
}

// The furthest stage wins. For example, a project with a package and 3 received selections is
// selectionReceived, even if the package is out of date, because the package tests come later.
DashboardStatus deriveDashboardStatus(const ProjectSummary& s) {
  if (s.needsAttention) return DashboardStatus::needsAttention;
  if (s.arranged) return DashboardStatus::arrangementCompleted;
  if (s.selectionCount > 0) return DashboardStatus::selectionReceived;
  // A package that lacks photos or previews made since is not ready to send.
  if (s.packagePath && (s.packageOutOfDate || s.previewsMissing > 0)) return DashboardStatus::needsAttention;
  // Reached only when the package is current and no previews are missing.
  if (s.packagePath) return DashboardStatus::packageReady;
  // An unknown photo count is treated as 0, so previews are not called ready before photos have
  // been counted.
  if (s.hasSourceFolder && s.photoCount.value_or(0) > 0 && s.previewsMissing <= 0) {
    return DashboardStatus::previewsReady;
  }
  // Also covers a source folder with no photos, or with previews still missing.
  if (s.hasSourceFolder) return DashboardStatus::noPackage;
  return DashboardStatus::draft;
}

DashboardStatus deriveDashboardStatus(bool startupAttention, const SummaryState& summary) {
  if (startupAttention) return DashboardStatus::needsAttention;
  if (std::holds_alternative<SummaryLoading>(summary)) return DashboardStatus::checking;
  if (const ProjectSummary* ready = readySummary(summary)) return deriveDashboardStatus(*ready);
  // Whatever is neither loading nor ready ends up here.
  return DashboardStatus::unavailable;
}

}  // namespace sorvia::ui
