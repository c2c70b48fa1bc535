#pragma once
// The product's web site, whose pages (terms, privacy, contact, downloads) the application opens
// in the browser. A build setting like the server addresses: a release build passes its own
// value (CMake cache variable SORVIA_SITE_URL); the default names no real site.

#include <string_view>

#ifndef SORVIA_SITE_URL
#define SORVIA_SITE_URL "https://sorvia.example"
#endif

namespace sorvia::config {

// An https address without a trailing "/"; page paths ("/terms") are appended to it.
inline constexpr std::string_view kSiteBaseUrl = SORVIA_SITE_URL;

}  // namespace sorvia::config
