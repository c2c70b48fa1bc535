#pragma once
// The finish editor's state without widgets: the draft with its undo history, the selection
// and view fields the gallery, the pages panel and the keys share, and every change of the
// pages. Every change of the draft is one undoable edit; the host saves what onApplied hands it.
//
// History entries are drafts, which share the pages they did not change, so a long history of
// a large selection holds little more than one draft.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/arrange/finish_draft.h"
#include "core/arrange/finish_draft_store.h"
#include "core/package/issued_packages.h"
#include "core/review/review_round_store.h"
#include "core/selection/import_store.h"

namespace sorvia::ui {

using PhotoIds = std::vector<std::string>;
using PhotoIdSet = std::unordered_set<std::string>;

// A gallery entry, and so the keyboard cursor: a page index or a photo id.
using GalleryItem = std::variant<std::int64_t, std::string>;

enum class GalleryFilter { all, unassigned, onPage, highlights, creations };

// "All photos", "Not on a page", ...
std::string_view galleryFilterLabel(GalleryFilter filter);

enum class ViewSize { small, medium, large, extraLarge };

// Written by the gallery's layout; the keys scroll with them.
struct GridMetrics {
  double pageTileWidth = 120;
  double pageTileHeight = 124;
  double photoTop = 16;
  double photoTileWidth = 100;
  double photoTileHeight = 100;
  double photoGap = 14;
  double viewportHeight = 400;
};

enum class EditorKey { escape, enter, backspace, left, right, up, down, home, end, f2, z, y, x, v, a, del, other };

struct KeyModifiers {
  bool ctrl = false;  // Control or Meta
  bool shift = false;
  bool alt = false;
};

// What a handled key asks of the widgets, beyond the state it changed.
enum class KeyRequest { none, cancelDrag, close, openViewer, renamePage, scrollToTop, scrollTo };

struct KeyOutcome {
  bool handled = false;
  KeyRequest request = KeyRequest::none;
  std::string photoId;     // openViewer
  std::int64_t index = 0;  // renamePage: the page; scrollTo: the item
};

// One button of the page picker.
struct PageChoice {
  std::int64_t index = 0;
  std::string title;
  std::int64_t count = 0;
  std::int64_t max = 0;
  bool enabled = false;
};

// The rename dialog's field and the line under it.
struct RenamePrompt {
  std::string text;
  std::string hint;
};

// What the gallery and the report derive from a draft: where each photo is (on a page, in the
// bin) and which selected photos are on neither. It follows the draft edit by edit: pages that
// two drafts share are not looked at again, so a step costs the pages and bin it changed.
class DraftIndex {
 public:
  // canonical: the selected ids in the editor's photo order.
  DraftIndex(const ImportedSelection& selection, const PhotoIds& canonical);

  // Moves the index onto this draft; null forgets the one it had.
  void follow(const FinishDraftPtr& draft);
  const FinishDraftPtr& draft() const { return draft_; }
  bool onPage(const std::string& photoId) const;
  bool binned(const std::string& photoId) const;
  // As FinishDraft::pageOf, without walking the pages for a photo that is on one page only.
  std::optional<std::int64_t> pageOf(const std::string& photoId) const;
  // The selected photos on no page and not binned, in the editor's photo order.
  PhotoIds unassignedInOrder() const;
  std::size_t unassignedCount() const { return unassignedCanonical_.size(); }
  // Equal to validateFinishDraft over the draft followed.
  DraftReport report(const ImportedSelection& selection, const IssuedPackageRecord& record) const;

 private:
  // page: the page counted, or null for the bin.
  void count(const std::string& photoId, std::int64_t by, const PhotoIds* page);
  void countPage(const PhotoIds& page, std::int64_t by);

  struct Place {
    std::int64_t pages = 0;  // occurrences on the pages
    std::int64_t bin = 0;    // occurrences in the bin
    // The page holding the photo's only occurrence on the pages; null when unknown.
    const PhotoIds* page = nullptr;
  };
  FinishDraftPtr draft_;
  // How often each page is in the draft, and the first index it stands at.
  std::unordered_map<const PhotoIds*, std::int64_t> pages_;
  std::unordered_map<const PhotoIds*, std::int64_t> pageIndex_;
  const PhotoIds* bin_ = nullptr;
  std::unordered_map<std::string, Place> places_;
  // The document's selected entries, as the report walks them (repeats kept).
  std::vector<std::string> documentSelected_;
  std::unordered_map<std::string, std::vector<std::size_t>> documentRanks_;
  std::unordered_map<std::string, std::size_t> canonicalRanks_;
  const PhotoIds* canonical_;
  std::set<std::size_t> unassignedDocument_;
  std::set<std::size_t> unassignedCanonical_;
  std::int64_t rejected_ = 0, highlights_ = 0, creations_ = 0;
  // Occurrences of photos the customer did not select, and beyond the first of any photo: the
  // report's walk over such a draft finds problems in its own order, so it is walked whole.
  std::int64_t unknown_ = 0;
  std::int64_t repeated_ = 0;
};

class FinishEditorState {
 public:
  static constexpr std::size_t kHistoryLimit = 200;
  static constexpr std::int64_t kNewPage = -1;  // the page picker's "New page"

  explicit FinishEditorState(ImportedSelection selection);
  FinishEditorState(const FinishEditorState&) = delete;
  FinishEditorState& operator=(const FinishEditorState&) = delete;

  // A draft was applied and must be saved, after every earlier save.
  std::function<void(const FinishDraftPtr&)> onApplied;
  // A notice was set that fades out on the notice timer.
  std::function<void()> onScheduleFade;

  // Process-wide thumbnail sizes of the gallery and the pages panel.
  static ViewSize viewSize;
  static ViewSize stripSize;

  const ImportedSelection& selection() const { return selection_; }
  const FinishDraftPtr& draft() const { return draft_; }
  // The draft the load found or made; it is not saved until the first edit.
  void setLoadedDraft(FinishDraftPtr draft) { draft_ = std::move(draft); }

  // Arranging, or a correction round is open.
  bool busy() const;
  // Whether the editor may close now.
  bool canClose() const { return !busy(); }

  // Runs the operation on the draft; false when refused (no draft, busy) or when the
  // operation gave the very same draft back, which adds no history and saves nothing.
  bool edit(const std::function<FinishDraftPtr(const FinishDraft&)>& operation);
  // Both give the photo whose bin membership the step changed, else nothing.
  std::optional<std::string> undo();
  std::optional<std::string> redo();
  const std::deque<FinishDraftPtr>& undoStack() const { return undoStack_; }
  const std::deque<FinishDraftPtr>& redoStack() const { return redoStack_; }

  // The draft's report against the package record, null without either. Worked out once per
  // draft: the action bar, the frame, the gallery and the pages panel all read it after an edit.
  const DraftReport* report() const;
  // The selected photos on no page and not rejected; 0 without a draft.
  std::int64_t notOnPageCount() const;

  // The document's photos, and its "selected" ones in natural file-name order: the editor's
  // canonical photo order.
  const SubmissionPhotoV2* photo(std::string_view photoId) const;
  const PhotoIds& selectedIds() const { return selectedIds_; }
  bool isSelectedPhoto(std::string_view photoId) const;
  // The index of the current draft's first page holding the photo, as FinishDraft::pageOf.
  std::optional<std::int64_t> pageOf(const std::string& photoId) const;
  // The original file name, else "Unknown photo".
  std::string name(std::string_view photoId) const;
  // The selected photos in canonical order.
  PhotoIds selectedInOrder() const;

  // The gallery's views.
  bool flat() const;
  bool inBin() const { return bin; }
  std::optional<std::int64_t> openPageIn(const FinishDraft& draft) const;
  // currentPage clamped to the draft's pages.
  std::int64_t clampedCurrentPage() const;
  PhotoIds visibleIds(const FinishDraft& draft) const;
  PhotoIds shownPhotos(const FinishDraft& draft) const;
  std::vector<GalleryItem> itemsFor(const FinishDraft& draft) const;
  // Rewrites items, shownIds and pageTileCount from the draft and the view fields.
  void refreshItems();

  void openFolder(std::int64_t page);
  void goUp();
  void goTop();
  void setBin(bool on);

  // Page operations.
  bool pageCanTake(const PhotoIds& photos, const FinishDraft& draft, const DraftReport& report,
                   std::int64_t page) const;
  void putOnPage(const PhotoIds& ids, std::int64_t page);
  void moveTo(const PhotoIds& ids, std::int64_t page);
  bool canPickPage(const PhotoIds& ids) const;
  std::string pickerTitle(const PhotoIds& ids) const;
  std::vector<PageChoice> pageChoices(const PhotoIds& ids) const;
  // The picker's answer: a page index, kNewPage, or nothing when it was dismissed.
  void pickedPage(const PhotoIds& ids, std::optional<std::int64_t> answer);
  void unassign(const PhotoIds& ids);
  void binPhotos(const PhotoIds& ids);
  void restore(const PhotoIds& ids);
  void addPage();
  void deletePage(std::int64_t index);
  bool canRename(std::int64_t index) const;
  RenamePrompt renamePrompt(std::int64_t index) const;
  // The rename dialog's answer; nothing when it was dismissed.
  void renamePage(std::int64_t index, std::optional<std::string_view> answer);
  void movePage(std::int64_t from, std::int64_t to);
  void cutMarked();
  void paste(std::optional<std::int64_t> page);

  // Keys and the cursor.
  // A page index to act on: the selected tile, else the open page outside the flat view.
  std::optional<std::int64_t> targetPage() const;
  KeyOutcome key(EditorKey key, KeyModifiers modifiers, bool inTextField = false);
  // The cursor's new index in items for an arrow, Home or End key.
  std::int64_t cursorTarget(EditorKey key) const;
  void selectRange(const std::string& from, const std::string& to, bool additive);
  // Pointer guards over the whole editor, each true when the running drag must be cancelled:
  // a press of another pointer than the last press, or a move with no button held (the
  // release that should have ended the drag was lost). Every press records its pointer.
  bool pointerPressed(std::int64_t pointer);
  bool pointerMoved(bool buttonsHeld) const { return dragging && !buttonsHeld; }
  // The scroll offset that brings the item into view, or nothing when it is in view.
  std::optional<double> scrollTarget(std::int64_t index, double offset) const;

  // Shared fields; the gallery, the pages panel and the keys read and write them.
  PhotoIdSet selected;
  PhotoIdSet cut;
  std::optional<std::string> anchor;
  std::optional<GalleryItem> cursor;
  std::optional<std::int64_t> selectedPage;
  std::optional<std::int64_t> openPage;
  std::int64_t currentPage = 0;
  std::set<std::int64_t> stripPages;
  std::vector<GalleryItem> items;
  PhotoIds shownIds;
  std::int64_t photoColumns = 1;
  std::int64_t pageTileCount = 0;
  std::int64_t pageTileColumns = 1;
  GridMetrics metrics;
  GalleryFilter filter = GalleryFilter::all;
  std::string search;
  bool bin = false;
  // Raised by every move that takes the gallery to its top (into a page, up, to the top level,
  // the Rejected view on or off), also when the move lands on the view already shown.
  std::uint64_t galleryToTop = 0;
  bool dragging = false;
  std::optional<std::int64_t> dragPointer;

  // Load results and notices.
  DraftLoadStatus loadStatus = DraftLoadStatus::none;
  std::optional<IssuedPackageRecord> issued;
  std::optional<std::string> outputFolder;
  bool outputMissing = false;
  bool loading = true;
  bool arranging = false;
  std::optional<ReviewRoundRecord> openRound;
  std::optional<std::string> error;
  std::optional<std::string> notice;
  std::optional<std::string> arrangedPath;
  bool fading = false;
  bool errorFades = true;  // the running notice timer takes the error too
  bool showRecovered = true;
  // Absolute image paths of the local manifest by photo id.
  std::unordered_map<std::string, std::string> thumbs;
  std::unordered_map<std::string, std::string> previews;

 private:
  void apply(FinishDraftPtr draft);
  std::optional<std::string> step(std::deque<FinishDraftPtr>& from, std::deque<FinishDraftPtr>& to);
  void forget(const PhotoIds& ids, PhotoIdSet& set);
  bool matchesSearch(const std::string& photoId, const std::string& needle) const;
  bool fits(const PhotoIds& photos, const FinishDraft& draft, std::int64_t sheetMax, std::int64_t page) const;

  ImportedSelection selection_;
  std::unordered_map<std::string, const SubmissionPhotoV2*> photos_;
  // File names lower-cased once, for the search.
  std::unordered_map<std::string, std::string> lowerNames_;
  PhotoIds selectedIds_;
  PhotoIdSet selectedIdSet_;
  // Follows draft_ when read; a draft of the history or another one is indexed on its own.
  mutable std::optional<DraftIndex> index_;
  const DraftIndex& indexOf(const FinishDraft& draft, std::optional<DraftIndex>& scratch) const;
  FinishDraftPtr draft_;
  // The report of reportedDraft_ under reportedLimits_; kept with the draft so that a draft
  // freed and another made at its address never finds the old report.
  mutable FinishDraftPtr reportedDraft_;
  mutable SheetLimits reportedLimits_;
  mutable std::optional<DraftReport> report_;
  std::deque<FinishDraftPtr> undoStack_;
  std::deque<FinishDraftPtr> redoStack_;
};

}  // namespace sorvia::ui
