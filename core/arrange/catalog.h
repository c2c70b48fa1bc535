#pragma once
// The arrangements of one project as the screens list them, each with a state derived from
// its record files alone. Only reads: repairs happen at start-up.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/util/time.h"

namespace sorvia {

enum class ArrangementState { active, undone, rolledBack, interrupted, undoInterrupted, needsAttention };

// "active", "undone", ...
const char* arrangementStateName(ArrangementState state);

struct ArrangementInfo {
  std::string id;
  ArrangementState state = ArrangementState::rolledBack;
  std::optional<std::string> runFolder;
  std::optional<std::string> arrangedPath;
  bool present = false;  // active only: the arranged folder is there
  std::optional<std::string> submissionId;
  std::optional<Timestamp> finishedAt;
  std::optional<std::string> undonePath;
  std::optional<Timestamp> keepUntil;
  std::optional<std::string> detail;

  bool operator==(const ArrangementInfo&) const = default;
};

class ArrangementCatalog {
 public:
  ArrangementCatalog(std::filesystem::path projectDirectory, Clock clock)
      : projectDirectory_(std::move(projectDirectory)), clock_(std::move(clock)) {}

  // In the order of the record folders' paths (ids are random, so not in time order).
  // Damaged journals and records give needsAttention rows; a listing that fails, a journal
  // that cannot be read and an operation.json with members of the wrong type throw.
  std::vector<ArrangementInfo> list() const;

 private:
  ArrangementInfo info(const std::filesystem::path& recordFolder) const;

  std::filesystem::path projectDirectory_;
  Clock clock_;  // kept for the screens' use; the derivation reads no time
};

}  // namespace sorvia
