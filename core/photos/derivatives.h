#pragma once
// The preview and thumbnail of one photo: one decode, two box-averaged JPEGs.

#include <string>

#include "core/photos/image/image.h"

namespace sorvia {

struct DerivativeConfig {
  int previewLongEdge = 1600;
  int thumbnailLongEdge = 400;
  int jpegQuality = 85;
  // 2: a photo's resizing and encoding run on a second thread beside its decoding, and its
  // two files are written side by side.
  int threadsPerPhoto = 1;
};

// The one configuration the application uses.
inline constexpr DerivativeConfig kDerivativeConfig{};

struct GeneratedAssets {
  std::string previewSha256;    // of the bytes written
  std::string thumbnailSha256;
};

using image::fitWithin;
using image::ImageFormatException;

// Decodes the source once, turns it upright, puts transparency over white, converts it to
// sRGB, and writes the fitted preview and thumbnail (each through "<path>.tmp", making
// folders as needed). Derivatives carry no EXIF. Throws ImageFormatException for a source
// that is not a readable JPEG, PNG or WebP, std::filesystem::filesystem_error for file
// trouble.
GeneratedAssets generateDerivatives(const DerivativeConfig& config, const std::string& previewPath,
                                    const std::string& sourcePath, const std::string& thumbnailPath);

// Runs generateDerivatives on a fresh thread of its own and waits for it; its exception comes
// back with its type and message.
GeneratedAssets generateDerivativesInIsolate(const std::string& sourcePath, const std::string& previewPath,
                                             const std::string& thumbnailPath,
                                             const DerivativeConfig& config = kDerivativeConfig);

}  // namespace sorvia
