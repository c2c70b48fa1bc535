#pragma once
// The photographer's choice of colour theme, kept in preferences.json in the data folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "core/util/mutex.h"

namespace sorvia {

enum class ThemeMode { system, light, dark };

// "system", "light" or "dark".
std::string_view themeModeName(ThemeMode mode);
// Exact, case-sensitive match of a name; nothing otherwise.
std::optional<ThemeMode> themeModeFromName(std::string_view name);

// Thread-safe change notifier. Listeners are called on the thread that made the change,
// after the lock is released, so a listener may read the preferences or set them again.
class AppPreferences {
 public:
  using Listener = std::function<void()>;
  using ListenerId = std::uint64_t;

  // folder: the data folder (the parent of projectsRootDirectory()).
  explicit AppPreferences(std::filesystem::path folder);
  AppPreferences(const AppPreferences&) = delete;
  AppPreferences& operator=(const AppPreferences&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  ThemeMode themeMode() const;

  // Reads preferences.json without notifying anyone; a missing or damaged file gives system.
  void load();

  // Notifies the listeners first, then writes the file; a failed write is ignored and the
  // choice lasts until the application ends. Setting the current mode does nothing.
  void setThemeMode(ThemeMode mode);

  ListenerId addListener(Listener listener);
  void removeListener(ListenerId id);

 private:
  std::filesystem::path file() const;
  void writeCurrent() EXCLUDES(mutex_, writeMutex_);

  const std::filesystem::path folder_;
  // Serialises writes so that the file ends with the latest choice. Held across the write,
  // so it is taken before mutex_ and never while mutex_ is held.
  Mutex writeMutex_ ACQUIRED_BEFORE(mutex_);
  mutable Mutex mutex_;
  ThemeMode mode_ GUARDED_BY(mutex_) = ThemeMode::system;
  std::map<ListenerId, Listener> listeners_ GUARDED_BY(mutex_);
  ListenerId nextListenerId_ GUARDED_BY(mutex_) = 1;
};

}  // namespace sorvia
