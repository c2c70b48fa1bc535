/*
 * Turns a snapshot of the workflow's fields into the plain view that the panel draws; nothing here
 * keeps state. receivedSelectionsView walks the selections from the back and has tileOf build a
 * tile for each, then copies the arrange fields when arranging is possible. Summary rows and the
 * facts line of a tile both go through summaryCounts and finishedBy, so they count and word a
 * selection alike.
 */
#include "ui/workspace/received_selections_state.h"

#include "ui/theme/timestamp.h"

namespace sorvia::ui {

namespace {

const char* const kJoin = "  \u00B7  ";

std::string finishedBy(SubmissionMode mode) {
  return mode == SubmissionMode::photographerFinish ? "Photographer arranges the pages" : "Customer arranged the pages";
}

std::string originOf(const std::string& id, const ReceivedSelectionsInput& input) {
  // An id found in both sets reads as the own choice, because that set is asked first.
  if (input.ownChoiceIds.contains(id)) return "Your own choice";
  if (input.reviewAnswerIds.contains(id)) return "Customer's correction";
  return "Sent by customer";
}

// Zero highlights or creations are left out, zero selected or rejected are not. With 40 selected,
// 3 rejected, 1 highlight and 12 customer-made pages the line ends in "40 selected · 3 rejected ·
// 1 highlight · 12 pages".
std::string factsLine(const SelectionSummaryCounts& counts) {
  std::vector<std::string> parts{finishedBy(counts.mode), std::to_string(counts.selected) + " selected",
                                 std::to_string(counts.rejected) + " rejected"};
  if (counts.highlights > 0) parts.push_back(plural(counts.highlights, "highlight", "highlights"));
  if (counts.creations > 0) parts.push_back(plural(counts.creations, "creation", "creations"));
  if (counts.mode == SubmissionMode::completeItMyself) parts.push_back(plural(counts.pages, "page", "pages"));
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : kJoin) + part;
  return line;
}

ReceivedTileView tileOf(const ImportedSelection& selection, bool isLatest, const ReceivedSelectionsInput& input) {
  const std::string& id = selection.submission.submissionId;
  ReceivedTileView tile;
  tile.submissionId = id;
  tile.intact = selection.intact;
  tile.title = originOf(id, input) + " " + formatTimestamp(selection.submission.submittedAt).toStdString() +
               (isLatest ? kJoin + std::string("Latest") : "");
  tile.facts = factsLine(summaryCounts(selection.submission));
  if (const auto status = input.statusTexts.find(id); status != input.statusTexts.end()) {
    tile.status = status->second;
    // Matches the exact wording that statusText in the workflow returns; rewording one without the
    // other drops the warning silently.
    tile.statusWarning = status->second == "Needs attention";
  }
  // A selection that is not intact keeps TileAction::none and an empty label, so no arrange action
  // is offered for it.
  if (input.hasArrange && selection.intact) {
    const bool byPhotographer = selection.submission.submissionMode == SubmissionMode::photographerFinish ||
                                input.reviewAnswerIds.contains(id);
    tile.action = byPhotographer ? TileAction::openEditor : TileAction::arrange;
    tile.actionLabel = byPhotographer ? "Arrange / Edit pages" : "Arrange Photos";
  }
  tile.busy = input.arranging;
  return tile;
}

}  // namespace

SelectionSummaryCounts summaryCounts(const SelectionSubmissionV2& submission) {
  SelectionSummaryCounts counts;
  counts.mode = submission.submissionMode;
  counts.pages = static_cast<int>(submission.pages.size());
  // The four tests are independent: a selected photo with both marks raises three counters, and a
  // photo of another class can still count as a highlight or creation.
  for (const SubmissionPhotoV2& photo : submission.photos) {
    if (photo.classification == "selected") ++counts.selected;
    if (photo.classification == "rejected") ++counts.rejected;
    if (photo.highlight) ++counts.highlights;
    if (photo.creation) ++counts.creations;
  }
  return counts;
}

std::string plural(int count, std::string_view singular, std::string_view pluralWord) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : pluralWord);
}

std::vector<SummaryRow> summaryRows(const SelectionSummaryCounts& counts) {
  std::vector<SummaryRow> rows{
      {"Selected", std::to_string(counts.selected)},
      {"Rejected", std::to_string(counts.rejected)},
      {"Highlights", std::to_string(counts.highlights)},
      {"Creations", std::to_string(counts.creations)},
      {"Finished", finishedBy(counts.mode)},
  };
  if (counts.mode == SubmissionMode::completeItMyself) rows.push_back({"Pages", std::to_string(counts.pages)});
  return rows;
}

ReceivedSelectionsView receivedSelectionsView(const ReceivedSelectionsInput& input) {
  ReceivedSelectionsView view;
  view.importing = input.importing;
  const std::size_t count = input.selections.size();
  view.invitation = count == 0 && !input.outcome;
  // An already imported file gets its summary here too; just a problem or a missing selection
  // leaves the rows empty.
  if (input.outcome && *input.outcome != ImportOutcome::problem && input.outcomeSelection) {
    view.summary = summaryRows(summaryCounts(input.outcomeSelection->submission));
  }
  if (count == 0) return view;
  view.heading = count == 1 ? std::string("Received selection") : "Received selections (" + std::to_string(count) + ")";
  // The unsigned index is tested before it is lowered, so it cannot wrap below zero. With three
  // selections it takes 2, 1, 0 and index 2 is marked latest; a single selection gets no mark.
  for (std::size_t i = count; i-- > 0;) {
    view.tiles.push_back(tileOf(input.selections[i], count > 1 && i + 1 == count, input));
  }
  if (input.hasArrange) {
    view.arrangeSection = true;
    view.arrangeMessage = input.arrangeMessage;
    view.arrangeIsError = input.arrangeIsError;
    view.outputMissing = input.outputMissing;
  }
  return view;
}

}  // namespace sorvia::ui
