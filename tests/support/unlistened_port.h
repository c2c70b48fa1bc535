#pragma once
// A loopback TCP port that this object keeps bound without listening on it, for as long as it
// lives: a connection to it is refused, and no other process (a parallel test's server) can
// take it meanwhile, as it could take the port of a server that has ended.

namespace sorvia::test {

class UnlistenedPort {
 public:
  UnlistenedPort();  // throws std::runtime_error when no port can be bound
  ~UnlistenedPort();
  UnlistenedPort(const UnlistenedPort&) = delete;
  UnlistenedPort& operator=(const UnlistenedPort&) = delete;

  int port() const { return port_; }

 private:
  long long socket_ = -1;
  int port_ = 0;
};

}  // namespace sorvia::test
