#pragma once
// A world with a real executor, undo and recovery, the crash that the step hooks throw, and
// the checks every crash scenario must pass afterwards.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/arrange/arrange_executor.h"
#include "core/arrange/catalog.h"
#include "core/arrange/startup_recovery.h"
#include "core/arrange/undo.h"
#include "tests/arrange/world.h"

namespace sorvia::test {

// Stands for the process being killed: nothing in the executor or undo catches it.
struct Crash {};

// Every path below the folder with its content hash and modification time; links by target.
std::map<std::string, std::string> treeDigest(const std::filesystem::path& folder);

class RecoveryWorld {
 public:
  explicit RecoveryWorld(WorldOptions options = {}, const OriginalWriter& writeOriginal = {});

  ArrangeRequest request() const;
  ArrangePlan preview() const;
  // The next id the executor will draw.
  std::string nextId() const;
  ArrangeResult arrange(const ArrangeStepHook& hook = {}, const ArrangeCancelToken* cancel = nullptr);
  UndoResult undo(const std::string& id, const UndoStepHook& hook = {});
  ArrangeStartupReport recover();
  std::vector<ArrangementInfo> catalog() const;

  std::filesystem::path recordFolder(const std::string& id) const;
  std::filesystem::path stagingOf(const std::string& id) const;
  std::vector<std::string> journalTypes(const std::string& id, const char* journal = "journal.ndjson") const;

  World world;
  std::filesystem::path dataFolder;
  // Runs the start-up recovery somewhere else (a fresh process) when set.
  std::function<ArrangeStartupReport()> recoverer;
  unsigned ids = 0;
};

// What the invariants found; empty when all hold.
struct InvariantReport {
  std::vector<std::string> violations;
};

// After a recovery: the photo folder is as before; the output folder holds the complete run
// (arranged or undone) or nothing of it; the catalog shows a settled state matching the
// output folder; no run is both committed and rolled back; a second recovery changes nothing
// and reports nothing new.
InvariantReport checkAfterRecovery(RecoveryWorld& w, const std::map<std::string, std::string>& photosBefore,
                                   const ArrangeStartupReport& first);

}  // namespace sorvia::test
