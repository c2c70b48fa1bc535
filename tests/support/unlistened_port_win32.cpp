/*
 * Starts Winsock if needed, then binds a TCP socket to a free loopback port, learns its number,
 * and holds the socket until destruction.
 */
#include "tests/support/unlistened_port.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <string>

namespace sorvia::test {

namespace {

// Winsock is started once for the process and stays.
void startWinsock() {
  // The static keeps the result of the one start, so after a failure later calls throw the same
  // code again without retrying.
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) throw std::runtime_error("WSAStartup: " + std::to_string(started));
}

}  // namespace

UnlistenedPort::UnlistenedPort() {
  startWinsock();
  const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) throw std::runtime_error("socket: " + std::to_string(WSAGetLastError()));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free one
  int size = sizeof address;
  if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // Read before closesocket, which may replace the last error.
    const int error = WSAGetLastError();
    ::closesocket(handle);
    throw std::runtime_error("bind: " + std::to_string(error));
  }
  // The header stores the handle as long long to stay free of Winsock types, and the destructor
  // casts it back.
  socket_ = static_cast<long long>(handle);
  port_ = ntohs(address.sin_port);
}

UnlistenedPort::~UnlistenedPort() { ::closesocket(static_cast<SOCKET>(socket_)); }

}  // namespace sorvia::test
