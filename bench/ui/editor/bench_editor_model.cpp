// Finish editor model bench: a selection of many photos auto-filled onto pages, then one
// edit's model update (a photo moved between pages), undo, redo, select all plus delete in
// the flat view, and the memory that 200 history steps hold. Prints medians and the bytes
// held by the history, counted over the structures the drafts share, and the resident
// memory it added.
//
//   bench_editor_model [photos] [per page] [rounds]
//
// Defaults: 5,000 photos, 15 per page, 200 rounds.

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/ui/bench_support.h"
#include "core/arrange/finish_draft.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "ui/editor/editor_state.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using bench::median;
using bench::msSince;
using bench::residentKiB;
using bench::Steady;

std::size_t stringBytes(const std::string& s) {
  return sizeof(std::string) + (s.capacity() > 15 ? s.capacity() + 1 : 0);
}

std::size_t idsBytes(const std::vector<std::string>& ids) {
  std::size_t bytes = sizeof(ids) + (ids.capacity() - ids.size()) * sizeof(std::string);
  for (const auto& id : ids) bytes += stringBytes(id);
  return bytes;
}

// The bytes held by a set of drafts, counting each shared structure once; a shared_ptr's
// control block counts as 32 bytes.
std::size_t heldBytes(const std::vector<FinishDraftPtr>& drafts) {
  constexpr std::size_t kControl = 32;
  std::unordered_set<const void*> seen;
  std::size_t bytes = 0;
  for (const auto& draft : drafts) {
    if (!seen.insert(draft.get()).second) continue;
    bytes += sizeof(FinishDraft) + kControl;
    const auto& id = draft->identity();
    bytes += stringBytes(id.projectId) + stringBytes(id.submissionId) + stringBytes(id.packageId) +
             stringBytes(id.manifestSha256) + stringBytes(id.submissionSha256);
    const auto& pages = draft->pages();
    if (seen.insert(&pages).second) bytes += sizeof(pages) + pages.capacity() * sizeof(FinishDraft::Page) + kControl;
    for (const auto& page : pages) {
      if (seen.insert(page.get()).second) bytes += idsBytes(*page) + kControl;
    }
    const auto& names = draft->names();
    if (seen.insert(&names).second) {
      bytes += sizeof(names) + names.capacity() * sizeof(names[0]) + kControl;
      for (const auto& name : names) bytes += name ? stringBytes(*name) - sizeof(std::string) : 0;
    }
    if (seen.insert(&draft->bin()).second) bytes += idsBytes(draft->bin()) + kControl;
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = bench::draftArgs(argc, argv, "bench_editor_model", 200);
  if (!args) return 2;
  const int photos = args->photos;
  const int perPage = args->perPage;
  const int rounds = args->rounds;

  auto selection = test::makeSelection(photos);
  // Photo ids as long as the processor's, so they do not fit a short string.
  for (auto& photo : selection.submission.photos) photo.photoId = "ph_" + std::string(13, '0') + photo.photoId;
  const long rssStart = residentKiB();
  FinishEditorState state(selection);
  state.issued = test::makeIssued(1, perPage * 4);
  auto start = Steady::now();
  state.setLoadedDraft(FinishDraft::empty(state.selection())->autoFill(state.selectedIds(), perPage));
  state.loading = false;
  const double fillMs = msSince(start);
  std::size_t saves = 0;
  state.onApplied = [&](const FinishDraftPtr&) { ++saves; };
  const auto pages = static_cast<std::int64_t>(state.draft()->pageCount());
  const long rssLoaded = residentKiB();
  const std::size_t oneDraft = heldBytes({state.draft()});

  // One edit: a photo of page i goes to the end of the page half-way across, through the
  // room check the menus and drops use.
  std::vector<double> editMs;
  for (int i = 0; i < rounds; ++i) {
    const auto from = static_cast<std::size_t>(i % (pages / 2));
    const std::string id = state.draft()->page(from).front();
    start = Steady::now();
    state.moveTo({id}, static_cast<std::int64_t>(from) + pages / 2);
    editMs.push_back(msSince(start));
  }
  const long rssHistory = residentKiB();
  std::vector<FinishDraftPtr> held(state.undoStack().begin(), state.undoStack().end());
  held.push_back(state.draft());
  const std::size_t historyBytes = heldBytes(held);
  const std::size_t historySteps = state.undoStack().size();

  std::vector<double> undoMs, redoMs;
  for (int i = 0; i < rounds; ++i) {
    start = Steady::now();
    state.undo();
    undoMs.push_back(msSince(start));
  }
  for (int i = 0; i < rounds; ++i) {
    start = Steady::now();
    state.redo();
    redoMs.push_back(msSince(start));
  }

  // Select all plus delete, in the flat view that shows every photo; then undo it.
  std::vector<double> itemsMs, deleteMs, deleteUndoMs;
  for (int i = 0; i < 5; ++i) {
    state.search = "img_";
    start = Steady::now();
    state.refreshItems();
    itemsMs.push_back(msSince(start));
    start = Steady::now();
    state.key(EditorKey::a, {.ctrl = true});
    state.key(EditorKey::del, {});
    deleteMs.push_back(msSince(start));
    if (state.draft()->bin().size() != static_cast<std::size_t>(photos)) {
      std::fprintf(stderr, "select all plus delete rejected %zu photos, not %d\n", state.draft()->bin().size(), photos);
      return 1;
    }
    start = Steady::now();
    state.undo();
    deleteUndoMs.push_back(msSince(start));
  }

  std::printf("photos %d, %d per page, %lld pages, %d rounds, %zu saves asked\n", photos, perPage,
              static_cast<long long>(pages), rounds, saves);
  std::printf("auto-fill (load)                 %8.3f ms\n", fillMs);
  std::printf("one edit, median / max           %8.3f / %.3f ms\n", median(editMs),
              bench::maximum(editMs));
  std::printf("undo, median / max               %8.3f / %.3f ms\n", median(undoMs),
              bench::maximum(undoMs));
  std::printf("redo, median / max               %8.3f / %.3f ms\n", median(redoMs),
              bench::maximum(redoMs));
  std::printf("flat view's items, median        %8.3f ms\n", median(itemsMs));
  std::printf("select all + delete, median      %8.3f ms\n", median(deleteMs));
  std::printf("undo of that, median             %8.3f ms\n", median(deleteUndoMs));
  std::printf("one draft holds                  %8.1f KiB\n", static_cast<double>(oneDraft) / 1024);
  std::printf("%zu history steps + draft hold   %8.1f KiB (counted)\n", historySteps,
              static_cast<double>(historyBytes) / 1024);
  std::printf("resident: start %ld KiB, loaded %+ld KiB, after the history %+ld KiB\n", rssStart,
              rssLoaded - rssStart, rssHistory - rssLoaded);
  return 0;
}
