/*
 * Turns a sidebar width, a location and an optional account section into one plain value that
 * describes the sidebar. sidebarState sets the compact flag and the padding first, because
 * addAccountItems reads the flag, and then adds either the account entries or the application
 * entries, never both.
 */
#include "ui/shell/sidebar_state.h"

namespace sorvia::ui {

int sidebarWidthFor(int windowWidth) {
  // Thresholds are inclusive and tested from the widest down: 1500 gives 272, 1499 gives 232 and
  // 899 gives 76.
  if (windowWidth >= kSidebarWideBreakpoint) return kSidebarWideWidth;
  if (windowWidth >= kSidebarBreakpoint) return kSidebarWidth;
  return kSidebarCompactWidth;
}

bool isCompactSidebar(int sidebarWidth) { return sidebarWidth <= kSidebarCompactWidth; }

QString binLabel(std::int64_t binCount) {
  if (binCount == 0) return QStringLiteral("Rejected");
  return QStringLiteral("Rejected (%1)").arg(binCount);
}

namespace {

// Needs location.project to be set, which addApplicationItems checks before the call.
ProjectTileState tileFor(const ShellLocation& location) {
  const Project& project = *location.project;
  ProjectTileState tile;
  tile.name = QString::fromStdString(project.projectName);
  // An event name wins over a customer name; with both empty the line stays unset rather than
  // blank.
  if (!project.eventName.empty()) {
    tile.secondLine = QString::fromStdString(project.eventName);
  } else if (!project.customerName.empty()) {
    tile.secondLine = QString::fromStdString(project.customerName);
  }
  if (location.photoCount) tile.photosLine = QStringLiteral("%1 photos").arg(*location.photoCount);
  tile.thumbPath = location.thumbPath;
  return tile;
}

void addApplicationItems(SidebarState& state, const ShellLocation& location) {
  const bool arranging = location.section == ShellSection::arrange;
  if (location.project) state.tile = tileFor(location);
  // Counts as selected in the projects and overview sections alike.
  state.items.push_back({QStringLiteral("nav-projects"), QStringLiteral("Projects"), QStringLiteral("folder_outlined"),
                         NavAction::popToProjects, std::nullopt, !arranging});
  // An open page editor keeps its entry even without an onArrange callback. Without a project,
  // neither this entry nor the bin's is added.
  if (location.project && (location.onArrange || arranging)) {
    // While the bin is active inside the editor, this entry gives up its selection.
    state.items.push_back({QStringLiteral("nav-arrange"), QStringLiteral("Arrange Pages"),
                           QStringLiteral("grid_view_outlined"), NavAction::arrange, std::nullopt,
                           arranging && !location.binActive});
    if (location.onBin) {
      state.items.push_back({QStringLiteral("nav-bin"), binLabel(location.binCount), QStringLiteral("delete_outline"),
                             NavAction::bin, std::nullopt, location.binActive});
    }
  }
  state.bottomItem = {QStringLiteral("nav-accounts"), QStringLiteral("Accounts"), QStringLiteral("account_circle_outlined"),
                      NavAction::openAccounts, std::nullopt, false};
}

void addAccountItems(SidebarState& state, AccountSection open) {
  state.accountMode = true;
  state.showsAccountTitle = !state.compact;
  state.items.push_back({QStringLiteral("nav-account-back"), QStringLiteral("Back"), QStringLiteral("arrow_back"),
                         NavAction::accountBack, std::nullopt, false});
  for (AccountSection section : kAccountSections) {
    // The section travels with the item, since every one of these entries has the same action.
    state.items.push_back({QStringLiteral("nav-account-") + accountSectionName(section), accountSectionLabel(section),
                           accountSectionIcon(section), NavAction::openSection, section, section == open});
  }
  state.bottomItem = {QStringLiteral("nav-account-logout"), QStringLiteral("Log out"), QStringLiteral("logout"),
                      NavAction::logOut, std::nullopt, false, true};
}

}  // namespace

SidebarState sidebarState(int sidebarWidth, const ShellLocation& location,
                          std::optional<AccountSection> openSection) {
  SidebarState state;
  state.compact = isCompactSidebar(sidebarWidth);
  const int side = state.compact ? 8 : 16;
  state.padding = QMargins(side, 24, side, 16);
  // An open account section takes over the whole sidebar: the location is not read and the tile
  // stays unset.
  if (openSection) {
    addAccountItems(state, *openSection);
  } else {
    addApplicationItems(state, location);
  }
  return state;
}

}  // namespace sorvia::ui
