// The HTTP transport against the development server over loopback.

#include "core/net/http_transport.h"

#include <gtest/gtest.h>

#include "tests/support/devserver_process.h"
#include "tests/support/unlistened_port.h"

namespace sorvia {
namespace {

using test::DevServerProcess;

class HttpTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new DevServerProcess(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { server_->reset(); }

  static std::string url(const std::string& path) { return server_->baseUrl() + path; }

  static DevServerProcess* server_;
};

DevServerProcess* HttpTransportTest::server_ = nullptr;

TEST_F(HttpTransportTest, SendsExactlyTheGivenHeadersAndBody) {
  // Large enough that libcurl would otherwise ask for "Expect: 100-continue".
  const std::string body(200 * 1024, 'm');
  server_->forceReply("POST", "/echo", {{"status", 201}, {"body", "{\"ok\":1}"}});
  const HttpReply reply = httpExchange(
      {"POST", url("/echo"), {{"Content-Type", "application/octet-stream"}, {"X-Project-Id", "prj_1"}}, body});
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.body, "{\"ok\":1}");

  const auto logged = server_->requestsTo("/echo");
  ASSERT_EQ(logged.size(), 1u);
  const auto& r = logged[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(r.header("X-Project-Id"), "prj_1");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
  EXPECT_FALSE(r.hasHeader("Expect"));
  EXPECT_FALSE(r.hasHeader("Accept"));
  EXPECT_FALSE(r.hasHeader("User-Agent"));
}

TEST_F(HttpTransportTest, MethodsAndBodies) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::string expectedLength;  // "" when no Content-Length is expected
  };
  const Case cases[] = {
      {"GET", std::nullopt, ""},
      {"DELETE", std::nullopt, ""},
      {"POST", std::nullopt, "0"},  // a POST without body still says it has none
      {"PUT", std::string("{\"a\":1}"), "7"},
      {"PATCH", std::string("{\"name\":\"x\"}"), "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    server_->clearRequests();
    server_->forceReply(c.method, "/m", {{"body", "{}"}});
    EXPECT_EQ(httpExchange({c.method, url("/m"), {}, c.body}).status, 200);
    const auto logged = server_->requestsTo("/m");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, c.method);
    EXPECT_EQ(logged[0].body, c.body.value_or(""));
    EXPECT_EQ(logged[0].header("Content-Length"), c.expectedLength);
  }
}

TEST_F(HttpTransportTest, RedirectIsReturnedNotFollowed) {
  server_->forceReply("GET", "/old", {{"redirect", url("/new")}, {"status", 302}});
  const HttpReply reply = httpExchange({"GET", url("/old"), {}, std::nullopt});
  EXPECT_EQ(reply.status, 302);
  EXPECT_TRUE(server_->requestsTo("/new").empty());
}

TEST_F(HttpTransportTest, FailuresAreClassified) {
  struct Case {
    const char* name;
    Json force;
    HttpLimits limits;
    HttpFailureKind kind;
  };
  HttpLimits shortHead;
  shortHead.head = std::chrono::milliseconds(200);
  HttpLimits shortBody;
  shortBody.body = std::chrono::milliseconds(200);
  HttpLimits smallCap;
  smallCap.maxBodyBytes = 10;
  const Case cases[] = {
      {"invalid UTF-8 body", {{"invalid_utf8", true}}, {}, HttpFailureKind::invalidBody},
      {"body over the cap", {{"body", std::string(11, 'x')}}, smallCap, HttpFailureKind::invalidBody},
      {"stalled reply head", {{"stall_ms", 3000}}, shortHead, HttpFailureKind::timeout},
      {"stalled body", {{"body", "{\"a\":\"bcdef\"}"}, {"body_stall_ms", 3000}}, shortBody, HttpFailureKind::timeout},
      {"truncated body", {{"body", "{\"a\":1}"}, {"truncate", true}}, {}, HttpFailureKind::protocol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->forceReply("GET", "/fail", c.force);
    try {
      httpExchange({"GET", url("/fail"), {}, std::nullopt}, c.limits);
      ADD_FAILURE() << "no failure";
    } catch (const HttpTransportError& e) {
      EXPECT_EQ(httpFailureKindName(e.kind()), httpFailureKindName(c.kind)) << e.what();
    }
  }
}

TEST_F(HttpTransportTest, WithinTheLimitsASlowReplyStillArrives) {
  server_->forceReply("GET", "/slow", {{"body", "{\"a\":1}"}, {"stall_ms", 300}, {"body_stall_ms", 300}});
  EXPECT_EQ(httpExchange({"GET", url("/slow"), {}, std::nullopt}).body, "{\"a\":1}");
}

TEST(HttpTransportErrors, RefusedConnectionIsASocketError) {
  const test::UnlistenedPort refusing;
  const std::string address = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/x";
  try {
    httpExchange({"GET", address, {}, std::nullopt});
    FAIL() << "no failure";
  } catch (const HttpTransportError& e) {
    EXPECT_EQ(e.kind(), HttpFailureKind::socket) << e.what();
  }
}

TEST(HttpTransportErrors, RefusesBadRequestsBeforeSending) {
  EXPECT_THROW(httpExchange({"GET", "file:///etc/passwd", {}, std::nullopt}), std::invalid_argument);
  EXPECT_THROW(httpExchange({"GET", "http://127.0.0.1:1/", {{"X-A", "1\r\nX-B: 2"}}, std::nullopt}),
               std::invalid_argument);
  EXPECT_THROW(httpExchange({"GET", "http://127.0.0.1:1/", {{"Bad Name", "1"}}, std::nullopt}), std::invalid_argument);
}

}  // namespace
}  // namespace sorvia
