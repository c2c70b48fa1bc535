// The customer's side of the relay mailbox, as the customer's application would use it with
// nothing but the package and the access code the photographer handed over:
//
//   sorvia-customer relay-post <api base> <package.qvet> <access code> <selection.json>
//       posts the selection document's bytes to the project's mailbox
//   sorvia-customer relay-reviews <api base> <package.qvet> <access code> <folder>
//       saves every published correction round as <folder>/round_<n>.qver and checks it
//
// Both derive the project's relay secret from the code and the package's project id; the
// secret goes only to the relay's customer routes (tools/devserver/README.md).

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "core/net/http_transport.h"
#include "core/relay/relay_secret.h"
#include "core/util/base64.h"
#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "core/util/json.h"
#include "tools/customer/command.h"
#include "tools/customer/customer_package.h"
#include "tools/customer/received_json.h"

namespace customer {
namespace {

struct Mailbox {
  std::string url;  // <api base>/relay/<project id>
  std::string secret;
};

Mailbox mailboxOf(const std::string& apiBase, const std::string& qvet, const std::string& typedCode) {
  WorkFolder work;
  // Opening the package proves the code and gives the project id the secret is bound to.
  const CustomerPackage package = openCustomerPackage(qvet, typedCode, work.path());
  std::string base = apiBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return {base + "/relay/" + package.projectId, sorvia::deriveRelaySecret(normalizeTypedCode(typedCode), package.projectId)};
}

std::string serverMessage(const sorvia::HttpReply& reply) {
  const Json body = parseReceived(reply.body);
  if (const std::string* message = textMember(body, "message")) return *message;
  return "the relay answered " + std::to_string(reply.status);
}

int relayPost(const std::vector<std::string>& args) {
  if (args.size() != 4) throw std::invalid_argument("expected <api base> <package.qvet> <access code> <selection.json>");
  const Mailbox box = mailboxOf(args[0], args[1], args[2]);
  const std::string document = sorvia::readFileBytes(args[3]);
  const Json body{{"payload", sorvia::base64Encode(document)}};
  const sorvia::HttpReply reply = sorvia::httpExchange(
      {"POST", box.url + "/selections", {{"Content-Type", "application/json"}, {"X-Relay-Secret", box.secret}},
       sorvia::toCompactJson(body)});
  if (reply.status != 201) throw std::runtime_error(serverMessage(reply));
  const Json answer = parseReceived(reply.body);
  const Json* id = sorvia::findMember(answer, "id");
  std::cout << "posted " << (id != nullptr ? sorvia::toCompactJson(*id) : "?") << "\n";
  return 0;
}

// Whether a correction file is a round document whose declared hash matches its content.
bool isIntactRound(const std::string& bytes, Json& doc) {
  if (bytes.empty() || bytes.back() != '\n') return false;
  try {
    doc = sorvia::parseJsonStrict(std::string_view(bytes).substr(0, bytes.size() - 1));
  } catch (const std::exception&) {
    return false;
  }
  const std::string* kind = textMember(doc, "kind");
  const Json* integrity = sorvia::findMember(doc, "integrity");
  if (kind == nullptr || *kind != "review_round" || integrity == nullptr) return false;
  auto is = [&](std::string_view key, const std::string& expected) {
    const std::string* text = textMember(*integrity, key);
    return text != nullptr && *text == expected;
  };
  Json hashed = doc;
  hashed.erase("integrity");
  try {
    return is("algorithm", "sha-256") && is("canonicalization", "tervane-jcs-1") &&
           is("content_hash", sorvia::canonicalSha256(hashed)) && sorvia::canonicalJson(doc) + "\n" == bytes;
  } catch (const std::exception&) {
    return false;
  }
}

int relayReviews(const std::vector<std::string>& args) {
  if (args.size() != 4) throw std::invalid_argument("expected <api base> <package.qvet> <access code> <folder>");
  const Mailbox box = mailboxOf(args[0], args[1], args[2]);
  const sorvia::HttpReply reply = sorvia::httpExchange({"GET", box.url + "/reviews", {{"X-Relay-Secret", box.secret}}, {}});
  if (reply.status != 200) throw std::runtime_error(serverMessage(reply));
  const Json list = parseReceived(reply.body);
  const Json* reviews = sorvia::findMember(list, "reviews");
  if (reviews == nullptr || !reviews->is_array()) throw std::runtime_error("the relay's answer is not a list of reviews");
  const std::filesystem::path folder = args[3];
  std::filesystem::create_directories(folder);
  std::cout << "reviews " << reviews->size() << "\n";
  for (const Json& entry : *reviews) {
    const std::optional<std::int64_t> round = integerMember(entry, "round");
    const std::string* payload = textMember(entry, "payload");
    const auto bytes = payload != nullptr ? sorvia::base64DecodeStrict(*payload) : std::nullopt;
    if (!round || !bytes) throw std::runtime_error("the relay sent a malformed review");
    const std::filesystem::path file = folder / ("round_" + std::to_string(*round) + ".qver");
    sorvia::writeFileReplacing(file, *bytes);
    Json doc;
    const bool intact = isIntactRound(*bytes, doc) && integerMember(doc, "round") == round;
    std::cout << "round " << *round << " " << (intact ? "intact" : "tampered");
    if (intact) {
      const Json* count = sorvia::findMember(doc, "photo_count");
      const Json* pages = sorvia::findMember(doc, "pages");
      std::cout << " photos " << (count != nullptr ? sorvia::toCompactJson(*count) : "?") << " pages "
                << (pages != nullptr && pages->is_array() ? pages->size() : 0);
    }
    std::cout << " " << file.string() << "\n";
  }
  return 0;
}

}  // namespace
}  // namespace customer

// Registered by hand: the macro takes identifiers, and these names have a hyphen.
static ::customer::CommandRegistrar relayPostCommand("relay-post", "<api base> <package.qvet> <access code> <selection.json>",
                                                     customer::relayPost);
static ::customer::CommandRegistrar relayReviewsCommand("relay-reviews", "<api base> <package.qvet> <access code> <folder>",
                                                        customer::relayReviews);
