#pragma once
// What the received-selections panel shows, decided from the selection workflow's fields: the
// invitation, the outcome's summary rows, the heading and one tile per selection, newest first,
// with its title, facts line, status and arrange action. Plain values and pure functions.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/selection/import_store.h"
#include "ui/workspace/selection_workflow.h"

namespace sorvia::ui {

// The counts of a selection document.
struct SelectionSummaryCounts {
  int selected = 0;
  int rejected = 0;
  int highlights = 0;  // highlight set, whatever the class
  int creations = 0;
  int pages = 0;
  SubmissionMode mode = SubmissionMode::photographerFinish;

  bool operator==(const SelectionSummaryCounts&) const = default;
};
SelectionSummaryCounts summaryCounts(const SelectionSubmissionV2& submission);

// The count, a space, and the singular word exactly when the count is 1.
std::string plural(int count, std::string_view singular, std::string_view pluralWord);

// What the panel reads of the workflow, as plain values.
struct ReceivedSelectionsInput {
  std::vector<ImportedSelection> selections;  // oldest first
  std::map<std::string, std::string> statusTexts;
  bool importing = false;
  std::optional<ImportOutcome> outcome;
  std::optional<ImportedSelection> outcomeSelection;
  bool arranging = false;
  bool hasArrange = false;
  std::optional<std::string> arrangeMessage;
  bool arrangeIsError = false;
  bool outputMissing = false;
  std::set<std::string> ownChoiceIds;
  std::set<std::string> reviewAnswerIds;
};

enum class TileAction { none, openEditor, arrange };

struct ReceivedTileView {
  std::string submissionId;
  bool intact = true;
  std::string title;
  std::string facts;
  std::optional<std::string> status;
  bool statusWarning = false;
  TileAction action = TileAction::none;
  std::string actionLabel;
  bool busy = false;

  bool operator==(const ReceivedTileView&) const = default;
};

struct SummaryRow {
  std::string label;
  std::string value;

  bool operator==(const SummaryRow&) const = default;
};

struct ReceivedSelectionsView {
  bool importing = false;
  bool invitation = false;          // no selection and no outcome
  std::vector<SummaryRow> summary;  // the outcome's selection, unless a problem
  std::optional<std::string> heading;
  std::vector<ReceivedTileView> tiles;  // newest first
  bool arrangeSection = false;          // the arrange message, missing output and arrangements
  std::optional<std::string> arrangeMessage;
  bool arrangeIsError = false;
  bool outputMissing = false;

  bool operator==(const ReceivedSelectionsView&) const = default;
};

std::vector<SummaryRow> summaryRows(const SelectionSummaryCounts& counts);
ReceivedSelectionsView receivedSelectionsView(const ReceivedSelectionsInput& input);

inline constexpr std::string_view kSelectionInvitation =
    "When your customer sends back their selection file, import it here.";
inline constexpr std::string_view kOutputMissingLine =
    "That folder can't be found right now (moved, deleted, or its drive is not connected). Choose a different folder "
    "or reconnect it.";
inline constexpr std::string_view kChangedSelectionLine =
    "This file was changed after it was imported and should not be used.";

}  // namespace sorvia::ui
