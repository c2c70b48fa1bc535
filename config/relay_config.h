#pragma once
// The label mixed into the salt of every relay secret. Every party that derives relay secrets
// (this application, the customer's application) must use the same value, so a release build
// sets it once as the build setting SORVIA_RELAY_LABEL (CMake cache variable of that name).

#include <string_view>

#ifndef SORVIA_RELAY_LABEL
#define SORVIA_RELAY_LABEL "sorvia-relay1|"
#endif

namespace sorvia::config {

inline constexpr std::string_view kRelayLabel = SORVIA_RELAY_LABEL;

constexpr bool isValidRelayLabel(std::string_view label) {
  if (label.size() != 14 || label.back() != '|') return false;
  for (char c : label) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
  }
  return true;
}

static_assert(isValidRelayLabel(kRelayLabel), "SORVIA_RELAY_LABEL must be 14 printable ASCII characters ending in |");

}  // namespace sorvia::config
