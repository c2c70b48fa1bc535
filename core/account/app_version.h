#pragma once
// The application's own version and platform as the server sees them, and the comparison
// with a version text from the server.

#include <string_view>

namespace sorvia {

inline constexpr std::string_view kInstalledVersion = "1.0.8+9";
inline constexpr std::string_view kPlatformName = "windows";

// Negative when the installed version is older than `other`, positive when newer, 0 when
// equal or when either text is not a version ("major[.minor[.patch]][+build]").
int compareAppVersions(std::string_view other);

// The same comparison between two given texts.
int compareVersionTexts(std::string_view installed, std::string_view other);

}  // namespace sorvia
