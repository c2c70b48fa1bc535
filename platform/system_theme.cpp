#include "platform/system_theme.h"

namespace sorvia::platform {

RegistryWatchTarget registryWatchTarget(const std::string& key, const std::function<bool(const std::string&)>& exists) {
  std::string candidate = key;
  bool subtree = false;
  while (!candidate.empty() && !exists(candidate)) {
    const auto cut = candidate.find_last_of('\\');
    candidate.erase(cut == std::string::npos ? 0 : cut);
    subtree = true;
  }
  return RegistryWatchTarget{candidate, subtree};
}

}  // namespace sorvia::platform
