// The parts of the finish draft that read the imported selection and the issued record.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/arrange/finish_draft.h"
#include "core/package/issued_packages.h"
#include "core/selection/import_store.h"

namespace sorvia {

// Takes five fields from the submission and the sixth from the record. empty, fromCustomerPages
// and matches all come through here, so a draft is created and compared by the same fields; a
// field added in one place only would make fresh drafts fail to match.
DraftIdentity DraftIdentity::of(const ImportedSelection& selection) {
  const auto& doc = selection.submission;
  return {doc.projectId, doc.submissionId, doc.packageId, doc.revision, doc.manifestSha256,
          selection.record.sourceSha256};
}

FinishDraftPtr FinishDraft::empty(const ImportedSelection& selection) {
  return create(DraftIdentity::of(selection), {});
}

// Sorts pointers, which leaves the pages of the selection in their own order. The sort is stable,
// so two pages with the same number stay in the order the submission lists them.
FinishDraftPtr FinishDraft::fromCustomerPages(const ImportedSelection& selection) {
  std::vector<const SubmissionPageV2*> ordered;
  for (const auto& page : selection.submission.pages) ordered.push_back(&page);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->pageNumber < b->pageNumber; });
  std::vector<PhotoIds> pages;
  pages.reserve(ordered.size());
  for (const auto* page : ordered) pages.push_back(page->photoIds);
  return create(DraftIdentity::of(selection), std::move(pages));
}

bool FinishDraft::matches(const ImportedSelection& selection) const {
  return matches(DraftIdentity::of(selection));
}

bool DraftReport::has(DraftProblem problem) const {
  return std::find(problems.begin(), problems.end(), problem) != problems.end();
}

// The pair counts only as a whole: (10, 20) and (10, 10) are taken, while (20, 10) or (20,
// nothing) gives the default limits, never one given bound beside a default one.
SheetLimits sheetLimits(std::optional<std::int64_t> sheetMin, std::optional<std::int64_t> sheetMax) {
  if (sheetMin && sheetMax && *sheetMax >= *sheetMin) return {*sheetMin, *sheetMax};
  return {};
}

SheetLimits sheetLimits(const IssuedPackageRecord& record) { return sheetLimits(record.sheetMin, record.sheetMax); }

// Does not stop at the first problem. Each kind of problem is listed once, in the order first met,
// and the counts and page statuses are filled in either way.
DraftReport validateFinishDraft(const ImportedSelection& selection, const IssuedPackageRecord& record,
                                const FinishDraft& draft) {
  DraftReport report;
  auto add = [&](DraftProblem problem) {
    if (!report.has(problem)) report.problems.push_back(problem);
  };

  std::vector<const SubmissionPhotoV2*> selected;
  std::unordered_set<std::string> selectedIds;
  for (const auto& photo : selection.submission.photos) {
    if (photo.classification == "selected") {
      selected.push_back(&photo);
      selectedIds.insert(photo.photoId);
      report.highlightCount += photo.highlight ? 1 : 0;
      report.creationCount += photo.creation ? 1 : 0;
    } else if (photo.classification == "rejected") {
      ++report.rejectedCount;
    }
  }
  report.selectedCount = static_cast<std::int64_t>(selected.size());

  const SheetLimits limits = sheetLimits(record);
  report.sheetMin = limits.min;
  report.sheetMax = limits.max;

  std::unordered_set<std::string> onPages;
  for (const auto& page : draft.pages()) {
    const auto count = static_cast<std::int64_t>(page->size());
    // Empty pages get a status too, so the statuses keep the same indexes as the pages.
    report.pageStatuses.push_back({count, limits.min, limits.max});
    if (count == 0) add(DraftProblem::emptyPage);
    if (count < limits.min) add(DraftProblem::pageBelowMinimum);
    if (count > limits.max) add(DraftProblem::pageAboveMaximum);
    for (const auto& id : *page) {
      if (!selectedIds.count(id)) add(DraftProblem::unknownPhoto);
      // The set spans all pages, so a repeat is caught within one page as well as across two.
      if (!onPages.insert(id).second) add(DraftProblem::duplicatePhoto);
    }
  }
  std::unordered_set<std::string> inBin;
  for (const auto& id : draft.bin()) {
    if (!selectedIds.count(id)) add(DraftProblem::unknownPhoto);
    // An id already on a page is not added to inBin, because || stops before the insert. The
    // unassigned check below looks at onPages as well, so that photo still counts as placed.
    if (onPages.count(id) || !inBin.insert(id).second) add(DraftProblem::duplicatePhoto);
  }
  for (const auto* photo : selected) {
    if (!onPages.count(photo->photoId) && !inBin.count(photo->photoId)) report.unassigned.push_back(photo->photoId);
  }
  if (draft.pageCount() == 0) add(DraftProblem::noPages);
  if (!report.unassigned.empty()) add(DraftProblem::unassigned);
  // A draft made for another selection is reported as unknownPhoto, even when every id in it is
  // known here.
  if (!draft.matches(selection)) add(DraftProblem::unknownPhoto);
  return report;
}

}  // namespace sorvia
