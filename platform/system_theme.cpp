/*
 * Walks a backslash-separated key path upwards, one component at a time, until the caller's test
 * accepts an ancestor or nothing is left.
 */
#include "platform/system_theme.h"

namespace sorvia::platform {

std::string registryWatchKey(const std::string& key, const std::function<bool(const std::string&)>& exists) {
  std::string candidate = key;
  do {
    const auto cut = candidate.find_last_of('\\');
    candidate.erase(cut == std::string::npos ? 0 : cut);
  } while (!candidate.empty() && !exists(candidate));
  return candidate;
}

}  // namespace sorvia::platform
