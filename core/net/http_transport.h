#pragma once
// One HTTP exchange on a fresh connection: the transport under the signing client and the
// account client. Redirects are never followed (a 3xx reply comes back as it is), the
// request carries exactly the headers given, and the reply body must be strict UTF-8.
//
// Safe to call from any thread; nothing is shared between calls.

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvia {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT", "PATCH", "DELETE", ...
  std::string url;     // absolute http: or https: address
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // sent as is, with its Content-Length
};

// The waits of one exchange. The defaults are those of the signing request; the account
// client sets its own.
struct HttpLimits {
  // Establishing the connection (name lookup, TCP, TLS). Running out is a socket error, as
  // a refused connection is.
  std::chrono::milliseconds connect{5000};
  // From the start of the exchange until the connection stands.
  std::chrono::milliseconds open{30000};
  // From the connection until the complete reply head has arrived.
  std::chrono::milliseconds head{30000};
  // From the reply head until the last byte of the body.
  std::chrono::milliseconds body{30000};
  // Larger reply bodies are refused rather than held in memory.
  std::size_t maxBodyBytes = 16u * 1024u * 1024u;
};

struct HttpReply {
  int status = 0;
  std::string body;  // valid UTF-8
};

enum class HttpFailureKind {
  socket,       // refused, reset, name not resolved, connection time-out
  timeout,      // one of the waits of HttpLimits (other than connect) ran out
  protocol,     // the HTTP layer: malformed or truncated reply, connection closed early
  tls,          // handshake or certificate failure
  invalidBody,  // reply body not valid UTF-8, or larger than the cap
};

class HttpTransportError : public std::runtime_error {
 public:
  HttpTransportError(HttpFailureKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  HttpFailureKind kind() const noexcept { return kind_; }

 private:
  HttpFailureKind kind_;
};

// Performs the exchange and closes the connection before returning, on success and on
// failure. Throws HttpTransportError; std::invalid_argument for an address that is not
// http: or https:.
HttpReply httpExchange(const HttpRequest& request, const HttpLimits& limits = {});

// "socket", "timeout", ... for messages and tests.
std::string_view httpFailureKindName(HttpFailureKind kind);

}  // namespace sorvia
