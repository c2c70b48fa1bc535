#pragma once
// The project's facts as the workspace's summary panels show them, and what each panel lists:
// the side panel's rows, the narrow layout's chips, the other-actions card's columns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/project/project.h"
#include "ui/workspace/view_state.h"

namespace sorvia::ui {

struct ProjectFacts {
  // From the page's project, its cover, its facts and the states derived from them.
  static ProjectFacts from(const Project& project, std::optional<std::string> coverPath, const WorkspaceFacts& facts,
                           const WorkspaceViewState& view, const SelectionFacts& selection);

  std::string name;
  std::string subtitle;  // customer and event, each only when set, joined by " · "
  std::optional<std::string> coverPath;
  std::optional<int> photos;    // found by the page's last scan
  std::optional<int> previews;  // photos with previews
  int notIncluded = 0;          // failed in the last preview run
  std::int64_t sheetMin = 0;
  std::int64_t sheetMax = 0;
  std::optional<std::string> packageText;  // size, "Out of date" or "Not created yet"
  int selections = 0;
  std::optional<int> selected;  // of the latest selection
  std::optional<int> rejected;

  bool operator==(const ProjectFacts&) const = default;
};

// One line of the side panel's facts.
struct SideFact {
  enum class Kind {
    row,               // icon, label and value
    notIncludedNote,   // warning line under the previews row
    selectionsDetail,  // right-aligned counts under the selections row
  };
  Kind kind = Kind::row;
  std::string key;  // carried by the value text
  std::string icon;
  std::string label;
  std::string value;
  bool warningMark = false;  // a warning icon after the value

  bool operator==(const SideFact&) const = default;
};
std::vector<SideFact> sidePanelFacts(const ProjectFacts& facts);

struct SummaryChip {
  std::string key;  // empty when the chip has none
  std::string icon;
  std::string text;
  bool warning = false;  // icon in the warning colour

  bool operator==(const SummaryChip&) const = default;
};
std::vector<SummaryChip> summaryChips(const ProjectFacts& facts);

// Two columns of tiles from this width inside the card on, one below it.
inline constexpr int kOtherActionsTwoColumns = 620;
inline constexpr int kOtherActionsGap = 16;
constexpr int otherActionColumns(int innerWidth) { return innerWidth >= kOtherActionsTwoColumns ? 2 : 1; }
// Every tile's width; the gaps between columns come off first.
constexpr int otherActionTileWidth(int innerWidth) {
  const int columns = otherActionColumns(innerWidth);
  return (innerWidth - (columns - 1) * kOtherActionsGap) / columns;
}

}  // namespace sorvia::ui
