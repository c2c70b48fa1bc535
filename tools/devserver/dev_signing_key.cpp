/*
 * Wraps OpenSSL's Ed25519 calls so that callers pass a 32-byte seed and get raw bytes back in a
 * std::string. Both the public-key and the signing function build a fresh EVP_PKEY through keyOf,
 * so no key object is shared between calls. The unique_ptr deleters free the OpenSSL objects on
 * the throwing paths too.
 */
#include "tools/devserver/dev_signing_key.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

namespace devserver {

namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::unique_ptr<EVP_PKEY, PkeyDeleter> keyOf(const Ed25519Seed& seed) {
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!key) throw std::runtime_error("could not load the Ed25519 key");
  return key;
}

}  // namespace

const Ed25519Seed& devSeed() {
  static const Ed25519Seed seed = {0x26, 0x7d, 0x7b, 0x62, 0xeb, 0xeb, 0xf7, 0xcf, 0x69, 0x33, 0x29,
                                   0x45, 0x6e, 0xf7, 0x3e, 0xbf, 0x8b, 0x93, 0x91, 0xb9, 0xf4, 0xae,
                                   0x5a, 0x7b, 0x19, 0x1d, 0xed, 0x6d, 0xb3, 0x0b, 0x2c, 0xf5};
  return seed;
}

// A literal, not computed from the seed: replacing the seed leaves this id unchanged, whereas
// devPublicKey follows it.
std::string devKeyId() { return "k_5c940f24c19c0763"; }

std::string devPublicKey() { return ed25519PublicKey(devSeed()); }

std::string ed25519PublicKey(const Ed25519Seed& seed) {
  auto key = keyOf(seed);
  std::string out(32, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written, hence the check against
  // 32 afterwards.
  size_t length = out.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
      length != 32) {
    throw std::runtime_error("could not derive the Ed25519 public key");
  }
  return out;
}

std::string ed25519Sign(const Ed25519Seed& seed, std::string_view message) {
  auto key = keyOf(seed);
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  // Ed25519 hashes internally, so the digest argument must be null and the message goes through
  // the one-shot EVP_DigestSign instead of update calls.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    throw std::runtime_error("could not start an Ed25519 signature");
  }
  std::string signature(64, '\0');
  size_t length = signature.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      length != 64) {
    throw std::runtime_error("could not make an Ed25519 signature");
  }
  return signature;
}

}  // namespace devserver
