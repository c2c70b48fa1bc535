#pragma once
// The one conversion between the core's UTF-8 text and the UTF-16 of the Windows calls.

#ifdef _WIN32

#include "platform/win32/windows_api.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvia::platform::win32 {

// Throws std::runtime_error when the text is not valid UTF-8.
inline std::wstring toUtf16(std::string_view text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  if (size <= 0) throw std::runtime_error("text is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// A lone surrogate, which Windows names may hold, becomes U+FFFD.
inline std::string toUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace sorvia::platform::win32

#endif  // _WIN32
