#pragma once
// Records built from the account server's replies, and their JSON forms.

#include <cstdint>
#include <optional>
#include <string>

#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

struct SorviaUser {
  std::int64_t id = 0;
  std::string username;
  std::string name;
  std::string email;

  bool operator==(const SorviaUser&) const = default;
};

struct SorviaDevice {
  std::int64_t id = 0;
  std::string name;
  std::string platform;
  bool current = false;
  std::optional<Timestamp> lastSeen;

  bool operator==(const SorviaDevice&) const = default;
};

// The server's version policy for one platform.
struct SorviaAppVersion {
  std::optional<std::string> latest;
  std::optional<std::string> minimum;
  std::optional<std::string> downloadUrl;
  std::optional<std::string> notes;

  bool operator==(const SorviaAppVersion&) const = default;
};

struct SorviaSession {
  std::string token;
  SorviaUser user;
};

// One entry of a relay mailbox's inbox.
struct InboxItem {
  std::int64_t id = 0;
  std::string payload;  // bytes

  bool operator==(const InboxItem&) const = default;
};

// {"id", "username", "name", "email"} in that order.
Json userToJson(const SorviaUser& user);

// "id" must be a number (a fraction is cut off); the texts may be missing or null (then "").
// Nothing when a member has another type.
std::optional<SorviaUser> readUser(const Json& value);

// Nothing when the entry is not an object or its "id" is not a number.
std::optional<SorviaDevice> readDevice(const Json& value);

// Each member counts only as a text that is not blank, and is kept trimmed. Never fails.
SorviaAppVersion readAppVersion(const Json& object);

// {"latest", "minimum", "download_url", "notes"}, JSON null for what is absent.
Json appVersionToJson(const SorviaAppVersion& policy);

// Nothing unless "id" is a JSON integer and "payload" strict base64.
std::optional<InboxItem> readInboxItem(const Json& value);

}  // namespace sorvia
