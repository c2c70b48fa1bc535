#pragma once
// UTF-8 to zero-terminated UTF-16 for the Windows calls of the account area.

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace sorvia::win32 {

inline std::wstring toUtf16(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (count <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), count);
  return out;
}

}  // namespace sorvia::win32

#endif  // _WIN32
