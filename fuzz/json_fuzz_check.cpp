/*
 * Gives the same bytes to the strict and the lenient JSON reader and compares their answers. A
 * value the strict reader accepts then goes through the compact, pretty and canonical writers and
 * is read back.
 */
#include <optional>

#include "core/util/canonical_json.h"
#include "core/util/json.h"
#include "fuzz/escaped_error.h"
#include "fuzz/fuzz_checks.h"

namespace sorvia::fuzz {
namespace {

// Turns only a parse refusal into nullopt; other exceptions go on to the caller, which reports
// them.
std::optional<Json> readWith(Json (*reader)(std::string_view), std::string_view bytes) {
  try {
    return reader(bytes);
  } catch (const JsonParseError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string checkJsonInput(std::string_view bytes) {
  try {
    const std::optional<Json> strict = readWith(&parseJsonStrict, bytes);
    const std::optional<Json> lenient = readWith(&parseJsonLenient, bytes);
    // JSON allows no raw NUL, not even inside a string, so accepting one means the rest was
    // ignored.
    if (bytes.find('\0') != std::string_view::npos && (strict || lenient)) return "a reader stopped at a NUL";
    if (!strict) return "";
    // The lenient reader may accept more than the strict one, but not less.
    if (!lenient || *lenient != *strict) return "the lenient reader reads a strict document differently";
    if (nestsDeeperThan(*strict, kMaxJsonDepth)) return "the strict reader returned a value beyond the depth limit";
    // What the reader accepts, the writers write, and it reads back as the same value.
    if (parseJsonStrict(toCompactJson(*strict)) != *strict) return "the compact form reads back differently";
    if (parseJsonStrict(toPrettyJson(*strict, true)) != *strict) return "the pretty form reads back differently";
    try {
      const std::string canonical = canonicalJson(*strict);
      // Compares text, not values: writing the canonical form again must give the same bytes.
      if (canonicalJson(parseJsonStrict(canonical)) != canonical) return "the canonical form is not stable";
    } catch (const std::invalid_argument&) {
      // Floating point numbers have no canonical form.
    }
  } catch (const std::exception& e) {
    return escaped("the JSON readers or writers", e);
  }
  return "";
}

}  // namespace sorvia::fuzz
