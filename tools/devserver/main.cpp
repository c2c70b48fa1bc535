// The development server: a loopback stand-in for the account server and the development
// signing service, for tests and for running the application without the real server.
//
//   devserver [--port N] [--sign-port N] [--demo-account]
//
// --port serves every module (default 8081); --sign-port serves the signing service alone
// (default 8080, the address the application signs at without a session). A port of 0 takes
// a free port; when both are equal one server serves everything. Once both listen the
// server prints "listening <port> sign <sign-port>" and flushes. --demo-account signs up an
// account at start and prints "demo-account <e-mail> <password>" first.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/devserver/devserver.h"
#include "tools/devserver/module.h"

namespace devserver {

std::vector<Module>& modules() {
  static std::vector<Module> all;
  return all;
}

}  // namespace devserver

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kSigningModule = "signing";

constexpr const char* kUsage =
    "usage: devserver [--port N] [--sign-port N] [--demo-account]\n"
    "  --port N        every module on 127.0.0.1:N (default 8081; 0 takes a free port)\n"
    "  --sign-port N   the signing service alone on 127.0.0.1:N (default 8080)\n"
    "  --demo-account  sign up an account at start and print its e-mail and password\n";

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "devserver: " << problem << "\n" << kUsage;
  std::exit(2);
}

int parsePort(const std::string& text) {
  try {
    size_t used = 0;
    const int port = std::stoi(text, &used);
    if (used == text.size() && port >= 0 && port <= 65535) return port;
  } catch (const std::exception&) {
  }
  usage("not a port: " + text);
}

int bindLoopback(httplib::Server& server, int port) {
  if (port == 0) return server.bind_to_any_port(kLoopback);
  return server.bind_to_port(kLoopback, port) ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8081;
  int signPort = 8080;
  bool demoAccount = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--port" || arg == "--sign-port") && i + 1 < argc) {
      (arg == "--port" ? port : signPort) = parsePort(argv[++i]);
    } else if (arg == "--demo-account") {
      demoAccount = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      usage("unknown argument: " + arg);
    }
  }

  devserver::DevServer state;
  if (demoAccount) state.requestDemoAccount();
  auto main = std::make_unique<httplib::Server>();
  state.installTestHooks(*main);
  for (const auto& module : devserver::modules()) module.install(*main, state);

  std::unique_ptr<httplib::Server> signing;
  if (signPort != port || port == 0) {
    signing = std::make_unique<httplib::Server>();
    state.installTestHooks(*signing);
    for (const auto& module : devserver::modules()) {
      if (module.name == kSigningModule) module.install(*signing, state);
    }
  }

  const int mainPort = bindLoopback(*main, port);
  if (mainPort < 0) {
    std::cerr << "devserver: cannot listen on " << kLoopback << ":" << port << "\n";
    return 1;
  }
  int boundSignPort = mainPort;
  if (signing) {
    boundSignPort = bindLoopback(*signing, signPort);
    if (boundSignPort < 0) {
      std::cerr << "devserver: cannot listen on " << kLoopback << ":" << signPort << "\n";
      return 1;
    }
  }

  std::thread signingThread;
  if (signing) signingThread = std::thread([&] { signing->listen_after_bind(); });
  std::cout << "listening " << mainPort << " sign " << boundSignPort << std::endl;
  main->listen_after_bind();
  if (signing) {
    signing->stop();
    signingThread.join();
  }
  return 0;
}
