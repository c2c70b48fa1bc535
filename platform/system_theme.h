#pragma once
// The system's light or dark choice for applications, where the system keeps one in a form
// plain code can read: on Windows the current user's "AppsUseLightTheme" (read only, never
// written). The Linux desktops answer through their portal, which the screens ask over D-Bus.

#include <functional>
#include <memory>
#include <optional>

namespace sorvia::platform {

// True for light, false for dark; nothing when the value is missing or unreadable.
std::optional<bool> appsUseLightTheme();

// Follows changes of the setting. onChange is called on a thread of the watch's own after each
// change (it may be a change of another value under the same key) until the watch is destroyed;
// the destructor waits for a running call to end.
class LightThemeWatch {
 public:
  virtual ~LightThemeWatch() = default;
  // Nothing when the key cannot be watched.
  static std::unique_ptr<LightThemeWatch> start(std::function<void()> onChange);
};

}  // namespace sorvia::platform
