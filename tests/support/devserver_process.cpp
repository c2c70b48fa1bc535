#include "tests/support/devserver_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/net/http_transport.h"
#include "core/util/base64.h"
#include "core/util/text.h"

namespace sorvia::test {

namespace {

std::string devserverBinary() {
  const char* dir = std::getenv("SORVIA_BUILD_DIR");
  if (dir != nullptr && *dir != '\0') return std::string(dir) + "/devserver";
  // Run by hand rather than by ctest: test binaries sit in the build folder too.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("SORVIA_BUILD_DIR is not set");
  return (self.parent_path() / "devserver").string();
}

HttpReply call(const std::string& method, const std::string& url, std::optional<std::string> body = std::nullopt) {
  HttpRequest request{method, url, {{"Content-Type", "application/json"}}, std::move(body)};
  HttpReply reply = httpExchange(request);
  if (reply.status != 200) {
    throw std::runtime_error("devserver hook " + method + " " + url + " answered " + std::to_string(reply.status) +
                             ": " + reply.body);
  }
  return reply;
}

}  // namespace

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
  const std::string binary = devserverBinary();
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

  std::vector<std::string> args = {binary, "--port", "0", "--sign-port", "0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  outFd_ = fds[0];

  // Blocks until the server reports its ports; a server that dies first closes the pipe.
  std::string line;
  char c;
  for (;;) {
    const ssize_t n = read(outFd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(outFd_);
      outFd_ = -1;
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      throw std::runtime_error("devserver exited before listening (" + binary + ")");
    }
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (std::sscanf(line.c_str(), "listening %d sign %d", &port_, &signPort_) == 2) break;
    lines_.push_back(line);
    line.clear();
  }
  reader_ = std::thread([this] { readOutput(); });
}

DevServerProcess::~DevServerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (reader_.joinable()) reader_.join();
  if (outFd_ >= 0) close(outFd_);
}

void DevServerProcess::readOutput() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(outFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::lock_guard lock(mutex_);
    pending_.append(buffer, static_cast<size_t>(n));
    size_t eol;
    while ((eol = pending_.find('\n')) != std::string::npos) {
      lines_.push_back(pending_.substr(0, eol));
      pending_.erase(0, eol + 1);
    }
  }
}

std::vector<std::string> DevServerProcess::outputLines() const {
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
    r.body = base64DecodeStrict(entry.at("body_base64").get<std::string>()).value_or("");
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<DevServerRequest> DevServerProcess::requestsTo(const std::string& path) const {
  std::vector<DevServerRequest> out;
  for (auto& r : requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

void DevServerProcess::clearRequests() const { call("DELETE", baseUrl() + "/__test/requests"); }

void DevServerProcess::reset() const { call("POST", baseUrl() + "/__test/reset"); }

}  // namespace sorvia::test
