#pragma once
// tools/devserver as a real child process on free loopback ports, for tests that talk to it
// over HTTP. The binary is $SORVIA_BUILD_DIR/devserver (ctest sets the variable). The
// process is killed when the object goes away, and with the test process if that dies.
// When SORVIA_DEVSERVER_OUTPUT names the output file of a server already running (a test built
// for Windows under Wine talks to the Linux one: scripts/with-host-devserver.sh), that server
// is used instead: its ports and later lines are read from the file.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "platform/child_process.h"

namespace sorvia::test {

struct DevServerRequest {
  std::string method;
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (ASCII case ignored), or "" when none was sent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

class DevServerProcess {
 public:
  // Starts the server and waits until it listens. Throws std::runtime_error when it cannot
  // be started or exits first.
  DevServerProcess();
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  int port() const { return port_; }
  int signPort() const { return signPort_; }
  std::string baseUrl() const;      // http://127.0.0.1:<port>
  std::string apiBaseUrl() const;   // baseUrl() + "/api/v1"
  std::string signingUrl() const;   // http://127.0.0.1:<sign port>

  // Queues the next reply of method + path. options holds the members of POST /__test/force
  // besides "method" and "path" (tools/devserver/devserver.h), e.g. {"status":500}.
  void forceReply(const std::string& method, const std::string& path, const Json& options);
  std::vector<DevServerRequest> requests() const;
  // The logged requests with that path.
  std::vector<DevServerRequest> requestsTo(const std::string& path) const;
  void clearRequests() const;
  void reset() const;

  // Lines the server printed after it started listening (e-mailed codes, for example).
  std::vector<std::string> outputLines() const;

 private:
  void readOutput();

  std::unique_ptr<platform::ChildProcess> child_;
  std::string outputFile_;  // of a server started by someone else
  int port_ = 0;
  int signPort_ = 0;
  std::string pending_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread reader_;
};

}  // namespace sorvia::test
