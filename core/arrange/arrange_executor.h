#pragma once
// Carries out one previewed arrangement: copies the selected originals into a staging folder
// in the output root, proves the copies, and commits by renaming the staging folder to its
// final name, journaling every step so that start-up recovery can settle a run cut short.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/arrange/arrange_environment.h"
#include "core/arrange/arrange_file_ops.h"
#include "core/arrange/arrange_plan.h"
#include "core/util/time.h"

namespace sorvia {

enum class ArrangeOutcome { committed, rolledBack, interrupted };

enum class ArrangeFailure {
  blocked,
  planChanged,
  sourceChanged,
  cancelled,
  destinationExists,
  verification,
  storage,
  safety,
};

const char* arrangeOutcomeName(ArrangeOutcome outcome);
// The value name, as written into the journal and operation.json ("sourceChanged", ...).
const char* arrangeFailureName(ArrangeFailure failure);
// The user message; every one ends "Nothing was changed.".
std::string arrangeFailureMessage(ArrangeFailure failure);
ArrangeFailure arrangeFailureOf(ArrangeExceptionKind kind);

struct ArrangeResult {
  std::optional<ArrangeOutcome> outcome;  // none when refused before anything was created
  std::optional<ArrangeFailure> failure;
  std::optional<std::string> arrangementId;
  std::optional<std::string> recordFolder;
  std::optional<std::string> finalPath;
  std::int64_t copiedCount = 0;
  std::optional<std::string> detail;

  bool committed() const { return outcome == ArrangeOutcome::committed; }
  // "The photos were arranged.", the failure's message, or "Nothing was changed.".
  std::string message() const;
};

// (photos copied so far, photos planned), after each copied photo.
using ArrangeProgress = std::function<void(std::int64_t, std::int64_t)>;

// The steps of a run, in the order they happen.
enum class ArrangeStep {
  arrangementsFolderReady,  // <project>/arrangements exists
  recordFolderFree,         // nothing is at the record folder's path
  recordFolderCreated,
  snapshotWritten,
  planWritten,
  beginJournaled,
  stagingCreated,
  markerWritten,
  stagingJournaled,  // "staging_created"
  sheetFoldersCreated,
  sheetFoldersJournaled,  // "dirs_created"
  photoCopied,            // once per photo: copied, journaled and reported
  copiesVerified,
  arrangementJsonWritten,
  sheetIndexWritten,
  stagingChecked,  // it holds exactly the planned files, flushed to disk
  stagingCompleteJournaled,
  lastCancelPassed,  // from here on the run can no longer be cancelled
  committed,         // the staging folder renamed to the final path
  commitRecorded,    // "committed" and operation.json, or their failure passed over
};

// "snapshotWritten", ...
const char* arrangeStepName(ArrangeStep step);

// For crash tests: called after each step of the run with the number of photos copied so far.
// Whatever it throws, unless it is an ArrangeException or a file-system error, leaves the run
// exactly where it stopped, as a killed process would.
using ArrangeStepHook = std::function<void(ArrangeStep step, std::int64_t copied)>;

class ArrangeExecutor {
 public:
  ArrangeExecutor(std::filesystem::path projectDirectory, std::string projectName,
                  std::optional<std::string> sourceFolder, std::shared_ptr<const ArrangeEnvironment> environment,
                  ArrangeFileOpsFactory fileOps, ArrangeIdGenerator ids, Clock clock);

  // The real collaborators: the system environment, file operations, ids and clock.
  static ArrangeExecutor forProject(std::filesystem::path projectDirectory, std::string projectName,
                                    std::optional<std::string> sourceFolder);

  void setStepHook(ArrangeStepHook hook) { stepHook_ = std::move(hook); }

  // Runs on the calling thread until the run is committed or rolled back. Throws only what is
  // neither an ArrangeException nor a file-system error, and then rolls nothing back.
  ArrangeResult execute(const ArrangePlan& plan, const ArrangeRequest& request,
                        const ArrangeCancelToken* cancel = nullptr, const ArrangeProgress& onProgress = {}) const;

 private:
  struct Run;
  // The phases of a run, in order.
  void openRecord(Run& run, const ArrangeRequest& request) const;
  void buildStaging(Run& run) const;
  void copyPhotos(Run& run, const ArrangeCancelToken* cancel, const ArrangeProgress& onProgress) const;
  void sealStaging(Run& run) const;
  void commit(Run& run, const ArrangeCancelToken* cancel) const;
  void recordCommit(Run& run) const;

  ArrangeResult fail(Run& run, ArrangeFailure failure, std::string detail) const;
  void step(const Run& run, ArrangeStep step) const;

  std::filesystem::path projectDirectory_;
  std::string projectName_;
  std::optional<std::string> sourceFolder_;
  std::shared_ptr<const ArrangeEnvironment> environment_;
  ArrangeFileOpsFactory fileOps_;
  ArrangeIdGenerator ids_;
  Clock clock_;
  ArrangeStepHook stepHook_;
};

// Removes a staging folder only when its marker names this arrangement, or when it is empty;
// throws safety "the staging folder is not recognisably ours" otherwise. Nothing there is
// nothing to do.
void cleanStaging(ArrangeFileOps& ops, const std::filesystem::path& stagingPath, std::string_view arrangementId);

}  // namespace sorvia
