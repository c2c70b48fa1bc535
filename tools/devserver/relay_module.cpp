// The customer's side of the relay mailboxes (tools/devserver/README.md, "Relay, customer
// side"). The photographer's side and the mailboxes themselves belong to the account module;
// these routes reach them through its mailbox hooks on this same server, so both sides see
// one store. The server keeps only the secret's hash: a customer's secret is hashed and
// compared with it, never kept.
//
//   POST /api/v1/relay/<project id>/selections  header X-Relay-Secret, body {"payload": base64}
//   GET  /api/v1/relay/<project id>/reviews     header X-Relay-Secret

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/base64.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "tools/devserver/devserver.h"
#include "tools/devserver/module.h"

namespace devserver {

namespace {

using sorvia::Json;

// The photographer's import reads at most this much, so a larger selection is useless.
constexpr std::size_t kMaxPayloadBytes = 16u * 1024u * 1024u;
// A customer cannot flood a mailbox: entries wait until the photographer collects them.
constexpr std::size_t kMaxWaitingEntries = 50;
constexpr const char* kSecretHeader = "X-Relay-Secret";

void reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

Json message(const std::string& text) { return Json{{"message", text}}; }

bool sameHex(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// This server's own port, from the Host header the loopback client sent; nothing when the
// header is not "127.0.0.1:<port>" or "localhost:<port>".
std::optional<int> ownPort(const httplib::Request& req) {
  const std::string host = req.get_header_value("Host");
  const auto colon = host.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string name = host.substr(0, colon);
  if (name != "127.0.0.1" && name != "localhost") return std::nullopt;
  const std::string digits = host.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int port = std::stoi(digits);
  if (port <= 0 || port > 65535) return std::nullopt;
  return port;
}

// The account module's view of one mailbox: {"secret_hash", "inbox" (count), "reviews"}.
std::optional<Json> findMailbox(httplib::Client& self, const std::string& projectId) {
  auto res = self.Get("/__test/account/state");
  if (!res || res->status != 200) return std::nullopt;
  const Json state = Json::parse(res->body, nullptr, false);
  if (!state.is_object() || !state.contains("mailboxes")) return std::nullopt;
  for (const Json& box : state["mailboxes"]) {
    if (box.value("project_id", "") == projectId) return box;
  }
  return std::nullopt;
}

// Checks the request's secret against the mailbox; on refusal the reply is already made.
std::optional<Json> admit(const httplib::Request& req, httplib::Response& res, httplib::Client& self,
                          const std::string& projectId) {
  const std::string secret = req.get_header_value(kSecretHeader);
  if (!sorvia::isLowerHex(secret, 64)) {
    reply(res, 401, message("A relay secret of 64 lowercase hex digits is required."));
    return std::nullopt;
  }
  auto box = findMailbox(self, projectId);
  if (!box) {
    reply(res, 404, message("No mailbox is open for this project."));
    return std::nullopt;
  }
  if (!sameHex(sorvia::sha256Hex(secret), box->value("secret_hash", ""))) {
    reply(res, 403, message("The relay secret does not match this mailbox."));
    return std::nullopt;
  }
  return box;
}

void postSelection(const httplib::Request& req, httplib::Response& res) {
  const std::string projectId = req.matches[1].str();
  // Base64 makes four characters of three bytes; the JSON around it is small.
  if (req.body.size() > kMaxPayloadBytes / 3 * 4 + 1024) return reply(res, 413, message("The selection is too large."));
  auto port = ownPort(req);
  if (!port) return reply(res, 400, message("Use the loopback address."));
  httplib::Client self("127.0.0.1", *port);
  auto box = admit(req, res, self, projectId);
  if (!box) return;

  const Json body = Json::parse(req.body, nullptr, false);
  const std::string encoded = body.is_object() && body.contains("payload") && body["payload"].is_string()
                                  ? body["payload"].get<std::string>()
                                  : std::string();
  const auto payload = sorvia::base64DecodeStrict(encoded);
  if (encoded.empty() || !payload || payload->empty()) return reply(res, 422, message("The payload must be base64."));
  if (payload->size() > kMaxPayloadBytes) return reply(res, 413, message("The selection is too large."));
  if (box->value("inbox", std::size_t{0}) >= kMaxWaitingEntries) {
    return reply(res, 429, message("The mailbox is full; the photographer has not collected it yet."));
  }
  const Json push{{"project_id", projectId}, {"payload_base64", encoded}};
  auto pushed = self.Post("/__test/account/inbox", push.dump(), "application/json");
  if (!pushed || pushed->status != 200) return reply(res, 404, message("No mailbox is open for this project."));
  const Json id = Json::parse(pushed->body, nullptr, false);
  reply(res, 201, Json{{"id", id.is_object() ? id.value("id", Json()) : Json()}});
}

void getReviews(const httplib::Request& req, httplib::Response& res) {
  const std::string projectId = req.matches[1].str();
  auto port = ownPort(req);
  if (!port) return reply(res, 400, message("Use the loopback address."));
  httplib::Client self("127.0.0.1", *port);
  auto box = admit(req, res, self, projectId);
  if (!box) return;
  Json reviews = Json::array();
  if (box->contains("reviews") && (*box)["reviews"].is_object()) {
    std::vector<std::pair<std::int64_t, std::string>> rounds;
    for (const auto& [round, payload] : (*box)["reviews"].items()) rounds.emplace_back(std::stoll(round), payload.get<std::string>());
    std::sort(rounds.begin(), rounds.end());
    for (const auto& [round, payload] : rounds) reviews.push_back(Json{{"round", round}, {"payload", payload}});
  }
  reply(res, 200, Json{{"reviews", reviews}});
}

void install(httplib::Server& server, DevServer&) {
  const std::string relay = std::string(kApiBasePath) + R"(/relay/(prj_[0-9a-f]{32}))";
  server.Post(relay + "/selections", postSelection);
  server.Get(relay + "/reviews", getReviews);
}

}  // namespace

}  // namespace devserver

DEVSERVER_MODULE(relay, devserver::install);
