#pragma once
// A double of the file system seam that simulates a power loss, in the manner of LevelDB's
// fault-injection environment. It works on real files below one folder (its root) through the
// native file system and remembers what was made durable:
// - a file's content at its last File::sync (a file never synced has none);
// - every name created, renamed or removed, until the folder(s) involved are synced with
//   syncDirectory (both folders for a rename between two; folders are told apart by identity,
//   so a sync under a folder's new name counts for the names made under its old one).
// It can crash at the Nth mutating operation: that operation and every later one (of the file
// system or of an open file) throw PowerLossCrash, as if the process had died there. A power
// loss then drops what was not durable: names made since their folder's last sync go back, the
// newest first (a created name disappears with everything below it, a rename goes back, a
// removed or replaced entry comes back: removals keep their entry in a stash beside the root),
// and every file written through the double gets back its content at its last sync, or none.
//
// Mutating operations: opening to create, replace or append; write, writeAt, truncate and sync
// of a file; creating, renaming and removing entries; syncDirectory; setReadOnly, setHidden. Attributes are
// not simulated: a power loss keeps them as they are. Paths outside the root go straight to the
// native file system and are neither counted nor simulated.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/test_shard.h"

namespace sorvia::test {

// The simulated death of the process. Deliberately no std::exception, so that no handler of
// ordinary failures takes it for one.
class PowerLossCrash {
 public:
  explicit PowerLossCrash(std::uint64_t operation) : operation_(operation) {}
  std::uint64_t operation() const { return operation_; }

 private:
  std::uint64_t operation_;
};

class PowerLossFileSystem final : public platform::FileSystem {
 public:
  // The root must exist; what is below it counts as durable from the start.
  explicit PowerLossFileSystem(const std::filesystem::path& root);
  ~PowerLossFileSystem() override;
  PowerLossFileSystem(const PowerLossFileSystem&) = delete;
  PowerLossFileSystem& operator=(const PowerLossFileSystem&) = delete;

  // The operation'th mutating operation from the start (1 for the first) crashes; 0 never.
  void crashAt(std::uint64_t operation);
  // Mutating operations below the root so far, the crashing one included.
  std::uint64_t operations() const;
  bool crashed() const;

  // Drops everything that was not made durable, then starts afresh: the crash is cleared and
  // everything on disk counts as durable. Call it when no operation is running.
  void powerLoss();

  std::unique_ptr<platform::File> open(const std::filesystem::path& path, platform::OpenMode mode,
                                       bool followLinks = false) override;
  std::optional<platform::FileStatus> status(const std::filesystem::path& path, bool followLinks = false) override;
  std::vector<platform::DirEntry> list(const std::filesystem::path& folder) override;
  void createDirectory(const std::filesystem::path& path) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void removeFile(const std::filesystem::path& path) override;
  void removeDirectory(const std::filesystem::path& path) override;
  void syncDirectory(const std::filesystem::path& folder) override;
  void setReadOnly(const std::filesystem::path& path, bool readOnly) override;
  void setHidden(const std::filesystem::path& path, bool hidden) override;
  std::optional<std::uint64_t> freeSpace(const std::filesystem::path& path) override;
  std::filesystem::path canonical(const std::filesystem::path& path) override;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// One run of an operation in a world of its own, for a crash sweep. The sweep builds it with
// the disk's flushes skipped, which would only cost time: the world counts as durable anyway.
class PowerLossScenario {
 public:
  virtual ~PowerLossScenario() = default;
  // Everything the operation writes is below this folder.
  virtual std::filesystem::path root() const = 0;
  // The operation under test, run over the double.
  virtual void run() = 0;
  // After the power loss, on the native file system: start-up recovery and the invariants.
  // completed tells whether run() got to its end before the crash point. Returns the
  // invariants that do not hold.
  virtual std::vector<std::string> check(bool completed) = 0;
};

struct PowerLossSweep {
  int crashPoints = 0;  // mutating operations of the operation, as its completed run counted them
  int tried = 0;        // crash points this part crashed at: all of them for the whole sweep
  int violations = 0;   // invariants broken, summed over every run
  // "crash at 7, unflushed lost: <invariant>"; "completed: ..." for the run that got to its end.
  std::vector<std::string> messages;
};

// For N = 1, 2, ...: a fresh scenario, its operation over the double crashing at the Nth
// mutating operation, then its check, twice: once after the power loss (what was not flushed
// is lost), once with everything kept (the process died, or the disk had written it all; both
// are states a power loss may leave). Ends with the first run that completes, checked after a
// power loss of its own. A part of the sweep tries only its own crash points, and ends the same
// way.
PowerLossSweep sweepPowerLoss(const std::function<std::unique_ptr<PowerLossScenario>()>& makeScenario,
                              const TestShard& shard = {});

// Sweeps the scenario (the part that SORVIA_TEST_SHARD names), prints its figures under the
// name, and fails the running test with every broken invariant, and when the operation has no
// crash point at all.
PowerLossSweep expectSafeFromPowerLoss(const std::string& name,
                                       const std::function<std::unique_ptr<PowerLossScenario>()>& makeScenario);

}  // namespace sorvia::test
