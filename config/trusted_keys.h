#pragma once
// The one Ed25519 public key whose manifest signatures the application trusts. A build
// setting: a release build passes the production key id and key (standard base64 of the 32
// key bytes) as compile definitions; the default trusts the development key with which
// tools/devserver signs.

#include <string_view>

#ifndef SORVIA_TRUSTED_KEY_ID
#define SORVIA_TRUSTED_KEY_ID "k_5c940f24c19c0763"
#define SORVIA_TRUSTED_KEY_BASE64 "TYiJ2MqMmFlm6XWzgXHIIt1ttZbHiPbf07Te1ochDfw="
#endif

namespace sorvia::config {

inline constexpr std::string_view kTrustedKeyId = SORVIA_TRUSTED_KEY_ID;
inline constexpr std::string_view kTrustedKeyBase64 = SORVIA_TRUSTED_KEY_BASE64;

}  // namespace sorvia::config
