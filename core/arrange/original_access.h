#pragma once
// How the arrangement looks at the photographer's originals: containment in the photo folder
// is decided on the path with every link along it resolved, by text (Windows rules) and by
// file identity, so neither a link in a sub-folder nor a differently spelled path can lead
// outside the folder. Only reads; never opens an original for writing.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/util/time.h"
#include "platform/file_system.h"

namespace sorvia {

// The path with every link along it resolved, as far as it exists; the path itself when it
// cannot be resolved. Never throws.
std::filesystem::path resolveAllLinks(const std::filesystem::path& path) noexcept;

// True when the path, or a folder above it, is the very folder `root` (same file identity).
// Never throws; an entry that cannot be examined does not count.
bool isWithinByIdentity(const std::filesystem::path& path, const std::filesystem::path& root) noexcept;

// True when the path lies strictly inside the root by both text and identity. Both are
// expected to be resolved already.
bool isStrictlyInside(const std::filesystem::path& path, const std::filesystem::path& root) noexcept;

// True when the path is the root or inside it by text or by identity: the check used to keep
// writes out of the photo folder, where either answer is reason enough to refuse.
bool mayBeWithin(const std::filesystem::path& path, const std::filesystem::path& root) noexcept;

enum class OriginalAccess { ready, outside, missing };

struct OriginalInfo {
  OriginalAccess access = OriginalAccess::missing;
  std::filesystem::path resolvedPath;  // where the bytes are read from
  std::optional<std::int64_t> size;
  std::optional<Timestamp> modified;
};

// Examines the original at sourcePath below the (resolved) photo folder: outside when any
// link along the path leads out of the folder, missing when no file is there, else ready
// with its size and modification time. Never throws.
OriginalInfo examineOriginal(const std::filesystem::path& sourceRoot,
                             const std::filesystem::path& sourcePath) noexcept;

// A file's modification time with microsecond resolution, links followed; nothing when it
// cannot be read.
std::optional<Timestamp> modificationTime(const std::filesystem::path& file) noexcept;

// The modification time of a status, cut to the microsecond.
Timestamp modificationTimeOf(const platform::FileStatus& status);

}  // namespace sorvia
