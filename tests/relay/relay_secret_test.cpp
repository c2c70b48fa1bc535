/*
 * Pins the relay's derivation to fixed results: the salt and the secret depend on the project id,
 * the secret also on the access code, and the hash is taken from the secret. A change to the
 * label, the salt or the derivation would lock existing mailboxes, so it has to show up here.
 */
#include "core/relay/relay_secret.h"

#include <string>

#include <gtest/gtest.h>

#include "config/relay_config.h"
#include "core/util/ids.h"

namespace sorvia {
namespace {

constexpr const char* kCode = "ABCD2345EFGH";
constexpr const char* kProjectA = "prj_0123456789abcdef0123456789abcdef";
constexpr const char* kProjectB = "prj_fedcba9876543210fedcba9876543210";

TEST(RelayLabel, DefaultIsFourteenAsciiEndingInBar) {
  EXPECT_EQ(config::kRelayLabel, "sorvia-relay1|");
  EXPECT_TRUE(config::isValidRelayLabel(config::kRelayLabel));
  // Each refused label breaks one rule: this one ends wrongly, the next has 13 characters, and the
  // last has 14 bytes but a letter outside ASCII.
  EXPECT_FALSE(config::isValidRelayLabel("sorvia-relay1!"));
  EXPECT_FALSE(config::isValidRelayLabel("sorvia-relay|"));
  EXPECT_FALSE(config::isValidRelayLabel("sorvia-r\xC3\xA9lay|"));
}

// Expected values computed apart from this code (sha256sum and the reference argon2 tool)
// for the default label.
TEST(RelaySecret, KnownAnswersForTheDefaultLabel) {
  // 32 hex digits, so a salt of 16 bytes.
  EXPECT_EQ(toHexLower(relaySalt(kProjectA)), "637ccf5d55f196cf5daefbd24792ad0d");
  const std::string secret = deriveRelaySecret(kCode, kProjectA);
  EXPECT_EQ(secret, "4be50df64069c8b8dce6218449a5a5d2fa2554b92fe5177efd3ba89cfad4d84b");
  EXPECT_EQ(relaySecretHash(secret), "5b382288367d9a4dc1c41a5376d74acae46f0a1b7b2fb0827c6d784b83f8e11a");
}

TEST(RelaySecret, SameInputsSameSecretOtherProjectOtherEverything) {
  const std::string a1 = deriveRelaySecret(kCode, kProjectA);
  EXPECT_EQ(deriveRelaySecret(kCode, kProjectA), a1);
  EXPECT_NE(relaySalt(kProjectA), relaySalt(kProjectB));
  const std::string b = deriveRelaySecret(kCode, kProjectB);
  EXPECT_EQ(b, "cb1a52bc0c859806f0acfad4f66a1213aa2d517765e6ea3a4f9db8f321b8928a");
  EXPECT_NE(relaySecretHash(b), relaySecretHash(a1));
  // Only the last letter of the code differs.
  EXPECT_NE(deriveRelaySecret("ABCD2345EFGJ", kProjectA), a1);
  EXPECT_TRUE(isLowerHex(relaySecretHash(b), 64));
}

}  // namespace
}  // namespace sorvia
