#include "customer/natural_sort.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/text.h"

namespace sorvia {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> runs(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t start = i;
    bool digits = isDigit(s[i]);
    while (i < s.size() && isDigit(s[i]) == digits) ++i;
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<std::int64_t> asInteger(std::string_view run) {
  if (run.empty() || !isDigit(run[0])) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
  if (ec != std::errc() || end != run.data() + run.size()) return std::nullopt;
  return value;
}

}  // namespace

int naturalCompare(std::string_view a, std::string_view b) {
  const std::string la = toLowerUnicode(a);
  const std::string lb = toLowerUnicode(b);
  const auto ra = runs(la);
  const auto rb = runs(lb);
  for (std::size_t i = 0; i < ra.size() && i < rb.size(); ++i) {
    auto x = asInteger(ra[i]);
    auto y = asInteger(rb[i]);
    int c;
    if (x && y) {
      c = *x < *y ? -1 : *x > *y ? 1 : 0;
    } else {
      c = compareUtf16(ra[i], rb[i]);
    }
    if (c != 0) return c;
  }
  if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
  return 0;
}

}  // namespace sorvia
