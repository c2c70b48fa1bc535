/*
 * Converts between the account server's JSON and the record types. Readers check each member's
 * type and return nothing for a record they can't use, instead of throwing on a wrong type. How
 * strict they are differs by member: ids must be numbers, while some texts fall back to a default.
 * The app version reader refuses nothing and just leaves fields unset.
 */
#include "core/account/sorvia_records.h"

#include <cmath>
#include <limits>

#include "core/util/base64.h"
#include "core/util/text.h"

namespace sorvia {

namespace {

// A JSON number taken as an integer, the fraction cut off.
std::optional<std::int64_t> truncatedInteger(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  if (value->is_number_integer()) {
    // Unsigned values count as integers too. One above the int64 maximum, such as
    // 9223372036854775808, would turn negative in the conversion below.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return value->get<std::int64_t>();
  }
  // Cuts toward zero: 7.9 gives 7 and -7.9 gives -7.
  const double d = std::trunc(value->get<double>());
  // The range test is written so that NaN fails it too.
  if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) return std::nullopt;
  // Defined only thanks to the range test: -2^63 fits an int64, but 2^63 does not, hence the
  // strict upper bound.
  return static_cast<std::int64_t>(d);
}

// A text member: missing or null reads as "", another type as nothing.
std::optional<std::string> optionalText(const Json& object, std::string_view key) {
  const Json* value = findMember(object, key);
  if (value == nullptr || value->is_null()) return std::string();
  if (!value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Stricter than optionalText: a missing, null, blank or non-string member all give nothing, and "
// 1.4 " gives "1.4".
std::optional<std::string> policyText(const Json& object, std::string_view key) {
  const Json* value = findMember(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string trimmed = trimUnicode(value->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// policyText reads the null back as nothing, so an unset field survives a round trip.
Json textOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json userToJson(const SorviaUser& user) {
  Json json = Json::object();
  json["id"] = user.id;
  json["username"] = user.username;
  json["name"] = user.name;
  json["email"] = user.email;
  return json;
}

std::optional<SorviaUser> readUser(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = truncatedInteger(findMember(value, "id"));
  auto username = optionalText(value, "username");
  auto name = optionalText(value, "name");
  auto email = optionalText(value, "email");
  // {"id": 7} passes with three empty texts, but {"id": 7, "name": 5} is refused.
  if (!id || !username || !name || !email) return std::nullopt;
  return SorviaUser{*id, std::move(*username), std::move(*name), std::move(*email)};
}

std::optional<SorviaDevice> readDevice(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = truncatedInteger(findMember(value, "id"));
  if (!id) return std::nullopt;
  SorviaDevice device;
  device.id = *id;
  const Json* name = findMember(value, "name");
  // Only the blank test uses the trimmed text; the name itself is kept with its outer spaces.
  if (name != nullptr && name->is_string() && !trimUnicode(name->get<std::string>()).empty()) {
    device.name = name->get<std::string>();
  } else {
    device.name = "Unnamed device";
  }
  auto platform = optionalText(value, "platform");
  // A missing platform is "" and passes; only a wrong type, such as a number, drops the device.
  if (!platform) return std::nullopt;
  device.platform = std::move(*platform);
  const Json* current = findMember(value, "current");
  // Only a JSON true counts; 1 or "true" reads as false.
  device.current = current != nullptr && current->is_boolean() && current->get<bool>();
  const Json* lastSeen = findMember(value, "last_seen_at");
  if (lastSeen != nullptr && lastSeen->is_string()) device.lastSeen = parseIsoLenient(lastSeen->get<std::string>());
  return device;
}

// Each field is read on its own, so one bad member doesn't cost the others.
SorviaAppVersion readAppVersion(const Json& object) {
  SorviaAppVersion policy;
  if (!object.is_object()) return policy;
  policy.latest = policyText(object, "latest");
  policy.minimum = policyText(object, "minimum");
  policy.downloadUrl = policyText(object, "download_url");
  policy.notes = policyText(object, "notes");
  return policy;
}

Json appVersionToJson(const SorviaAppVersion& policy) {
  Json json = Json::object();
  json["latest"] = textOrNull(policy.latest);
  json["minimum"] = textOrNull(policy.minimum);
  json["download_url"] = textOrNull(policy.downloadUrl);
  json["notes"] = textOrNull(policy.notes);
  return json;
}

std::optional<InboxItem> readInboxItem(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* id = findMember(value, "id");
  const Json* payload = findMember(value, "payload");
  // Unlike truncatedInteger, this takes no fractions or floats: an id of 3.0 is refused.
  if (id == nullptr || !id->is_number_integer() || payload == nullptr || !payload->is_string()) return std::nullopt;
  // The same guard as in truncatedInteger, so that the id can't wrap to a negative number.
  if (id->is_number_unsigned() && id->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  auto bytes = base64DecodeStrict(payload->get<std::string>());
  // A payload that doesn't decode drops the whole item, so callers never get an id without its
  // bytes.
  if (!bytes) return std::nullopt;
  return InboxItem{id->get<std::int64_t>(), std::move(*bytes)};
}

}  // namespace sorvia
