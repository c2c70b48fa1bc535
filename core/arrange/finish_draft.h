#pragma once
// The photographer's pages of one imported selection. A draft is an immutable value held
// through FinishDraftPtr; every edit returns a new draft that shares the pages, names and
// bin it did not change, and an edit that changes nothing returns the very same object, so
// an undo history of many large drafts stays small and identity tells "no change".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/time.h"

namespace sorvia {

struct ImportedSelection;
struct IssuedPackageRecord;

class FinishDraft;
using FinishDraftPtr = std::shared_ptr<const FinishDraft>;

// What binds a draft to its selection: five values of the submission document and the
// SHA-256 of the stored selection file.
struct DraftIdentity {
  std::string projectId;
  std::string submissionId;
  std::string packageId;
  std::int64_t revision = 0;
  std::string manifestSha256;
  std::string submissionSha256;

  static DraftIdentity of(const ImportedSelection& selection);

  bool operator==(const DraftIdentity&) const = default;
};

// The optional values of a new draft.
struct DraftExtras {
  std::vector<std::string> bin = {};
  std::int64_t edits = 0;
  std::vector<std::optional<std::string>> names = {};
  std::optional<Timestamp> updatedAt = std::nullopt;
};

class FinishDraft : public std::enable_shared_from_this<FinishDraft> {
 public:
  using PhotoIds = std::vector<std::string>;
  using Page = std::shared_ptr<const PhotoIds>;
  using Pages = std::vector<Page>;
  using Names = std::vector<std::optional<std::string>>;

  using Extras = DraftExtras;

  // Copies the pages, gives names one cleaned entry per page (extra names are dropped) and
  // keeps the first occurrence of each bin entry. Nothing else is checked.
  static FinishDraftPtr create(DraftIdentity identity, std::vector<PhotoIds> pages, Extras extras = {});

  static FinishDraftPtr empty(const ImportedSelection& selection);
  // One page per page of the document, by ascending page number.
  static FinishDraftPtr fromCustomerPages(const ImportedSelection& selection);

  // White space runs become one blank, the ends are trimmed, "" means no name, and the name
  // is cut to 40 UTF-16 units without splitting a character.
  static std::optional<std::string> cleanPageName(std::optional<std::string_view> name);

  // The file form (draft.json); tryParse answers nothing for every fault.
  std::string toFileBytes() const;
  static FinishDraftPtr tryParse(std::string_view bytes);

  const DraftIdentity& identity() const { return identity_; }
  const std::string& projectId() const { return identity_.projectId; }
  const std::string& submissionId() const { return identity_.submissionId; }
  const std::string& packageId() const { return identity_.packageId; }
  std::int64_t revision() const { return identity_.revision; }
  const std::string& manifestSha256() const { return identity_.manifestSha256; }
  const std::string& submissionSha256() const { return identity_.submissionSha256; }
  const Pages& pages() const { return *pages_; }
  std::size_t pageCount() const { return pages_->size(); }
  const PhotoIds& page(std::size_t index) const { return *(*pages_)[index]; }
  const Names& names() const { return *names_; }
  const PhotoIds& bin() const { return *bin_; }
  std::int64_t edits() const { return edits_; }
  const std::optional<Timestamp>& updatedAt() const { return updatedAt_; }

  bool matches(const ImportedSelection& selection) const;
  bool matches(const DraftIdentity& identity) const { return identity_ == identity; }
  // The page's name, else "Page <index + 1>".
  std::string titleOf(std::int64_t index) const;
  bool isBinned(std::string_view photoId) const;
  std::optional<std::int64_t> pageOf(std::string_view photoId) const;

  FinishDraftPtr addPage() const;
  FinishDraftPtr deletePage(std::int64_t index) const;
  FinishDraftPtr renamePage(std::int64_t index, std::optional<std::string_view> name) const;
  FinishDraftPtr movePage(std::int64_t from, std::int64_t to) const;
  FinishDraftPtr assign(std::string_view photoId, std::int64_t pageIndex,
                        std::optional<std::int64_t> position = std::nullopt) const;
  // Takes every occurrence of the photo off the pages, leaving it unassigned; the bin and
  // the names stay. Counts as an edit even when the photo was on no page.
  FinishDraftPtr unassign(std::string_view photoId) const;
  FinishDraftPtr binPhotos(const PhotoIds& photoIds) const;
  FinishDraftPtr restore(const PhotoIds& photoIds) const;
  // idsPerPage below 1 is a programming error (std::invalid_argument).
  FinishDraftPtr autoFill(const PhotoIds& orderedIds, std::int64_t idsPerPage) const;
  FinishDraftPtr withContentsOf(const FinishDraft& other) const;

  // Building blocks for edits of several photos: a mutable deep copy of the pages, and a new
  // draft with these pages (and the given bin and names, else this draft's), edits + 1.
  std::vector<PhotoIds> _copy() const;
  FinishDraftPtr _with(std::vector<PhotoIds> pages, std::optional<PhotoIds> bin = std::nullopt,
                       std::optional<Names> names = std::nullopt) const;

  // The same draft stamped with a save time; edits are kept.
  FinishDraftPtr withUpdatedAt(Timestamp time) const;

  // Equal in every field.
  bool operator==(const FinishDraft& other) const;

 private:
  struct Token {};

 public:
  FinishDraft(Token, DraftIdentity identity, std::shared_ptr<const Pages> pages,
              std::shared_ptr<const Names> names, std::shared_ptr<const PhotoIds> bin,
              std::int64_t edits, std::optional<Timestamp> updatedAt);
  // Drafts live only behind FinishDraftPtr: an edit of a loose copy could not return itself.
  FinishDraft(const FinishDraft&) = delete;
  FinishDraft& operator=(const FinishDraft&) = delete;

 private:
  FinishDraftPtr same() const { return shared_from_this(); }
  FinishDraftPtr edited(std::shared_ptr<const Pages> pages, std::shared_ptr<const Names> names,
                        std::shared_ptr<const PhotoIds> bin) const;

  DraftIdentity identity_;
  std::shared_ptr<const Pages> pages_;
  std::shared_ptr<const Names> names_;
  std::shared_ptr<const PhotoIds> bin_;
  std::int64_t edits_ = 0;
  std::optional<Timestamp> updatedAt_;
};

// Validation.

enum class DraftProblem {
  noPages,
  unassigned,
  pageBelowMinimum,
  pageAboveMaximum,
  emptyPage,
  unknownPhoto,
  duplicatePhoto,
};

struct PageStatus {
  std::int64_t count = 0;
  std::int64_t min = 0;
  std::int64_t max = 0;

  bool ok() const { return min <= count && count <= max; }
  bool operator==(const PageStatus&) const = default;
};

struct SheetLimits {
  std::int64_t min = 3;
  std::int64_t max = 15;
  bool operator==(const SheetLimits&) const = default;
};

struct DraftReport {
  std::int64_t selectedCount = 0;
  std::int64_t rejectedCount = 0;
  std::int64_t highlightCount = 0;
  std::int64_t creationCount = 0;
  std::vector<std::string> unassigned;
  std::vector<PageStatus> pageStatuses;
  std::vector<DraftProblem> problems;  // each once, in the order first found
  std::int64_t sheetMin = 0;
  std::int64_t sheetMax = 0;

  bool has(DraftProblem problem) const;
};

// The record's sheet limits when both are present and max >= min; otherwise 3 and 15.
SheetLimits sheetLimits(const IssuedPackageRecord& record);
SheetLimits sheetLimits(std::optional<std::int64_t> sheetMin, std::optional<std::int64_t> sheetMax);

DraftReport validateFinishDraft(const ImportedSelection& selection, const IssuedPackageRecord& record,
                                const FinishDraft& draft);

}  // namespace sorvia
