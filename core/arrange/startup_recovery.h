#pragma once
// Settles at start-up what arrangements and undos cut short by an exit left behind: a run
// whose copies were complete is committed, the record of a committed run is completed, what
// an unfinished run left in the output folder is removed, and the rest is listed.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/arrange/arrange_file_ops.h"
#include "core/util/time.h"
#include "platform/platform.h"

namespace sorvia {

struct ArrangeAttention {
  std::string project;      // the project folder's name
  std::string arrangement;  // the arrangement id, or "*" when the project's recovery failed
  std::string detail;

  std::string text() const;  // "<project>/<arrangement>: <detail>"
  bool operator==(const ArrangeAttention&) const = default;
};

struct ArrangeStartupReport {
  std::vector<std::string> rolledBack;
  std::vector<std::string> resumed;
  std::vector<std::string> completedRecord;
  std::vector<std::string> undoCompleted;
  std::vector<std::string> undoAbandoned;
  std::vector<ArrangeAttention> attention;

  bool operator==(const ArrangeStartupReport&) const = default;
};

enum class RecoveryAction { nothing, rolledBack, completedRecord, resumed, needsAttention };

const char* recoveryActionName(RecoveryAction action);

struct RecoveryOutcome {
  std::string arrangementId;
  RecoveryAction action = RecoveryAction::nothing;
  std::optional<std::string> detail;
};

// The arrangement recovery of one project.
class ArrangeRecovery {
 public:
  ArrangeRecovery(std::filesystem::path projectDirectory, ArrangeFileOpsFactory fileOps, Clock clock)
      : projectDirectory_(std::move(projectDirectory)), fileOps_(std::move(fileOps)), clock_(std::move(clock)) {}

  // One outcome per record folder, in path order. An error that escapes one record folder
  // ends the project's recovery and goes to the caller.
  std::vector<RecoveryOutcome> recoverAll() const;

 private:
  RecoveryOutcome recover(const std::filesystem::path& recordFolder) const;

  std::filesystem::path projectDirectory_;
  ArrangeFileOpsFactory fileOps_;
  Clock clock_;
};

// Every project under the projects root, undos first, then arrangements. Needs the held
// single-instance lock of the data folder, so that no other copy of the program can be
// running an arrangement that this one would take for interrupted. Throws only for errors
// outside the projects' own recovery.
ArrangeStartupReport recoverArrangementsOnStartup(const std::filesystem::path& projectsRoot,
                                                  const platform::InstanceLock& heldLock);

}  // namespace sorvia
