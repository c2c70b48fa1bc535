/*
 * Reduces a stage to one index from 0 to 4, from which the rail's label and dots both follow, and
 * shortens the attention items to two distinct titles and a count.
 */
#include "ui/workspace/blocks_state.h"

#include <algorithm>

namespace sorvia::ui {

int setupRailIndex(WorkspaceStage stage) {
  switch (stage) {
    case WorkspaceStage::chooseFolder:
      return 0;
    case WorkspaceStage::findPhotos:
      return 1;
    case WorkspaceStage::createPreviews:
      return 2;
    case WorkspaceStage::createPackage:
      return 3;
    default:
      return 4;
  }
}

std::string setupRailLabel(WorkspaceStage stage) {
  return "Step " + std::to_string(std::min(setupRailIndex(stage) + 1, 4)) + " of 4";
}

std::array<RailDot, 4> setupRailDots(WorkspaceStage stage) {
  const int index = setupRailIndex(stage);
  std::array<RailDot, 4> dots;
  // For index 1, dot 0 is small and filled, dot 1 large and filled, and the rest outlined. Index 4
  // matches no dot, so none is enlarged.
  for (int i = 0; i < 4; ++i) {
    dots[i] = {i == index ? 14 : 10, i <= index, i > 0 && i <= index};
  }
  return dots;
}

AttentionLines attentionLines(const std::vector<AttentionItem>& items) {
  AttentionLines lines;
  // Two runs that could not be settled share their sentence: it is said once, and the second
  // counts among the "more".
  for (const AttentionItem& item : items) {
    if (lines.titles.size() == 2) break;
    if (std::find(lines.titles.begin(), lines.titles.end(), item.title) == lines.titles.end()) {
      lines.titles.push_back(item.title);
    }
  }
  // Counts every item not shown: titles A, A, B, C list A and B and leave 2.
  const std::size_t more = items.size() - lines.titles.size();
  if (more > 0) lines.more = "\u2026and " + std::to_string(more) + " more";
  return lines;
}

}  // namespace sorvia::ui
