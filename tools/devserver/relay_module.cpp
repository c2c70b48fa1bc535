// The customer's side of the relay mailboxes (tools/devserver/README.md, "Relay, customer
// side"). The photographer's side and the mailboxes themselves belong to the account module;
// these routes reach them in process (mailboxes.h), so both sides see one store. The server keeps only the secret's hash: a customer's secret is hashed and
// compared with it, never kept.
//
//   POST /api/v1/relay/<project id>/selections  header X-Relay-Secret, body {"payload": base64}
//   GET  /api/v1/relay/<project id>/reviews     header X-Relay-Secret

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/base64.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "tools/devserver/devserver.h"
#include "tools/devserver/mailboxes.h"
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

// Checks the request's secret against the mailbox; on refusal the reply is already made.
std::optional<MailboxView> admit(const httplib::Request& req, httplib::Response& res,
                                 const std::string& projectId) {
  const std::string secret = req.get_header_value(kSecretHeader);
  if (!sorvia::isLowerHex(secret, 64)) {
    reply(res, 401, message("A relay secret of 64 lowercase hex digits is required."));
    return std::nullopt;
  }
  auto box = findMailbox(projectId);
  if (!box) {
    reply(res, 404, message("No mailbox is open for this project."));
    return std::nullopt;
  }
  if (!sameHex(sorvia::sha256Hex(secret), box->secretHash)) {
    reply(res, 403, message("The relay secret does not match this mailbox."));
    return std::nullopt;
  }
  return box;
}

void postSelection(const httplib::Request& req, httplib::Response& res) {
  const std::string projectId = req.matches[1].str();
  // Base64 makes four characters of three bytes; the JSON around it is small.
  if (req.body.size() > kMaxPayloadBytes / 3 * 4 + 1024) return reply(res, 413, message("The selection is too large."));
  if (!admit(req, res, projectId)) return;

  const Json body = Json::parse(req.body, nullptr, false);
  const std::string encoded = body.is_object() && body.contains("payload") && body["payload"].is_string()
                                  ? body["payload"].get<std::string>()
                                  : std::string();
  auto payload = sorvia::base64DecodeStrict(encoded);
  if (encoded.empty() || !payload || payload->empty()) return reply(res, 422, message("The payload must be base64."));
  if (payload->size() > kMaxPayloadBytes) return reply(res, 413, message("The selection is too large."));
  const auto pushed = pushInboxEntry(projectId, std::move(*payload), kMaxWaitingEntries);
  switch (pushed.outcome) {
    case InboxPush::added:
      return reply(res, 201, Json{{"id", pushed.entryId}});
    case InboxPush::full:
      return reply(res, 429, message("The mailbox is full; the photographer has not collected it yet."));
    case InboxPush::noMailbox:
      break;
  }
  reply(res, 404, message("No mailbox is open for this project."));
}

void getReviews(const httplib::Request& req, httplib::Response& res) {
  auto box = admit(req, res, req.matches[1].str());
  if (!box) return;
  Json reviews = Json::array();
  for (const auto& [round, payload] : box->reviews) {
    reviews.push_back(Json{{"round", round}, {"payload", sorvia::base64Encode(payload)}});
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
