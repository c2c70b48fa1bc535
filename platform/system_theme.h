#pragma once
// The system's light or dark choice for applications, where the system keeps one in a form
// plain code can read: on Windows the current user's "AppsUseLightTheme" (read only, never
// written). The Linux desktops answer through their portal, which the screens ask over D-Bus.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvia::platform {

// The current user's key that holds the setting, below HKEY_CURRENT_USER.
inline constexpr const char* kPersonalizeKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The key that a watch of a setting arms, with everything below it: the nearest existing key
// above the setting's own ("" is the user's root), since only there is the setting's key seen
// when it is created or removed later (Wine tells no watch of a key that it was removed).
// Paths are "\\"-separated below the root.
std::string registryWatchKey(const std::string& key, const std::function<bool(const std::string&)>& exists);

// True for light, false for dark; nothing when the value is missing or unreadable.
std::optional<bool> appsUseLightTheme();

// Follows changes of the setting, also when its value or key is created or removed while the
// program runs. onChange is called on a thread of the watch's own after each change (it may be
// a change of another value near the setting) until the watch is destroyed; the destructor
// waits for a running call to end.
class LightThemeWatch {
 public:
  virtual ~LightThemeWatch() = default;
  // Nothing when no watch can be started. key: the setting's key below HKEY_CURRENT_USER
  // (a test watches one of its own).
  static std::unique_ptr<LightThemeWatch> start(std::function<void()> onChange,
                                                const std::string& key = kPersonalizeKey);
};

}  // namespace sorvia::platform
