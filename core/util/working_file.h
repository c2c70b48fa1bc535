#pragma once
// Where a file is written before it is renamed onto its name: beside it, in the same folder, so
// the rename stays on one file system.

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/util/hash.h"

namespace sorvia {

// Longest name of one folder entry, in the host's path units: bytes on Linux, UTF-16 code
// units on Windows.
inline constexpr std::size_t kMaxEntryNameUnits = 255;

// The target's path with the suffix appended, when the file system takes that name; for a
// target whose name is already near the limit, a short name in the same folder made from a
// digest of the target's name, ending in the suffix. Either way one target always gets the
// same working name, and every name the file system takes can be written through one.
inline std::filesystem::path workingFilePath(const std::filesystem::path& target, const std::string& suffix) {
  const std::filesystem::path name = target.filename();
  if (name.native().size() + suffix.size() <= kMaxEntryNameUnits) {
    std::filesystem::path working = target;
    return working += suffix;
  }
  const auto& units = name.native();
  const std::string digest =
      sha256Hex(std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(units[0])));
  return target.parent_path() / (digest.substr(0, 16) + suffix);
}

}  // namespace sorvia
