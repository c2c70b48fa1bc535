#ifdef _WIN32

#include "platform/system_theme.h"

#include "platform/win32/windows_api.h"

#include <utility>

namespace sorvia::platform {

namespace {

constexpr const wchar_t* kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kLightThemeValue = L"AppsUseLightTheme";

class RegistryLightThemeWatch final : public LightThemeWatch {
 public:
  RegistryLightThemeWatch(HKEY key, HANDLE changed, HANDLE stop, std::function<void()> onChange)
      : key_(key), changed_(changed), stop_(stop), onChange_(std::move(onChange)) {}

  ~RegistryLightThemeWatch() override {
    ::SetEvent(stop_);
    if (thread_ != nullptr) {
      ::WaitForSingleObject(thread_, INFINITE);
      ::CloseHandle(thread_);
    }
    ::CloseHandle(stop_);
    ::CloseHandle(changed_);
    ::RegCloseKey(key_);
  }

  bool run() {
    thread_ = ::CreateThread(nullptr, 0, &RegistryLightThemeWatch::threadMain, this, 0, nullptr);
    return thread_ != nullptr;
  }

 private:
  static DWORD WINAPI threadMain(LPVOID self) {
    static_cast<RegistryLightThemeWatch*>(self)->loop();
    return 0;
  }

  void loop() {
    const HANDLE handles[2] = {stop_, changed_};
    for (;;) {
      // Armed from this thread, which stays alive while the notification is pending.
      if (::RegNotifyChangeKeyValue(key_, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed_, TRUE) != ERROR_SUCCESS) return;
      if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      onChange_();
    }
  }

  HKEY key_;
  HANDLE changed_;
  HANDLE stop_;
  HANDLE thread_ = nullptr;
  std::function<void()> onChange_;
};

}  // namespace

std::optional<bool> appsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value != 0;
}

std::unique_ptr<LightThemeWatch> LightThemeWatch::start(std::function<void()> onChange) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, KEY_NOTIFY | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return nullptr;
  }
  const HANDLE changed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (changed == nullptr || stop == nullptr) {
    if (changed != nullptr) ::CloseHandle(changed);
    if (stop != nullptr) ::CloseHandle(stop);
    ::RegCloseKey(key);
    return nullptr;
  }
  auto watch = std::make_unique<RegistryLightThemeWatch>(key, changed, stop, std::move(onChange));
  if (!watch->run()) return nullptr;
  return watch;
}

}  // namespace sorvia::platform

#endif  // _WIN32
