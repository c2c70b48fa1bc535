#pragma once
// Canonical JSON: compact, keys ordered by Unicode code point, integers only. The content
// hashes and seals of documents are taken over these bytes.

#include <string>
#include <vector>
#include <cstdint>

#include "core/util/json.h"

namespace sorvia {

// Throws std::invalid_argument with "lone surrogate in string", "object keys must be
// strings", "not allowed in canonical JSON: <type>" or, for a value nested deeper than
// kMaxJsonDepth, the writers' depth error.
std::string canonicalJson(const Json& value);
std::vector<std::uint8_t> canonicalBytes(const Json& value);
std::string canonicalSha256(const Json& value);

}  // namespace sorvia
