#pragma once
// JSON writing and the one strict reader for received documents and record files.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvia {

// Members keep insertion order (and, from the strict reader, file order).
using Json = nlohmann::ordered_json;

// Compact, insertion order, no final line feed. UTF-8 is written as is.
std::string toCompactJson(const Json& value);

// Two-space indentation, one member per line as `"key": value`.
std::string toPrettyJson(const Json& value, bool finalLineFeed);

class JsonParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict reader: the bytes must be strict UTF-8 without a byte-order mark, hold exactly one
// JSON value, no object may repeat a key, escapes must not leave lone surrogates, and
// integers (numbers written without fraction or exponent) must fit in int64; they are kept
// as integers, numbers with a fraction or exponent as floating point. Throws JsonParseError.
Json parseJsonStrict(std::string_view bytes);

// Typed access helpers for strict record readers.
inline bool isJsonInteger(const Json& v) { return v.is_number_integer(); }
inline bool isJsonString(const Json& v) { return v.is_string(); }

// The member or nullptr when missing.
const Json* findMember(const Json& object, std::string_view key);

}  // namespace sorvia
