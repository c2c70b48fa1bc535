/*
 * Turns the editor's state, the draft and its report into the plain values and texts the action
 * bar draws, without touching a widget. The view is computed afresh on each call and keeps nothing
 * between calls. Two functions change the state instead, for selecting and clearing, and
 * actionLines() is pure width arithmetic.
 */
#include "ui/editor/action_bar_state.h"

#include <algorithm>

namespace sorvia::ui {
namespace {

constexpr std::string_view kNotYet = "Not available yet:\n";

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// The photos the counts describe and the words that name them.
struct Counted {
  PhotoIds ids;
  std::string label = "selected photos";
};

// A selection wins over a page. Without one, the selected page is used, else the open page; when
// neither gives a valid index the result is empty, so the counts are 0 under the default label.
Counted countedPhotos(const FinishEditorState& state, const FinishDraft& draft) {
  Counted out;
  if (!state.selected.empty()) {
    out.ids = state.selectedInOrder();
    return out;
  }
  const std::optional<std::int64_t> page = state.selectedPage ? state.selectedPage : state.openPageIn(draft);
  // The sign is tested before the cast, because a negative index would turn into a huge unsigned
  // number.
  if (page && *page >= 0 && static_cast<std::size_t>(*page) < draft.pageCount()) {
    out.ids = draft.page(static_cast<std::size_t>(*page));
    out.label = "photos on " + draft.titleOf(*page);
  }
  return out;
}

}  // namespace

std::vector<std::string> blockerReasons(const DraftReport& report) {
  std::vector<std::string> out;
  if (report.has(DraftProblem::noPages)) out.emplace_back("Add at least one page.");
  if (report.has(DraftProblem::unassigned)) {
    out.push_back(std::to_string(report.unassigned.size()) + " selected photo(s) are not on a page yet.");
  }
  if (report.has(DraftProblem::pageBelowMinimum)) {
    out.push_back("A page has fewer than " + std::to_string(report.sheetMin) + " photos.");
  }
  if (report.has(DraftProblem::pageAboveMaximum)) {
    out.push_back("A page has more than " + std::to_string(report.sheetMax) + " photos.");
  }
  if (report.has(DraftProblem::emptyPage)) out.emplace_back("Remove or fill the empty page.");
  return out;
}

ActionBarView actionBarView(const FinishEditorState& state, const FinishDraft& draft, const DraftReport& report) {
  ActionBarView view;
  const PhotoIds shown = state.shownPhotos(draft);
  const auto chosen = static_cast<std::size_t>(
      std::count_if(shown.begin(), shown.end(), [&](const std::string& id) { return state.selected.count(id) > 0; }));
  view.selectAllEnabled = !shown.empty();
  // Only shown photos count towards "all", but a selection anywhere gives "some". With 5 shown and
  // 3 selected elsewhere, chosen is 0 and the mark is still partial.
  if (!shown.empty() && chosen == shown.size()) view.selectAll = SelectAllMark::all;
  else if (!state.selected.empty()) view.selectAll = SelectAllMark::some;

  if (!state.selected.empty()) {
    const std::size_t n = state.selected.size();
    std::string chip = std::to_string(n) + (n == 1 ? " photo" : " photos") + " selected";
    if (!state.cut.empty()) chip += " (" + std::to_string(state.cut.size()) + " cut)";
    view.chip = std::move(chip);
  }

  const Counted counted = countedPhotos(state, draft);
  view.counted = static_cast<std::int64_t>(counted.ids.size());
  for (const auto& id : counted.ids) {
    // A selected id may have no photo in the state; it still counts in the total but adds no
    // highlight or creation.
    const SubmissionPhotoV2* photo = state.photo(id);
    if (photo && photo->highlight) ++view.highlights;
    if (photo && photo->creation) ++view.creations;
  }
  view.countTip = "Number of " + counted.label;
  view.highlightTip = "Highlights among the " + counted.label;
  view.creationTip = "Creations among the " + counted.label;

  if (draft.pageCount() > 0) {
    const std::int64_t current = state.clampedCurrentPage();
    PageFigures figures;
    figures.title = draft.titleOf(current);
    PageStatus status;
    // The report may hold fewer statuses than the draft has pages; the default PageStatus then
    // stands in, and no index runs past the end.
    if (static_cast<std::size_t>(current) < report.pageStatuses.size()) {
      status = report.pageStatuses[static_cast<std::size_t>(current)];
    }
    figures.figures = std::to_string(status.count) + " / " + std::to_string(status.max);
    figures.warning = !status.ok();
    view.currentPage = std::move(figures);
  }

  // A busy editor turns the actions off too, though that adds no line to the tips.
  view.actionsEnabled = !state.busy() && report.problems.empty();
  const std::vector<std::string> reasons = blockerReasons(report);
  const std::string why = std::string(kNotYet) + joined(reasons);
  view.sendTip = reasons.empty() ? "Send your arrangement to the customer to check and correct" : why;
  view.arrangeTip = reasons.empty() ? "Create the arranged sheets" : why;
  return view;
}

void toggleSelectAll(FinishEditorState& state) {
  const FinishDraftPtr& draft = state.draft();
  if (!draft) return;
  const PhotoIds shown = state.shownPhotos(*draft);
  if (shown.empty()) return;
  const bool all =
      std::all_of(shown.begin(), shown.end(), [&](const std::string& id) { return state.selected.count(id) > 0; });
  // With a, b, c shown and a, x selected, the first call gives a, b, c, x and the second leaves x,
  // as photos that are not shown are never removed.
  for (const auto& id : shown) {
    if (all) state.selected.erase(id);
    else state.selected.insert(id);
  }
}

void clearSelection(FinishEditorState& state) {
  state.selected.clear();
  state.cut.clear();
  state.anchor.reset();
}

ActionLines actionLines(int width, int figures, int tools, int mains, int gap) {
  // With parts of 500, 90 and 400 and a gap of 12, one line needs 1014. At 900 the buttons go
  // below, needing 502; at 450 the main actions stand alone.
  if (figures + gap + tools + gap + mains <= width) return ActionLines::one;
  if (tools + gap + mains <= width) return ActionLines::buttonsBelow;
  return ActionLines::mainsBelow;
}

}  // namespace sorvia::ui
