/*
 * Works out what the pages panel shows and what its clicks, menus and drops do to the editor
 * state, without touching a widget. panelView turns the state and the draft report into plain card
 * values, which a caller can compare and draw. For drops, accepts is the one judge: drop and
 * refusedAsFull both ask it, so the feedback during a drag and the result on release follow the
 * same rules. Menus are lists of entries whose value strings choosePageMenu matches again once one
 * is chosen. Pages are named by their index in the draft, so an index is good only while the page
 * order stands.
 */
#include "ui/gallery/pages_panel_state.h"

#include <algorithm>
#include <cmath>

namespace sorvia::ui::pages {
namespace {

// For a size of 3 this takes 0 to 2 and refuses -1 and 3; a size of 0 refuses every index. The
// sign is tested before the cast, which would turn -1 into a huge number.
bool inRange(std::int64_t index, std::size_t size) {
  return index >= 0 && static_cast<std::uint64_t>(index) < size;
}

std::string withKey(std::string_view prefix, std::int64_t page, std::string_view suffix) {
  return std::string(prefix) + std::to_string(page) + std::string(suffix);
}

bool anySelectedPhoto(const FinishEditorState& state, const PhotoIds& photos) {
  return std::any_of(photos.begin(), photos.end(), [&](const std::string& id) { return state.isSelectedPhoto(id); });
}

}  // namespace

bool PanelSettings::autoShow = false;

// Both limits are inclusive, and an empty page is "Empty" whatever the minimum. With min 5 and max
// 12, a count of 3 gives "Needs 2 more", 14 gives "2 too many", and 5 to 12 give nothing.
std::optional<std::string> pageStatusText(const PageStatus& status) {
  if (status.count == 0) return "Empty";
  if (status.count < status.min) return "Needs " + std::to_string(status.min - status.count) + " more";
  if (status.count > status.max) return std::to_string(status.count - status.max) + " too many";
  return std::nullopt;
}

std::string photoCountText(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " photo" : " photos");
}

std::string fullText(std::int64_t max) { return "Full: at most " + std::to_string(max) + " photos"; }

double stripEdge(ViewSize size) {
  switch (size) {
    case ViewSize::small: return 40;
    case ViewSize::medium: return 64;
    case ViewSize::large: return 96;
    case ViewSize::extraLarge: return 150;
  }
  return 40;
}

StripLayout thumbLayout(double width, ViewSize size) {
  const double edge = stripEdge(size);
  // A row of n tiles has only n - 1 gaps, so one gap is added to the width before dividing. If the
  // gap were 4, a width of 172 at edge 40 would give 176 / 44 = 4 columns, and tiles of (172 - 12)
  // / 4 = 40.
  const int fitted = static_cast<int>(std::floor((width + kStripGap) / (edge + kStripGap)));
  // The small size keeps at least three across, so a narrow card still shows a row of photos.
  const int columns = std::clamp(fitted, size == ViewSize::small ? 3 : 1, 40);
  // Rounded down to a hundredth so that the tiles and gaps together do not outgrow the width: 100
  // shared by three becomes 33.33. A width too small for the gaps comes out negative and is raised
  // to 0 below.
  const double tile = std::floor((width - (columns - 1) * kStripGap) / columns * 100) / 100;
  return {columns, std::max(tile, 0.0)};
}

// The state must have a draft and index must be one of its pages, as neither is checked here;
// panelView sees to both.
PageCardView pageCard(const FinishEditorState& state, const DraftReport& report, std::int64_t index) {
  const FinishDraft& draft = *state.draft();
  const PhotoIds& photos = draft.page(static_cast<std::size_t>(index));
  // Stands in when the report has no status for this page: the draft's own photo count against the
  // sheet limits.
  PageStatus status{static_cast<std::int64_t>(photos.size()), report.sheetMin, report.sheetMax};
  if (inRange(index, report.pageStatuses.size())) status = report.pageStatuses[static_cast<std::size_t>(index)];
  PageCardView card;
  card.index = index;
  card.title = draft.titleOf(index);
  card.count = status.count;
  card.max = status.max;
  card.countText = photoCountText(status.count);
  card.status = pageStatusText(status);
  card.canToggleStrip = photos.size() >= kOpenStripMinimum;
  // A page can still be listed in stripPages after losing photos, so the minimum is tested again
  // and a short strip is shown closed.
  card.stripOpen = card.canToggleStrip && state.stripPages.count(index) > 0;
  card.openInGallery = state.openPage == index && !state.flat() && !state.inBin();
  card.enabled = !state.busy();
  card.photos = photos;
  // marked and thumbs run parallel to photos, one entry for each in the same order. With nothing
  // selected the lookups are skipped.
  if (state.selected.empty()) {
    card.marked.assign(photos.size(), false);
  } else {
    card.marked.reserve(photos.size());
    for (const auto& id : photos) card.marked.push_back(state.selected.count(id) > 0);
  }
  card.thumbs.reserve(photos.size());
  for (const auto& id : photos) {
    const auto found = state.thumbs.find(id);
    card.thumbs.push_back(found == state.thumbs.end() ? std::string() : found->second);
  }
  return card;
}

PanelView panelView(const FinishEditorState& state, const DraftReport& report) {
  PanelView view;
  view.outputMissing = state.outputMissing;
  view.binHighlighted = state.inBin();
  view.allPhotosHighlighted = !state.openPage && !state.flat() && !state.inBin();
  const FinishDraftPtr& draft = state.draft();
  // Without a draft the view keeps its highlights and the missing-output flag, and has no cards.
  if (!draft) return view;
  view.notOnPage = state.notOnPageCount();
  view.binCount = static_cast<std::int64_t>(draft->bin().size());
  view.noPages = draft->pageCount() == 0;
  view.cards.reserve(draft->pageCount());
  for (std::size_t i = 0; i < draft->pageCount(); ++i) {
    view.cards.push_back(pageCard(state, report, static_cast<std::int64_t>(i)));
  }
  return view;
}

bool accepts(const FinishEditorState& state, const DraftReport& report, DropTarget target, std::int64_t page,
             const EditorDragPayload& drag) {
  // Comes before the busy and draft tests, so an edge takes any drag even then; drop changes
  // nothing for it.
  if (target == DropTarget::edge) return true;
  if (state.busy() || !state.draft()) return false;
  const FinishDraft& draft = *state.draft();
  // A dragged page can land only on another existing page, not on itself, the bin or the All
  // photos row.
  if (const auto* moved = std::get_if<DragPage>(&drag)) {
    return target == DropTarget::page && moved->index != page && inRange(page, draft.pageCount());
  }
  const DragPhotos& photos = std::get<DragPhotos>(drag);
  if (photos.photos.empty()) return false;
  switch (target) {
    // Photos dragged from no page have nothing to be unassigned from.
    case DropTarget::allPhotos: return photos.sourcePage.has_value();
    case DropTarget::bin:
      // One photo not yet in the bin is enough; a drag made up wholly of binned photos is refused.
      return std::any_of(photos.photos.begin(), photos.photos.end(),
                         [&](const std::string& id) { return !draft.isBinned(id); });
    case DropTarget::page: return state.pageCanTake(photos.photos, draft, report, page);
    case DropTarget::edge: break;
  }
  return false;
}

bool refusedAsFull(const FinishEditorState& state, const DraftReport& report, std::int64_t page,
                   const EditorDragPayload& drag) {
  // While busy every drop is refused; the page is not full then, only locked.
  const auto* photos = std::get_if<DragPhotos>(&drag);
  if (!photos || state.busy()) return false;
  return !accepts(state, report, DropTarget::page, page, drag) && anySelectedPhoto(state, photos->photos);
}

bool drop(FinishEditorState& state, const DraftReport& report, DropTarget target, std::int64_t page,
          const EditorDragPayload& drag) {
  // Asked again at the moment of the drop, and a refusal leaves the state untouched. It also
  // guards the pointers below: a page drag passes only for a page or an edge, so photos is not
  // null in the first two cases.
  if (!accepts(state, report, target, page, drag)) return false;
  const auto* moved = std::get_if<DragPage>(&drag);
  const auto* photos = std::get_if<DragPhotos>(&drag);
  switch (target) {
    case DropTarget::allPhotos: state.unassign(photos->photos); break;
    case DropTarget::bin: state.binPhotos(photos->photos); break;
    case DropTarget::page:
      if (moved) {
        state.movePage(moved->index, page);
      } else {
        state.putOnPage(photos->photos, page);
      }
      break;
    case DropTarget::edge: break;
  }
  return true;
}

// Gives the selected photos not already on the page, in the order of selectedIds: with a, b and c
// selected and b on the page, a and c. The result is empty for a page that does not exist.
PhotoIds photosToTake(const FinishEditorState& state, std::int64_t page) {
  PhotoIds out;
  const FinishDraftPtr& draft = state.draft();
  if (!draft || !inRange(page, draft->pageCount())) return out;
  const PhotoIds& onPage = draft->page(static_cast<std::size_t>(page));
  const PhotoIdSet here(onPage.begin(), onPage.end());
  for (const auto& id : state.selectedIds()) {
    if (state.selected.count(id) && !here.count(id)) out.push_back(id);
  }
  return out;
}

std::vector<PageMenuEntry> pageMenu(const FinishEditorState& state, std::int64_t page) {
  std::vector<PageMenuEntry> out;
  const FinishDraftPtr& draft = state.draft();
  if (!draft || !inRange(page, draft->pageCount())) return out;
  out.push_back({"Open", "open", "", "folder_open"});
  // The same call that choosePageMenu makes when "take" is chosen, so label and move agree as long
  // as the state has not changed in between.
  const auto take = photosToTake(state, page).size();
  if (take >= 1) {
    out.push_back({"Move " + std::to_string(take) + (take == 1 ? " selected photo here" : " selected photos here"),
                   "take", withKey("page-", page, "-take"), "drive_file_move_outlined"});
  }
  if (!state.cut.empty()) out.push_back({"Paste here", "paste", "", "content_paste"});
  out.push_back({"Rename", "rename", withKey("page-", page, "-rename"), "drive_file_rename_outline"});
  const bool holdsPhotos = !draft->page(static_cast<std::size_t>(page)).empty();
  out.push_back({holdsPhotos ? "Delete page (its photos become unassigned)" : "Remove empty page", "delete",
                 withKey("page-", page, "-delete"), "delete_outline", true});
  // An entry with an empty value is drawn by PagesPanel::openPageMenu as a divider.
  out.push_back({});
  out.push_back({"Auto show", "autoshow", withKey("page-", page, "-autoshow"), "visibility_outlined", false,
                 PanelSettings::autoShow});
  return out;
}

// The strings must match the values pageMenu gives out; an unknown one does nothing. "rename"
// leaves the state alone and hands the work to the caller.
MenuOutcome choosePageMenu(FinishEditorState& state, std::int64_t page, std::string_view value) {
  if (value == "open") {
    state.openFolder(page);
  } else if (value == "take") {
    state.moveTo(photosToTake(state, page), page);
  } else if (value == "paste") {
    state.paste(page);
  } else if (value == "rename") {
    return MenuOutcome::renamePage;
  } else if (value == "delete") {
    state.deletePage(page);
  } else if (value == "autoshow") {
    switchAutoShow(state, page);
  }
  return MenuOutcome::none;
}

void toggleStrip(FinishEditorState& state, std::int64_t page) {
  // erase reports whether the strip was open; if so it is now closed and the work is done.
  // Otherwise it opens, and under auto show it replaces the others: with page 1 open, toggling 3
  // leaves only 3, where without auto show both stay open.
  if (state.stripPages.erase(page)) return;
  if (PanelSettings::autoShow) state.stripPages.clear();
  state.stripPages.insert(page);
}

void switchAutoShow(FinishEditorState& state, std::int64_t page) {
  PanelSettings::autoShow = !PanelSettings::autoShow;
  if (!PanelSettings::autoShow) return;
  // Read before the set is cleared. Switching on keeps at most this page's strip: from 0, 2 and 5
  // open, page 2 leaves 2 and page 3 leaves none. Switching off leaves the strips as they are.
  const bool wasOpen = state.stripPages.count(page) > 0;
  state.stripPages.clear();
  if (wasOpen) state.stripPages.insert(page);
}

// Forgets strips whose page is gone or too short to open, and tells whether there were any.
// pageCard already shows a short page closed, but a page left in the set would open by itself once
// it grew again.
bool pruneStrips(FinishEditorState& state) {
  const FinishDraftPtr& draft = state.draft();
  return std::erase_if(state.stripPages, [&](std::int64_t page) {
           return !draft || !inRange(page, draft->pageCount()) ||
                  draft->page(static_cast<std::size_t>(page)).size() < kOpenStripMinimum;
         }) > 0;
}

std::vector<SizeMenuEntry> sizeMenu() {
  const ViewSize current = FinishEditorState::stripSize;
  std::vector<SizeMenuEntry> out = {
      {ViewSize::small, "Small photos", "panel-size-small", "apps"},
      {ViewSize::medium, "Medium photos", "panel-size-medium", "view_module_outlined"},
      {ViewSize::large, "Large photos", "panel-size-large", "grid_view_outlined"},
      {ViewSize::extraLarge, "Extra large photos", "panel-size-extraLarge", "crop_square"},
  };
  for (auto& entry : out) entry.checked = entry.size == current;
  return out;
}

StripClick clickStripPhoto(FinishEditorState& state, std::int64_t page, const std::string& photo,
                           KeyModifiers modifiers) {
  StripClick out;
  if (!modifiers.ctrl && !modifiers.shift) {
    state.openFolder(page);
    state.selected = {photo};
    state.anchor = photo;
    state.refreshItems();
    const auto at = std::find(state.shownIds.begin(), state.shownIds.end(), photo);
    // The gallery's page tiles come before its photos, so their number is added: with 4 tiles, the
    // photo at position 2 is item 6.
    if (at != state.shownIds.end()) out.ensureVisible = (at - state.shownIds.begin()) + state.pageTileCount;
    return out;
  }
  state.selectedPage.reset();
  const FinishDraftPtr& draft = state.draft();
  const PhotoIds* onPage =
      draft && inRange(page, draft->pageCount()) ? &draft->page(static_cast<std::size_t>(page)) : nullptr;
  // A range needs the anchor and the clicked photo on this same page; failing that, the click
  // falls through to a ctrl toggle or a single selection.
  if (modifiers.shift && state.anchor && onPage) {
    const auto from = std::find(onPage->begin(), onPage->end(), *state.anchor);
    const auto to = std::find(onPage->begin(), onPage->end(), photo);
    if (from != onPage->end() && to != onPage->end()) {
      if (!modifiers.ctrl) state.selected.clear();
      // The anchor may lie after the clicked photo, so the two are put in order first, and last +
      // 1 takes in the far end: on a page a, b, c, d with anchor d, a click on b selects b, c and
      // d. The anchor stays put, so the next shift click measures from it again.
      const auto [first, last] = std::minmax(from, to);
      state.selected.insert(first, last + 1);
      state.cursor = GalleryItem(photo);
      return out;
    }
  }
  if (modifiers.ctrl) {
    if (!state.selected.erase(photo)) state.selected.insert(photo);
  } else {
    state.selected = {photo};
  }
  // The anchor moves here even when a ctrl click has just deselected the photo.
  state.anchor = photo;
  state.cursor = GalleryItem(photo);
  return out;
}

PhotoIds stripDragPhotos(const FinishEditorState& state, const std::string& photo) {
  // A photo outside the selection is dragged alone, which matches the selection prepareStripDrag
  // then makes of it.
  if (state.selected.count(photo) && state.selected.size() > 1) return state.selectedInOrder();
  return {photo};
}

void prepareStripDrag(FinishEditorState& state, const std::string& photo) {
  if (state.selected.count(photo)) return;
  state.selected = {photo};
  state.anchor = photo;
  state.cursor = GalleryItem(photo);
}

double autoScrollStep(double offset, double speed, double maxOffset) {
  // The upper bound is kept at 0 or more because std::clamp is undefined when its bounds are
  // reversed, as they would be with a negative maxOffset.
  return std::clamp(offset + speed * kAutoScrollPixels, 0.0, std::max(maxOffset, 0.0));
}

}  // namespace sorvia::ui::pages
