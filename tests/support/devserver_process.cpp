/*
 * Gives tests a running devserver, either started here as a child process or attached to through
 * the output file named in SORVIA_DEVSERVER_OUTPUT, and steers it over HTTP hooks under /__test.
 * Both ways learn the ports from the server's "listening" line before any URL can be built. With a
 * child, a reader thread then drains the pipe into lines_, which it shares with outputLines()
 * under mutex_. When attached there is no child and no thread, and the file is read anew on each
 * request for lines.
 */
#include "tests/support/devserver_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/net/http_transport.h"
#include "core/util/base64.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "platform/platform.h"
#include "tests/support/built_program.h"

namespace sorvia::test {

namespace {

// Any status but 200 throws, other 2xx codes included, so a failed hook stops the test at once.
HttpReply call(const std::string& method, const std::string& url, std::optional<std::string> body = std::nullopt) {
  HttpRequest request{method, url, {{"Content-Type", "application/json"}}, std::move(body)};
  HttpReply reply = httpExchange(request);
  if (reply.status != 200) {
    throw std::runtime_error("devserver hook " + method + " " + url + " answered " + std::to_string(reply.status) +
                             ": " + reply.body);
  }
  return reply;
}

// Moves the complete lines at the start of pending into lines, without their line ends.
void takeLines(std::string& pending, std::vector<std::string>& lines) {
  size_t eol;
  // With "a\r\nb" pending, this adds "a" and leaves "b" for the next call to complete.
  while ((eol = pending.find('\n')) != std::string::npos) {
    std::string done = pending.substr(0, eol);
    if (!done.empty() && done.back() == '\r') done.pop_back();
    lines.push_back(std::move(done));
    pending.erase(0, eol + 1);
  }
}

// Both numbers must parse: "listening 8080 sign 8081" gives 8080 and 8081. The first may be
// overwritten even when the result is false.
bool givesPorts(const std::string& line, int& port, int& signPort) {
  return std::sscanf(line.c_str(), "listening %d sign %d", &port, &signPort) == 2;
}

// The complete lines of a file the server writes into; the last may still be growing.
std::vector<std::string> linesOfFile(const std::string& file) {
  std::string text = readFileBytes(utf8ToPath(file));
  std::vector<std::string> lines;
  takeLines(text, lines);
  return lines;
}

}  // namespace

// The first match wins, whatever its case. A missing header and an empty one both give "", which
// hasHeader() tells apart.
std::string DevServerRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (toLowerAscii(n) == toLowerAscii(name)) return v;
  }
  return "";
}

bool DevServerRequest::hasHeader(std::string_view name) const {
  for (const auto& h : headers) {
    if (toLowerAscii(h.first) == toLowerAscii(name)) return true;
  }
  return false;
}

DevServerProcess::DevServerProcess() {
  if (const auto file = platform::environmentVariable("SORVIA_DEVSERVER_OUTPUT"); file && !file->empty()) {
    // The test starts once that server listens, so its ports are in the file already.
    outputFile_ = *file;
    for (const std::string& line : linesOfFile(outputFile_)) {
      if (givesPorts(line, port_, signPort_)) return;
    }
    throw std::runtime_error("the devserver's output gives no ports (" + outputFile_ + ")");
  }
  const std::filesystem::path binary = builtProgram("devserver");
  child_ = platform::ChildProcess::start(binary, {"--port", "0", "--sign-port", "0"}, /*endsWithCaller=*/true);

  // Blocks until the server reports its ports; a server that dies first closes the pipe.
  std::string line;
  // Reading single bytes takes nothing beyond the ports line, so all later output is left for the
  // reader thread.
  char c;
  for (;;) {
    if (child_->readOutput(&c, 1) == 0) {
      // The destructor does not run when a constructor throws, so the ended child is waited for
      // here.
      child_->wait();
      child_.reset();
      throw std::runtime_error("devserver exited before listening (" + pathToUtf8(binary) + ")");
    }
    if (c == '\r') continue;
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (givesPorts(line, port_, signPort_)) break;
    // No lock is needed yet, as the reader thread starts only after this loop.
    lines_.push_back(line);
    line.clear();
  }
  reader_ = std::thread([this] { readOutput(); });
}

DevServerProcess::~DevServerProcess() {
  // The order matters: ending the child closes its pipe, which makes readOutput() return so that
  // the join can finish. Joining first would wait as long as the server runs. An attached server
  // is left running.
  if (child_) {
    child_->terminate();
    child_->wait();
  }
  if (reader_.joinable()) reader_.join();
}

void DevServerProcess::readOutput() {
  char buffer[4096];
  for (;;) {
    // The blocking read stays outside the lock, or outputLines() would hang while the server is
    // silent. Chunks may split a line: "ab\ncd" then "e\n" gives "ab" and "cde".
    const std::size_t n = child_->readOutput(buffer, sizeof buffer);
    if (n == 0) return;
    std::lock_guard lock(mutex_);
    pending_.append(buffer, n);
    takeLines(pending_, lines_);
  }
}

std::vector<std::string> DevServerProcess::outputLines() const {
  if (!outputFile_.empty()) {
    std::vector<std::string> lines = linesOfFile(outputFile_);
    int port = 0;
    int signPort = 0;
    // Ports lines are dropped to match the child case, where the constructor keeps its own out of
    // lines_.
    std::erase_if(lines, [&](const std::string& line) { return givesPorts(line, port, signPort); });
    return lines;
  }
  std::lock_guard lock(mutex_);
  return lines_;
}

std::string DevServerProcess::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string DevServerProcess::apiBaseUrl() const { return baseUrl() + "/api/v1"; }
std::string DevServerProcess::signingUrl() const { return "http://127.0.0.1:" + std::to_string(signPort_); }

void DevServerProcess::forceReply(const std::string& method, const std::string& path, const Json& options) {
  Json body = Json::object();
  body["method"] = method;
  body["path"] = path;
  // Options are copied last, so one named "method" or "path" would replace the argument.
  for (const auto& [key, value] : options.items()) body[key] = value;
  call("POST", baseUrl() + "/__test/force", toCompactJson(body));
}

std::vector<DevServerRequest> DevServerProcess::requests() const {
  const Json log = Json::parse(call("GET", baseUrl() + "/__test/requests").body);
  std::vector<DevServerRequest> out;
  for (const Json& entry : log) {
    DevServerRequest r;
    r.method = entry.at("method").get<std::string>();
    r.path = entry.at("path").get<std::string>();
    r.query = entry.at("query").get<std::string>();
    for (const Json& h : entry.at("headers")) r.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
    // A body that fails to decode becomes empty, just like a request sent without one.
    r.body = base64DecodeStrict(entry.at("body_base64").get<std::string>()).value_or("");
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<DevServerRequest> DevServerProcess::requestsTo(const std::string& path) const {
  std::vector<DevServerRequest> out;
  for (auto& r : requests()) {
    // The match is exact and leaves out the query, which is a field of its own.
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

// Const because only the server's state changes, not this object's.
void DevServerProcess::clearRequests() const { call("DELETE", baseUrl() + "/__test/requests"); }

void DevServerProcess::reset() const { call("POST", baseUrl() + "/__test/reset"); }

}  // namespace sorvia::test
