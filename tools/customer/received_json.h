#pragma once
// JSON that the customer's side receives (package files, relay replies): read by the strict
// reader, and members taken only when they have the expected type, so that no refusal shows
// the JSON library's own error text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace customer {

using sorvia::Json;

// The bytes as JSON; null when the strict reader refuses them.
inline Json parseReceived(std::string_view bytes) {
  try {
    return sorvia::parseJsonStrict(bytes);
  } catch (const sorvia::JsonParseError&) {
    return Json();
  }
}

// The text member of an object; nullptr for anything else.
inline const std::string* textMember(const Json& object, std::string_view key) {
  const Json* member = sorvia::findMember(object, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

inline std::optional<std::int64_t> integerMember(const Json& object, std::string_view key) {
  const Json* member = sorvia::findMember(object, key);
  if (member == nullptr || !member->is_number_integer()) return std::nullopt;
  return member->get<std::int64_t>();
}

}  // namespace customer
