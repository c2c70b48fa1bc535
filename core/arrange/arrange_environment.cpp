/*
 * Answers from the system clock and the platform's free-space query, turning an exception from the
 * query into an unknown amount.
 */
#include "core/arrange/arrange_environment.h"

#include "platform/platform.h"

namespace sorvia {

Timestamp SystemArrangeEnvironment::now() const { return systemNow(); }

std::optional<std::uint64_t> SystemArrangeEnvironment::freeBytes(const std::filesystem::path& path) const {
  try {
    return platform::freeSpaceBytes(path);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace sorvia
