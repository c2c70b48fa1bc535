#pragma once
// Standard base64 (RFC 4648 alphabet with "=" padding).

#include <optional>
#include <string>
#include <string_view>

namespace sorvia {

std::string base64Encode(std::string_view bytes);

// Strict: padding required, no white space, no other alphabet, no non-zero trailing bits.
std::optional<std::string> base64DecodeStrict(std::string_view text);

}  // namespace sorvia
