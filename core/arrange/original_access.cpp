#include "core/arrange/original_access.h"

#include "core/util/files.h"
#include "core/util/winpath.h"

namespace sorvia {

std::filesystem::path resolveAllLinks(const std::filesystem::path& path) noexcept {
  std::error_code ec;
  auto resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

bool isWithinByIdentity(const std::filesystem::path& path, const std::filesystem::path& root) noexcept {
  try {
    std::error_code ec;
    for (fs::path p = path; !p.empty(); p = p.parent_path()) {
      if (fs::equivalent(p, root, ec) && !ec) return true;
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
    std::error_code ec;
    if (fs::equivalent(path, root, ec) && !ec) return false;
    return isWithinByIdentity(path.parent_path(), root);
  } catch (...) {
    return false;
  }
}

bool mayBeWithin(const std::filesystem::path& path, const std::filesystem::path& root) noexcept {
  try {
    return windowsPathIsWithin(pathToUtf8(path), pathToUtf8(root)) || isWithinByIdentity(path, root);
  } catch (...) {
    return true;
  }
}

std::optional<Timestamp> modificationTime(const std::filesystem::path& file) noexcept {
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::file_clock::to_sys(written));
}

OriginalInfo examineOriginal(const std::filesystem::path& sourceRoot,
                             const std::filesystem::path& sourcePath) noexcept {
  OriginalInfo info;
  info.resolvedPath = resolveAllLinks(sourcePath);
  if (!isStrictlyInside(info.resolvedPath, sourceRoot)) {
    info.access = OriginalAccess::outside;
    return info;
  }
  std::error_code ec;
  const auto status = fs::status(info.resolvedPath, ec);
  if (ec || status.type() != fs::file_type::regular) return info;
  const auto size = fs::file_size(info.resolvedPath, ec);
  if (ec) return info;
  const auto modified = modificationTime(info.resolvedPath);
  if (!modified) return info;
  info.access = OriginalAccess::ready;
  info.size = static_cast<std::int64_t>(size);
  info.modified = modified;
  return info;
}

}  // namespace sorvia
