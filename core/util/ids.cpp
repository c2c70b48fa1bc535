/*
 * Draws random bytes and numbers from libsodium, writes bytes as lowercase hex to form
 * identifiers, and checks the shape of identifier texts. The random functions first pass through a
 * shared initialisation step; the text checks need no setup.
 */
#include "core/util/ids.h"

#include <sodium.h>

#include <stdexcept>

namespace sorvia {
namespace {

void ensureSodium() {
  // The static runs the lambda once, even when threads arrive together; if it throws, the next
  // call tries again.
  static const bool ready = [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    return true;
  }();
  (void)ready;
}

}  // namespace

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
  ensureSodium();
  std::vector<std::uint8_t> out(count);
  randombytes_buf(out.data(), out.size());
  return out;
}

std::uint32_t secureRandomBelow(std::uint32_t bound) {
  if (bound == 0) throw std::invalid_argument("secureRandomBelow: bound must be at least 1");
  ensureSodium();
  return randombytes_uniform(bound);
}

std::string toHexLower(const void* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    // The high four bits come first: byte 0x1F becomes "1f".
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 0xF];
  }
  return out;
}

bool isLowerHex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string generatePrefixedId(std::string_view prefix) {
  auto bytes = secureRandomBytes(16);
  return std::string(prefix) + toHexLower(bytes.data(), bytes.size());
}

bool isPrefixedHex(std::string_view text, std::string_view prefix, std::size_t digits) {
  // The length is compared first, so both substr calls stay in range: "p_" with 16 digits needs 18
  // characters.
  return text.size() == prefix.size() + digits && text.substr(0, prefix.size()) == prefix &&
         isLowerHex(text.substr(prefix.size()), digits);
}

bool isPrefixedId(std::string_view text, std::string_view prefix) { return isPrefixedHex(text, prefix, 32); }

bool isSafeIdText(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    // Dots and slashes are refused, so a text such as ".." cannot lead out of a folder.
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
      return false;
    }
  }
  return true;
}

}  // namespace sorvia
