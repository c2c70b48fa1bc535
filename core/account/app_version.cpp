/*
 * Reads version texts into four numbers, major, minor, patch and build, and orders two of them by
 * the first number that differs. A text that cannot be read stops the comparison, which then
 * reports 0.
 */
#include "core/account/app_version.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "core/util/text.h"

namespace sorvia {

namespace {

std::optional<std::int64_t> parseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

using VersionParts = std::array<std::int64_t, 4>;

// "1.0.8+9" gives {1, 0, 8, 9}; "1.2" gives {1, 2, 0, 0}, since absent parts stay 0.
std::optional<VersionParts> parseVersion(std::string_view text) {
  VersionParts parts{0, 0, 0, 0};
  const std::size_t plus = text.find('+');
  const std::string core = trimUnicode(text.substr(0, plus));
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = core.find('.', start);
    const std::string_view piece = std::string_view(core).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // A fourth dotted piece makes the text unreadable, which also keeps count within the array.
    if (count == 3) return std::nullopt;
    auto value = parseInteger(piece);
    if (!value) return std::nullopt;
    parts[count++] = *value;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (plus != std::string_view::npos) {
    std::string_view rest = text.substr(plus + 1);
    const std::size_t second = rest.find('+');
    auto build = parseInteger(trimUnicode(rest.substr(0, second)));
    // An unreadable build is tolerated and stays 0, so "1.0.8+beta" equals "1.0.8".
    if (build) parts[3] = *build;
  }
  return parts;
}

}  // namespace

int compareVersionTexts(std::string_view installed, std::string_view other) {
  auto a = parseVersion(installed);
  auto b = parseVersion(other);
  if (!a || !b) return 0;
  for (std::size_t i = 0; i < a->size(); ++i) {
    // Compared as numbers: "1.0.8+9" against "1.0.10" is decided by 8 < 10, giving -1.
    if ((*a)[i] != (*b)[i]) return (*a)[i] < (*b)[i] ? -1 : 1;
  }
  return 0;
}

int compareAppVersions(std::string_view other) { return compareVersionTexts(kInstalledVersion, other); }

}  // namespace sorvia
