/*
 * Lets a test script the replies of an httplib server and inspect its traffic. The pre-routing
 * hook takes a queued reply for the request's method and path, parks it in thread-local state and
 * rewrites the path so that the forced handler answers; the post-routing hook then logs the
 * request under its original path. Queues, log and token check are shared between threads under
 * mutex_, whereas a parked reply belongs to the thread serving the request. Requests under
 * /__test/ read or edit the shared state and are themselves neither forced nor logged.
 */
#include "tools/devserver/devserver.h"

#include <chrono>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/util/base64.h"

namespace devserver {

namespace {

constexpr const char* kTestPrefix = "/__test/";
constexpr const char* kForcedRoute = "/__test/forced-reply";

// The pre-routing handler sees the request before its body is read, so a forced reply is
// parked here and the request is steered to kForcedRoute, whose handler runs after the body
// arrived. One request is served start to finish on one thread.
thread_local std::optional<ForcedReply> tForced;
thread_local std::optional<std::string> tOriginalPath;

bool isTestPath(const std::string& path) { return path.rfind(kTestPrefix, 0) == 0; }

void sleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void replyJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Stalls first, so the whole reply including its head is delayed, then picks a plain body or a
// content provider.
void applyForced(const ForcedReply& forced, httplib::Response& res) {
  sleepMs(forced.stallMs);
  // invalidUtf8 replaces any configured body. 0xff and 0xfe never occur in UTF-8, and 0xc3 needs a
  // continuation byte, which 0x28 is not.
  std::string body = forced.invalidUtf8 ? std::string("{\"message\":\"\xff\xfe\xc3\x28\"}") : forced.body;
  res.status = forced.status;
  if (forced.redirect) {
    res.set_header("Location", *forced.redirect);
  }
  if (forced.bodyStallMs <= 0 && !forced.truncate) {
    res.set_content(body, forced.contentType);
    return;
  }
  // The 16 extra bytes are never sent: a truncated 5-byte body is announced as 21, so the client
  // is still waiting when the connection drops.
  const size_t announced = body.size() + (forced.truncate ? 16 : 0);
  // The provider runs after this function has returned, so it must own the body; the shared_ptr
  // lets copies of the lambda share one buffer.
  auto bytes = std::make_shared<std::string>(std::move(body));
  const int stall = forced.bodyStallMs;
  const bool truncate = forced.truncate;
  res.set_content_provider(
      announced, forced.contentType,
      [bytes, stall, truncate](size_t offset, size_t, httplib::DataSink& sink) {
        // The first call writes everything: 5 bytes go out as 2, then the stall, then 3. An empty
        // body skips both writes.
        if (offset == 0) {
          const size_t half = bytes->size() / 2;
          if (half > 0 && !sink.write(bytes->data(), half)) return false;
          sleepMs(stall);
          const size_t rest = bytes->size() - half;
          if (rest > 0 && !sink.write(bytes->data() + half, rest)) return false;
          return !truncate;  // false drops the connection short of the announced length
        }
        return false;
      });
}

// A field of the wrong JSON type makes nlohmann throw; that becomes nullopt with the message in
// error, so nothing half-read gets queued.
std::optional<ForcedReply> forcedFromJson(const nlohmann::json& j, std::string& error) {
  ForcedReply f;
  try {
    // An explicit status wins even beside a redirect; only the default depends on it.
    f.status = j.value("status", j.contains("redirect") ? 302 : 200);
    f.body = j.value("body", std::string());
    f.contentType = j.value("content_type", std::string("application/json"));
    f.stallMs = j.value("stall_ms", 0);
    f.bodyStallMs = j.value("body_stall_ms", 0);
    if (j.contains("redirect")) f.redirect = j.at("redirect").get<std::string>();
    f.invalidUtf8 = j.value("invalid_utf8", false);
    f.truncate = j.value("truncate", false);
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  return f;
}

}  // namespace

DevServer::DevServer() : tokenCheck_([](const std::string& token) { return !token.empty(); }) {}

std::optional<std::string> DevServer::bearerToken(const httplib::Request& request) {
  const std::string value = request.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  // The scheme is matched case-sensitively and the token must not be empty: "Bearer abc" gives
  // "abc", "Bearer " alone gives nothing.
  if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return value.substr(prefix.size());
}

bool DevServer::isTokenAccepted(const std::string& token) const {
  // Copied under the lock but called outside it, so a check may call back into this object without
  // deadlocking on the non-recursive mutex.
  TokenCheck check;
  {
    std::lock_guard lock(mutex_);
    check = tokenCheck_;
  }
  return check(token);
}

void DevServer::setTokenCheck(TokenCheck check) {
  std::lock_guard lock(mutex_);
  tokenCheck_ = std::move(check);
}

void DevServer::forceReply(const std::string& method, const std::string& path, ForcedReply reply) {
  std::lock_guard lock(mutex_);
  forced_[{method, path}].push_back(std::move(reply));
}

// Replies for one method and path come out in the order they were queued, each used once. Finding
// and removing happen under one lock, so two concurrent requests cannot take the same reply.
std::optional<ForcedReply> DevServer::takeForcedReply(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = forced_.find({method, path});
  if (it == forced_.end() || it->second.empty()) return std::nullopt;
  ForcedReply reply = std::move(it->second.front());
  it->second.pop_front();
  if (it->second.empty()) forced_.erase(it);
  return reply;
}

std::vector<LoggedRequest> DevServer::requestLog() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void DevServer::clearRequestLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// Leaves the token check and the demo account flag as they are.
void DevServer::reset() {
  std::lock_guard lock(mutex_);
  log_.clear();
  forced_.clear();
}

void DevServer::record(const httplib::Request& request, const std::string& path) {
  LoggedRequest entry;
  entry.method = request.method;
  entry.path = path;
  // Read from target because path carries no query, and target stays untouched when a forced
  // request's path is rewritten. The query is kept undecoded.
  const auto q = request.target.find('?');
  if (q != std::string::npos) entry.query = request.target.substr(q + 1);
  for (const auto& [name, value] : request.headers) {
    // httplib adds these for its own bookkeeping; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    entry.headers.emplace_back(name, value);
  }
  entry.body = request.body;
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

void DevServer::installTestHooks(httplib::Server& server) {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    // Threads serve many requests, so leftovers from an earlier one must go before any return
    // below; otherwise a direct call to the forced route could replay an old reply.
    tForced.reset();
    tOriginalPath.reset();
    if (isTestPath(req.path)) return httplib::Server::HandlerResponse::Unhandled;
    if (auto forced = takeForcedReply(req.method, req.path)) {
      tForced = std::move(forced);
      tOriginalPath = req.path;
      // The request object is the server's own, not const; only the handler sees it this way.
      const_cast<httplib::Request&>(req).path = kForcedRoute;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Runs after the handler and before the reply is written, so a client that got its reply
  // finds its request in the log.
  server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    const std::string path = tOriginalPath ? *tOriginalPath : req.path;
    tOriginalPath.reset();
    if (!isTestPath(path)) record(req, path);
  });

  auto forcedHandler = [](const httplib::Request&, httplib::Response& res) {
    if (tForced) applyForced(*tForced, res);
  };
  server.Get(kForcedRoute, forcedHandler);
  server.Post(kForcedRoute, forcedHandler);
  server.Put(kForcedRoute, forcedHandler);
  server.Patch(kForcedRoute, forcedHandler);
  server.Delete(kForcedRoute, forcedHandler);
  server.Options(kForcedRoute, forcedHandler);

  server.Post("/__test/force", [this](const httplib::Request& req, httplib::Response& res) {
    // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
    // gets the 400 below.
    const auto j = nlohmann::json::parse(req.body, nullptr, false);
    if (!j.is_object() || !j.contains("method") || !j["method"].is_string() || !j.contains("path") ||
        !j["path"].is_string()) {
      replyJson(res, 400, {{"error", "expected an object with method and path"}});
      return;
    }
    std::string error;
    auto forced = forcedFromJson(j, error);
    if (!forced) {
      replyJson(res, 400, {{"error", error}});
      return;
    }
    forceReply(j["method"].get<std::string>(), j["path"].get<std::string>(), std::move(*forced));
    replyJson(res, 200, {{"ok", true}});
  });

  server.Get("/__test/requests", [this](const httplib::Request&, httplib::Response& res) {
    nlohmann::json out = nlohmann::json::array();
    // Iterates over a copy of the log, so the mutex is not held while the JSON is built.
    for (const LoggedRequest& r : requestLog()) {
      nlohmann::json headers = nlohmann::json::array();
      // As headers is already an array, the braces append a two-element [name, value] array;
      // repeated header names stay separate entries.
      for (const auto& [name, value] : r.headers) headers.push_back({name, value});
      out.push_back({{"method", r.method},
                     {"path", r.path},
                     {"query", r.query},
                     {"headers", headers},
                     {"body_base64", sorvia::base64Encode(r.body)}});
    }
    replyJson(res, 200, out);
  });

  server.Delete("/__test/requests", [this](const httplib::Request&, httplib::Response& res) {
    clearRequestLog();
    replyJson(res, 200, {{"ok", true}});
  });

  server.Post("/__test/reset", [this](const httplib::Request&, httplib::Response& res) {
    reset();
    replyJson(res, 200, {{"ok", true}});
  });
}

}  // namespace devserver
