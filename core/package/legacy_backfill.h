#pragma once
// Records an old plain .zip package that has no issued record, when it verifies against the
// trusted keys and the project's current photos are still exactly the packaged ones.

#include <filesystem>
#include <string>

#include "core/package/signing.h"

namespace sorvia {

enum class LegacyBackfillStatus { recorded, alreadyRecorded, notMatchable };

struct LegacyBackfillOutcome {
  LegacyBackfillStatus status = LegacyBackfillStatus::notMatchable;
  std::string reason;  // only with notMatchable
};

// Every refusal is an outcome; only unexpected errors (reading an existing record, the file
// system) are thrown.
LegacyBackfillOutcome backfillLegacyPackage(const std::string& projectId, const std::filesystem::path& projectsRoot,
                                            const TrustedKeys& trustedKeys, const std::filesystem::path& packageFile);

}  // namespace sorvia
