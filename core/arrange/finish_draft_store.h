#pragma once
// The finish drafts of one project on disk: finish_drafts/<submission id>/draft.json and the
// copy it replaced, draft.prev.json, so that a crash at any moment leaves the last draft saved
// or the one before it.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrange/finish_draft.h"
#include "core/util/time.h"

namespace sorvia {

enum class DraftLoadStatus { none, loaded, recoveredFromPrevious, incompatible, damaged };

struct DraftLoad {
  DraftLoadStatus status = DraftLoadStatus::none;
  FinishDraftPtr draft;  // only for loaded and recoveredFromPrevious
};

// A draft handed to save for a selection it does not belong to.
class FinishDraftStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Labels are "<project folder name>/<submission folder name>", in the order visited.
struct FinishDraftStartupReport {
  std::vector<std::string> restored;
  std::vector<std::string> damaged;
};

// Keeps no state; build one wherever needed. Saves of one selection's draft are serialised
// within the process (the finish editor chains them anyway); loads never wait.
class FinishDraftStore {
 public:
  FinishDraftStore(std::filesystem::path projectDirectory, Clock clock);

  const std::filesystem::path& projectDirectory() const { return projectDirectory_; }

  // finish_drafts/<submission id>. Throws std::invalid_argument for an id that would not
  // name one folder there ("", ".", "..", separators, NUL); imported selections never have one.
  std::filesystem::path directoryFor(std::string_view submissionId) const;

  // Stamps the draft with the clock's time and writes it; returns the stamped draft.
  // Throws FinishDraftStateError "That draft belongs to a different selection." before
  // writing anything; file-system errors reach the caller and never leave draft.json partial.
  FinishDraftPtr save(const ImportedSelection& selection, const FinishDraft& draft) const;

  // Never fails and repairs nothing; an id that names no folder has no draft (none).
  DraftLoad load(const ImportedSelection& selection) const noexcept;

 private:
  std::filesystem::path projectDirectory_;
  Clock clock_;
};

// Start-up pass over every project: deletes what interrupted saves left and puts a valid
// draft.prev.json back in place of a damaged draft.json. Never fails.
FinishDraftStartupReport recoverFinishDraftsOnStartup(const std::filesystem::path& projectsRoot) noexcept;

}  // namespace sorvia
