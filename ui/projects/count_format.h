#pragma once
// Counts as every screen writes them; the project list and the workspace share this one form.

#include <cstdint>
#include <string>

namespace sorvia::ui {

// Digits grouped by "," in threes, "-" before a negative number: 1,234,567.
std::string formatCount(std::int64_t n);

}  // namespace sorvia::ui
