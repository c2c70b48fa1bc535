/*
 * Turns an access code and a project id into a secret: the id gives the salt, Argon2id stretches
 * the code with it, and the result becomes hex text that relaySecretHash can hash.
 */
#include "core/relay/relay_secret.h"

#include <stdexcept>

#include <sodium.h>

#include "config/relay_config.h"
#include "core/util/hash.h"
#include "core/util/ids.h"

namespace sorvia {

namespace {

// These three values shape the result, so changing one gives a different secret for the same code.
constexpr unsigned long long kPasses = 2;
constexpr std::size_t kMemoryBytes = 19456u * 1024u;
constexpr std::size_t kSecretBytes = 32;

}  // namespace

std::string relaySalt(std::string_view projectId) {
  std::string input(config::kRelayLabel);
  input.append(projectId);
  const Sha256Digest digest = sha256(input);
  return std::string(reinterpret_cast<const char*>(digest.data()), crypto_pwhash_SALTBYTES);
}

std::string deriveRelaySecret(std::string_view accessCode, std::string_view projectId) {
  static_assert(crypto_pwhash_SALTBYTES == 16);
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  const std::string salt = relaySalt(projectId);
  unsigned char out[kSecretBytes];
  if (crypto_pwhash(out, sizeof out, accessCode.data(), accessCode.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                    kPasses, kMemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("The relay secret could not be derived (out of memory).");
  }
  std::string hex = toHexLower(out, sizeof out);
  // A plain memset on a buffer about to go out of scope may be optimised away; sodium_memzero is
  // not.
  sodium_memzero(out, sizeof out);
  return hex;
}

std::string relaySecretHash(std::string_view secret) { return sha256Hex(secret); }

}  // namespace sorvia
