#pragma once
// What the editor's action bar shows, decided from the editor's state and the draft's report:
// the select-all mark, the selection chip, the three counts, the current page's figures and
// whether the two main actions may run (with the reasons when they may not).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/arrange/finish_draft.h"
#include "ui/editor/editor_state.h"

namespace sorvia::ui {

// Below this content width the selection group stands above the actions.
inline constexpr int kActionBarOneRowWidth = 1400;

enum class SelectAllMark { none, some, all };

struct PageFigures {
  std::string title;
  std::string figures;   // "<count> / <max>"
  bool warning = false;  // fewer than the minimum or more than the maximum
  bool operator==(const PageFigures&) const = default;
};

struct ActionBarView {
  SelectAllMark selectAll = SelectAllMark::none;
  bool selectAllEnabled = false;
  std::optional<std::string> chip;  // while photos are selected

  std::int64_t counted = 0;
  std::int64_t highlights = 0;
  std::int64_t creations = 0;
  std::string countTip;
  std::string highlightTip;
  std::string creationTip;

  std::optional<PageFigures> currentPage;  // only when the draft has pages

  bool actionsEnabled = false;  // "Send for correction" and "Arrange Photos"
  std::string sendTip;
  std::string arrangeTip;
};

// The texts of the report's problems that the photographer can mend, in a fixed order.
std::vector<std::string> blockerReasons(const DraftReport& report);

ActionBarView actionBarView(const FinishEditorState& state, const FinishDraft& draft, const DraftReport& report);

inline bool actionBarInOneRow(int contentWidth) { return contentWidth >= kActionBarOneRowWidth; }

// How the action group's parts share its width, each line aligned to the end: all in one line;
// the counts above the dialog buttons and the main actions; or the counts and the dialog
// buttons above the main actions, when even that second line would not fit.
enum class ActionLines { one, buttonsBelow, mainsBelow };
ActionLines actionLines(int width, int figures, int tools, int mains, int gap);

// "Select all": takes the shown photos out of the selection when all were selected, else adds
// them all.
void toggleSelectAll(FinishEditorState& state);
// The chip's clear button.
void clearSelection(FinishEditorState& state);

}  // namespace sorvia::ui
