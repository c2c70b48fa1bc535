#pragma once
// Test images made on the fly: encoders for JPEG, PNG and WebP with optional EXIF orientation
// and ICC profile, and small pixel helpers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/photos/image/image.h"

namespace sorvia::test {

using image::Image;

struct Rgba {
  std::uint8_t r, g, b, a;
};

// An RGB (or RGBA) image whose pixel (x, y) is given by the function.
Image makeImage(int width, int height, const std::function<Rgba(int x, int y)>& pixel, bool alpha = false);

// Four coloured quadrants (red, green / blue, white), recognisable after any turn or mirror.
Image quadrants(int width, int height);

Rgba pixelAt(const Image& img, int x, int y);

// A TIFF block with one orientation tag, in big- or little-endian byte order.
std::string exifWithOrientation(int orientation, bool littleEndian = false);

struct JpegOptions {
  int quality = 95;
  bool progressive = false;
  bool grey = false;
  bool subsampled = false;  // 4:2:0 chroma as cameras write it; else 4:4:4
  int sampling = -1;        // a TJSAMP_* value, in place of the two above
  std::string exif{};  // TIFF block for APP1 ("Exif\0\0" is added)
  std::string icc{};   // profile for APP2
};
std::string encodeTestJpeg(const Image& img, const JpegOptions& options = {});

struct PngOptions {
  enum class Kind { rgb, rgba, grey, greyAlpha, palette, rgb16 } kind = Kind::rgb;
  bool interlaced = false;
  std::string exif{};
  std::string icc{};
};
// Palette images take their colours from the image and use tRNS for any alpha below 255.
std::string encodeTestPng(const Image& img, const PngOptions& options = {});

struct WebpOptions {
  bool lossless = false;
  std::string exif{};
};
std::string encodeTestWebp(const Image& img, const WebpOptions& options = {});
// Two frames; the first is `first`.
std::string encodeTestAnimatedWebp(const Image& first, const Image& second);
// An animation of one lossless frame placed at (x, y) (even numbers) on a larger canvas.
std::string encodeTestWebpFrameOnCanvas(const Image& frame, int canvasWidth, int canvasHeight, int x, int y);

// Decodes a JPEG produced by the pipeline to RGB at full size.
Image decodeJpegForTest(const std::string& bytes);

// Peak signal-to-noise ratio of two same-sized images, in dB (infinity when equal).
double psnr(const Image& a, const Image& b);

// An RGB matrix-shaper profile with sRGB primaries and a linear tone curve.
std::string linearRgbProfile();
std::string srgbProfile();

std::filesystem::path fixturePath(const std::string& name);

}  // namespace sorvia::test
