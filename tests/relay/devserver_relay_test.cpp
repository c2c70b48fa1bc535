// The relay's customer routes of the development server, spoken to directly.

#include <string>

#include <gtest/gtest.h>

#include "core/account/http_sorvia_api.h"
#include "core/net/http_transport.h"
#include "core/relay/relay_secret.h"
#include "core/util/base64.h"
#include "core/util/ids.h"
#include "platform/platform.h"
#include "tests/account/account_test_support.h"

namespace sorvia {
namespace {

// The server is held by reference and may carry state from an earlier test, so SetUp resets it
// before making an account and a mailbox. The tests then play two parts: the customer through post
// and reviews, which send raw HTTP with the secret, and the photographer through api, which uses
// the account token.
class DevServerRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.reset();
    token = test::createAccount(*api, test::uniqueEmail()).token;
    // Must follow the account, whose token it uses. Only the hash is handed over here; the
    // customer's requests later carry the secret itself.
    api->openMailbox(token, projectId, relaySecretHash(secret));
  }

  // The payload goes into the body exactly as given, so a test can also send text that is not
  // base64. The secret is passed as a header even when it is empty.
  HttpReply post(const std::string& payloadBase64, const std::string& withSecret, const std::string& project = "") const {
    return httpExchange({"POST", url(project) + "/selections",
                         {{"Content-Type", "application/json"}, {"X-Relay-Secret", withSecret}},
                         toCompactJson(Json{{"payload", payloadBase64}})});
  }

  HttpReply reviews(const std::string& withSecret) const {
    return httpExchange({"GET", url() + "/reviews", {{"X-Relay-Secret", withSecret}}, {}});
  }

  std::string url(const std::string& project = "") const {
    return server.apiBaseUrl() + "/relay/" + (project.empty() ? projectId : project);
  }

  test::DevServerProcess& server = test::devServer();
  // Declared after server, because its initialiser reads the address from it.
  std::shared_ptr<HttpSorviaApi> api = std::make_shared<HttpSorviaApi>(server.apiBaseUrl());
  std::string token;
  std::string projectId = generatePrefixedId("prj_");
  std::string secret = toHexLower(secureRandomBytes(32).data(), 32);
};

TEST_F(DevServerRelayTest, PostedSelectionReachesTheInbox) {
  const HttpReply reply = post(base64Encode("selection bytes"), secret);
  ASSERT_EQ(reply.status, 201) << reply.body;
  // Read back through the account's API and not the relay's routes, which shows that both sides
  // meet in one mailbox and that the base64 is undone on the way.
  const auto items = api->readInbox(token, projectId);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].payload, "selection bytes");
  EXPECT_EQ(parseJsonStrict(reply.body)["id"], items[0].id);

  // The server holds the hash, never the secret.
  const Json state = test::serverHook("GET", "/__test/account/state");
  EXPECT_EQ(state.dump().find(secret), std::string::npos);
  // Guards the search before it: since the hash is found, the dump does cover the mailbox, and the
  // missing secret means something.
  EXPECT_NE(state.dump().find(relaySecretHash(secret)), std::string::npos);
}

TEST_F(DevServerRelayTest, RefusesWhatItShould) {
  const std::string otherSecret = toHexLower(secureRandomBytes(32).data(), 32);
  const std::string upper = [&] {
    std::string s = secret;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }();
  struct Case {
    const char* name;
    HttpReply reply;
    int status;
  };
  // The requests are sent while this array is being built; the loop below only compares. A header
  // without the form of a secret gets 401, a well-formed but wrong one 403. The hash is 64
  // lowercase hex digits like the secret, so it passes as well-formed and gets 403.
  const Case cases[] = {
      {"wrong secret", post(base64Encode("x"), otherSecret), 403},
      {"the hash instead of the secret", post(base64Encode("x"), relaySecretHash(secret)), 403},
      {"no secret", post(base64Encode("x"), ""), 401},
      {"secret in capitals", post(base64Encode("x"), upper), 401},
      {"no mailbox", post(base64Encode("x"), secret, generatePrefixedId("prj_")), 404},
      {"not base64", post("not base64!", secret), 422},
      {"empty payload", post("", secret), 422},
      {"reviews with a wrong secret", reviews(otherSecret), 403},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reply.status, c.status) << c.name << ": " << c.reply.body;
  EXPECT_TRUE(api->readInbox(token, projectId).empty());
}

TEST_F(DevServerRelayTest, RefusesAPayloadTooLarge) {
  if (platform::environmentVariable("SORVIA_UNDER_WINE")) {
    GTEST_SKIP() << "under Wine every send and receive of a loopback socket goes through its one server: the 22 MB "
                    "body alone outlasts the client's 30-second wait for the reply whenever the machine is busy";
  }
  // One byte above 16 MiB: 16,777,217 bytes, which base64 turns into 22,369,624 characters.
  const HttpReply reply = post(base64Encode(std::string(16u * 1024u * 1024u + 1u, 'x')), secret);
  EXPECT_EQ(reply.status, 413) << reply.body;
  EXPECT_TRUE(api->readInbox(token, projectId).empty());
}

TEST_F(DevServerRelayTest, CapsTheWaitingEntries) {
  // Stops at the first refusal and prints its index, since the 429 below proves the cap only if
  // all 50 went in.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(post(base64Encode("s" + std::to_string(i)), secret).status, 201) << i;
  EXPECT_EQ(post(base64Encode("one too many"), secret).status, 429);
  const auto items = api->readInbox(token, projectId);
  ASSERT_EQ(items.size(), 50u);
  // Takes the waiting entries from 50 to 49. That the next post succeeds shows the cap counts what
  // is waiting, not what was ever posted.
  api->acknowledgeInbox(token, projectId, items[0].id);
  EXPECT_EQ(post(base64Encode("room again"), secret).status, 201);
}

TEST_F(DevServerRelayTest, ListsPublishedRoundsInOrder) {
  HttpReply empty = reviews(secret);
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(parseJsonStrict(empty.body), (Json{{"reviews", Json::array()}}));

  // Ten goes in before two on purpose: order of publishing and order as text would both list 10
  // first, so only a numeric sort gives 2, 10.
  api->putReview(token, "round ten", projectId, 10);
  api->putReview(token, "round two", projectId, 2);
  const HttpReply listed = reviews(secret);
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(parseJsonStrict(listed.body),
            (Json{{"reviews", Json::array({Json{{"round", 2}, {"payload", base64Encode("round two")}},
                                           Json{{"round", 10}, {"payload", base64Encode("round ten")}}})}}));
  api->deleteReview(token, projectId, 2);
  EXPECT_EQ(parseJsonStrict(reviews(secret).body)["reviews"].size(), 1u);
}

}  // namespace
}  // namespace sorvia
