/*
 * Holds the current theme in memory and keeps it in a small JSON file. load fills the mode from
 * disk; setThemeMode changes it, runs the listeners and then saves. mutex_ guards the mode and the
 * listener map for short moments, while writeMutex_ is held across a whole write and is taken
 * first.
 */
#include "core/project/preferences.h"

#include <array>
#include <utility>
#include <vector>

#include "core/util/files.h"
#include "core/util/json.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::pair<ThemeMode, std::string_view>, 3> kThemeNames{{
    {ThemeMode::system, "system"},
    {ThemeMode::light, "light"},
    {ThemeMode::dark, "dark"},
}};

// An unreadable file, bad JSON, a value that is no object and a theme that is missing, no string
// or an unknown name all end in system.
ThemeMode readThemeMode(const fs::path& file) {
  try {
    const Json value = parseJsonStrict(readFileBytes(file));
    if (!value.is_object()) return ThemeMode::system;
    const Json* theme = findMember(value, "theme");
    if (theme == nullptr || !theme->is_string()) return ThemeMode::system;
    return themeModeFromName(theme->get_ref<const std::string&>()).value_or(ThemeMode::system);
  } catch (const std::exception&) {
    return ThemeMode::system;
  }
}

}  // namespace

std::string_view themeModeName(ThemeMode mode) {
  for (const auto& [m, name] : kThemeNames) {
    if (m == mode) return name;
  }
  return "system";
}

std::optional<ThemeMode> themeModeFromName(std::string_view name) {
  for (const auto& [mode, n] : kThemeNames) {
    if (n == name) return mode;
  }
  return std::nullopt;
}

AppPreferences::AppPreferences(fs::path folder) : folder_(std::move(folder)) {}

fs::path AppPreferences::file() const { return folder_ / "preferences.json"; }

ThemeMode AppPreferences::themeMode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void AppPreferences::load() {
  // The disk is read before the lock is taken, so readers of the mode do not wait for it.
  const ThemeMode mode = readThemeMode(file());
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void AppPreferences::setThemeMode(ThemeMode mode) {
  std::vector<Listener> toCall;
  {
    std::lock_guard lock(mutex_);
    if (mode_ == mode) return;
    mode_ = mode;
    // The map is ordered by id, so listeners run in the order they were added. Because copies are
    // called, one removed meanwhile may still run.
    for (const auto& [id, listener] : listeners_) toCall.push_back(listener);
  }
  for (const Listener& listener : toCall) listener();
  writeCurrent();
}

void AppPreferences::writeCurrent() {
  std::lock_guard writeLock(writeMutex_);
  // The mode is read again under writeMutex_ rather than passed in: if one thread sets light and
  // another dark, whichever writes last stores the mode that is current then.
  const ThemeMode mode = themeMode();
  try {
    createDirectories(folder_);
    Json value = Json::object();
    value["theme"] = std::string(themeModeName(mode));
    writeFileDirect(file(), toCompactJson(value));
  } catch (const std::exception&) {
    // The choice then lasts until the application ends.
  }
}

AppPreferences::ListenerId AppPreferences::addListener(Listener listener) {
  std::lock_guard lock(mutex_);
  const ListenerId id = nextListenerId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void AppPreferences::removeListener(ListenerId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

}  // namespace sorvia
