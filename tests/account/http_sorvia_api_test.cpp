// The server client against the development server over loopback HTTP: forced replies for
// the status and reader rules, the account module for whole conversations.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/account/http_sorvia_api.h"
#include "core/net/http_transport.h"
#include "core/util/base64.h"
#include "core/util/ids.h"
#include "tests/account/account_test_support.h"

namespace sorvia {
namespace {

using test::devServer;
using test::failureOf;

// The server process is shared by the whole test run, so it is reset before each test to drop what
// an earlier one left. The order of the fields matters: api is built from the address that server
// gives, so server must be declared first.
class HttpSorviaApiTest : public ::testing::Test {
 protected:
  void SetUp() override { server.reset(); }

  // The reply has to be set before the call is made. With it in place the token is not looked up,
  // which is why the made-up "tok" will do here and in the other tests with forced replies.
  SorviaException failureOfMe(const Json& forced) {
    server.forceReply("GET", "/api/v1/me", forced);
    return failureOf([&] { api.me("tok"); });
  }

  test::DevServerProcess& server = devServer();
  HttpSorviaApi api{server.apiBaseUrl()};
};

TEST_F(HttpSorviaApiTest, StatusTable) {
  struct Case {
    const char* name;
    Json forced;
    SorviaFailureKind kind;
    std::string message;
    FieldErrors fields;
  };
  // These two texts come from the client's own defaults, so the table proves which default is used
  // but not its wording. The wording is pinned as literals in TransportFailuresAreNetworkFailures
  // and ReplyReaders.
  const std::string network = defaultFailureMessage(SorviaFailureKind::network);
  const std::string problem = defaultFailureMessage(SorviaFailureKind::server);
  // In the 422 case with field errors, "name" has an empty list and "x" is no list, so both drop
  // out; "email" keeps its first text and the number 5 becomes "5". The first remaining field
  // error, "Taken.", then wins over the reply's general message. The successes at the end fail as
  // network because me() needs a JSON object holding a user, and none of them delivers one.
  const std::vector<Case> cases = {
      {"401 with message", {{"status", 401}, {"body", R"({"message":"Token expired."})"}}, SorviaFailureKind::unauthorized, "Token expired.", {}},
      {"401 without", {{"status", 401}, {"body", ""}}, SorviaFailureKind::unauthorized, "Please sign in again.", {}},
      {"403 with message", {{"status", 403}, {"body", R"({"message":"Blocked."})"}}, SorviaFailureKind::disabled, "Blocked.", {}},
      {"403 without", {{"status", 403}, {"body", "{}"}}, SorviaFailureKind::disabled,
       "This account has been disabled. Please contact support.", {}},
      {"404 with message", {{"status", 404}, {"body", R"({"message":"No such project."})"}}, SorviaFailureKind::notFound,
       "No such project.", {}},
      {"404 without", {{"status", 404}, {"body", "<html>gone</html>"}}, SorviaFailureKind::notFound, "Not found.", {}},
      {"422 field errors",
       {{"status", 422},
        {"body", R"({"message":"The given data was invalid.","errors":{"name":[],"email":["Taken.","Bad."],"age":[5],"x":"y"}})"}},
       SorviaFailureKind::invalid,
       "Taken.",
       {{"email", "Taken."}, {"age", "5"}}},
      {"422 message only", {{"status", 422}, {"body", R"({"message":"Nope.","errors":{"name":[]}})"}}, SorviaFailureKind::invalid, "Nope.", {}},
      {"422 bare", {{"status", 422}, {"body", ""}}, SorviaFailureKind::invalid, "Please check what you typed.", {}},
      {"429 ignores message", {{"status", 429}, {"body", R"({"message":"Slow down"})"}}, SorviaFailureKind::rateLimited,
       "Too many tries. Please wait a minute and try again.", {}},
      {"500 ignores message", {{"status", 500}, {"body", R"({"message":"boom"})"}}, SorviaFailureKind::server, problem, {}},
      {"400", {{"status", 400}, {"body", R"({"message":"bad"})"}}, SorviaFailureKind::server, problem, {}},
      {"302 not followed", {{"redirect", devServer().apiBaseUrl() + "/elsewhere"}}, SorviaFailureKind::server, problem, {}},
      {"204", {{"status", 204}, {"body", ""}}, SorviaFailureKind::network, network, {}},
      {"200 empty object", {{"status", 200}, {"body", "{}"}}, SorviaFailureKind::network, network, {}},
      {"200 html", {{"status", 200}, {"body", "<html><body>hi</body></html>"}, {"content_type", "text/html"}}, SorviaFailureKind::network,
       network, {}},
      {"200 array", {{"status", 200}, {"body", R"([{"user":{}}])"}}, SorviaFailureKind::network, network, {}},
      {"200 malformed UTF-8", {{"status", 200}, {"invalid_utf8", true}}, SorviaFailureKind::network, network, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SorviaException e = failureOfMe(c.forced);
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(e.fieldErrors(), c.fields);
  }
  // Nothing is reset between the cases, so the total equals the number of cases only if each call
  // sent exactly one request; a silent retry after a 500 or 429 would show up here.
  EXPECT_EQ(server.requestsTo("/api/v1/me").size(), cases.size());
  EXPECT_TRUE(server.requestsTo("/api/v1/elsewhere").empty()) << "a redirect must not be followed";
}

TEST_F(HttpSorviaApiTest, TransportFailuresAreNetworkFailures) {
  // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
  // fails and there is no status to interpret.
  HttpSorviaApi nowhere("http://127.0.0.1:1/api/v1");
  const SorviaException e = failureOf([&] { nowhere.appVersion("windows"); });
  EXPECT_EQ(e.kind(), SorviaFailureKind::network);
  EXPECT_EQ(e.message(), "Can't reach Sorvia. Check your internet connection and try again.");

  // The status is 200 and the body text would be a valid user, but the reply is cut short. It must
  // count as a failed connection and not as a success or a server fault.
  server.forceReply("GET", "/api/v1/me", {{"status", 200}, {"body", R"({"user":{"id":1}})"}, {"truncate", true}});
  EXPECT_EQ(failureOf([&] { api.me("tok"); }).kind(), SorviaFailureKind::network);
}

TEST_F(HttpSorviaApiTest, TrailingSlashesGoAndHeadersAreSent) {
  // Three slashes show that all trailing ones go, not just one. Were any left, the request would
  // miss the path /api/v1/me, and both the forced reply and the lookup below would fail.
  HttpSorviaApi slashed(server.apiBaseUrl() + "///");
  EXPECT_EQ(slashed.baseAddress(), server.apiBaseUrl());
  server.forceReply("GET", "/api/v1/me", {{"body", R"({"user":{"id":3,"username":"ada","name":"Ada","email":"a@x.test"}})"}});
  EXPECT_EQ(slashed.me("secret-token"), (SorviaUser{3, "ada", "Ada", "a@x.test"}));

  const auto requests = server.requestsTo("/api/v1/me");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json") << "sent also without a body";
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(requests[0].body, "");
}

// Each case forces a reply for its method and path, makes one client call and compares the
// recorded request with the table. What the call returns is ignored; it just must not throw.
TEST_F(HttpSorviaApiTest, EveryRequestHasItsMethodPathAndBody) {
  struct Case {
    const char* method;
    const char* path;
    std::function<void(HttpSorviaApi&)> call;
    std::string body;  // "" for none
    bool token;
  };
  // Bodies are compared as raw text, so the order of the keys counts too. The client's parameters
  // are mostly neighbouring strings in another order than the body's keys: login takes the device
  // name first but sends it last. Distinct values in each case make a swapped pair visible. The
  // review payload is built with an explicit length of 7 because it starts with a zero byte; its
  // bytes 00 01 62 79 74 65 73 give "AAFieXRlcw==" in base64.
  const std::vector<Case> cases = {
      {"POST", "/login", [](auto& a) { a.login("Studio PC", "ada", "pw 1"); },
       R"({"login":"ada","password":"pw 1","device_name":"Studio PC"})", false},
      {"POST", "/register", [](auto& a) { a.registerAccount("a@x.test", "Ada", "pw", "ada"); },
       R"({"name":"Ada","username":"ada","email":"a@x.test","password":"pw"})", false},
      {"POST", "/register/resend", [](auto& a) { a.resendCode("a@x.test"); }, R"({"email":"a@x.test"})", false},
      {"POST", "/register/verify", [](auto& a) { a.verifyRegistration("123456", "PC", "a@x.test"); },
       R"({"email":"a@x.test","code":"123456","device_name":"PC"})", false},
      {"POST", "/logout", [](auto& a) { a.logout("tok"); }, "", true},
      {"GET", "/me", [](auto& a) { a.me("tok"); }, "", true},
      {"PATCH", "/me", [](auto& a) { a.updateName("tok", "Ada L."); }, R"({"name":"Ada L."})", true},
      {"POST", "/devices", [](auto& a) { a.registerDevice("tok", "1.0.8+9", "inst_0123456789abcdef", "PC", "windows"); },
       R"({"installation_id":"inst_0123456789abcdef","name":"PC","platform":"windows","app_version":"1.0.8+9"})", true},
      {"GET", "/devices", [](auto& a) { a.devices("tok"); }, "", true},
      {"DELETE", "/devices/42", [](auto& a) { a.removeDevice("tok", 42); }, "", true},
      {"POST", "/password/change", [](auto& a) { a.changePassword("tok", "old", "new"); },
       R"({"current_password":"old","password":"new"})", true},
      {"POST", "/password/forgot", [](auto& a) { a.forgotPassword("a@x.test"); }, R"({"email":"a@x.test"})", false},
      {"POST", "/password/reset", [](auto& a) { a.resetPassword("654321", "a@x.test", "new"); },
       R"({"email":"a@x.test","code":"654321","password":"new"})", false},
      {"POST", "/account/delete", [](auto& a) { a.deleteAccount("tok", "pw"); }, R"({"password":"pw"})", true},
      {"GET", "/app-version", [](auto& a) { a.appVersion("windows"); }, "", false},
      {"PUT", "/projects/prj_1", [](auto& a) { a.putProjectShare("tok", "ABCD2345EFGH", "Cleo", "Wedding", "Summer", "prj_1"); },
       R"({"name":"Summer","customer_name":"Cleo","event_name":"Wedding","drive_link":null,"access_code":"ABCD2345EFGH","sent_at":null})",
       true},
      {"DELETE", "/projects/prj_1", [](auto& a) { a.deleteProjectShare("tok", "prj_1"); }, "", true},
      {"PUT", "/mailboxes/prj_1", [](auto& a) { a.openMailbox("tok", "prj_1", "ab12"); }, R"({"secret_hash":"ab12"})", true},
      {"GET", "/mailboxes/prj_1/inbox", [](auto& a) { a.readInbox("tok", "prj_1"); }, "", true},
      {"DELETE", "/mailboxes/prj_1/inbox/7", [](auto& a) { a.acknowledgeInbox("tok", "prj_1", 7); }, "", true},
      {"PUT", "/mailboxes/prj_1/reviews/3", [](auto& a) { a.putReview("tok", std::string("\0\1bytes", 7), "prj_1", 3); },
       R"({"payload":"AAFieXRlcw=="})", true},
      {"DELETE", "/mailboxes/prj_1/reviews/3", [](auto& a) { a.deleteReview("tok", "prj_1", 3); }, "", true},
  };
  // One reply that satisfies every reader.
  const Json reply = {{"body", R"({"token":"t","user":{"id":1},"devices":[],"items":[]})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const std::string path = std::string("/api/v1") + c.path;
    // Clearing first lets the count below cover this call alone. It takes in requests to all
    // paths, so an extra request to some other address fails the case as well.
    server.clearRequests();
    server.forceReply(c.method, path, reply);
    c.call(api);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    // The recorded path leaves out the query, which is kept in a field of its own;
    // AppVersionAsksForThePlatform checks that one.
    EXPECT_EQ(requests[0].path, path);
    EXPECT_EQ(requests[0].body, c.body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // Calls without a token must leave the header out altogether; an empty one would fail here.
    EXPECT_EQ(requests[0].hasHeader("Authorization"), c.token);
    if (c.token) {
      EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
    }
  }
  EXPECT_EQ(server.requestsTo("/api/v1/app-version").size(), 0u);  // cleared per case
}

TEST_F(HttpSorviaApiTest, AppVersionAsksForThePlatform) {
  // Texts are trimmed, an empty text ("minimum") and a missing key (the download address) both
  // read as absent, and the unknown key "x" does no harm.
  server.forceReply("GET", "/api/v1/app-version", {{"body", R"({"latest":" 1.1.0 ","minimum":"","notes":"  Fixes  ","x":1})"}});
  const SorviaAppVersion policy = api.appVersion("windows");
  EXPECT_EQ(policy.latest, "1.1.0");
  EXPECT_FALSE(policy.minimum);
  EXPECT_FALSE(policy.downloadUrl);
  EXPECT_EQ(policy.notes, "Fixes");
  ASSERT_EQ(server.requestsTo("/api/v1/app-version").size(), 1u);
  EXPECT_EQ(server.requestsTo("/api/v1/app-version")[0].query, "platform=windows");
}

// A reply nested deeper than any reader allows, or holding a NUL, is never a crash, whatever
// the server or what stands between sends. A success whose object we cannot read is the
// server's fault; what is no object at all reads as no usable reply.
TEST(InterpretSorviaResponse, ABodyNoReaderAllows) {
  // With 200000 levels, a parser that calls itself for each bracket could run out of stack, which
  // would end the test process instead of failing one check.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // The leading space shows that blanks before the brace do not stop the body from counting as an
  // object, so this one is reported as server where the bare array is network.
  const std::string deepMember = R"( {"token":)" + deep + R"(,"user":{"id":1}})";
  // The zero byte is appended as a single character because a string built from a plain literal
  // would end at it. A body holding one is treated as no object, although it begins with a brace.
  const std::string nul = std::string(R"({"token":"a)") + '\0' + R"("})";
  const struct {
    const char* name;
    std::string body;
    SorviaFailureKind onSuccess;
  } cases[] = {
      {"nested array", deep, SorviaFailureKind::network},
      {"object with a nested member", deepMember, SorviaFailureKind::server},
      {"NUL", nul, SorviaFailureKind::network},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The interpreter is called directly, with no server involved. With status 200 the body
    // decides the kind; with 500 the status decides, and an unreadable body must not change that.
    EXPECT_EQ(failureOf([&] { interpretSorviaResponse({200, c.body}); }).kind(), c.onSuccess);
    EXPECT_EQ(failureOf([&] { interpretSorviaResponse({500, c.body}); }).kind(), SorviaFailureKind::server);
  }
}

TEST_F(HttpSorviaApiTest, ReplyReaders) {
  // The first device has a blank name, which becomes the placeholder, and the text "true", which
  // is not the boolean and so reads as false. The bare 5 is no object and is skipped, leaving two
  // devices. The id 2.0 is accepted as the whole number 2.
  server.forceReply("GET", "/api/v1/devices",
                    {{"body", R"({"devices":[{"id":1,"name":"  ","current":"true"},5,)"
                              R"({"id":2.0,"name":"PC","platform":"windows","current":true,"last_seen_at":"2024-05-01T10:20:30Z"}]})"}});
  const auto devices = api.devices("tok");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "Unnamed device");
  EXPECT_FALSE(devices[0].current);
  EXPECT_EQ(devices[1].id, 2);
  EXPECT_TRUE(devices[1].current);
  EXPECT_TRUE(devices[1].lastSeen);

  // Of three entries one survives: the first has its id as text, the second a payload that does
  // not decode. Bad inbox entries are dropped one by one so that a single one cannot block the
  // rest, and "aGk=" decodes to "hi".
  server.forceReply("GET", "/api/v1/mailboxes/prj_1/inbox",
                    {{"body", R"({"items":[{"id":"1","payload":"aGk="},{"id":2,"payload":"not base64"},{"id":3,"payload":"aGk=","x":0}]})"}});
  EXPECT_EQ(api.readInbox("tok", "prj_1"), (std::vector<InboxItem>{{3, "hi"}}));

  struct Missing {
    const char* method;
    const char* path;
    const char* body;
    std::function<void()> call;
  };
  // Here a required part is missing or has the wrong type, and the whole reply is refused. Note
  // the difference between the lists: a device whose id is text fails the entire call, whereas an
  // inbox entry with such an id was merely skipped above.
  const std::vector<Missing> missing = {
      {"GET", "/api/v1/devices", R"({"devices":{}})", [&] { api.devices("tok"); }},
      {"GET", "/api/v1/devices", R"({"devices":[{"id":"x"}]})", [&] { api.devices("tok"); }},
      {"GET", "/api/v1/mailboxes/prj_1/inbox", R"({"ok":true})", [&] { api.readInbox("tok", "prj_1"); }},
      {"POST", "/api/v1/login", R"({"token":5,"user":{"id":1}})", [&] { api.login("PC", "a", "b"); }},
      {"POST", "/api/v1/login", R"({"token":"t"})", [&] { api.login("PC", "a", "b"); }},
      {"POST", "/api/v1/register/verify", R"({"token":"t","user":{"id":"1"}})", [&] { api.verifyRegistration("1", "PC", "a"); }},
      {"PATCH", "/api/v1/me", R"({"name":"x"})", [&] { api.updateName("tok", "x"); }},
  };
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.body);
    server.forceReply(m.method, m.path, {{"body", m.body}});
    // All these replies have a success status, so the failure comes from the reader. It is
    // reported as a server fault with the default message, not as a network failure.
    const SorviaException e = failureOf(m.call);
    EXPECT_EQ(e.kind(), SorviaFailureKind::server);
    EXPECT_EQ(e.message(), "Sorvia had a problem. Please try again in a little while.");
  }
}

// Whole conversations with the in-memory account server.
TEST_F(HttpSorviaApiTest, AccountLifecycleAgainstTheServer) {
  const std::string email = test::uniqueEmail();
  const std::string username = test::usernameFor(email);
  // This goes through registration, the e-mailed code and its verification, so the session below
  // is one that the server really issued.
  const SorviaSession first = test::createAccount(api, email, "Ada Tester");
  EXPECT_FALSE(first.token.empty());
  EXPECT_EQ(first.user.email, email);
  EXPECT_EQ(api.me(first.token).name, "Ada Tester");
  EXPECT_EQ(api.updateName(first.token, "Ada L.").name, "Ada L.");

  // The user name is changed so that the address is the one thing already taken; otherwise the
  // first field error might be about the name.
  const SorviaException taken = failureOf([&] { api.registerAccount(email, "Other", test::kPassword, "other_" + username); });
  EXPECT_EQ(taken.kind(), SorviaFailureKind::invalid);
  EXPECT_EQ(taken.fieldErrors().at(0).first, "email");

  // This sign-in uses the user name and the later ones the e-mail address, so both forms of login
  // are covered.
  const SorviaSession second = api.login("Laptop", username, test::kPassword);
  api.registerDevice(second.token, "1.0.8+9", "0123456789abcdef0123456789abcdef", "Laptop", "windows");
  auto devices = api.devices(second.token);
  ASSERT_EQ(devices.size(), 2u);
  // Which device is current depends on the token that asks. The list was read with the second
  // session's token, so "Laptop" must be the marked one, with the platform that registerDevice has
  // just sent.
  const auto current = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.current; });
  ASSERT_NE(current, devices.end());
  EXPECT_EQ(current->name, "Laptop");
  EXPECT_EQ(current->platform, "windows");

  // Removing the first session's device ends that session.
  const auto other = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return !d.current; });
  api.removeDevice(second.token, other->id);
  EXPECT_EQ(failureOf([&] { api.me(first.token); }).kind(), SorviaFailureKind::unauthorized);
  // Removing the same device again is an error, not a silent success. The id is still at hand
  // because the list is a local copy.
  EXPECT_EQ(failureOf([&] { api.removeDevice(second.token, other->id); }).kind(), SorviaFailureKind::notFound);

  // A wrong current password is a field error and not unauthorized, so a caller can tell a typing
  // mistake from a session that has ended.
  const SorviaException wrong = failureOf([&] { api.changePassword(second.token, "not it", "new password 2"); });
  EXPECT_EQ(wrong.kind(), SorviaFailureKind::invalid);
  EXPECT_EQ(wrong.fieldErrors().at(0).first, "current_password");
  api.changePassword(second.token, test::kPassword, "new password 2");
  EXPECT_EQ(api.me(second.token).id, first.user.id) << "a password change keeps the session";

  api.forgotPassword(email);
  // The address is new in this test, so the first reset code for it is the right one. emailedCode
  // waits for the server's output, as the code may show up there after forgotPassword has
  // returned.
  api.resetPassword(test::emailedCode("reset", email), email, "third password 3");
  EXPECT_EQ(failureOf([&] { api.me(second.token); }).kind(), SorviaFailureKind::unauthorized) << "a reset ends every session";
  const SorviaSession third = api.login("PC", email, "third password 3");
  api.logout(third.token);
  EXPECT_EQ(failureOf([&] { api.me(third.token); }).kind(), SorviaFailureKind::unauthorized);

  // The logout ended the third session, and deleting the account needs a live one, hence another
  // sign-in.
  const SorviaSession fourth = api.login("PC", email, "third password 3");
  // The refused try must leave both account and session intact, because the next line deletes the
  // account with the same token.
  EXPECT_EQ(failureOf([&] { api.deleteAccount(fourth.token, "wrong"); }).kind(), SorviaFailureKind::invalid);
  api.deleteAccount(fourth.token, "third password 3");
  // Signing in to a deleted account fails as invalid input, not as notFound or unauthorized.
  EXPECT_EQ(failureOf([&] { api.login("PC", email, "third password 3"); }).kind(), SorviaFailureKind::invalid);
}

TEST_F(HttpSorviaApiTest, RegistrationCodeCanBeResentAndAWrongOneIsRefused) {
  const std::string email = test::uniqueEmail();
  api.registerAccount(email, "Ada", test::kPassword, test::usernameFor(email));
  const std::string firstCode = test::emailedCode("register", email);
  EXPECT_EQ(firstCode.size(), 6u);
  api.resendCode(email);
  // The 2 asks for the second code sent to this address; the default of 1 would return the first
  // code again.
  const std::string code = test::emailedCode("register", email, 2);
  // If the two codes were equal, the refusal checked next would say nothing about old codes.
  EXPECT_NE(code, firstCode);
  // The old code is tried before the new one, so this also shows that a refused try does not use
  // up the valid code.
  const SorviaException e = failureOf([&] { api.verifyRegistration(firstCode, "PC", email); });
  EXPECT_EQ(e.kind(), SorviaFailureKind::invalid);
  EXPECT_EQ(e.fieldErrors().at(0).first, "code");
  EXPECT_EQ(api.verifyRegistration(code, "PC", email).user.email, email);
}

TEST_F(HttpSorviaApiTest, DisabledAccountsAndRevokedTokens) {
  const std::string email = test::uniqueEmail();
  const SorviaSession session = test::createAccount(api, email);
  const SorviaSession other = api.login("PC", email, test::kPassword);
  // Just one of the account's two sessions is revoked. The other one must go on working, which the
  // me() call with the first token confirms.
  test::serverHook("POST", "/__test/account/revoke", {{"token", other.token}});
  EXPECT_EQ(failureOf([&] { api.me(other.token); }).kind(), SorviaFailureKind::unauthorized);
  EXPECT_EQ(api.me(session.token).email, email);

  // Disabling hits the account and not a token: the session that has just worked now fails as
  // disabled instead of unauthorized. The message is the server's own and differs from the
  // client's default for a 403.
  test::serverHook("POST", "/__test/account/disable", {{"login", email}});
  const SorviaException e = failureOf([&] { api.me(session.token); });
  EXPECT_EQ(e.kind(), SorviaFailureKind::disabled);
  EXPECT_EQ(e.message(), "Your account is disabled.");
}

TEST_F(HttpSorviaApiTest, ProjectSharesAndMailboxes) {
  const SorviaSession session = test::createAccount(api, test::uniqueEmail());
  const std::string project = generatePrefixedId("prj_");
  api.putProjectShare(session.token, "ABCD2345EFGH", "Cleo", "Wedding", "Summer", project);
  api.deleteProjectShare(session.token, project);
  // The share is already gone, so a second delete reports notFound; callers that repeat a delete
  // have to expect that.
  EXPECT_EQ(failureOf([&] { api.deleteProjectShare(session.token, project); }).kind(), SorviaFailureKind::notFound);

  // This has to come before openMailbox, since it shows that reading a mailbox nobody has opened
  // is notFound and not an empty list.
  EXPECT_EQ(failureOf([&] { api.readInbox(session.token, project); }).kind(), SorviaFailureKind::notFound);
  api.openMailbox(session.token, project, std::string(64, 'e'));
  // The hook plays the sender, for which the client has no call. It takes the payload as base64,
  // and readInbox must hand back the decoded bytes under the id that the hook returned.
  const Json pushed = test::serverHook("POST", "/__test/account/inbox",
                                       {{"project_id", project}, {"payload_base64", base64Encode("{\"doc\":1}")}});
  const auto items = api.readInbox(session.token, project);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, pushed["id"].get<std::int64_t>());
  EXPECT_EQ(items[0].payload, "{\"doc\":1}");
  api.acknowledgeInbox(session.token, project, items[0].id);
  // Acknowledging removes the entry but leaves the mailbox open: the answer is now an empty list,
  // where an unopened mailbox gave notFound.
  EXPECT_TRUE(api.readInbox(session.token, project).empty());

  // The length 9 is given because the payload starts with a zero byte: two raw bytes, a space and
  // the six letters of "review". The 0xff byte is not valid UTF-8, so the payload has to travel as
  // bytes and not as text.
  api.putReview(session.token, std::string("\x00\xff review", 9), project, 1);
  api.deleteReview(session.token, project, 1);
  // Reviews are kept by round. Round 1 was stored and deleted, and round 2 was never stored, so
  // deleting it finds nothing.
  EXPECT_EQ(failureOf([&] { api.deleteReview(session.token, project, 2); }).kind(), SorviaFailureKind::notFound);
}

TEST_F(HttpSorviaApiTest, TheServerSigningRequestNeedsALiveSession) {
  const SorviaSession session = test::createAccount(api, test::uniqueEmail());
  // SorviaApi has no signing operation, so the request is built by hand and sent straight through
  // the transport. That also gives the bare status, which the client would have turned into an
  // exception.
  auto sign = [&](const std::string& token) {
    HttpRequest request{"POST", server.apiBaseUrl() + "/packages/sign",
                        {{"Authorization", "Bearer " + token}, {"X-Project-Id", "prj_1"}, {"X-Package-Id", "pkg_1"}},
                        std::string("{\"manifest\":1}")};
    return httpExchange(request).status;
  };
  EXPECT_EQ(sign(session.token), 200);
  // The two requests differ in nothing but the token, so the 401 can come from the session check
  // alone.
  EXPECT_EQ(sign("made-up"), 401);
}

}  // namespace
}  // namespace sorvia
