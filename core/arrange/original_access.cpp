/*
 * Decides whether a path belongs to the photo folder and reads the size and time of an original
 * there. examineOriginal resolves the links first, has isStrictlyInside compare the result by text
 * and by file identity, and only then takes the status from that same resolved path. Exceptions in
 * the noexcept functions become ordinary answers: no for the checks that admit a path, yes for
 * mayBeWithin, which serves to refuse one.
 */
#include "core/arrange/original_access.h"

#include "core/util/files.h"
#include "core/util/winpath.h"

namespace sorvia {
namespace {

// The identity of what the path leads to; nothing when it cannot be examined.
std::optional<platform::FileIdentity> identityOf(const fs::path& path) noexcept {
  try {
    const auto status = fileStatus(path, /*followLinks=*/true);
    if (!status) return std::nullopt;
    return status->identity;
  } catch (...) {
    return std::nullopt;
  }
}

bool sameFile(const fs::path& a, const fs::path& b) noexcept {
  const auto first = identityOf(a);
  // Testing first matters: two paths that cannot be examined both give nothing, and two empty
  // optionals compare equal.
  return first && first == identityOf(b);
}

}  // namespace

std::filesystem::path resolveAllLinks(const std::filesystem::path& path) noexcept {
  try {
    return weaklyCanonicalPath(path);
  } catch (...) {
    return path;
  }
}

bool isWithinByIdentity(const std::filesystem::path& path, const std::filesystem::path& root) noexcept {
  try {
    const auto rootIdentity = identityOf(root);
    if (!rootIdentity) return false;
    for (fs::path p = path; !p.empty(); p = p.parent_path()) {
      if (identityOf(p) == rootIdentity) return true;
      // A root directory is its own parent, so without this the walk would never end. A relative
      // path ends at the empty path instead.
      if (p == p.parent_path()) break;
    }
  } catch (...) {
  }
  return false;
}

bool isStrictlyInside(const std::filesystem::path& path, const std::filesystem::path& root) noexcept {
  try {
    const std::string p = pathToUtf8(path);
    const std::string r = pathToUtf8(root);
    if (!windowsPathIsWithin(p, r) || windowsPathEquals(p, r)) return false;
    // The root under another spelling can pass the text test; by identity it is still the root
    // itself, not something inside it.
    if (sameFile(path, root)) return false;
    return isWithinByIdentity(path.parent_path(), root);
  } catch (...) {
    return false;
  }
}

bool mayBeWithin(const std::filesystem::path& path, const std::filesystem::path& root) noexcept {
  try {
    return windowsPathIsWithin(pathToUtf8(path), pathToUtf8(root)) || isWithinByIdentity(path, root);
  } catch (...) {
    // Here true means refuse, so a path that cannot be compared counts as within.
    return true;
  }
}

Timestamp modificationTimeOf(const platform::FileStatus& status) {
  // floor rounds towards the past for times before the epoch too, where a plain cast would round
  // towards zero.
  return std::chrono::floor<std::chrono::microseconds>(status.modified);
}

std::optional<Timestamp> modificationTime(const std::filesystem::path& file) noexcept {
  try {
    const auto status = fileStatus(file, /*followLinks=*/true);
    if (!status) return std::nullopt;
    return modificationTimeOf(*status);
  } catch (...) {
    return std::nullopt;
  }
}

OriginalInfo examineOriginal(const std::filesystem::path& sourceRoot,
                             const std::filesystem::path& sourcePath) noexcept {
  OriginalInfo info;
  info.resolvedPath = resolveAllLinks(sourcePath);
  if (!isStrictlyInside(info.resolvedPath, sourceRoot)) {
    info.access = OriginalAccess::outside;
    return info;
  }
  std::optional<platform::FileStatus> status;
  try {
    status = fileStatus(info.resolvedPath, /*followLinks=*/true);
  } catch (...) {
    // access still has its initial value, missing. A folder or other non-file at the path ends the
    // same way below.
    return info;
  }
  if (!status || status->kind != EntryKind::file) return info;
  info.access = OriginalAccess::ready;
  info.size = static_cast<std::int64_t>(status->size);
  info.modified = modificationTimeOf(*status);
  return info;
}

}  // namespace sorvia
