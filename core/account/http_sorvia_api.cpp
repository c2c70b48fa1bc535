/*
 * Turns each account operation into one HTTP request with a JSON body and turns the reply into a
 * value or a SorviaException. Requests pass through HttpSorviaApi::call, which adds the headers,
 * runs the exchange and leaves the reply to interpretSorviaResponse. The methods then read the
 * members they need and treat a missing or mistyped one as a server failure. The object keeps only
 * the base address, checked once on construction; the token is passed in with each call that needs
 * it.
 */
#include "core/account/http_sorvia_api.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "config/server_config.h"
#include "core/net/http_transport.h"
#include "core/util/base64.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace sorvia {

namespace {

constexpr const char* kGet = "GET";
constexpr const char* kPost = "POST";
constexpr const char* kPut = "PUT";
constexpr const char* kPatch = "PATCH";
constexpr const char* kDelete = "DELETE";

// One exchange on a fresh connection with the account server's waits.
SorviaResponse httpTransport(const std::string& method, const std::string& url, const std::vector<HttpHeader>& headers,
                             const std::optional<std::string>& body) {
  // Each phase of the exchange has its own limit, so a slow request can take longer than 20
  // seconds in total.
  HttpLimits limits;
  limits.connect = std::chrono::seconds(15);
  limits.open = std::chrono::seconds(20);
  limits.head = std::chrono::seconds(20);
  limits.body = std::chrono::seconds(20);
  HttpReply reply = httpExchange(HttpRequest{method, url, headers, body}, limits);
  return SorviaResponse{reply.status, std::move(reply.body)};
}

bool isUnreserved(unsigned char c, std::string_view extra) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || extra.find(static_cast<char>(c)) != std::string_view::npos;
}

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". The loop variable must be unsigned: a
// negative char would index outside the hex table.
std::string percentEncode(std::string_view text, std::string_view unreservedExtra, bool spaceAsPlus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isUnreserved(c, unreservedExtra)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

bool isLoopbackIpv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    std::string_view piece = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // At most three digits keeps value at 999 or below, so it cannot overflow.
    if (piece.empty() || piece.size() > 3) return false;
    int value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

std::string messageOf(const Json& object) {
  const Json* message = findMember(object, "message");
  return message != nullptr && message->is_string() ? message->get<std::string>() : std::string();
}

// Tells a message that is present but empty from one that is absent, which messageOf alone cannot,
// as it returns an empty string for both.
bool hasMessage(const Json& object) {
  const Json* message = findMember(object, "message");
  return message != nullptr && message->is_string();
}

std::string textForm(const Json& value) { return value.is_string() ? value.get<std::string>() : toCompactJson(value); }

// Maps an error status to a failure kind. For 401, 403 and 404 the server's message is used when
// it sent one; 429 and unlisted statuses ignore it and use the kind's own text.
SorviaException failureFor(int status, const Json& object) {
  auto withServerMessage = [&](SorviaFailureKind kind) {
    return hasMessage(object) ? SorviaException(kind, messageOf(object)) : SorviaException(kind);
  };
  switch (status) {
    case 401: return withServerMessage(SorviaFailureKind::unauthorized);
    case 403: return withServerMessage(SorviaFailureKind::disabled);
    case 404: return withServerMessage(SorviaFailureKind::notFound);
    case 429: return SorviaException(SorviaFailureKind::rateLimited);
    case 422: {
      // Keeps the first message of each field: {"email": ["Taken", "Too long"]} becomes ("email",
      // "Taken"). Fields whose value is not an array, or is an empty one, are left out.
      FieldErrors fields;
      const Json* errors = findMember(object, "errors");
      if (errors != nullptr && errors->is_object()) {
        for (const auto& [name, messages] : errors->items()) {
          if (messages.is_array() && !messages.empty()) fields.emplace_back(name, textForm(messages.front()));
        }
      }
      std::string message;
      // The first field's message comes before the general one, so the exception's text names a
      // concrete problem; the default text is used only when the server sent neither.
      if (!fields.empty()) {
        message = fields.front().second;
      } else if (hasMessage(object)) {
        message = messageOf(object);
      } else {
        message = defaultFailureMessage(SorviaFailureKind::invalid);
      }
      return SorviaException(SorviaFailureKind::invalid, std::move(message), std::move(fields));
    }
    default: return SorviaException(SorviaFailureKind::server);
  }
}

// Takes the type test as a member function pointer, such as &Json::is_array. The result refers
// into object, so the caller must keep that object alive while using it.
const Json& requireMember(const Json& object, std::string_view key, bool (Json::*isType)() const noexcept) {
  const Json* value = findMember(object, key);
  if (value == nullptr || !(value->*isType)()) throw SorviaException(SorviaFailureKind::server);
  return *value;
}

SorviaUser requireUser(const Json& object) {
  auto user = readUser(requireMember(object, "user", &Json::is_object));
  if (!user) throw SorviaException(SorviaFailureKind::server);
  return *user;
}

SorviaSession readSession(const Json& object) {
  const Json& token = requireMember(object, "token", &Json::is_string);
  return SorviaSession{token.get<std::string>(), requireUser(object)};
}

// A nullptr value becomes a JSON null, so the member is sent rather than omitted.
Json body(std::initializer_list<std::pair<const char*, Json>> members) {
  Json json = Json::object();
  for (const auto& [key, value] : members) json[key] = value;
  return json;
}

// Encoding keeps the id within one path segment: "a/b" after "/projects/" gives "/projects/a%2Fb".
std::string projectPath(std::string_view prefix, const std::string& projectId) {
  return std::string(prefix) + encodeUriComponent(projectId);
}

}  // namespace

// Returns a non-empty object for a 2xx status and throws otherwise. An error status is still
// mapped by failureFor when its body is unreadable, just without a server message.
Json interpretSorviaResponse(const SorviaResponse& response) {
  const bool success = response.status >= 200 && response.status <= 299;
  Json object = Json::object();
  try {
    Json decoded = parseJsonLenient(response.body);
    // An array, string or number is valid JSON but no usable reply, so object stays empty.
    if (decoded.is_object()) object = std::move(decoded);
  } catch (const JsonDepthError&) {
    // The server did answer, with an object nested past what we read: its reply is at fault,
    // not the connection.
    const auto first = response.body.find_first_not_of(" \t\r\n");
    // Only a successful reply that starts as an object counts as a server failure here. Any other
    // overly deep body goes on as an empty object, to be judged by its status below.
    if (success && first != std::string::npos && response.body[first] == '{') {
      throw SorviaException(SorviaFailureKind::server);
    }
  } catch (const JsonParseError&) {
    // Not JSON: read as an empty object.
  }
  if (success) {
    // A 2xx reply without members is reported as a network failure, even for operations that
    // return nothing. The server therefore has to answer each call with at least one member.
    if (object.empty()) throw SorviaException(SorviaFailureKind::network);
    return object;
  }
  throw failureFor(response.status, object);
}

// For path segments: a space becomes "%20".
std::string encodeUriComponent(std::string_view text) { return percentEncode(text, "-_.!~*'()", false); }

// For query values, in form encoding: a space becomes '+' and '~' becomes "%7E", unlike in
// encodeUriComponent.
std::string encodeQueryComponent(std::string_view text) { return percentEncode(text, "-._*", true); }

bool isAllowedApiBase(std::string_view address) {
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string scheme = toLowerAscii(address.substr(0, colon));
  std::string_view rest = address.substr(colon + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return false;
  if (scheme == "https") return true;
  // With user information present, the text before the first ':' could be a user name instead of
  // the host, so the loopback test below would look at the wrong part.
  if (scheme != "http" || authority.find('@') != std::string_view::npos) return false;
  // An IPv6 host contains colons itself, so it is cut at the bracket instead of at the first ':'.
  // Only the spelling "::1" is accepted.
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    return close != std::string_view::npos && authority.substr(1, close - 1) == "::1";
  }
  return isLoopbackIpv4(authority.substr(0, authority.find(':')));
}

HttpSorviaApi::HttpSorviaApi() : HttpSorviaApi(std::string(config::kApiBaseUrl)) {}

HttpSorviaApi::HttpSorviaApi(std::string baseAddress) : base_(std::move(baseAddress)) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
  if (!isAllowedApiBase(base_)) {
    throw std::invalid_argument("The account server must be reached over https (plain http only on this computer): " + base_);
  }
}

// The single way to the server for the methods below. Without a token no Authorization header is
// sent; without a body the request carries none, though Content-Type is still set.
Json HttpSorviaApi::call(const char* method, const std::string& path, const std::optional<Json>& body,
                         const std::optional<std::string>& token) const {
  std::vector<HttpHeader> headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  if (token) headers.push_back({"Authorization", "Bearer " + *token});
  std::optional<std::string> text;
  if (body) text = toCompactJson(*body);
  SorviaResponse response;
  try {
    response = httpTransport(method, base_ + path, headers, text);
  } catch (...) {
    // Whatever the transport throws becomes one failure kind, so callers only have to handle
    // SorviaException from the exchange.
    throw SorviaException(SorviaFailureKind::network);
  }
  // Stays outside the try block; inside it, the kinds chosen from the status would all turn into
  // network failures.
  return interpretSorviaResponse(response);
}

SorviaSession HttpSorviaApi::login(const std::string& deviceName, const std::string& login, const std::string& password) {
  return readSession(call(kPost, "/login", body({{"login", login}, {"password", password}, {"device_name", deviceName}}), std::nullopt));
}

void HttpSorviaApi::registerAccount(const std::string& email, const std::string& name, const std::string& password,
                                    const std::string& username) {
  // The reply's content is not used, but call still throws for an error status or an empty reply.
  call(kPost, "/register", body({{"name", name}, {"username", username}, {"email", email}, {"password", password}}), std::nullopt);
}

void HttpSorviaApi::resendCode(const std::string& email) { call(kPost, "/register/resend", body({{"email", email}}), std::nullopt); }

// Like login, yields a full session with token and user, so no separate login is needed after the
// code is confirmed.
SorviaSession HttpSorviaApi::verifyRegistration(const std::string& code, const std::string& deviceName, const std::string& email) {
  return readSession(
      call(kPost, "/register/verify", body({{"email", email}, {"code", code}, {"device_name", deviceName}}), std::nullopt));
}

void HttpSorviaApi::logout(const std::string& token) { call(kPost, "/logout", std::nullopt, token); }

SorviaUser HttpSorviaApi::me(const std::string& token) { return requireUser(call(kGet, "/me", std::nullopt, token)); }

SorviaUser HttpSorviaApi::updateName(const std::string& token, const std::string& name) {
  return requireUser(call(kPatch, "/me", body({{"name", name}}), token));
}

// The parameters are all strings and their order differs from that of the JSON members, so swapped
// arguments would compile unnoticed.
void HttpSorviaApi::registerDevice(const std::string& token, const std::string& appVersion, const std::string& installationId,
                                   const std::string& deviceName, const std::string& platform) {
  call(kPost, "/devices",
       body({{"installation_id", installationId}, {"name", deviceName}, {"platform", platform}, {"app_version", appVersion}}), token);
}

std::vector<SorviaDevice> HttpSorviaApi::devices(const std::string& token) {
  // The reply needs a name: requireMember returns a reference into it, and a temporary could be
  // gone before the loop runs.
  const Json reply = call(kGet, "/devices", std::nullopt, token);
  std::vector<SorviaDevice> list;
  for (const Json& entry : requireMember(reply, "devices", &Json::is_array)) {
    // An entry that is not an object is skipped, but an object that cannot be read as a device
    // fails the whole list.
    if (!entry.is_object()) continue;
    auto device = readDevice(entry);
    if (!device) throw SorviaException(SorviaFailureKind::server);
    list.push_back(std::move(*device));
  }
  return list;
}

void HttpSorviaApi::removeDevice(const std::string& token, std::int64_t deviceId) {
  call(kDelete, "/devices/" + std::to_string(deviceId), std::nullopt, token);
}

void HttpSorviaApi::changePassword(const std::string& token, const std::string& currentPassword, const std::string& newPassword) {
  call(kPost, "/password/change", body({{"current_password", currentPassword}, {"password", newPassword}}), token);
}

void HttpSorviaApi::forgotPassword(const std::string& email) { call(kPost, "/password/forgot", body({{"email", email}}), std::nullopt); }

void HttpSorviaApi::resetPassword(const std::string& code, const std::string& email, const std::string& newPassword) {
  call(kPost, "/password/reset", body({{"email", email}, {"code", code}, {"password", newPassword}}), std::nullopt);
}

void HttpSorviaApi::deleteAccount(const std::string& token, const std::string& password) {
  call(kPost, "/account/delete", body({{"password", password}}), token);
}

SorviaAppVersion HttpSorviaApi::appVersion(const std::string& platform) {
  // Sent without a token, so it works when nobody is signed in.
  return readAppVersion(call(kGet, "/app-version?platform=" + encodeQueryComponent(platform), std::nullopt, std::nullopt));
}

void HttpSorviaApi::putProjectShare(const std::string& token, const std::string& accessCode, const std::string& customerName,
                                    const std::string& eventName, const std::string& projectName, const std::string& projectId) {
  // PUT addresses the share by the project's id. "drive_link" and "sent_at" are sent as explicit
  // nulls on each call.
  call(kPut, projectPath("/projects/", projectId),
       body({{"name", projectName},
             {"customer_name", customerName},
             {"event_name", eventName},
             {"drive_link", nullptr},
             {"access_code", accessCode},
             {"sent_at", nullptr}}),
       token);
}

void HttpSorviaApi::deleteProjectShare(const std::string& token, const std::string& projectId) {
  call(kDelete, projectPath("/projects/", projectId), std::nullopt, token);
}

void HttpSorviaApi::openMailbox(const std::string& token, const std::string& projectId, const std::string& secretHash) {
  call(kPut, projectPath("/mailboxes/", projectId), body({{"secret_hash", secretHash}}), token);
}

std::vector<InboxItem> HttpSorviaApi::readInbox(const std::string& token, const std::string& projectId) {
  const Json reply = call(kGet, projectPath("/mailboxes/", projectId) + "/inbox", std::nullopt, token);
  std::vector<InboxItem> items;
  for (const Json& entry : requireMember(reply, "items", &Json::is_array)) {
    // Unlike in devices, an unreadable entry is left out and the remaining items are still
    // returned.
    if (auto item = readInboxItem(entry)) items.push_back(std::move(*item));
  }
  return items;
}

void HttpSorviaApi::acknowledgeInbox(const std::string& token, const std::string& projectId, std::int64_t entryId) {
  // Acknowledging is a DELETE of the single entry, addressed by mailbox and entry id. The number
  // consists of digits and at most a minus sign, so it needs no encoding.
  call(kDelete, projectPath("/mailboxes/", projectId) + "/inbox/" + std::to_string(entryId), std::nullopt, token);
}

void HttpSorviaApi::putReview(const std::string& token, const std::string& payload, const std::string& projectId, std::int64_t round) {
  // Base64 lets the payload hold arbitrary bytes, which a JSON string could not carry as they are;
  // the text grows by about a third, 3 bytes becoming 4 characters.
  call(kPut, projectPath("/mailboxes/", projectId) + "/reviews/" + std::to_string(round), body({{"payload", base64Encode(payload)}}),
       token);
}

void HttpSorviaApi::deleteReview(const std::string& token, const std::string& projectId, std::int64_t round) {
  // Must build the same path as putReview, since project and round together identify the review.
  call(kDelete, projectPath("/mailboxes/", projectId) + "/reviews/" + std::to_string(round), std::nullopt, token);
}

}  // namespace sorvia
