#pragma once
// Addresses of the services the application talks to. Each is a build setting: a release
// build passes its own value as a compile definition (CMake cache variables of the same name);
// the defaults point at the development server on the loopback address (tools/devserver).

#include <string_view>

#ifndef SORVIA_API_BASE_URL
#define SORVIA_API_BASE_URL "http://127.0.0.1:8081/api/v1"
#endif

#ifndef SORVIA_DEV_SIGNING_URL
#define SORVIA_DEV_SIGNING_URL "http://127.0.0.1:8080"
#endif

namespace sorvia::config {

// The account server's API base: an https address whose path ends in "/api/v1" (plain http
// only on a loopback host, for development).
inline constexpr std::string_view kApiBaseUrl = SORVIA_API_BASE_URL;

// The development signing service that signs packages when nobody is signed in.
inline constexpr std::string_view kDevelopmentSigningUrl = SORVIA_DEV_SIGNING_URL;

}  // namespace sorvia::config
