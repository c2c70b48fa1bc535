#pragma once
// JSON writing and the one strict reader for received documents and record files.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvia {

// Members keep insertion order (and, from the strict reader, file order).
using Json = nlohmann::ordered_json;

// The readers refuse, and the writers do not write, arrays and objects nested deeper than
// this. Real documents nest four levels; the JSON library copies, compares and writes values
// recursively, and the limit keeps that far from the end of any thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// True when arrays and objects nest more than `limit` levels (a scalar is level 0, [] level
// 1). Walks the value without recursion, so it is safe on values of any depth.
bool nestsDeeperThan(const Json& value, std::size_t limit);

// Throws std::invalid_argument ("JSON nested deeper than 512 levels") for a value that no
// writer may write.
void requireWritableDepth(const Json& value);

// Compact, insertion order, no final line feed. UTF-8 is written as is. Throws
// std::invalid_argument for a value nested deeper than kMaxJsonDepth.
std::string toCompactJson(const Json& value);

// Two-space indentation, one member per line as `"key": value`. Same limit.
std::string toPrettyJson(const Json& value, bool finalLineFeed);

class JsonParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input nests deeper than kMaxJsonDepth: it may be well-formed, but no reader here takes it.
class JsonDepthError : public JsonParseError {
 public:
  using JsonParseError::JsonParseError;
};

// Strict reader: the bytes must be strict UTF-8 without a byte-order mark, hold exactly one
// JSON value and nothing after it (a NUL byte is an invalid character like any other), nest
// at most kMaxJsonDepth levels, no object may repeat a key, escapes must not leave lone
// surrogates, and integers (numbers written without fraction or exponent) must fit in int64;
// they are kept as integers, numbers with a fraction or exponent as floating point. Memory
// stays within a small multiple of the input's size. Throws JsonParseError.
Json parseJsonStrict(std::string_view bytes);

// The plain reader for index files of our own: as the JSON library reads a document (a
// repeated key keeps its first place and its last value, integers beyond int64 are kept
// unsigned or as floating point, a byte-order mark is skipped), held to the same rules of
// the whole input and the depth. Throws JsonParseError.
Json parseJsonLenient(std::string_view bytes);

// Typed access helpers for strict record readers.
inline bool isJsonInteger(const Json& v) { return v.is_number_integer(); }
inline bool isJsonString(const Json& v) { return v.is_string(); }

// The member or nullptr when missing.
const Json* findMember(const Json& object, std::string_view key);

}  // namespace sorvia
