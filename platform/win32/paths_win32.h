#pragma once
// Paths as the wide-character file calls take them past MAX_PATH (260 characters): in the
// extended form \\?\C:\... or \\?\UNC\server\share\..., which a program without the long-path
// manifest needs, and which Wine honours the same way.

#ifdef _WIN32

#include "platform/win32/windows_api.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace sorvia::platform::win32 {

// The absolute, extended form of the path. The extended form is taken literally (no "." or
// "..", no forward slashes), so GetFullPathNameW resolves those first, as the system would
// for a short path. A path already in a device or extended form is kept as it is.
inline std::wstring extendedPath(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  if (native.empty() || native.starts_with(L"\\\\?\\") || native.starts_with(L"\\\\.\\")) return native;
  std::wstring full(native.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFullPathNameW(native.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return native;  // the call that follows reports what is wrong with it
    if (size < full.size()) {
      full.resize(size);
      break;
    }
    full.resize(size);  // size includes the terminating null here
  }
  constexpr std::wstring_view kUncStart = L"\\\\";
  if (full.starts_with(kUncStart)) return L"\\\\?\\UNC\\" + full.substr(kUncStart.size());
  return L"\\\\?\\" + full;
}

}  // namespace sorvia::platform::win32

#endif  // _WIN32
