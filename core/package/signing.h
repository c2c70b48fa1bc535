#pragma once
// Manifest signatures: the client of the signing service, the manifest.sig file, the trusted
// keys and Ed25519 verification. The application holds no private key.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/net/http_transport.h"

namespace sorvia {

// A failure with only a message; what() is the message.
class SigningException : public std::runtime_error {
 public:
  explicit SigningException(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

struct ManifestSignature {
  std::string keyId;
  std::string signature;  // raw bytes, 64 for a well-formed reply

  // manifest.sig: {"alg":"ed25519","key_id":...,"signature":<base64>}
  std::string toFileBytes() const;
};

class ManifestSigner {
 public:
  virtual ~ManifestSigner() = default;
  // Throws SigningException, or HttpTransportError for a TLS failure or a reply body that is
  // not UTF-8.
  virtual ManifestSignature sign(std::string_view manifest, const std::string& packageId,
                                 const std::string& projectId) = 0;
};

class HttpManifestSigner : public ManifestSigner {
 public:
  // With a token the address must be https (or on a loopback host); without one it must be
  // on a loopback host. Throws std::invalid_argument otherwise.
  HttpManifestSigner(std::string baseAddress, std::optional<std::string> bearerToken);

  ManifestSignature sign(std::string_view manifest, const std::string& packageId,
                         const std::string& projectId) override;

  // Without token: <scheme>://<authority>/v1/sign-manifest; with token: the base address
  // without trailing "/" followed by "/packages/sign".
  std::string endpoint() const;

  // The waits of one signing request; tests shorten them.
  HttpLimits limits;

 private:
  std::string base_;
  std::string scheme_;
  std::string authority_;
  std::optional<std::string> token_;
};

// True for "localhost", "127.0.0.1", "::1" and "[::1]".
bool isLoopbackHost(std::string_view host);

// Key id -> raw 32-byte Ed25519 public key.
using TrustedKeys = std::map<std::string, std::string, std::less<>>;

// The one trusted key of this build (config/trusted_keys.h), decoded on first use.
const TrustedKeys& trustedPublicKeys();

// manifest.sig as the builder writes it is about 150 bytes; a larger file than this is refused
// ("manifest.sig is too large") before it is decoded, so nothing unsigned costs more.
inline constexpr std::size_t kMaxSignatureFileBytes = 4096;

// The key id that verified, or SigningException with the first problem found.
std::string verifyManifestSignature(std::string_view manifest, std::string_view signatureFile,
                                    const TrustedKeys& trustedKeys);

}  // namespace sorvia
