// The account session against the development server over loopback HTTP, with an in-memory
// credential store and a manual scheduler standing in for the six-hourly timer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "core/account/account_service.h"
#include "core/util/files.h"
#include "core/util/ids.h"
#include "tests/account/account_test_support.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using test::devServer;
using test::failureOf;

// The notice a 401 leaves behind, whether a re-check or a token request met it. Password reset and
// account deletion set their own texts, so comparing with this one also tells which path ended the
// session.
constexpr const char* kSignedOutNotice = "You were signed out. Please sign in again.";
constexpr const char* kNoSession = "Please sign in to Sorvia first.";

// A zero wait only polls, so a check still held on another thread gives false at once instead of
// blocking the test.
bool isReady(const std::shared_future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

// Each test gets its own folder, store, scheduler and service, while the server process is shared
// by the whole program. The service talks through api, which counts calls and can hold one; a test
// that uses http directly acts as another client, so the service does not learn of it and api's
// counters do not move.
class AccountServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.reset();
    service->addListener([this] { ++notifications; });
  }

  std::string recordText() { return readFileIfExists(dir / kAccountRecordFile).value_or("<none>"); }

  // A new account, signed in through the service with its start-up check already run.
  SorviaSession signInNewAccount() {
    // createAccount registers through http and gets a session of its own for "Test PC"; the
    // service then signs in separately. Running the scheduler sends the first check, and clearing
    // the log afterwards lets callers count requests from zero. The returned session is a copy, so
    // its token can still be compared after the service has dropped it.
    email = test::uniqueEmail();
    test::createAccount(*http, email);
    service->signIn(email, test::kPassword);
    scheduler->runPending();
    server.clearRequests();
    return SorviaSession{*service->token(), *service->user()};
  }

  // Matches by path alone: updateName and the re-check both use /me, so their requests land in one
  // list.
  std::vector<test::DevServerRequest> requestsTo(const std::string& path) { return server.requestsTo("/api/v1" + path); }


  // Members are initialised in this order: http needs the server's address, api wraps http, and
  // service takes api, store, dir and scheduler. Moving service up would hand it members that are
  // not built yet.
  test::DevServerProcess& server = devServer();
  test::TempDir dir;
  std::shared_ptr<HttpSorviaApi> http = std::make_shared<HttpSorviaApi>(server.apiBaseUrl());
  std::shared_ptr<test::HoldingApi> api = std::make_shared<test::HoldingApi>(http);
  std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<AccountService> service = std::make_shared<AccountService>(api, store, dir.path(), scheduler, "Studio PC");
  std::atomic<int> notifications{0};
  std::string email;
};

TEST_F(AccountServiceTest, RestoreAtStartUp) {
  const std::string goodRecord = R"({"user":{"id":5,"username":"ada","name":"Ada","email":"ada@x.test"}})";
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::optional<std::string> record;
    bool failingStore;
    AccountState state;
    // False means absent afterwards, whether removed or not there to begin with: "record without
    // token" starts with no token, and "token without record" starts with no file.
    bool tokenKept;
    bool recordKept;
  };
  // What cannot become a session again is deleted: a token with no record is removed, and a record
  // that fails to parse or has a field of the wrong type takes the token with it. An empty token,
  // a lone record or a store that cannot be read deletes nothing.
  const std::vector<Case> cases = {
      {"token and record", "tok", goodRecord, false, AccountState::signedIn, true, true},
      {"token without record", "tok", std::nullopt, false, AccountState::signedOut, false, false},
      {"record without token", std::nullopt, goodRecord, false, AccountState::signedOut, false, true},
      {"empty token", "", goodRecord, false, AccountState::signedOut, true, true},
      {"unreadable store", "tok", goodRecord, true, AccountState::signedOut, true, true},
      {"record not JSON", "tok", "{\"user\":", false, AccountState::signedOut, false, false},
      {"user not an object", "tok", R"({"user":[]})", false, AccountState::signedOut, false, false},
      {"id of the wrong type", "tok", R"({"user":{"id":"5"}})", false, AccountState::signedOut, false, false},
      {"name of the wrong type", "tok", R"({"user":{"id":5,"name":1}})", false, AccountState::signedOut, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    auto credentials = std::make_shared<test::MemoryCredentialStore>();
    if (c.token) credentials->write(kTokenKey, *c.token);
    if (c.record) test::writeFile(folder / kAccountRecordFile, *c.record);
    credentials->failReads = c.failingStore;
    auto restored = std::make_shared<AccountService>(api, credentials, folder.path(), scheduler, "PC");
    EXPECT_EQ(restored->state(), AccountState::loading);
    server.clearRequests();
    restored->restore();
    EXPECT_EQ(restored->state(), c.state);
    EXPECT_FALSE(restored->notice());
    EXPECT_TRUE(server.requests().empty()) << "restore never goes to the network";
    // The next check reads the store itself, and would throw in the "unreadable store" row if
    // reads still failed.
    credentials->failReads = false;
    EXPECT_EQ(credentials->read(kTokenKey).has_value(), c.tokenKept);
    EXPECT_EQ(std::filesystem::exists(folder / kAccountRecordFile), c.recordKept);
    if (c.state == AccountState::signedIn) {
      EXPECT_EQ(restored->user(), (SorviaUser{5, "ada", "Ada", "ada@x.test"}));
      EXPECT_EQ(restored->token(), "tok");
      // The first re-check goes out once the scheduler runs; the server does not know "tok".
      scheduler->runPending();
      // restore() accepted "tok" without asking the server. The deferred check now gets a 401,
      // which ends the session with the notice that restore() itself did not set.
      ASSERT_EQ(requestsTo("/me").size(), 1u);
      EXPECT_EQ(requestsTo("/me")[0].header("Authorization"), "Bearer tok");
      EXPECT_EQ(restored->state(), AccountState::signedOut);
      EXPECT_EQ(restored->notice(), kSignedOutNotice);
    }
  }
}

// Follows one session from sign-in to sign-out: what is stored at once, what waits for the
// scheduler, when checks repeat, and what sign-out removes.
TEST_F(AccountServiceTest, SignInKeepsTheSessionChecksItAndRegistersTheDevice) {
  email = test::uniqueEmail();
  const SorviaSession created = test::createAccount(*http, email, "Ada Tester");
  server.clearRequests();
  service->signIn("  " + email + "\t", test::kPassword);

  EXPECT_EQ(service->state(), AccountState::signedIn);
  EXPECT_FALSE(service->notice());
  EXPECT_GE(notifications.load(), 1);
  ASSERT_TRUE(service->token());
  // The key is spelled out rather than taken from kTokenKey, so renaming that constant fails here;
  // tokens stored under the earlier name would no longer be found.
  EXPECT_EQ(store->entries(), (std::map<std::string, std::string>{{"sorvia_token", *service->token()}}));
  // Compared as whole text, which fixes the order id, username, name, email and shows that the
  // token is kept in the store and not in the file.
  EXPECT_EQ(recordText(), R"({"user":{"id":)" + std::to_string(created.user.id) + R"(,"username":")" + test::usernameFor(email) +
                              R"(","name":"Ada Tester","email":")" + email + R"("}})");
  const auto login = requestsTo("/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].body, R"({"login":")" + email + R"(","password":")" + test::kPassword + R"(","device_name":"Studio PC"})");
  EXPECT_TRUE(requestsTo("/me").empty()) << "the first check is deferred to the scheduler";

  scheduler->runPending();
  EXPECT_EQ(requestsTo("/me").size(), 1u);
  const auto devices = requestsTo("/devices");
  ASSERT_EQ(devices.size(), 1u);
  const std::string installation = readFileBytes(dir / "sorvia_installation_id");
  EXPECT_TRUE(isLowerHex(installation, 32));
  EXPECT_EQ(devices[0].body, R"({"installation_id":")" + installation +
                                 R"(","name":"Studio PC","platform":"windows","app_version":"1.0.8+9"})");
  EXPECT_EQ(devices[0].header("Authorization"), "Bearer " + *service->token());

  // The next check is due six hours after the first: at 5:59:59.999 the count is still 1, and one
  // more millisecond makes it 2.
  scheduler->advance(hours(6) - milliseconds(1));
  EXPECT_EQ(requestsTo("/me").size(), 1u);
  scheduler->advance(milliseconds(1));
  EXPECT_EQ(requestsTo("/me").size(), 2u);
  EXPECT_EQ(requestsTo("/devices").size(), 2u);
  EXPECT_EQ(readFileBytes(dir / "sorvia_installation_id"), installation) << "the installation id is kept";

  const std::string token = *service->token();
  service->signOut();
  EXPECT_EQ(service->state(), AccountState::signedOut);
  EXPECT_FALSE(service->notice());
  EXPECT_FALSE(service->token());
  EXPECT_FALSE(service->user());
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(recordText(), "<none>");
  ASSERT_EQ(requestsTo("/logout").size(), 1u);
  EXPECT_EQ(requestsTo("/logout")[0].header("Authorization"), "Bearer " + token);
  // Twenty-four hours would hold four more six-hourly checks; the count staying at 2 shows that
  // none of them ran.
  scheduler->advance(hours(24));
  EXPECT_EQ(requestsTo("/me").size(), 2u) << "the timer stops with the session";
}

// Only an answer that rejects the session, 401 or 403, ends it. The other failures say nothing
// about the token, so the user stays signed in and the token and record are kept.
TEST_F(AccountServiceTest, RecheckOutcomes) {
  struct Case {
    const char* name;
    std::function<void(const SorviaSession&, const std::string& email)> arrange;
    AccountState state;
    std::optional<std::string> notice;
  };
  // Builds an arrange step that ignores the session and makes the server give this reply to GET
  // /me. The reply is captured by value because the step runs after force has returned.
  auto force = [this](Json reply) {
    return [this, reply](const SorviaSession&, const std::string&) { server.forceReply("GET", "/api/v1/me", reply); };
  };
  const std::vector<Case> cases = {
      {"revoked token",
       [](const SorviaSession& s, const std::string&) { test::serverHook("POST", "/__test/account/revoke", {{"token", s.token}}); },
       AccountState::signedOut, kSignedOutNotice},
      {"disabled account",
       [](const SorviaSession&, const std::string& e) { test::serverHook("POST", "/__test/account/disable", {{"login", e}}); },
       AccountState::signedOut, "Your account is disabled."},
      {"403 without message", force({{"status", 403}, {"body", ""}}), AccountState::signedOut,
       "This account has been disabled. Please contact support."},
      {"server error", force({{"status", 500}}), AccountState::signedIn, std::nullopt},
      {"rate limited", force({{"status", 429}}), AccountState::signedIn, std::nullopt},
      {"not found", force({{"status", 404}}), AccountState::signedIn, std::nullopt},
      {"malformed reply", force({{"invalid_utf8", true}}), AccountState::signedIn, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SorviaSession session = signInNewAccount();
    c.arrange(session, email);
    // get() waits for the check to finish and would rethrow an exception; a failed check is
    // expected to show only in the state and the notice.
    service->recheckSession().get();
    EXPECT_EQ(service->state(), c.state);
    EXPECT_EQ(service->notice(), c.notice);
    if (c.state == AccountState::signedIn) {
      EXPECT_EQ(service->token(), session.token);
      EXPECT_NE(recordText(), "<none>");
      EXPECT_TRUE(requestsTo("/devices").empty()) << "no device registration after a failed check";
    } else {
      EXPECT_FALSE(service->token());
      EXPECT_TRUE(store->entries().empty());
      EXPECT_EQ(recordText(), "<none>");
    }
  }
}

TEST_F(AccountServiceTest, SuccessfulRecheckReplacesTheUser) {
  const SorviaSession session = signInNewAccount();
  // Sent through http, so the service still holds the old name until its own check brings the new
  // one.
  http->updateName(session.token, "Renamed Elsewhere");
  const int before = notifications.load();
  service->recheckSession().get();
  EXPECT_EQ(service->user()->name, "Renamed Elsewhere");
  EXPECT_NE(recordText().find("Renamed Elsewhere"), std::string::npos);
  EXPECT_EQ(notifications.load(), before + 1);
}

TEST_F(AccountServiceTest, TokenOperationsNeedASession) {
  // The arguments need not name anything real, since each of these calls is refused before a
  // request is sent. A new operation that needs a token is covered by adding a row here.
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"devices", [&] { service->devices(); }},
      {"removeDevice", [&] { service->removeDevice(1); }},
      {"updateName", [&] { service->updateName("x"); }},
      {"changePassword", [&] { service->changePassword("a", "b"); }},
      {"deleteAccount", [&] { service->deleteAccount("a"); }},
      {"putProjectShare", [&] { service->putProjectShare("ABCD2345EFGH", "c", "e", "p", "prj_1"); }},
      {"deleteProjectShare", [&] { service->deleteProjectShare("prj_1"); }},
      {"openMailbox", [&] { service->openMailbox("prj_1", std::string(64, 'a')); }},
      {"readInbox", [&] { service->readInbox("prj_1"); }},
      {"acknowledgeInbox", [&] { service->acknowledgeInbox("prj_1", 1); }},
      {"putReview", [&] { service->putReview("prj_1", 1, "x"); }},
      {"deleteReview", [&] { service->deleteReview("prj_1", 1); }},
  };
  // Runs the whole list twice: before restore(), while the state is still loading, and after it,
  // when an empty store has led to signedOut.
  for (const bool restored : {false, true}) {
    if (restored) service->restore();  // nothing stored: signedOut
    EXPECT_EQ(service->state(), restored ? AccountState::signedOut : AccountState::loading);
    for (const auto& [name, call] : operations) {
      SCOPED_TRACE(name);
      const SorviaException e = failureOf(call);
      EXPECT_EQ(e.kind(), SorviaFailureKind::unauthorized);
      EXPECT_EQ(e.message(), kNoSession);
      EXPECT_TRUE(e.fieldErrors().empty());
    }
  }
  EXPECT_TRUE(server.requests().empty());
  // refreshAccount() differs from the operations above: without a session it returns quietly, and
  // it too sends nothing.
  EXPECT_NO_THROW(service->refreshAccount());
  EXPECT_TRUE(server.requests().empty());
}

// A 403 here reaches the caller as disabled but keeps the session, unlike a 403 met by the
// re-check in RecheckOutcomes, which ends it.
TEST_F(AccountServiceTest, A401OnATokenRequestEndsTheSessionA403DoesNot) {
  signInNewAccount();
  server.forceReply("GET", "/api/v1/devices", {{"status", 403}, {"body", R"({"message":"Nope."})"}});
  EXPECT_EQ(failureOf([&] { service->devices(); }).kind(), SorviaFailureKind::disabled);
  EXPECT_EQ(service->state(), AccountState::signedIn);

  server.forceReply("GET", "/api/v1/devices", {{"status", 401}});
  const SorviaException e = failureOf([&] { service->devices(); });
  EXPECT_EQ(e.kind(), SorviaFailureKind::unauthorized);
  EXPECT_EQ(e.message(), "Please sign in again.");
  EXPECT_EQ(service->state(), AccountState::signedOut);
  EXPECT_EQ(service->notice(), kSignedOutNotice);
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(recordText(), "<none>");
}

// The first session's request gets its 401 but is held before the service sees it. By the time it
// is handled a second session exists, and the failure must count only against the token it was
// sent with.
TEST_F(AccountServiceTest, AStale401DoesNotEndANewSession) {
  const SorviaSession first = signInNewAccount();
  test::serverHook("POST", "/__test/account/revoke", {{"token", first.token}});
  // Armed before the thread starts; armed later, the call could slip through and waitUntilHeld()
  // would wait forever.
  api->holdNext("devices");
  std::optional<SorviaFailureKind> seen;
  std::thread request([&] {
    try {
      service->devices();
    } catch (const SorviaException& e) {
      seen = e.kind();
    }
  });
  api->waitUntilHeld();  // answered 401, not yet handled
  service->signOut();
  service->signIn(email, test::kPassword);
  const std::string second = *service->token();
  api->release();
  request.join();

  EXPECT_EQ(seen, SorviaFailureKind::unauthorized) << "the caller still gets the failure";
  EXPECT_EQ(service->state(), AccountState::signedIn);
  EXPECT_EQ(service->token(), second);
  EXPECT_FALSE(service->notice());
  EXPECT_EQ(store->entries().at(kTokenKey), second);
}

// The counterpart of the stale 401: here the old request succeeds. Its late result must not
// rename, replace or sign out the user who has signed in since.
TEST_F(AccountServiceTest, StaleResultsLeaveANewSessionAlone) {
  struct Case {
    const char* operation;  // held after the server has answered it
    std::function<void()> call;
  };
  // Each name is the operation HoldingApi uses, which need not be the service method's name:
  // refreshAccount() is held at "me".
  const std::vector<Case> cases = {
      {"updateName", [&] { service->updateName("Stale Name"); }},
      {"me", [&] { service->refreshAccount(); }},
      {"deleteAccount", [&] { service->deleteAccount(test::kPassword); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    signInNewAccount();
    const std::string secondEmail = test::uniqueEmail();
    test::createAccount(*http, secondEmail, "Second Person");
    api->holdNext(c.operation);
    std::thread stale(c.call);
    api->waitUntilHeld();
    service->signOut();
    service->signIn(secondEmail, test::kPassword);
    const std::string second = *service->token();
    api->release();
    stale.join();

    EXPECT_EQ(service->state(), AccountState::signedIn);
    EXPECT_EQ(service->token(), second);
    EXPECT_FALSE(service->notice());
    EXPECT_EQ(service->user()->name, "Second Person");
    EXPECT_NE(recordText().find("Second Person"), std::string::npos);
    EXPECT_EQ(store->entries().at(kTokenKey), second);
  }
}

// The hook runs on the calling thread, after the entry is erased and with the store's lock
// released, so signIn() is entered from inside devices(). A service that kept a non-recursive lock
// signIn() needs while calling the store would hang here.
TEST_F(AccountServiceTest, ASignInThatCompletesWhileASessionEndsIsKept) {
  const SorviaSession first = signInNewAccount();
  test::serverHook("POST", "/__test/account/revoke", {{"token", first.token}});
  // The 401 ends the first session; while its stored token is being removed, the user signs in.
  store->afterRemove = [&] { service->signIn(email, test::kPassword); };
  EXPECT_EQ(failureOf([&] { service->devices(); }).kind(), SorviaFailureKind::unauthorized);

  ASSERT_TRUE(service->token());
  const std::string second = *service->token();
  EXPECT_NE(second, first.token);
  EXPECT_EQ(service->state(), AccountState::signedIn);
  EXPECT_FALSE(service->notice());
  EXPECT_EQ(store->entries().at(kTokenKey), second);
  EXPECT_NE(recordText().find("\"email\":\"" + email + "\""), std::string::npos) << "the new session's record stays";
}

// The token is already in the store when the hook signs out, so signOut() has to remove it.
// signIn() then returns normally but must not install its session over the newer sign-out.
TEST_F(AccountServiceTest, ASignOutWhileASignInStoresItsTokenWins) {
  email = test::uniqueEmail();
  test::createAccount(*http, email);
  store->afterWrite = [&] { service->signOut(); };
  service->signIn(email, test::kPassword);

  EXPECT_EQ(service->state(), AccountState::signedOut);
  EXPECT_FALSE(service->token());
  EXPECT_FALSE(service->user());
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(recordText(), "<none>");
  server.clearRequests();
  scheduler->runPending();
  scheduler->advance(hours(6));
  EXPECT_TRUE(requestsTo("/me").empty()) << "no re-check for a session that has ended";
}

// A session change that completes on another thread while the store is busy with the one
// before it: whatever the order, the store and the record end up holding the last session
// (or nothing), so the next start comes up the way this one ended.
TEST_F(AccountServiceTest, StoreAndRecordFollowTheLastSessionChange) {
  std::string first;  // a new account per case, since one case deletes it
  const std::string second = test::uniqueEmail();
  test::createAccount(*http, second, "Second Person");
  auto signInFirst = [&](AccountService& s) { s.signIn(first, test::kPassword); };
  auto signInSecond = [&](AccountService& s) { s.signIn(second, test::kPassword); };
  // Revokes the current token first, so the wrapped call meets a 401. The call is captured by
  // value since the step runs after this helper has returned.
  auto revokeAndCall = [](std::function<void(AccountService&)> call) {
    return [call](AccountService& s) {
      test::serverHook("POST", "/__test/account/revoke", {{"token", *s.token()}});
      call(s);
    };
  };
  enum class Hook { write, remove };
  struct Case {
    const char* name;
    bool signedInFirst;
    std::function<void(AccountService&)> trigger;
    Hook hook;  // the trigger's store call that waits for the concurrent change
    std::function<void(AccountService&)> concurrent;
    bool endsAsSecond;  // otherwise signed out
  };
  // The first four rows start signed in and end that session in four ways; the last two start
  // signed out and are paused in a sign-in. In each the concurrent change is the later one, so its
  // outcome is the one expected.
  const std::vector<Case> cases = {
      {"sign-in during a sign-out's removal", true, [](AccountService& s) { s.signOut(); }, Hook::remove, signInSecond, true},
      {"sign-in during the removal after a 401", true,
       revokeAndCall([](AccountService& s) { EXPECT_ANY_THROW(s.devices()); }), Hook::remove, signInSecond, true},
      {"sign-in during the removal after a re-check's 401", true,
       revokeAndCall([](AccountService& s) { s.recheckSession().get(); }), Hook::remove, signInSecond, true},
      {"sign-in during the removal after deleting the account", true,
       [](AccountService& s) { s.deleteAccount(test::kPassword); }, Hook::remove, signInSecond, true},
      {"sign-out while a sign-in stores its token", false, signInFirst, Hook::write, [](AccountService& s) { s.signOut(); }, false},
      {"second sign-in while the first stores its token", false, signInFirst, Hook::write, signInSecond, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    first = test::uniqueEmail();
    test::createAccount(*http, first, "First Person");
    test::TempDir folder;
    auto credentials = std::make_shared<test::MemoryCredentialStore>();
    auto account = std::make_shared<AccountService>(api, credentials, folder.path(), scheduler, "PC");
    account->restore();
    if (c.signedInFirst) signInFirst(*account);
    // The store call waits inside until the concurrent change has run to its end.
    std::function<void()> wait = [&] { std::thread(c.concurrent, std::ref(*account)).join(); };
    (c.hook == Hook::write ? credentials->beforeWrite : credentials->beforeRemove) = wait;
    // The trigger is paused before its own store change, which therefore lands last. Take a
    // sign-out: its removal waits, the second sign-in runs to its end, then the removal erases the
    // key both sessions share. The store must still end with the second token, so a token written
    // in between has to be put back. The other thread is joined inside the store call, so the
    // service must not hold a lock there that the concurrent change needs.
    c.trigger(*account);

    // Copied before the next start, because restore() may itself delete a token or record it
    // cannot use.
    const std::map<std::string, std::string> stored = credentials->entries();
    const std::string record = readFileIfExists(folder / kAccountRecordFile).value_or("<none>");
    auto nextStart = std::make_shared<AccountService>(api, credentials, folder.path(), scheduler, "PC");
    nextStart->restore();
    if (c.endsAsSecond) {
      ASSERT_EQ(account->state(), AccountState::signedIn);
      const std::string token = *account->token();
      EXPECT_EQ(account->user()->email, second);
      EXPECT_EQ(stored, (std::map<std::string, std::string>{{kTokenKey, token}}));
      EXPECT_NE(record.find("\"email\":\"" + second + "\""), std::string::npos) << record;
      EXPECT_EQ(nextStart->state(), AccountState::signedIn);
      EXPECT_EQ(nextStart->token(), token);
      EXPECT_EQ(nextStart->user(), account->user());
    } else {
      EXPECT_EQ(account->state(), AccountState::signedOut);
      EXPECT_FALSE(account->token());
      EXPECT_TRUE(stored.empty());
      EXPECT_EQ(record, "<none>");
      EXPECT_EQ(nextStart->state(), AccountState::signedOut);
    }
  }
}

// The second caller gets a future for the check already running: not ready while that check is
// held, ready once it has finished, with one request in all.
TEST_F(AccountServiceTest, RechecksAskedForTogetherSendOneRequest) {
  signInNewAccount();
  const int before = api->calls("me");
  api->holdNext("me");
  std::thread tick([&] { service->recheckSession().get(); });
  api->waitUntilHeld();
  std::shared_future<void> joined = service->recheckSession();
  EXPECT_FALSE(isReady(joined)) << "the second request joins the running check";
  api->release();
  tick.join();
  joined.get();
  EXPECT_EQ(api->calls("me"), before + 1);
}

// Joining is limited to checks of the same session: the held one was sent with the first token,
// and its answer says nothing about the second.
TEST_F(AccountServiceTest, AnEarlierSessionsRecheckDoesNotStandInForTheNewOne) {
  const SorviaSession first = signInNewAccount();
  api->holdNext("me");
  std::thread stale([&] { service->recheckSession().get(); });
  api->waitUntilHeld();
  service->signOut();
  service->signIn(email, test::kPassword);
  const std::string second = *service->token();
  ASSERT_NE(second, first.token);

  // Had this call joined the held check, its future would not be ready until release().
  std::shared_future<void> fresh = service->recheckSession();
  EXPECT_TRUE(isReady(fresh)) << "the new session's check ran on its own";
  const auto checks = requestsTo("/me");
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks.back().header("Authorization"), "Bearer " + second);

  api->release();
  stale.join();
  EXPECT_EQ(service->state(), AccountState::signedIn);
  EXPECT_EQ(service->token(), second);
}

TEST_F(AccountServiceTest, SignOutWithoutNetworkStillEndsTheSession) {
  store->write(kTokenKey, "tok");
  test::writeFile(dir / kAccountRecordFile, R"({"user":{"id":1,"username":"a","name":"A","email":"a@x.test"}})");
  auto offline = std::make_shared<AccountService>(std::make_shared<HttpSorviaApi>("http://127.0.0.1:1/api/v1"), store, dir.path(),
                                                  scheduler, "PC");
  offline->restore();
  ASSERT_EQ(offline->state(), AccountState::signedIn);
  scheduler->runPending();  // the re-check fails with network: nothing changes
  EXPECT_EQ(offline->state(), AccountState::signedIn);
  // The logout request cannot get through, yet the token and record are removed without an error
  // for the caller.
  EXPECT_NO_THROW(offline->signOut());
  EXPECT_EQ(offline->state(), AccountState::signedOut);
  EXPECT_FALSE(offline->notice());
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(recordText(), "<none>");
}

TEST_F(AccountServiceTest, ATokenThatCannotBeStoredStillSignsIn) {
  store->failWrites = true;
  signInNewAccount();
  EXPECT_EQ(service->state(), AccountState::signedIn);
  EXPECT_TRUE(store->entries().empty());
  // The session lives in memory: devices() still finds its token, though the next start would have
  // none to restore.
  EXPECT_NO_THROW(service->devices());
}

TEST_F(AccountServiceTest, FailedSignInChangesNothing) {
  service->restore();
  email = test::uniqueEmail();
  test::createAccount(*http, email);
  const SorviaException e = failureOf([&] { service->signIn(email, "wrong password"); });
  EXPECT_EQ(e.kind(), SorviaFailureKind::invalid);
  EXPECT_EQ(service->state(), AccountState::signedOut);
  EXPECT_TRUE(store->entries().empty());
}

TEST_F(AccountServiceTest, RegistrationThroughTheService) {
  email = test::uniqueEmail();
  const std::string username = test::usernameFor(email);
  service->startRegistration(" " + email + " ", "  Ada Tester ", test::kPassword, " " + username + " ");
  const auto registration = requestsTo("/register");
  ASSERT_EQ(registration.size(), 1u);
  EXPECT_EQ(registration[0].body, R"({"name":"Ada Tester","username":")" + username + R"(","email":")" + email + R"(","password":")" +
                                      test::kPassword + R"("})");
  service->resendCode(email + " ");
  // Registration and resendCode() each print a code, so the second one is asked for; the padding
  // around it has to be cut as well.
  service->finishRegistration(" " + test::emailedCode("register", email, 2) + " ", email);
  EXPECT_EQ(service->state(), AccountState::signedIn);
  EXPECT_EQ(service->user()->name, "Ada Tester");
  EXPECT_EQ(requestsTo("/register/verify").at(0).body.find("\"device_name\":\"Studio PC\"") != std::string::npos, true);
}

TEST_F(AccountServiceTest, PasswordReset) {
  // Signed out: nothing changes and no notice is set.
  service->restore();
  email = test::uniqueEmail();
  test::createAccount(*http, email);
  service->forgotPassword(" " + email);
  service->resetPassword(test::emailedCode("reset", email), email, "second password 2");
  EXPECT_EQ(service->state(), AccountState::signedOut);
  EXPECT_FALSE(service->notice());

  // Signed in: the session ends with the notice.
  service->signIn(email, "second password 2");
  service->forgotPassword(email);
  // The second reset code for this address; the first was used above.
  const std::string code = test::emailedCode("reset", email, 2);
  service->resetPassword(" " + code + " ", email, "third password 3");
  EXPECT_EQ(service->state(), AccountState::signedOut);
  EXPECT_EQ(service->notice(), "Your password was reset. Please sign in with the new one.");
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(recordText(), "<none>");
}

TEST_F(AccountServiceTest, DeleteAccount) {
  signInNewAccount();
  // A wrong password is reported as invalid, not unauthorized, and does not end the session.
  const SorviaException wrong = failureOf([&] { service->deleteAccount("not my password"); });
  EXPECT_EQ(wrong.kind(), SorviaFailureKind::invalid);
  EXPECT_EQ(service->state(), AccountState::signedIn);

  service->deleteAccount(test::kPassword);
  EXPECT_EQ(service->state(), AccountState::signedOut);
  EXPECT_EQ(service->notice(), "Your account was deleted.");
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(recordText(), "<none>");
  // Twelve hours would cover two checks; the log was cleared in signInNewAccount(), so empty means
  // none was sent.
  scheduler->advance(hours(12));
  EXPECT_TRUE(requestsTo("/me").empty());
}

TEST_F(AccountServiceTest, ProfileAndRefresh) {
  signInNewAccount();
  const int before = notifications.load();
  service->updateName("  Ada Lovelace ");
  EXPECT_EQ(requestsTo("/me").at(0).body, R"({"name":"Ada Lovelace"})");
  EXPECT_EQ(service->user()->name, "Ada Lovelace");
  EXPECT_NE(recordText().find("\"name\":\"Ada Lovelace\""), std::string::npos);
  EXPECT_EQ(notifications.load(), before + 1);

  server.clearRequests();
  service->refreshAccount();  // its own request, then the re-check
  EXPECT_EQ(requestsTo("/me").size(), 2u);
  EXPECT_EQ(service->state(), AccountState::signedIn);

  service->changePassword(test::kPassword, "another password 4");
  EXPECT_EQ(service->state(), AccountState::signedIn);
  const auto devices = service->devices();
  // createAccount verified this account under the name "Test PC"; exactly one entry may be marked
  // current, and it must carry the service's own device name.
  const auto current = std::count_if(devices.begin(), devices.end(), [](const SorviaDevice& d) { return d.current; });
  EXPECT_EQ(current, 1);
  EXPECT_NE(std::find_if(devices.begin(), devices.end(), [](const SorviaDevice& d) { return d.current && d.name == "Studio PC"; }),
            devices.end());
}

TEST_F(AccountServiceTest, SharesAndMailboxesGoThroughTheSession) {
  signInNewAccount();
  const std::string project = generatePrefixedId("prj_");
  service->putProjectShare("ABCD2345EFGH", "Cleo", "Wedding", "Summer", project);
  service->openMailbox(project, std::string(64, 'c'));
  // The server is handed "e30=", the Base64 of "{}", and readInbox() returns it decoded.
  test::serverHook("POST", "/__test/account/inbox", {{"project_id", project}, {"payload_base64", "e30="}});
  const auto items = service->readInbox(project);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].payload, "{}");
  service->acknowledgeInbox(project, items[0].id);
  service->putReview(project, 2, "review bytes");
  service->deleteReview(project, 2);
  // The review is already gone, so the second deletion gives the 404.
  EXPECT_EQ(failureOf([&] { service->deleteReview(project, 2); }).kind(), SorviaFailureKind::notFound);
  EXPECT_EQ(service->state(), AccountState::signedIn) << "a 404 leaves the session alone";
  service->deleteProjectShare(project);
}

// No restore() or sign-in has run, so the service is still loading; the policy is fetched all the
// same.
TEST_F(AccountServiceTest, VersionPolicyNeedsNoSession) {
  test::serverHook("POST", "/__test/account/app-version", {{"platform", "windows"}, {"latest", "1.2.0"}, {"minimum", "1.0.0"}});
  const SorviaAppVersion policy = service->appVersionInfo();
  EXPECT_EQ(policy.latest, "1.2.0");
  EXPECT_EQ(policy.minimum, "1.0.0");
  // The server is shared with later tests, so latest goes back to the version the program reports;
  // the hook gets no minimum here.
  test::serverHook("POST", "/__test/account/app-version", {{"platform", "windows"}, {"latest", "1.0.8+9"}});
}

}  // namespace
}  // namespace sorvia
