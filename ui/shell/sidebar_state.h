#pragma once
// What the sidebar shows for a window width, a location and the open account section: its
// width, its mode and items, the project tile's lines. Pure, so the widgets only draw it.

#include <optional>
#include <vector>

#include <QMargins>
#include <QString>

#include "ui/shell/account_section.h"
#include "ui/shell/shell_location.h"

namespace sorvia::ui {

inline constexpr int kSidebarWideWidth = 272;
inline constexpr int kSidebarWidth = 232;
inline constexpr int kSidebarCompactWidth = 76;
inline constexpr int kSidebarWideBreakpoint = 1500;
inline constexpr int kSidebarBreakpoint = 900;

// The sidebar's width for the width available to the window.
int sidebarWidthFor(int windowWidth);
// Compact shows icons alone.
bool isCompactSidebar(int sidebarWidth);

// What tapping an item does; the widget layer carries it out.
enum class NavAction { popToProjects, arrange, bin, openAccounts, accountBack, openSection, logOut };

struct NavItemState {
  QString key;    // the control's objectName
  QString label;  // also its accessible name when compact
  QString icon;   // file name in the icons folder, without ".svg"
  NavAction action = NavAction::popToProjects;
  std::optional<AccountSection> section;  // for openSection
  bool selected = false;
  bool danger = false;  // drawn in the error colour

  bool operator==(const NavItemState&) const = default;
};

struct ProjectTileState {
  QString name;
  std::optional<QString> secondLine;  // the event name, else the customer name
  std::optional<QString> photosLine;  // "<count> photos"
  std::optional<QString> thumbPath;

  bool operator==(const ProjectTileState&) const = default;
};

struct SidebarState {
  bool compact = false;
  QMargins padding;
  // Application mode only, and drawn only when a project is shown.
  std::optional<ProjectTileState> tile;
  // Account mode: "Back" sits first, then the "Account" title when not compact.
  bool accountMode = false;
  bool showsAccountTitle = false;
  std::vector<NavItemState> items;  // from the top, 4 pixels apart
  NavItemState bottomItem;          // after the flexible space

  bool operator==(const SidebarState&) const = default;
};

SidebarState sidebarState(int sidebarWidth, const ShellLocation& location,
                          std::optional<AccountSection> openSection);

// "Rejected", or "Rejected (3)" with set-aside photos.
QString binLabel(std::int64_t binCount);

}  // namespace sorvia::ui
