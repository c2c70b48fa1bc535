#pragma once
// What the workspace's message, progress and stage blocks decide before they draw: the setup
// rail's position and dots, the attention banner's lines and the stage card's breakpoint.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/workspace/view_state.h"

namespace sorvia::ui {

// 0 to 3 for the four setup stages, 4 for every later one.
int setupRailIndex(WorkspaceStage stage);
// "Step 1 of 4" to "Step 4 of 4"; the later stages read as the last step.
std::string setupRailLabel(WorkspaceStage stage);

struct RailDot {
  int size = 10;  // the current step's dot is larger
  bool filled = false;  // reached: filled and bordered in the primary colour, else only outlined
  bool primaryConnector = false;  // the connector before the dot; dot 0 has none

  bool operator==(const RailDot&) const = default;
};
std::array<RailDot, 4> setupRailDots(WorkspaceStage stage);

// The first two titles, then "…and n more" when there are more.
struct AttentionLines {
  std::vector<std::string> titles;
  std::optional<std::string> more;

  bool operator==(const AttentionLines&) const = default;
};
AttentionLines attentionLines(const std::vector<AttentionItem>& items);

// The icon circle stands left of the text from this card width on, above it below.
inline constexpr int kStageCardBreakpoint = 560;
constexpr bool stageCardWide(int width) { return width >= kStageCardBreakpoint; }

}  // namespace sorvia::ui
