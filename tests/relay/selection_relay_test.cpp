// The relay client against the development server over loopback HTTP, through a real
// account session.

#include "core/relay/selection_relay.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/account/http_sorvia_api.h"
#include "core/package/crypto/access_code.h"
#include "core/relay/relay_secret.h"
#include "core/util/base64.h"
#include "core/util/files.h"
#include "core/util/ids.h"
#include "tests/account/account_test_support.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

// Twelve characters, a form the access code store accepts; the damaged codes below are not.
constexpr const char* kCode = "ABCD2345EFGH";

// Each test gets a relay over a real account session, with the server's request log and stored
// state as witnesses. The relay finds the access code in the project's directory under root, where
// writeAccessCode puts it.
class SelectionRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.reset();
    project.projectId = generatePrefixedId("prj_");
    project.projectName = "Relay test";
    writeAccessCode(kCode);
  }

  void writeAccessCode(const std::string& code) {
    test::writeFile(root.path() / project.projectId / "access_code.json",
                    R"({"schema_version":1,"code":")" + code + R"("})");
  }

  // The log is cleared last, after the scheduled work has run, so that the requests counted in a
  // test are the relay's own and not those of signing in.
  void signIn() {
    const std::string email = test::uniqueEmail();
    test::createAccount(*http, email);
    service->signIn(email, test::kPassword);
    scheduler->runPending();
    server.clearRequests();
  }

  // Each call gives a relay with an empty hash cache over the same session and directory. The
  // derivation is the real one with a counter in front, which lets tests tell a cached hash from a
  // derived one.
  std::unique_ptr<SelectionRelay> makeRelay() {
    return std::make_unique<SelectionRelay>(service, root.path(), [this](const std::string& code, const std::string& id) {
      ++derivations;
      return deriveRelaySecret(code, id);
    });
  }

  std::string mailboxPath(const std::string& tail = "") const { return "/api/v1/mailboxes/" + project.projectId + tail; }

  // Asks the server's test hook and so does not depend on the client being tested. Gives a JSON
  // null when the project has no mailbox.
  Json mailboxState() const {
    const Json state = test::serverHook("GET", "/__test/account/state");
    for (const Json& box : state["mailboxes"]) {
      if (box["project_id"] == project.projectId) return box;
    }
    return nullptr;
  }

  // Puts an item straight into the inbox without the customer's route. Base64 is needed because
  // JSON text cannot carry arbitrary bytes.
  void pushInbox(const std::string& payload) const {
    test::serverHook("POST", "/__test/account/inbox",
                     Json{{"project_id", project.projectId}, {"payload_base64", base64Encode(payload)}});
  }

  test::DevServerProcess& server = test::devServer();
  test::TempDir root;
  test::TempDir accountDir;
  Project project;
  std::shared_ptr<HttpSorviaApi> http = std::make_shared<HttpSorviaApi>(server.apiBaseUrl());
  std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  // Declared after the objects it is built from, since members are initialised in the order of
  // their declaration.
  std::shared_ptr<AccountService> service =
      std::make_shared<AccountService>(http, store, accountDir.path(), scheduler, "Relay PC");
  // Atomic because the concurrent test can derive on several threads at once.
  std::atomic<int> derivations{0};
};

TEST_F(SelectionRelayTest, OpenSendsOnlyTheHashAndCachesIt) {
  signIn();
  auto relay = makeRelay();
  relay->openMailbox(project);
  // The second open still sends its request, so two are logged, but it takes the hash from the
  // cache and derives nothing.
  relay->openMailbox(project);
  EXPECT_EQ(derivations, 1);

  const std::string secret = deriveRelaySecret(kCode, project.projectId);
  const std::string hash = relaySecretHash(secret);
  const auto opens = server.requestsTo(mailboxPath());
  ASSERT_EQ(opens.size(), 2u);
  for (const auto& request : opens) {
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(parseJsonStrict(request.body), (Json{{"secret_hash", hash}}));
    EXPECT_EQ(request.body.find(secret), std::string::npos);
  }
  EXPECT_EQ(mailboxState()["secret_hash"], hash);

  // The cached hash outlives a change of the code; a new relay derives again.
  writeAccessCode("ZZZZ2345EFGH");
  relay->openMailbox(project);
  EXPECT_EQ(mailboxState()["secret_hash"], hash);
  // A relay with an empty cache reads the changed code, derives once more and replaces the hash on
  // the server.
  makeRelay()->openMailbox(project);
  EXPECT_EQ(derivations, 2);
  EXPECT_EQ(mailboxState()["secret_hash"], relaySecretHash(deriveRelaySecret("ZZZZ2345EFGH", project.projectId)));
}

TEST_F(SelectionRelayTest, CollectFromAnExistingMailboxNeedsNoCode) {
  signIn();
  makeRelay()->openMailbox(project);
  pushInbox("first selection");
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once: two bytes plus the seven of " binary" make 9.
  pushInbox(std::string("\x00\xFF binary", 9));
  // With the code gone, a relay that tried to derive the secret could not do so. The counter is
  // also set back, because opening the mailbox above derived once.
  fs::remove(root.path() / project.projectId / "access_code.json");
  derivations = 0;
  server.clearRequests();

  const auto items = makeRelay()->collect(project);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].payload, "first selection");
  EXPECT_EQ(items[1].payload, std::string("\x00\xFF binary", 9));
  EXPECT_LT(items[0].id, items[1].id);
  EXPECT_EQ(derivations, 0);
  EXPECT_TRUE(server.requestsTo(mailboxPath()).empty());
}

TEST_F(SelectionRelayTest, CollectOpensAMissingMailboxAndReadsAgain) {
  signIn();
  auto relay = makeRelay();
  // The first read finds no mailbox, the relay opens one and reads again: two requests to the
  // inbox and one to the mailbox.
  EXPECT_TRUE(relay->collect(project).empty());
  EXPECT_EQ(derivations, 1);
  EXPECT_EQ(server.requestsTo(mailboxPath("/inbox")).size(), 2u);
  EXPECT_EQ(server.requestsTo(mailboxPath()).size(), 1u);
  EXPECT_TRUE(mailboxState().is_object());
}

TEST_F(SelectionRelayTest, MissingMailboxWithoutAccessCodeIsUnavailable) {
  signIn();
  const char* text =
      "This project was sent without an access code, so selections cannot arrive automatically. "
      "Use \"Import customer selection\" with the file your customer sends.";
  // The file is first missing, then without its fields, then holding a code that is too short. The
  // caller gets the same text each time, and a fresh relay is used so that no cached hash can
  // help.
  for (const char* damaged : {"", "{}", R"({"schema_version":1,"code":"short"})"}) {
    if (*damaged == '\0') {
      fs::remove(root.path() / project.projectId / "access_code.json");
    } else {
      test::writeFile(root.path() / project.projectId / "access_code.json", damaged);
    }
    try {
      makeRelay()->collect(project);
      FAIL() << "collect succeeded with " << damaged;
    } catch (const RelayUnavailable& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
  EXPECT_EQ(derivations, 0);
  EXPECT_TRUE(server.requestsTo(mailboxPath()).empty());
}

// No signIn here on purpose. The session is checked first, before the access code is used or the
// server is asked.
TEST_F(SelectionRelayTest, SignedOutFailsBeforeAnyRequest) {
  auto relay = makeRelay();
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"collect", [&] { relay->collect(project); }},
      {"publish", [&] { relay->publishReview(project, 1, "x"); }},
      {"withdraw", [&] { relay->withdrawReview(project, 1); }},
  };
  for (const auto& [name, call] : calls) {
    const SorviaException e = test::failureOf(call);
    EXPECT_EQ(e.kind(), SorviaFailureKind::unauthorized) << name;
    EXPECT_EQ(e.message(), "Please sign in to Sorvia first.") << name;
  }
  EXPECT_EQ(derivations, 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SelectionRelayTest, PublishOpensAMissingMailboxThenWithdrawRemoves) {
  signIn();
  auto relay = makeRelay();
  const std::string payload = "{\"kind\":\"review_round\"}\n";
  // Goes the same way as collect: refused, mailbox opened, sent again, which makes two requests
  // for round 2.
  relay->publishReview(project, 2, payload);
  EXPECT_EQ(server.requestsTo(mailboxPath("/reviews/2")).size(), 2u);
  EXPECT_EQ(mailboxState()["reviews"], (Json{{"2", base64Encode(payload)}}));

  relay->withdrawReview(project, 2);
  EXPECT_TRUE(mailboxState()["reviews"].empty());
  // Never published (any more): the server's notFound reaches the caller, without a retry.
  server.clearRequests();
  // Unlike publishing, withdrawing does not open a mailbox and try again, since a new mailbox
  // could not hold the round either.
  EXPECT_EQ(test::failureOf([&] { relay->withdrawReview(project, 2); }).kind(), SorviaFailureKind::notFound);
  EXPECT_EQ(server.requestsTo(mailboxPath("/reviews/2")).size(), 1u);
  EXPECT_TRUE(server.requestsTo(mailboxPath()).empty());
}

TEST_F(SelectionRelayTest, SecondNotFoundAndOtherFailuresGoToTheCaller) {
  signIn();
  auto relay = makeRelay();
  relay->openMailbox(project);
  server.clearRequests();

  const Json notFound{{"status", 404}, {"body", R"({"message":"Not found."})"}};
  // Each forced reply answers one request. Two are queued, so the first attempt and the repeat
  // both fail, and the second failure is the one the caller sees.
  server.forceReply("PUT", mailboxPath("/reviews/1"), notFound);
  server.forceReply("PUT", mailboxPath("/reviews/1"), notFound);
  EXPECT_EQ(test::failureOf([&] { relay->publishReview(project, 1, "x"); }).kind(), SorviaFailureKind::notFound);
  // One open between the two attempts: the relay tries again once and does not loop.
  EXPECT_EQ(server.requestsTo(mailboxPath()).size(), 1u);

  server.forceReply("GET", mailboxPath("/inbox"), notFound);
  server.forceReply("GET", mailboxPath("/inbox"), notFound);
  EXPECT_EQ(test::failureOf([&] { relay->collect(project); }).kind(), SorviaFailureKind::notFound);

  server.clearRequests();
  server.forceReply("GET", mailboxPath("/inbox"), Json{{"status", 500}, {"body", "{}"}});
  EXPECT_EQ(test::failureOf([&] { relay->collect(project); }).kind(), SorviaFailureKind::server);
  // A server error is passed on at once: one read, no opening of the mailbox, no second try.
  EXPECT_EQ(server.requestsTo(mailboxPath("/inbox")).size(), 1u);
  EXPECT_TRUE(server.requestsTo(mailboxPath()).empty());
  // The openings forced by the 404 replies used the hash cached by the first openMailbox.
  EXPECT_EQ(derivations, 1);
}

TEST_F(SelectionRelayTest, WorkerFailureKeepsItsTypeAndMessage) {
  signIn();
  // Stands in for a derivation that fails. The handler below names the exact type, so an exception
  // wrapped or replaced on its way to the caller would fail the test.
  SelectionRelay relay(service, root.path(), [](const std::string&, const std::string&) -> std::string {
    throw std::length_error("worker ran out");
  });
  try {
    relay.openMailbox(project);
    FAIL() << "openMailbox succeeded";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "worker ran out");
  }
  // The derivation comes before the request, so its failure leaves the server untouched.
  EXPECT_TRUE(server.requestsTo(mailboxPath()).empty());
}

TEST_F(SelectionRelayTest, ConcurrentOpensShareOneCachedHash) {
  signIn();
  auto relay = makeRelay();
  std::vector<std::thread> threads;
  // The threads may all miss the empty cache and derive at the same time, so the count afterwards
  // is only known to be at least 1. What must hold is that a later open adds nothing to it.
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { relay->openMailbox(project); });
  for (auto& t : threads) t.join();
  EXPECT_GE(derivations, 1);
  const int afterRace = derivations;
  relay->openMailbox(project);
  EXPECT_EQ(derivations, afterRace);
  EXPECT_EQ(mailboxState()["secret_hash"], relaySecretHash(deriveRelaySecret(kCode, project.projectId)));
}

}  // namespace
}  // namespace sorvia
