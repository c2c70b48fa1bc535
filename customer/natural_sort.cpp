/*
 * Compares names run by run, after cutting them into alternating stretches of digits and other
 * characters. A NaturalKey does the lower-casing and cutting once, in its constructor; compare
 * then walks the runs of two keys in step and stops at the first pair that differs.
 */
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

// Gives nullopt for text and also for digits too large for 64 bits; compare then falls back to
// their characters.
std::optional<std::int64_t> asInteger(std::string_view run) {
  if (run.empty() || !isDigit(run[0])) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
  if (ec != std::errc() || end != run.data() + run.size()) return std::nullopt;
  return value;
}

}  // namespace

NaturalKey::NaturalKey(std::string_view name) : lower_(toLowerUnicode(name)) {
  for (const auto run : runs(lower_)) {
    // Offsets are stored instead of views, because the characters of lower_ can change address
    // when a key is copied or moved.
    runs_.push_back({static_cast<std::size_t>(run.data() - lower_.data()), run.size(), asInteger(run)});
  }
}

int NaturalKey::compare(const NaturalKey& other) const {
  for (std::size_t i = 0; i < runs_.size() && i < other.runs_.size(); ++i) {
    const Run& x = runs_[i];
    const Run& y = other.runs_[i];
    int c;
    if (x.value && y.value) {
      c = *x.value < *y.value ? -1 : *x.value > *y.value ? 1 : 0;
    } else {
      c = compareUtf16(std::string_view(lower_).substr(x.start, x.size),
                       std::string_view(other.lower_).substr(y.start, y.size));
    }
    if (c != 0) return c;
  }
  // Every shared run was equal, so the name with fewer runs goes first: "img" before "img2".
  if (runs_.size() != other.runs_.size()) return runs_.size() < other.runs_.size() ? -1 : 1;
  return 0;
}

int naturalCompare(std::string_view a, std::string_view b) { return NaturalKey(a).compare(NaturalKey(b)); }

}  // namespace sorvia
