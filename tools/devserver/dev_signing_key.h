#pragma once
// The development Ed25519 key with which the development server signs manifests. It exists
// only here and in the tests; the application holds just the public half (config/).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace devserver {

using Ed25519Seed = std::array<std::uint8_t, 32>;

// The development key's seed, its key id ("k_" + 16 hex digits) and its raw public key.
const Ed25519Seed& devSeed();
std::string devKeyId();
std::string devPublicKey();

// Raw 32-byte public key of a seed, and a 64-byte signature of message by it. Throw
// std::runtime_error when OpenSSL fails.
std::string ed25519PublicKey(const Ed25519Seed& seed);
std::string ed25519Sign(const Ed25519Seed& seed, std::string_view message);

}  // namespace devserver
