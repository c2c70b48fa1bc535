/*
 * Writes a signed count as grouped text.
 */
#include "ui/projects/count_format.h"

namespace sorvia::ui {

std::string formatCount(std::int64_t n) {
  // Unsigned negation also covers the smallest int64, whose magnitude int64 cannot hold.
  const auto magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For 1234567, commas precede i = 1 and i = 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace sorvia::ui
