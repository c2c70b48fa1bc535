/*
 * Keeps the finish editor's state, turns commands and keys into edits of the draft, and maintains
 * an index that tells where a photo is without walking the draft. Edits run through edit, undo and
 * redo through step, and both end in apply. A draft is replaced, not altered in place, so the undo
 * stacks hold whole drafts and the index can tell pages apart by address. The index catches up
 * through follow just before it is read. The gallery's lists do not: refreshItems has to run after
 * a change, before key, cursorTarget or scrollTarget read them.
 */
#include "ui/editor/editor_state.h"

#include <algorithm>

#include "core/util/text.h"
#include "customer/natural_sort.h"

namespace sorvia::ui {
namespace {

// Indexes are signed and sizes are not, so the sign is tested before the cast. The size itself is
// out of range, and with size 0 no index is valid.
bool inRange(std::int64_t index, std::size_t size) {
  return index >= 0 && static_cast<std::uint64_t>(index) < size;
}

// Counts entries, not distinct ids: an id that stands twice in the list counts twice.
std::int64_t countAmong(const PhotoIds& ids, const PhotoIdSet& given) {
  return std::count_if(ids.begin(), ids.end(), [&](const std::string& id) { return given.count(id) > 0; });
}

// Where an index the editor keeps ends up when the page at `from` moves to `to`.
std::int64_t followMove(std::int64_t i, std::int64_t from, std::int64_t to) {
  // From 1 to 3: index 1 becomes 3, 2 becomes 1, 3 becomes 2, while 0 and 4 stay. From 3 to 1: 3
  // becomes 1, 1 becomes 2 and 2 becomes 3.
  if (i == from) return to;
  if (from < i && i <= to) return i - 1;
  if (to <= i && i < from) return i + 1;
  return i;
}

}  // namespace

// Starts with the selected photos unassigned, ranked in two orders: the submission's, where a
// photo listed twice has two ranks, and the canonical one. Only the address of canonical is kept,
// so that list has to outlive the index and keep its order. No draft is counted until follow.
DraftIndex::DraftIndex(const ImportedSelection& selection, const PhotoIds& canonical) : canonical_(&canonical) {
  for (const auto& photo : selection.submission.photos) {
    if (photo.classification == "selected") {
      documentRanks_[photo.photoId].push_back(documentSelected_.size());
      unassignedDocument_.insert(documentSelected_.size());
      documentSelected_.push_back(photo.photoId);
      highlights_ += photo.highlight ? 1 : 0;
      creations_ += photo.creation ? 1 : 0;
    } else if (photo.classification == "rejected") {
      ++rejected_;
    }
  }
  for (std::size_t i = 0; i < canonical.size(); ++i) {
    canonicalRanks_.emplace(canonical[i], i);
    unassignedCanonical_.insert(i);
  }
}

// Adds by to the photo's places, on the given page or, with a null page, in the bin, and carries
// the totals along. unknown_ counts places of photos the submission does not list as selected.
// repeated_ counts places beyond a photo's first, so going from one place to three adds 2. Only
// when both are zero can report do without the full validation.
void DraftIndex::count(const std::string& photoId, std::int64_t by, const PhotoIds* page) {
  Place& place = places_[photoId];
  const std::int64_t before = place.pages + place.bin;
  (page ? place.pages : place.bin) += by;
  // Which of several pages keeps the photo after one is taken away is not known here.
  if (page) place.page = place.pages == 1 && by > 0 ? page : nullptr;
  const std::int64_t after = place.pages + place.bin;
  const auto ranks = documentRanks_.find(photoId);
  if (ranks == documentRanks_.end()) unknown_ += by;
  repeated_ += std::max<std::int64_t>(after - 1, 0) - std::max<std::int64_t>(before - 1, 0);
  // The unassigned sets change only when a photo gets its first place or loses its last. The bin
  // is a place too, so a rejected photo is not unassigned.
  if ((before == 0) != (after == 0) && ranks != documentRanks_.end()) {
    const auto canonical = canonicalRanks_.find(photoId);
    for (const std::size_t rank : ranks->second) {
      if (after == 0) {
        unassignedDocument_.insert(rank);
      } else {
        unassignedDocument_.erase(rank);
      }
    }
    if (canonical != canonicalRanks_.end()) {
      if (after == 0) {
        unassignedCanonical_.insert(canonical->second);
      } else {
        unassignedCanonical_.erase(canonical->second);
      }
    }
  }
  // Done last because place refers into this entry. The lookups read a missing entry as a photo
  // that is nowhere.
  if (after == 0) places_.erase(photoId);
}

// by is the change in how often the draft holds this very page, so a page held twice counts its
// photos twice.
void DraftIndex::countPage(const PhotoIds& page, std::int64_t by) {
  for (const auto& id : page) count(id, by, &page);
}

// Moves the counts from the draft followed before to this one, touching only pages and a bin whose
// address changed; a null draft takes the old counts back. A page altered in place would go
// unnoticed and keep its old counts.
void DraftIndex::follow(const FinishDraftPtr& draft) {
  if (draft == draft_) return;
  // Page by page: a page two drafts share counts the same in both. The old draft is held until
  // the end, so no page of it can have been freed and its address reused.
  std::unordered_map<const PhotoIds*, std::int64_t> next;
  if (draft) {
    for (const auto& page : draft->pages()) ++next[page.get()];
  }
  // Pages that went are taken off before new ones are counted. A photo whose page was replaced
  // then drops to 0 and rises to 1, and count can note its page. The other way round it would pass
  // through 2 and the page would be lost, leaving pageOf to ask the draft.
  for (const auto& [page, had] : pages_) {
    const auto found = next.find(page);
    const std::int64_t keeps = found == next.end() ? 0 : found->second;
    if (had > keeps) countPage(*page, keeps - had);
  }
  for (const auto& [page, has] : next) {
    const auto found = pages_.find(page);
    const std::int64_t had = found == pages_.end() ? 0 : found->second;
    if (has > had) countPage(*page, has - had);
  }
  const PhotoIds* bin = draft ? &draft->bin() : nullptr;
  if (bin != bin_) {
    if (bin_) {
      for (const auto& id : *bin_) count(id, -1, nullptr);
    }
    if (bin) {
      for (const auto& id : *bin) count(id, 1, nullptr);
    }
    bin_ = bin;
  }
  pages_ = std::move(next);
  pageIndex_.clear();
  if (draft) {
    // Running from the back leaves the lowest index for a page that stands more than once, since
    // the last write wins.
    for (std::size_t i = draft->pageCount(); i-- > 0;) pageIndex_[draft->pages()[i].get()] = static_cast<std::int64_t>(i);
  }
  draft_ = draft;
}

// Answers from the index when the photo's single page is known. Otherwise, as after one of its
// several pages went, the draft is asked. A photo that is only in the bin has no page.
std::optional<std::int64_t> DraftIndex::pageOf(const std::string& photoId) const {
  const auto found = places_.find(photoId);
  if (found == places_.end() || found->second.pages == 0) return std::nullopt;
  if (found->second.page) return pageIndex_.at(found->second.page);
  return draft_->pageOf(photoId);
}

bool DraftIndex::onPage(const std::string& photoId) const {
  const auto found = places_.find(photoId);
  return found != places_.end() && found->second.pages > 0;
}

bool DraftIndex::binned(const std::string& photoId) const {
  const auto found = places_.find(photoId);
  return found != places_.end() && found->second.bin > 0;
}

// Turns the ranks back into ids through the canonical list, which must still be the one the index
// was built with.
PhotoIds DraftIndex::unassignedInOrder() const {
  PhotoIds out;
  out.reserve(unassignedCanonical_.size());
  for (const std::size_t rank : unassignedCanonical_) out.push_back((*canonical_)[rank]);
  return out;
}

// Reports on the draft followed last, so follow must have run with a draft that is not null. An
// unknown photo, or one placed twice, say on a page and in the bin, sends the draft to the full
// validation.
DraftReport DraftIndex::report(const ImportedSelection& selection, const IssuedPackageRecord& record) const {
  if (unknown_ != 0 || repeated_ != 0) return validateFinishDraft(selection, record, *draft_);
  // A draft of selected photos, each once: only the pages' sizes and the unassigned photos
  // make problems, in the order the walk over the pages finds them.
  DraftReport report;
  // A problem is listed once, where it is first met, however many pages have it.
  const auto add = [&](DraftProblem problem) {
    if (!report.has(problem)) report.problems.push_back(problem);
  };
  report.selectedCount = static_cast<std::int64_t>(documentSelected_.size());
  report.rejectedCount = rejected_;
  report.highlightCount = highlights_;
  report.creationCount = creations_;
  const SheetLimits limits = sheetLimits(record);
  report.sheetMin = limits.min;
  report.sheetMax = limits.max;
  report.pageStatuses.reserve(draft_->pageCount());
  for (const auto& page : draft_->pages()) {
    const auto count = static_cast<std::int64_t>(page->size());
    report.pageStatuses.push_back({count, limits.min, limits.max});
    // With a minimum above 0, an empty page is reported both as empty and as below the minimum.
    if (count == 0) add(DraftProblem::emptyPage);
    if (count < limits.min) add(DraftProblem::pageBelowMinimum);
    if (count > limits.max) add(DraftProblem::pageAboveMaximum);
  }
  report.unassigned.reserve(unassignedDocument_.size());
  for (const std::size_t rank : unassignedDocument_) report.unassigned.push_back(documentSelected_[rank]);
  if (draft_->pageCount() == 0) add(DraftProblem::noPages);
  if (!report.unassigned.empty()) add(DraftProblem::unassigned);
  if (!draft_->matches(selection)) add(DraftProblem::unknownPhoto);
  return report;
}

// These two are static, so the chosen sizes are shared between editors and outlast any one of
// them.
ViewSize FinishEditorState::viewSize = ViewSize::medium;
ViewSize FinishEditorState::stripSize = ViewSize::small;

std::string_view galleryFilterLabel(GalleryFilter filter) {
  switch (filter) {
    case GalleryFilter::all: return "All photos";
    case GalleryFilter::unassigned: return "Not on a page";
    case GalleryFilter::onPage: return "On a page";
    case GalleryFilter::highlights: return "Highlights";
    case GalleryFilter::creations: return "Creations";
  }
  // Reached only with a value outside the enum. Leaving out a default case lets compilers warn of
  // a filter that has no label.
  return {};
}

// photos_ keeps pointers into selection_, so that member must not change afterwards. Photos can be
// looked up whatever their classification, while selectedIds_ takes only the selected ones, each
// once.
FinishEditorState::FinishEditorState(ImportedSelection selection) : selection_(std::move(selection)) {
  for (const auto& photo : selection_.submission.photos) {
    photos_.emplace(photo.photoId, &photo);
    lowerNames_.emplace(photo.photoId, toLowerUnicode(photo.originalFilename));
    if (photo.classification == "selected" && selectedIdSet_.insert(photo.photoId).second) {
      selectedIds_.push_back(photo.photoId);
    }
  }
  // Each name taken apart once, beside its id.
  std::vector<std::pair<NaturalKey, std::string*>> named;
  named.reserve(selectedIds_.size());
  // The pointers lead into selectedIds_, which must not grow or shrink until the ids have been
  // moved out below.
  for (auto& id : selectedIds_) named.emplace_back(NaturalKey(photos_.at(id)->originalFilename), &id);
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    const int order = a.first.compare(b.first);
    // Names that compare equal are ordered by id, so the result does not depend on the order of
    // the submission.
    return order != 0 ? order < 0 : *a.second < *b.second;
  });
  PhotoIds ordered;
  ordered.reserve(named.size());
  for (const auto& entry : named) ordered.push_back(std::move(*entry.second));
  selectedIds_ = std::move(ordered);
  // Comes last, because the index takes its ranks from the sorted list and keeps that list's
  // address.
  index_.emplace(selection_, selectedIds_);
}

// The draft in use gets the kept index, brought up to date; another draft gets one built from
// nothing in scratch. The answer may refer into scratch, so the caller keeps scratch alive as long
// as it uses the index. The draft must be held by a shared pointer.
const DraftIndex& FinishEditorState::indexOf(const FinishDraft& draft, std::optional<DraftIndex>& scratch) const {
  if (&draft == draft_.get()) {
    index_->follow(draft_);
    return *index_;
  }
  scratch.emplace(selection_, selectedIds_);
  scratch->follow(draft.shared_from_this());
  return *scratch;
}

// Null without a draft or an issued package. The report is worked out again only when the draft or
// the sheet limits have changed. The pointer leads to the kept copy, which the next recount
// overwrites.
const DraftReport* FinishEditorState::report() const {
  if (!draft_ || !issued) return nullptr;
  const SheetLimits limits = sheetLimits(*issued);
  if (!report_ || reportedDraft_ != draft_ || reportedLimits_ != limits) {
    index_->follow(draft_);
    report_ = index_->report(selection_, *issued);
    reportedDraft_ = draft_;
    reportedLimits_ = limits;
  }
  return &*report_;
}

std::int64_t FinishEditorState::notOnPageCount() const {
  if (!draft_) return 0;
  std::optional<DraftIndex> scratch;
  return static_cast<std::int64_t>(indexOf(*draft_, scratch).unassignedCount());
}

// While this holds, edit and step refuse, so neither an edit nor an undo changes the draft during
// an arrangement or an open correction round.
bool FinishEditorState::busy() const {
  return arranging || (openRound && openRound->status == ReviewRoundStatus::open);
}

// The operation answers with a new draft, or with null or the same draft for no change, which
// leaves the history and the messages alone. True means the draft was replaced; callers that keep
// page indexes adjust them only then.
bool FinishEditorState::edit(const std::function<FinishDraftPtr(const FinishDraft&)>& operation) {
  if (!draft_ || busy()) return false;
  FinishDraftPtr next = operation(*draft_);
  if (!next || next == draft_) return false;
  undoStack_.push_back(draft_);
  // Past the limit the oldest draft is dropped, so the earliest edits can no longer be undone.
  if (undoStack_.size() > kHistoryLimit) undoStack_.pop_front();
  // The undone drafts do not follow from the new one, so redo must not offer them any more.
  redoStack_.clear();
  apply(std::move(next));
  return true;
}

// Clears the messages, which spoke of the draft before, and tells the listener last, when the
// state already holds the new draft.
void FinishEditorState::apply(FinishDraftPtr draft) {
  draft_ = std::move(draft);
  notice.reset();
  error.reset();
  if (onApplied) onApplied(draft_);
}

std::optional<std::string> FinishEditorState::undo() { return step(undoStack_, redoStack_); }

std::optional<std::string> FinishEditorState::redo() { return step(redoStack_, undoStack_); }

// Undo and redo differ only in which stack gives and which takes. One draft leaves and one
// arrives, so the two stacks keep their total length. The answer names a photo that went into or
// out of the bin; it is empty both when no step was taken and when the bin stayed the same.
std::optional<std::string> FinishEditorState::step(std::deque<FinishDraftPtr>& from, std::deque<FinishDraftPtr>& to) {
  if (!draft_ || busy() || from.empty()) return std::nullopt;
  FinishDraftPtr taken = std::move(from.back());
  from.pop_back();
  to.push_back(draft_);
  const FinishDraftPtr old = draft_;
  // The stacked draft is not put back itself: the current draft makes a new one with its contents.
  FinishDraftPtr next = draft_->withContentsOf(*taken);
  // Marks, cut and cursor may not fit the other contents, so they go. The open page stays open as
  // long as its index exists.
  selected.clear();
  cut.clear();
  anchor.reset();
  cursor.reset();
  selectedPage.reset();
  if (openPage && !inRange(*openPage, next->pageCount())) openPage.reset();

  std::optional<std::string> changed;
  // The same address means the same bin, which spares the search for a changed photo.
  if (&old->bin() == &next->bin()) {
    apply(std::move(next));
    return changed;
  }
  const PhotoIdSet oldBin(old->bin().begin(), old->bin().end());
  const PhotoIdSet newBin(next->bin().begin(), next->bin().end());
  // Photos that left the bin are looked for first, then those that entered it: from a, b to b, c
  // the answer is a.
  for (const auto& id : old->bin()) {
    if (!newBin.count(id)) {
      changed = id;
      break;
    }
  }
  if (!changed) {
    for (const auto& id : next->bin()) {
      if (!oldBin.count(id)) {
        changed = id;
        break;
      }
    }
  }
  apply(std::move(next));
  return changed;
}

// Null for an unknown id. The pointer leads into selection_, so it must not be used after the
// state is gone.
const SubmissionPhotoV2* FinishEditorState::photo(std::string_view photoId) const {
  auto found = photos_.find(std::string(photoId));
  return found == photos_.end() ? nullptr : found->second;
}

bool FinishEditorState::isSelectedPhoto(std::string_view photoId) const {
  return selectedIdSet_.count(std::string(photoId)) > 0;
}

std::optional<std::int64_t> FinishEditorState::pageOf(const std::string& photoId) const {
  if (!draft_) return std::nullopt;
  index_->follow(draft_);
  return index_->pageOf(photoId);
}

std::string FinishEditorState::name(std::string_view photoId) const {
  const auto* entry = photo(photoId);
  return entry ? entry->originalFilename : "Unknown photo";
}

// Walks the sorted ids rather than the set, so the answer has the gallery's order. Marked ids that
// are not selected photos drop out.
PhotoIds FinishEditorState::selectedInOrder() const {
  PhotoIds out;
  if (selected.empty()) return out;
  for (const auto& id : selectedIds_) {
    if (selected.count(id)) out.push_back(id);
  }
  return out;
}

// A search or a filter gathers photos from across the pages into one list without page tiles. A
// search of blanks alone does not count.
bool FinishEditorState::flat() const { return !trimUnicode(search).empty() || filter != GalleryFilter::all; }

// The draft given may have fewer pages than the one the page was opened in, so the index is tested
// on each call.
std::optional<std::int64_t> FinishEditorState::openPageIn(const FinishDraft& draft) const {
  if (bin || !openPage || !inRange(*openPage, draft.pageCount())) return std::nullopt;
  return openPage;
}

// currentPage can lag behind a draft that has lost pages, as after an undo, so it is fitted on
// reading: 5 with three pages gives 2.
std::int64_t FinishEditorState::clampedCurrentPage() const {
  const auto pages = draft_ ? static_cast<std::int64_t>(draft_->pageCount()) : 0;
  return pages == 0 ? 0 : std::clamp<std::int64_t>(currentPage, 0, pages - 1);
}

// The needle must already be trimmed and in lower case, like the stored names. A photo without a
// stored name is found under the text that name() shows for it.
bool FinishEditorState::matchesSearch(const std::string& photoId, const std::string& needle) const {
  if (needle.empty()) return true;
  static const std::string unknown = toLowerUnicode("Unknown photo");
  const auto found = lowerNames_.find(photoId);
  return (found == lowerNames_.end() ? unknown : found->second).find(needle) != std::string::npos;
}

// Binned photos are left out whatever the filter, so the unassigned filter shows photos that are
// neither on a page nor in the bin.
PhotoIds FinishEditorState::visibleIds(const FinishDraft& draft) const {
  const std::string needle = toLowerUnicode(trimUnicode(search));
  std::optional<DraftIndex> scratch;
  const DraftIndex& index = indexOf(draft, scratch);
  PhotoIds out;
  for (const auto& id : selectedIds_) {
    if (index.binned(id) || !matchesSearch(id, needle)) continue;
    const auto* entry = photo(id);
    bool kept = true;
    switch (filter) {
      case GalleryFilter::all: break;
      case GalleryFilter::unassigned: kept = !index.onPage(id); break;
      case GalleryFilter::onPage: kept = index.onPage(id); break;
      case GalleryFilter::highlights: kept = entry && entry->highlight; break;
      case GalleryFilter::creations: kept = entry && entry->creation; break;
    }
    if (kept) out.push_back(id);
  }
  return out;
}

// The views take precedence in this order: the bin, a search or filter, the open page, and last
// the top level with the unassigned photos. The bin heeds the search but not the filter. It also
// keeps ids that are not selected photos, which an open page drops.
PhotoIds FinishEditorState::shownPhotos(const FinishDraft& draft) const {
  PhotoIds out;
  if (bin) {
    const std::string needle = toLowerUnicode(trimUnicode(search));
    for (const auto& id : draft.bin()) {
      if (matchesSearch(id, needle)) out.push_back(id);
    }
    return out;
  }
  if (flat()) return visibleIds(draft);
  if (auto page = openPageIn(draft)) {
    for (const auto& id : draft.page(static_cast<std::size_t>(*page))) {
      if (isSelectedPhoto(id)) out.push_back(id);
    }
    return out;
  }
  std::optional<DraftIndex> scratch;
  return indexOf(draft, scratch).unassignedInOrder();
}

// Page tiles come first, and only at the top level. cursorTarget and scrollTarget rely on this
// when they take an index below pageTileCount for a page.
std::vector<GalleryItem> FinishEditorState::itemsFor(const FinishDraft& draft) const {
  std::vector<GalleryItem> out;
  if (!bin && !flat() && !openPageIn(draft)) {
    for (std::size_t i = 0; i < draft.pageCount(); ++i) out.emplace_back(static_cast<std::int64_t>(i));
  }
  for (auto& id : shownPhotos(draft)) out.emplace_back(std::move(id));
  return out;
}

// shownIds holds the photos alone, in the order shown, for select-all and selectRange. Without a
// draft all three results stay empty.
void FinishEditorState::refreshItems() {
  items.clear();
  shownIds.clear();
  pageTileCount = 0;
  if (!draft_) return;
  items = itemsFor(*draft_);
  for (const auto& item : items) {
    if (const auto* id = std::get_if<std::string>(&item)) {
      shownIds.push_back(*id);
    } else {
      ++pageTileCount;
    }
  }
}

// Leaving the bin through setBin also drops the marked photos; opened from elsewhere, the page
// leaves them marked. Search and filter have to go, because shownPhotos would put them before the
// open page.
void FinishEditorState::openFolder(std::int64_t page) {
  if (bin) setBin(false);
  search.clear();
  filter = GalleryFilter::all;
  openPage = page;
  currentPage = page;
  selectedPage.reset();
  cursor.reset();
  // A count rather than a flag, so that two openings in a row still give two different values.
  ++galleryToTop;
}

// The page just left is marked and under the cursor, so Enter opens it again and the arrows go on
// from its tile.
void FinishEditorState::goUp() {
  if (!openPage) return;
  const std::int64_t page = *openPage;
  openPage.reset();
  selectedPage = page;
  cursor = GalleryItem(page);
  ++galleryToTop;
}

// Unlike goUp, this also ends a search or filter and leaves no page marked.
void FinishEditorState::goTop() {
  setBin(false);
  search.clear();
  filter = GalleryFilter::all;
  openPage.reset();
  selectedPage.reset();
  cursor.reset();
  ++galleryToTop;
}

// The bin and the gallery show different photos, so marks, anchor and cursor are dropped in both
// directions. The cut is kept.
void FinishEditorState::setBin(bool on) {
  if (bin == on) return;
  bin = on;
  ++galleryToTop;
  if (on) {
    openPage.reset();
    selectedPage.reset();
  }
  selected.clear();
  anchor.reset();
  cursor.reset();
}

bool FinishEditorState::pageCanTake(const PhotoIds& photos, const FinishDraft& draft, const DraftReport& report,
                                    std::int64_t page) const {
  return fits(photos, draft, report.sheetMax, page);
}

// Photos already on the page are not counted twice: 5 on the page and 3 given, 1 of them there
// already, make 5 + 3 - 1 = 7. A page that does not exist takes nothing, nor does any page take a
// photo that is not selected.
bool FinishEditorState::fits(const PhotoIds& photos, const FinishDraft& draft, std::int64_t sheetMax,
                             std::int64_t page) const {
  if (!inRange(page, draft.pageCount())) return false;
  if (!std::all_of(photos.begin(), photos.end(), [&](const std::string& id) { return isSelectedPhoto(id); })) {
    return false;
  }
  const PhotoIds& onPage = draft.page(static_cast<std::size_t>(page));
  const auto already = countAmong(onPage, PhotoIdSet(photos.begin(), photos.end()));
  const auto total = static_cast<std::int64_t>(onPage.size() + photos.size()) - already;
  return total <= sheetMax;
}

void FinishEditorState::forget(const PhotoIds& ids, PhotoIdSet& set) {
  for (const auto& id : ids) set.erase(id);
}

// The kept indexes follow an edit below only when it really changed the draft; the photos it
// was given leave the selection (and the cut, for a rejection) in any case, refused or not.

void FinishEditorState::putOnPage(const PhotoIds& ids, std::int64_t page) {
  // The photos are assigned one after another along a chain of drafts, and only the last comes
  // back to edit, so a single undo reverses the whole group.
  const bool changed = edit([&](const FinishDraft& draft) {
    FinishDraftPtr out = draft.shared_from_this();
    for (const auto& id : ids) out = out->assign(id, page);
    return out;
  });
  if (changed) currentPage = page;
  forget(ids, selected);
}

void FinishEditorState::moveTo(const PhotoIds& ids, std::int64_t page) {
  if (!draft_ || !issued || busy() || ids.empty()) return;
  // Only the report's sheet maximum decides, so the limits stand in for a whole validation.
  const std::int64_t sheetMax = sheetLimits(*issued).max;
  // The group goes as a whole or not at all. When it does not fit, putOnPage is not reached and
  // the photos stay marked.
  if (fits(ids, *draft_, sheetMax, page)) {
    putOnPage(ids, page);
    return;
  }
  const std::string title = draft_->titleOf(page);
  const std::string max = std::to_string(sheetMax);
  notice.reset();
  error = ids.size() == 1
              ? title + " has no room for this photo: a page holds at most " + max + "."
              : title + " has no room for these " + std::to_string(ids.size()) + " photos: a page holds at most " +
                    max + ".";
  if (onScheduleFade) onScheduleFade();
}

bool FinishEditorState::canPickPage(const PhotoIds& ids) const { return draft_ && issued && !busy() && !ids.empty(); }

std::string FinishEditorState::pickerTitle(const PhotoIds& ids) const {
  return ids.size() == 1 ? "Put this photo on" : "Put these " + std::to_string(ids.size()) + " photos on";
}

std::vector<PageChoice> FinishEditorState::pageChoices(const PhotoIds& ids) const {
  std::vector<PageChoice> out;
  if (!draft_ || !issued) return out;
  const std::int64_t sheetMax = sheetLimits(*issued).max;
  const PhotoIdSet given(ids.begin(), ids.end());
  for (std::size_t i = 0; i < draft_->pageCount(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const PhotoIds& onPage = draft_->page(i);
    const auto already = countAmong(onPage, given);
    // A page that already holds all the given photos is listed but cannot take them, as the move
    // would change nothing.
    const bool somethingMoves = static_cast<std::size_t>(already) < given.size();
    out.push_back({index, draft_->titleOf(index), static_cast<std::int64_t>(onPage.size()), sheetMax,
                   somethingMoves && fits(ids, *draft_, sheetMax, index)});
  }
  return out;
}

void FinishEditorState::pickedPage(const PhotoIds& ids, std::optional<std::int64_t> answer) {
  if (!answer || !draft_) return;
  if (*answer == kNewPage) {
    // The new page is taken to stand last, so the old count is its index: with 4 pages before,
    // index 4. If addPage is refused, the count stays and nothing is moved. Adding and moving are
    // two edits, so undoing both takes two steps.
    const auto before = static_cast<std::int64_t>(draft_->pageCount());
    addPage();
    if (static_cast<std::int64_t>(draft_->pageCount()) > before) moveTo(ids, before);
    return;
  }
  moveTo(ids, *answer);
}

void FinishEditorState::unassign(const PhotoIds& ids) {
  if (ids.empty()) return;
  // Only photos on a page are taken off, so taking off photos that are on none is no edit.
  edit([&](const FinishDraft& draft) {
    std::optional<DraftIndex> scratch;
    // The index describes the draft as it was before the first photo is taken off, while out moves
    // on with each one.
    const DraftIndex& index = indexOf(draft, scratch);
    FinishDraftPtr out = draft.shared_from_this();
    for (const auto& id : ids) {
      if (index.onPage(id)) out = out->unassign(id);
    }
    return out;
  });
  forget(ids, selected);
}

void FinishEditorState::binPhotos(const PhotoIds& ids) {
  if (ids.empty()) return;
  edit([&](const FinishDraft& draft) { return draft.binPhotos(ids); });
  forget(ids, selected);
  // Left in the cut, a rejected photo could still be pasted onto a page.
  forget(ids, cut);
}

void FinishEditorState::restore(const PhotoIds& ids) {
  if (ids.empty()) return;
  edit([&](const FinishDraft& draft) { return draft.restore(ids); });
  forget(ids, selected);
}

// With no page open, the new page becomes current and its tile is marked. Inside an open page the
// view stays where it is.
void FinishEditorState::addPage() {
  if (!draft_) return;
  const auto before = static_cast<std::int64_t>(draft_->pageCount());
  if (!edit([](const FinishDraft& draft) { return draft.addPage(); })) return;
  if (!openPage) {
    currentPage = before;
    selectedPage = before;
  }
}

// Once the page is gone, the kept indexes are moved so that they still mean the same pages: strips
// 1, 3 and 5 become 1 and 4 when page 3 is deleted. After a refused edit they must stay, hence the
// early return.
void FinishEditorState::deletePage(std::int64_t index) {
  if (!edit([&](const FinishDraft& draft) { return draft.deletePage(index); })) return;
  const auto remaining = static_cast<std::int64_t>(draft_->pageCount());
  std::set<std::int64_t> strips;
  for (auto page : stripPages) {
    if (page != index) strips.insert(page > index ? page - 1 : page);
  }
  stripPages = std::move(strips);
  const std::int64_t shifted = currentPage - (index < currentPage ? 1 : 0);
  // Deleting the last of five pages while it is current leaves shifted at 4, and the clamp to 0..3
  // makes the new last page current.
  currentPage = remaining == 0 ? 0 : std::clamp<std::int64_t>(shifted, 0, remaining - 1);
  if (openPage && *openPage == index) {
    openPage.reset();
  } else if (openPage && *openPage > index) {
    --*openPage;
  }
  selectedPage.reset();
}

bool FinishEditorState::canRename(std::int64_t index) const {
  return draft_ && !busy() && inRange(index, draft_->pageCount());
}

RenamePrompt FinishEditorState::renamePrompt(std::int64_t index) const {
  const std::string fallback = "Page " + std::to_string(index + 1);
  return {draft_ ? draft_->titleOf(index) : fallback, "Leave it empty to go back to \"" + fallback + "\"."};
}

void FinishEditorState::renamePage(std::int64_t index, std::optional<std::string_view> answer) {
  if (!answer) return;
  const std::string fallback = "Page " + std::to_string(index + 1);
  // The standard title typed back is passed on as an empty name. Kept as a name, "Page 3" would
  // stay with the page even after it moved to another place.
  const std::string_view name = trimUnicode(*answer) == fallback ? std::string_view() : *answer;
  edit([&](const FinishDraft& draft) { return draft.renamePage(index, name); });
}

// to is the index the page has after the move, which is what followMove counts with. Strips,
// current, open and marked page stay with their pages, not with their numbers.
void FinishEditorState::movePage(std::int64_t from, std::int64_t to) {
  if (from == to) return;
  if (!edit([&](const FinishDraft& draft) { return draft.movePage(from, to); })) return;
  std::set<std::int64_t> strips;
  for (auto page : stripPages) strips.insert(followMove(page, from, to));
  stripPages = std::move(strips);
  currentPage = followMove(currentPage, from, to);
  if (openPage) openPage = followMove(*openPage, from, to);
  if (selectedPage) selectedPage = followMove(*selectedPage, from, to);
}

// Only notes the photos, replacing an earlier cut. The draft does not change until they are
// pasted, and they stay marked.
void FinishEditorState::cutMarked() {
  if (selected.empty() || busy()) return;
  cut = selected;
}

// Takes the cut photos in the gallery's sorted order. Without a page they are taken off the pages
// they are on, which is what pasting at the top level does.
void FinishEditorState::paste(std::optional<std::int64_t> page) {
  PhotoIds photos;
  for (const auto& id : selectedIds_) {
    if (cut.count(id)) photos.push_back(id);
  }
  if (photos.empty() || busy()) return;
  cut.clear();
  if (page) {
    moveTo(photos, *page);
  } else {
    unassign(photos);
  }
}

// A marked page tile comes before the open page. A search or filter shows photos from across the
// pages, so the open page is no target there.
std::optional<std::int64_t> FinishEditorState::targetPage() const {
  if (selectedPage) return selectedPage;
  if (!flat()) return openPage;
  return std::nullopt;
}

// Changes the state itself and answers whether the key was used and what is left to the caller,
// such as scrolling, renaming or closing. Keys typed in a text field are left alone.
KeyOutcome FinishEditorState::key(EditorKey key, KeyModifiers modifiers, bool inTextField) {
  KeyOutcome out;
  if (inTextField) return out;
  const auto handled = [](KeyRequest request = KeyRequest::none) {
    KeyOutcome o;
    o.handled = true;
    o.request = request;
    return o;
  };
  const bool ctrl = modifiers.ctrl;
  switch (key) {
    case EditorKey::escape:
      // Escape takes back one thing per press, in this order: a drag, the cut, the marks. Only
      // when none is left does it ask to close.
      if (dragging) return handled(KeyRequest::cancelDrag);
      if (!cut.empty()) {
        cut.clear();
        return handled();
      }
      if (selected.empty() && !selectedPage) return handled(canClose() ? KeyRequest::close : KeyRequest::none);
      selected.clear();
      selectedPage.reset();
      return handled();
    case EditorKey::enter:
      if (selectedPage) {
        openFolder(*selectedPage);
        return handled(KeyRequest::scrollToTop);
      }
      // The viewer opens on one photo, so with none or several marked Enter is left unhandled.
      if (selected.size() == 1) {
        out = handled(KeyRequest::openViewer);
        out.photoId = *selected.begin();
      }
      return out;
    case EditorKey::backspace:
      if (!openPage) return out;
      goUp();
      return handled(KeyRequest::scrollToTop);
    case EditorKey::f2:
      if (auto page = targetPage()) {
        out = handled(KeyRequest::renamePage);
        out.index = *page;
      }
      return out;
    case EditorKey::z:
      if (!ctrl) return out;
      if (modifiers.shift) {
        redo();
      } else {
        undo();
      }
      // Counts as handled even when there was nothing to undo or redo.
      return handled();
    case EditorKey::y:
      if (!ctrl) return out;
      redo();
      return handled();
    case EditorKey::x:
      if (!ctrl || selected.empty()) return out;
      cutMarked();
      return handled();
    case EditorKey::v:
      if (!ctrl || cut.empty()) return out;
      paste(targetPage());
      return handled();
    case EditorKey::a:
      if (!ctrl) return out;
      selectedPage.reset();
      selected = PhotoIdSet(shownIds.begin(), shownIds.end());
      if (!anchor && !shownIds.empty()) anchor = shownIds.front();
      return handled();
    case EditorKey::del: {
      if (!draft_ || busy()) return out;
      const PhotoIdSet binned(draft_->bin().begin(), draft_->bin().end());
      PhotoIds list;
      // Photos already in the bin are passed over. If no others are marked, Delete is left
      // unhandled and makes no edit.
      for (const auto& id : selectedInOrder()) {
        if (!binned.count(id)) list.push_back(id);
      }
      if (list.empty()) return out;
      binPhotos(list);
      return handled();
    }
    case EditorKey::left:
      // Alt with the left arrow goes up as Backspace does; without Alt it falls through to the
      // cursor keys.
      if (modifiers.alt) {
        if (!openPage) return out;
        goUp();
        return handled(KeyRequest::scrollToTop);
      }
      [[fallthrough]];
    case EditorKey::right:
    case EditorKey::up:
    case EditorKey::down:
    case EditorKey::home:
    case EditorKey::end: {
      if (items.empty()) return out;
      // The old position is needed because Shift without an anchor starts its range at the photo
      // the cursor is leaving.
      std::int64_t old = -1;
      if (cursor) {
        auto found = std::find(items.begin(), items.end(), *cursor);
        if (found != items.end()) old = found - items.begin();
      }
      const std::int64_t index = cursorTarget(key);
      const GalleryItem item = items[static_cast<std::size_t>(index)];
      if (const auto* page = std::get_if<std::int64_t>(&item)) {
        // Landing on a page tile drops the marked photos whatever the modifiers, so the cursor
        // keys leave either a page or photos marked.
        selected.clear();
        anchor.reset();
        selectedPage = *page;
        currentPage = *page;
      } else {
        const auto& id = std::get<std::string>(item);
        selectedPage.reset();
        // Shift spans the range from an anchor that stays put, so further presses can grow or
        // shrink it. Ctrl alone moves the cursor and leaves the marked photos as they are.
        if (modifiers.shift) {
          if (!anchor) {
            const std::string* before =
                old >= 0 ? std::get_if<std::string>(&items[static_cast<std::size_t>(old)]) : nullptr;
            anchor = before ? *before : id;
          }
          selectRange(*anchor, id, false);
        } else if (!ctrl) {
          selected = {id};
          anchor = id;
        }
      }
      cursor = item;
      out = handled(KeyRequest::scrollTo);
      out.index = index;
      return out;
    }
    case EditorKey::other:
      return out;
  }
  return out;
}

// The list is t page tiles, k to a row, followed by p photos, c to a row. o is the cursor's index,
// or -1 when there is no cursor or its item is no longer shown. The list must not be empty, which
// key checks first. Both column counts are raised to at least 1 because they divide below.
std::int64_t FinishEditorState::cursorTarget(EditorKey key) const {
  const auto n = static_cast<std::int64_t>(items.size());
  const std::int64_t t = pageTileCount;
  const std::int64_t p = n - t;
  const std::int64_t c = std::max<std::int64_t>(photoColumns, 1);
  const std::int64_t k = std::max<std::int64_t>(pageTileColumns, 1);
  std::int64_t o = -1;
  if (cursor) {
    auto found = std::find(items.begin(), items.end(), *cursor);
    if (found != items.end()) o = found - items.begin();
  }
  switch (key) {
    case EditorKey::right: return o < 0 ? 0 : std::min(o + 1, n - 1);
    case EditorKey::left: return o < 1 ? 0 : o - 1;
    case EditorKey::down:
      if (o < 0) return 0;
      if (o < t) {
        // Take 5 tiles in rows of 3 and 6 photos in rows of 4. Down from 1 is 4. Down from 4 would
        // be 7, which is no tile, so it goes to the same column of the first photo row: 5 + min(1,
        // 5) = 6.
        if (o + k < t) return o + k;
        if (p == 0) return o;
        return t + std::min(o % k, p - 1);
      }
      // A photo with none straight below it stays: index 8 is photo 3 in the same example, and 3 +
      // 4 is not below 6.
      return (o - t) + c < p ? o + c : o;
    case EditorKey::up:
      if (o < 0) return 0;
      if (o < t) return o - k >= 0 ? o - k : o;
      if ((o - t) - c >= 0) return o - c;
      if (t == 0) return o;
      // Goes to the last row of tiles, as near the same column as that row allows. Up from 8 in
      // the example: the row starts at 3, the column is min(3, 2) = 2, and the sum 5 is held to
      // the last tile, 4.
      return std::min(k * ((t - 1) / k) + std::min((o - t) % c, k - 1), t - 1);
    case EditorKey::home: return 0;
    case EditorKey::end: return n - 1;
    default: return o < 0 ? 0 : o;
  }
}

// Both ends belong to the range and may come in either order. If one of them is no longer shown,
// the marks stay as they were.
void FinishEditorState::selectRange(const std::string& from, const std::string& to, bool additive) {
  auto a = std::find(shownIds.begin(), shownIds.end(), from);
  auto b = std::find(shownIds.begin(), shownIds.end(), to);
  if (a == shownIds.end() || b == shownIds.end()) return;
  if (!additive) selected.clear();
  if (b < a) std::swap(a, b);
  for (auto it = a; it <= b; ++it) selected.insert(*it);
}

// The latest pointer is kept in any case. True only when a different pointer comes down during a
// drag; the same one pressing again gives false.
bool FinishEditorState::pointerPressed(std::int64_t pointer) {
  const bool other = dragPointer && *dragPointer != pointer;
  dragPointer = pointer;
  return dragging && other;
}

// Gives the offset that brings the item into view, or nothing when it already lies at least 4
// inside both edges.
std::optional<double> FinishEditorState::scrollTarget(std::int64_t index, double offset) const {
  double top = 0;
  double height = 0;
  if (index < pageTileCount) {
    const std::int64_t k = std::max<std::int64_t>(pageTileColumns, 1);
    // The tiles begin 16 down with 6 between rows: tile 4 in rows of 3 is in row 1, and at a
    // height of 50 its top is 16 + 56 = 72.
    top = 16 + static_cast<double>(index / k) * (metrics.pageTileHeight + 6);
    height = metrics.pageTileHeight;
  } else {
    const std::int64_t c = std::max<std::int64_t>(photoColumns, 1);
    const auto row = static_cast<double>((index - pageTileCount) / c);
    top = metrics.photoTop + row * (metrics.photoTileHeight + metrics.photoGap);
    height = metrics.photoTileHeight;
  }
  const double bottom = top + height;
  if (top < offset + 4) return std::max(top - 16, 0.0);
  // An item from 500 to 600 in a view 400 high scrolls to 600 - 400 + 16 = 216. Its end is then 16
  // clear of the edge, more than the 4 tested, so asking again moves nothing.
  if (bottom > offset + metrics.viewportHeight - 4) return bottom - metrics.viewportHeight + 16;
  return std::nullopt;
}

}  // namespace sorvia::ui
