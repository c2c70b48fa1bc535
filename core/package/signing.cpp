/*
 * Gets a manifest signed by an HTTP service and checks such signatures locally with Ed25519.
 * HttpManifestSigner settles in its constructor which addresses it accepts; sign() then posts the
 * raw manifest bytes and turns the JSON reply into a ManifestSignature. Its toFileBytes() gives
 * the text that verifyManifestSignature() later takes together with the same manifest bytes.
 * Whether a token is held selects the service: the endpoint, the extra headers and the error texts
 * all follow from it. sign() checks only the form of the reply; the cryptographic check is the
 * separate verify call.
 */
#include "core/package/signing.h"

#include <memory>

#include <openssl/evp.h>

#include "config/trusted_keys.h"
#include "core/util/base64.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace sorvia {

namespace {

struct ParsedBase {
  std::string scheme;     // lower case
  std::string authority;  // as written
  std::string host;       // lower case, without brackets
};

ParsedBase parseBase(const std::string& address) {
  ParsedBase p;
  const auto sep = address.find("://");
  if (sep == std::string::npos) return p;
  p.scheme = toLowerAscii(address.substr(0, sep));
  const auto rest = address.substr(sep + 3);
  p.authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string hostPort = p.authority.substr(p.authority.find('@') == std::string::npos ? 0 : p.authority.find('@') + 1);
  if (!hostPort.empty() && hostPort[0] == '[') {
    const auto close = hostPort.find(']');
    p.host = close == std::string::npos ? hostPort : hostPort.substr(1, close - 1);
  } else {
    p.host = hostPort.substr(0, hostPort.find(':'));
  }
  p.host = toLowerAscii(p.host);
  return p;
}

// Invalid JSON and valid JSON that is no object both give nullopt, so the error texts below need a
// single fallback for either.
std::optional<Json> parseObject(std::string_view body) {
  try {
    Json value = parseJsonStrict(body);
    if (value.is_object()) return value;
  } catch (const JsonParseError&) {
  }
  return std::nullopt;
}

// A missing member and one of another type look the same to the caller: a numeric "key_id" counts
// as absent.
std::optional<std::string> stringMember(const Json& object, std::string_view key) {
  const Json* m = findMember(object, key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

// The account server's error reply.
std::string sorviaProblem(int status, std::string_view body) {
  // These two statuses have fixed texts that win over whatever message the body carries.
  if (status == 401) return "Please sign in to Sorvia again.";
  if (status == 429) return "Too many tries. Please wait a minute and try again.";
  if (auto object = parseObject(body)) {
    if (auto message = stringMember(*object, "message")) return *message;
  }
  return "Sorvia could not sign the package (HTTP " + std::to_string(status) + ").";
}

// The development service's error reply.
std::string errorOf(std::string_view body) {
  if (auto object = parseObject(body)) {
    if (auto error = stringMember(*object, "error")) return *error;
  }
  return "unexpected response";
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool ed25519Verify(std::string_view publicKey, std::string_view signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 does its own hashing; OpenSSL refuses a digest
  // named here. A key of the wrong length already gives a null key above.
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Ed25519 has no incremental verification in OpenSSL, so the whole message goes in with one
  // call. The result is 1 for a match, 0 for a mismatch and may be negative for other errors,
  // hence the comparison with 1 instead of a test for non-zero.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

// verifyManifestSignature() refuses members other than these three, so a member added here must be
// allowed there as well.
std::string ManifestSignature::toFileBytes() const {
  Json file = Json::object();
  file["alg"] = "ed25519";
  file["key_id"] = keyId;
  file["signature"] = base64Encode(signature);
  return toCompactJson(file);
}

HttpManifestSigner::HttpManifestSigner(std::string baseAddress, std::optional<std::string> bearerToken)
    : base_(std::move(baseAddress)), token_(std::move(bearerToken)) {
  limits.connect = std::chrono::seconds(5);
  limits.open = limits.head = limits.body = std::chrono::seconds(30);
  const ParsedBase parsed = parseBase(base_);
  scheme_ = parsed.scheme;
  authority_ = parsed.authority;
  const bool webScheme = scheme_ == "http" || scheme_ == "https";
  const bool allowed = webScheme && ((token_ && scheme_ == "https") || isLoopbackHost(parsed.host));
  if (!allowed) {
    throw std::invalid_argument(token_ ? "The Sorvia signing service must use https: " + base_
                                       : "Signing service must be on localhost in this phase: " + base_);
  }
}

std::string HttpManifestSigner::endpoint() const {
  if (!token_) return scheme_ + "://" + authority_ + "/v1/sign-manifest";
  // Works on a copy and drops every trailing slash, so a base ending in "/api//" gives
  // "/api/packages/sign". Unlike the form without token, this keeps the path of the base address.
  std::string base = base_;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/packages/sign";
}

ManifestSignature HttpManifestSigner::sign(std::string_view manifest, const std::string& packageId,
                                           const std::string& projectId) {
  HttpRequest request;
  request.method = "POST";
  request.url = endpoint();
  request.headers = {{"Content-Type", "application/octet-stream"}, {"X-Project-Id", projectId}, {"X-Package-Id", packageId}};
  if (token_) {
    request.headers.push_back({"Authorization", "Bearer " + *token_});
    request.headers.push_back({"Accept", "application/json"});
  }
  request.body = std::string(manifest);

  HttpReply reply;
  try {
    reply = httpExchange(request, limits);
  } catch (const HttpTransportError& e) {
    // Socket, timeout and protocol failures become a SigningException with a readable text. TLS
    // failures and invalid bodies keep their HttpTransportError type, so callers have to handle
    // both types.
    switch (e.kind()) {
      case HttpFailureKind::socket:
        if (token_) throw SigningException("Can't reach Sorvia. Check your internet connection and try again.");
        throw SigningException("Cannot reach signing service at " + base_ + " (" + e.what() +
                               "). Is the development signing service running?");
      case HttpFailureKind::timeout:
        throw SigningException("Signing service timed out at " + base_);
      case HttpFailureKind::protocol:
        throw SigningException(std::string("Signing service error: ") + e.what());
      case HttpFailureKind::tls:
      case HttpFailureKind::invalidBody:
        throw;
    }
    throw;
  }

  // Only 200 counts as success; another 2xx status is reported as a failure as well.
  if (reply.status != 200) {
    if (token_) throw SigningException(sorviaProblem(reply.status, reply.body));
    throw SigningException("Signing service returned HTTP " + std::to_string(reply.status) + ": " + errorOf(reply.body));
  }
  Json value;
  try {
    value = parseJsonStrict(reply.body);
  } catch (const JsonParseError&) {
    throw SigningException("Signing service returned invalid JSON");
  }
  if (!value.is_object()) throw SigningException("Signing service returned a malformed response");
  const auto alg = stringMember(value, "alg");
  const auto keyId = stringMember(value, "key_id");
  const auto signature = stringMember(value, "signature");
  if (!alg || *alg != "ed25519" || !keyId || !signature) {
    throw SigningException("Signing service returned a malformed response");
  }
  // This tests the encoding and not the length: a signature that is not 64 bytes long passes here
  // and is refused by verifyManifestSignature().
  auto bytes = base64DecodeStrict(*signature);
  if (!bytes) throw SigningException("Signing service returned an invalid signature");
  return ManifestSignature{*keyId, std::move(*bytes)};
}

const TrustedKeys& trustedPublicKeys() {
  // The language runs this initialiser once, even when several threads make the first call
  // together, and the returned reference stays valid until the program ends.
  static const TrustedKeys keys = [] {
    TrustedKeys k;
    // A setting that does not decode leaves an empty key, which fails every verification.
    k.emplace(std::string(config::kTrustedKeyId), base64DecodeStrict(config::kTrustedKeyBase64).value_or(""));
    return k;
  }();
  return keys;
}

std::string verifyManifestSignature(std::string_view manifest, std::string_view signatureFile,
                                    const TrustedKeys& trustedKeys) {
  if (signatureFile.size() > kMaxSignatureFileBytes) throw SigningException("manifest.sig is too large");
  Json file;
  try {
    file = parseJsonStrict(signatureFile);
  } catch (const JsonParseError&) {
    throw SigningException("manifest.sig is not valid JSON");
  }
  // The members are walked only when the value is an object. An unknown member makes the file
  // malformed even if the three expected ones are correct.
  bool wellFormed = file.is_object();
  if (wellFormed) {
    for (const auto& [key, value] : file.items()) {
      if (key != "alg" && key != "key_id" && key != "signature") wellFormed = false;
    }
  }
  const auto alg = wellFormed ? stringMember(file, "alg") : std::nullopt;
  const auto keyId = wellFormed ? stringMember(file, "key_id") : std::nullopt;
  const auto signature = wellFormed ? stringMember(file, "signature") : std::nullopt;
  if (!alg || *alg != "ed25519" || !keyId || !signature) throw SigningException("manifest.sig is malformed");

  const auto trusted = trustedKeys.find(*keyId);
  if (trusted == trustedKeys.end()) throw SigningException("manifest.sig uses an untrusted key: " + *keyId);
  const auto bytes = base64DecodeStrict(*signature);
  if (!bytes) throw SigningException("manifest.sig signature is not valid base64");
  // An Ed25519 signature is 64 bytes and a public key 32. Checking both here gives a wrong length
  // its own message instead of reporting it as a failed verification.
  if (bytes->size() != 64 || trusted->second.size() != 32) {
    throw SigningException("manifest.sig has an invalid signature length");
  }
  // The signature covers the manifest bytes exactly as passed in, so callers must hand over the
  // text as stored; parsing it and writing it out again could change bytes and fail here.
  if (!ed25519Verify(trusted->second, *bytes, manifest)) throw SigningException("manifest signature is INVALID");
  return *keyId;
}

}  // namespace sorvia
