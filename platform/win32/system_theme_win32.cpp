#ifdef _WIN32

#include "platform/system_theme.h"

#include "platform/win32/utf16_win32.h"
#include "platform/win32/windows_api.h"

#include <string>
#include <utility>

namespace sorvia::platform {

namespace {

constexpr const wchar_t* kLightThemeValue = L"AppsUseLightTheme";

bool keyExists(const std::string& key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, win32::toUtf16(key).c_str(), 0, KEY_NOTIFY, &handle) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(handle);
  return true;
}

class RegistryLightThemeWatch final : public LightThemeWatch {
 public:
  RegistryLightThemeWatch(std::string key, HANDLE changed, HANDLE stop, std::function<void()> onChange)
      : key_(std::move(key)), changed_(changed), stop_(stop), onChange_(std::move(onChange)) {}

  ~RegistryLightThemeWatch() override {
    ::SetEvent(stop_);
    if (thread_ != nullptr) {
      ::WaitForSingleObject(thread_, INFINITE);
      ::CloseHandle(thread_);
    }
    ::CloseHandle(armed_);
    ::CloseHandle(stop_);
    ::CloseHandle(changed_);
  }

  // Returns once the first watch is armed, so that no change after the start goes unseen.
  bool run() {
    thread_ = ::CreateThread(nullptr, 0, &RegistryLightThemeWatch::threadMain, this, 0, nullptr);
    if (thread_ == nullptr) return false;
    const HANDLE handles[2] = {armed_, thread_};
    ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    return true;
  }

 private:
  static DWORD WINAPI threadMain(LPVOID self) {
    static_cast<RegistryLightThemeWatch*>(self)->loop();
    return 0;
  }

  void loop() {
    const HANDLE handles[2] = {stop_, changed_};
    HKEY watched = arm();
    ::SetEvent(armed_);
    while (watched != nullptr) {
      const DWORD woke = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      ::RegCloseKey(watched);
      if (woke != WAIT_OBJECT_0 + 1) return;
      // Armed again before the caller reads, so that no change between the two goes unseen.
      watched = arm();
      onChange_();
    }
  }

  // The key watched is chosen again each time: the setting's key, or one above it, may have
  // been created or removed. Nothing when no key can be watched; a key removed between the
  // choice and the arming is chosen again.
  HKEY arm() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string target = registryWatchKey(key_, keyExists);
      HKEY key = nullptr;
      if (::RegOpenKeyExW(HKEY_CURRENT_USER, win32::toUtf16(target).c_str(), 0, KEY_NOTIFY, &key) == ERROR_SUCCESS) {
        // Armed from this thread, which stays alive while the notification is pending.
        if (::RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, changed_, TRUE) ==
            ERROR_SUCCESS) {
          return key;
        }
        ::RegCloseKey(key);
      }
      if (target.empty()) return nullptr;
    }
    return nullptr;
  }

  std::string key_;
  HANDLE changed_;
  HANDLE stop_;
  HANDLE thread_ = nullptr;
  HANDLE armed_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::function<void()> onChange_;
};

}  // namespace

std::optional<bool> appsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (::RegGetValueW(HKEY_CURRENT_USER, win32::toUtf16(kPersonalizeKey).c_str(), kLightThemeValue, RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value != 0;
}

std::unique_ptr<LightThemeWatch> LightThemeWatch::start(std::function<void()> onChange, const std::string& key) {
  const HANDLE changed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (changed == nullptr || stop == nullptr) {
    if (changed != nullptr) ::CloseHandle(changed);
    if (stop != nullptr) ::CloseHandle(stop);
    return nullptr;
  }
  auto watch = std::make_unique<RegistryLightThemeWatch>(key, changed, stop, std::move(onChange));
  if (!watch->run()) return nullptr;
  return watch;
}

}  // namespace sorvia::platform

#endif  // _WIN32
