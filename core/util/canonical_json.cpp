#include "core/util/canonical_json.h"

#include <stdexcept>

#include "core/util/hash.h"
#include "core/util/text.h"

namespace sorvia {
namespace {

void checkString(const std::string& s) {
  // Text in memory is UTF-8; a surrogate can only appear in it as an ill-formed sequence.
  if (!isValidUtf8(s)) throw std::invalid_argument("lone surrogate in string");
}

// nlohmann::json keeps its members in a std::map, whose byte order over UTF-8 keys is
// Unicode code-point order: converting sorts every object.
nlohmann::json toSorted(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
      return nlohmann::json(v);
    case Json::value_t::number_unsigned:
      if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        throw std::invalid_argument("not allowed in canonical JSON: integer out of range");
      }
      return nlohmann::json(v.get<std::int64_t>());
    case Json::value_t::string:
      checkString(v.get_ref<const std::string&>());
      return nlohmann::json(v.get<std::string>());
    case Json::value_t::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& item : v) out.push_back(toSorted(item));
      return out;
    }
    case Json::value_t::object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, item] : v.items()) {
        out[key] = toSorted(item);
      }
      // Keys are written after sorting; check them in that order.
      for (const auto& [key, item] : out.items()) checkString(key);
      return out;
    }
    case Json::value_t::number_float:
      throw std::invalid_argument("not allowed in canonical JSON: double");
    default:
      throw std::invalid_argument(std::string("not allowed in canonical JSON: ") + v.type_name());
  }
}

}  // namespace

std::string canonicalJson(const Json& value) {
  requireWritableDepth(value);  // toSorted recurses
  return toSorted(value).dump(-1, ' ', false);
}

std::vector<std::uint8_t> canonicalBytes(const Json& value) {
  std::string text = canonicalJson(value);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string canonicalSha256(const Json& value) { return sha256Hex(canonicalJson(value)); }

}  // namespace sorvia
