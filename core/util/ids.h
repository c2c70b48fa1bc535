#pragma once
// Identifiers and secure random numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvia {

// Bytes from the operating system's secure random source.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// A uniformly distributed integer in [0, bound); bound must be at least 1.
std::uint32_t secureRandomBelow(std::uint32_t bound);

// prefix + 32 lowercase hex digits of 16 secure random bytes ("prj_", "pkg_", "arr_", "sub_",
// "rnd_").
std::string generatePrefixedId(std::string_view prefix);

// True when text is prefix followed by exactly 32 lowercase hex digits.
bool isPrefixedId(std::string_view text, std::string_view prefix);

std::string toHexLower(const void* data, std::size_t size);
inline std::string toHexLower(std::string_view bytes) { return toHexLower(bytes.data(), bytes.size()); }

// True when text is prefix followed by exactly `digits` lowercase hex digits ("p_" + 16).
bool isPrefixedHex(std::string_view text, std::string_view prefix, std::size_t digits);

// 1 to 64 characters from A-Z, a-z, 0-9, "_" and "-": an id that can safely name a folder.
bool isSafeIdText(std::string_view text);

// True when text is exactly `digits` lowercase hexadecimal characters.
bool isLowerHex(std::string_view text, std::size_t digits);

}  // namespace sorvia
