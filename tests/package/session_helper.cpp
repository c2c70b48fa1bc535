/*
 * Creates an account on a running development server and turns it into a session token.
 * Registering over HTTP makes the server print an e-mail code, which is picked out of its output
 * and posted to the verify path; that reply carries the token.
 */
#include "tests/package/session_helper.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/net/http_transport.h"
#include "core/util/json.h"

namespace sorvia::test {

namespace {

Json post(DevServerProcess& server, const std::string& path, const Json& body) {
  const HttpReply reply = httpExchange(
      {"POST", server.apiBaseUrl() + path, {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
       toCompactJson(body)});
  // Integer division keeps the hundreds digit: 200 to 299 give 2 and pass, 302 gives 3 and throws.
  if (reply.status / 100 != 2) throw std::runtime_error(path + " answered " + std::to_string(reply.status) + ": " + reply.body);
  return Json::parse(reply.body);
}

}  // namespace

std::string signInNewAccount(DevServerProcess& server) {
  static std::atomic<int> counter{0};
  // Counter and port keep names distinct: the first call, on port 8080, gives pkg0_8080.
  const std::string user = "pkg" + std::to_string(counter++) + "_" + std::to_string(server.port());
  const std::string email = user + "@example.test";
  post(server, "/register", {{"name", "Packager"}, {"username", user}, {"email", email}, {"password", "password123"}});
  const std::string prefix = "email-code register " + email + " ";
  std::string code;
  // The server prints the code before it answers; the output reader may lag a moment.
  while (code.empty()) {
    for (const auto& line : server.outputLines()) {
      if (line.rfind(prefix, 0) == 0) code = line.substr(prefix.size());
    }
    if (code.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Json session = post(server, "/register/verify", {{"email", email}, {"code", code}, {"device_name", "test"}});
  return session.at("token").get<std::string>();
}

}  // namespace sorvia::test
