#pragma once
// State shared by the modules of the development server, and the generic test hooks that
// apply to every route.
//
// Test hooks (JSON over HTTP, under /__test/; these paths are never logged or forced):
//   POST   /__test/force     {"method","path", and optionally "status" (default 200), "body",
//                             "content_type" (default application/json), "stall_ms" (wait
//                             before the reply head), "body_stall_ms" (wait after the head
//                             and the first half of the body), "redirect" (a Location; status
//                             defaults to 302), "invalid_utf8" (body bytes that are not
//                             UTF-8), "truncate" (close the connection before the announced
//                             body length is sent)}
//                            queues one reply for the next request of that method and path;
//                            the route's own handler does not run for it.
//   GET    /__test/requests  the request log: [{"method","path","query","headers":[[n,v]..],
//                            "body_base64"}] in arrival order
//   DELETE /__test/requests  clears the log
//   POST   /__test/reset     clears the log and every queued reply
//
// Every member may be called from any of the server's threads.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>

namespace devserver {

// Path prefix of the account server's API (the application's API base ends in it).
inline constexpr const char* kApiBasePath = "/api/v1";

struct ForcedReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  int stallMs = 0;
  int bodyStallMs = 0;
  std::optional<std::string> redirect;
  bool invalidUtf8 = false;
  bool truncate = false;
};

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class DevServer {
 public:
  using TokenCheck = std::function<bool(const std::string& token)>;

  DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Installs the request log, the forced replies and the /__test/ routes on a server. main()
  // calls it once per listening server, before the modules.
  void installTestHooks(httplib::Server& server);

  // The bearer token of the request's "Authorization: Bearer <token>" header, when any.
  static std::optional<std::string> bearerToken(const httplib::Request& request);

  // Whether a bearer token belongs to a live session. Until a module that owns sessions
  // replaces the check, any non-empty token is accepted.
  bool isTokenAccepted(const std::string& token) const;
  void setTokenCheck(TokenCheck check);

  // Asked for on the command line before the modules are installed: a signed-up account to
  // sign in with at once, for running the application by hand.
  void requestDemoAccount() { demoAccount_ = true; }
  bool demoAccountRequested() const { return demoAccount_; }

  void forceReply(const std::string& method, const std::string& path, ForcedReply reply);
  std::vector<LoggedRequest> requestLog() const;
  void clearRequestLog();
  void reset();

 private:
  std::optional<ForcedReply> takeForcedReply(const std::string& method, const std::string& path);
  void record(const httplib::Request& request, const std::string& path);

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::deque<ForcedReply>> forced_;
  std::vector<LoggedRequest> log_;
  TokenCheck tokenCheck_;
  bool demoAccount_ = false;
};

}  // namespace devserver
