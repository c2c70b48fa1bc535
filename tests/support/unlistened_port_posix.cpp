/*
 * Binds a TCP socket to a free loopback port, learns which port it got, and holds the socket
 * without listening until destruction.
 */
#include "tests/support/unlistened_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sorvia::test {

UnlistenedPort::UnlistenedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free one
  socklen_t size = sizeof address;
  // The system picks the port during bind, so getsockname must come after it to read the number
  // into address.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    throw std::runtime_error(std::string("bind: ") + std::strerror(error));
  }
  socket_ = fd;
  port_ = ntohs(address.sin_port);
}

UnlistenedPort::~UnlistenedPort() { ::close(static_cast<int>(socket_)); }

}  // namespace sorvia::test
