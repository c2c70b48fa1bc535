/*
 * Builds the selections, package records and drafts that the editor's tests start from, and
 * converts between photo numbers and ids so that expectations can be written as plain numbers. The
 * selection and the record carry the same project id, package id and manifest hash, and a draft
 * takes its identity from the selection it is made for, so the three fit together. EditorFixture
 * joins them into an editor state without controller, disk or clock.
 */
#pragma once
// A small selection in memory for the editor's tests: photo ids "p1".."pN" named
// "IMG_<n>.jpg", all selected unless listed as rejected.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/arrange/finish_draft.h"
#include "core/package/issued_packages.h"
#include "core/selection/import_store.h"
#include "ui/editor/editor_state.h"

namespace sorvia::ui::test {

inline std::string photoId(int n) { return "p" + std::to_string(n); }

inline ImportedSelection makeSelection(int count, const std::set<int>& rejected = {},
                                       SubmissionMode mode = SubmissionMode::photographerFinish,
                                       const std::string& submissionId = "sub_1") {
  ImportedSelection s;
  s.intact = true;
  auto& doc = s.submission;
  doc.submissionId = submissionId;
  doc.projectId = "proj";
  doc.packageId = "pkg";
  doc.revision = 1;
  doc.manifestSha256 = std::string(64, 'a');
  doc.submissionMode = mode;
  for (int n = 1; n <= count; ++n) {
    SubmissionPhotoV2 photo;
    photo.photoId = photoId(n);
    photo.originalFilename = "IMG_" + std::to_string(n) + ".jpg";
    photo.classification = rejected.count(n) ? "rejected" : "selected";
    doc.photos.push_back(photo);
  }
  // The import record repeats the submission's ids and revision, so a change to one has to be made
  // to the other.
  s.record.submissionId = submissionId;
  s.record.sourceSha256 = std::string(64, 'b');
  s.record.projectId = doc.projectId;
  s.record.packageId = doc.packageId;
  s.record.revision = doc.revision;
  return s;
}

inline IssuedPackageRecord makeIssued(std::int64_t sheetMin = 3, std::int64_t sheetMax = 15) {
  IssuedPackageRecord r;
  r.projectId = "proj";
  r.packageId = "pkg";
  r.manifestSha256 = std::string(64, 'a');
  r.sheetMin = sheetMin;
  r.sheetMax = sheetMax;
  return r;
}

// Pages given as photo numbers.
inline FinishDraftPtr makeDraft(const ImportedSelection& selection, const std::vector<std::vector<int>>& pages,
                                const std::vector<int>& bin = {}) {
  std::vector<FinishDraft::PhotoIds> ids;
  for (const auto& page : pages) {
    FinishDraft::PhotoIds one;
    for (int n : page) one.push_back(photoId(n));
    ids.push_back(one);
  }
  DraftExtras extras;
  for (int n : bin) extras.bin.push_back(photoId(n));
  // The identity comes from the selection passed in, so a draft made for a changed copy, such as
  // another revision, does not fit the original.
  return FinishDraft::create(DraftIdentity::of(selection), std::move(ids), std::move(extras));
}

// A loaded editor over `count` photos with the given pages and bin.
struct EditorFixture {
  std::unique_ptr<FinishEditorState> state;
  std::vector<FinishDraftPtr> saved;
  int fades = 0;

  EditorFixture(int count, const std::vector<std::vector<int>>& pages, const std::vector<int>& bin = {},
                const std::set<int>& rejected = {}, std::int64_t sheetMax = 15) {
    state = std::make_unique<FinishEditorState>(makeSelection(count, rejected));
    state->issued = makeIssued(1, sheetMax);
    // Set before the callbacks below, so the starting draft is not recorded and saved holds only
    // what the test's own edits apply.
    state->setLoadedDraft(makeDraft(state->selection(), pages, bin));
    state->loading = false;
    // Both callbacks keep a pointer to this fixture, so it must stay where it was built.
    state->onApplied = [this](const FinishDraftPtr& d) { saved.push_back(d); };
    state->onScheduleFade = [this] { ++fades; };
  }

  FinishEditorState& operator*() { return *state; }
  FinishEditorState* operator->() { return state.get(); }
};

// Photo numbers of a page, or of the bin.
inline std::vector<int> numbers(const FinishDraft::PhotoIds& ids) {
  std::vector<int> out;
  // Drops the leading letter, so "p12" gives 12. Works only for ids in the form photoId() makes;
  // std::stoi throws when no number follows.
  for (const auto& id : ids) out.push_back(std::stoi(id.substr(1)));
  return out;
}

using PageList = std::vector<std::vector<int>>;

inline PageList pagesOf(const FinishDraft& draft) {
  PageList out;
  for (const auto& page : draft.pages()) out.push_back(numbers(*page));
  return out;
}

inline FinishDraft::PhotoIds ids(const std::vector<int>& numbers) {
  FinishDraft::PhotoIds out;
  for (int n : numbers) out.push_back(photoId(n));
  return out;
}

}  // namespace sorvia::ui::test
