#include <optional>
#include <vector>

#include "core/photos/image/image.h"
#include "fuzz/escaped_error.h"
#include "fuzz/fuzz_checks.h"

namespace sorvia::fuzz {

std::string checkImageInput(std::string_view bytes) {
  // The bytes as a TIFF block, as the containers hand theirs over.
  const int tagged = image::exifOrientation(bytes);
  if (tagged < 1 || tagged > 8) return "EXIF orientation out of range";
  std::optional<image::Image> whole;
  try {
    // A small target, so that JPEGs are also decoded at reduced DCT scales.
    const image::DecodedImage decoded = image::decodeImage(bytes, "fuzz", 64);
    const image::Image& img = decoded.image;
    if (img.width < 1 || img.height < 1 || img.channels != 3 ||
        img.pixels.size() != img.rowBytes() * static_cast<std::size_t>(img.height)) {
      return "decoded image without a consistent size";
    }
    if (decoded.orientation < 1 || decoded.orientation > 8) return "decoded orientation out of range";
    const image::Image fitted = image::fitUpright(decoded, 32);
    if (fitted.width < 1 || fitted.height < 1 || fitted.width > 32 || fitted.height > 32) {
      return "fitted image outside its bounds";
    }
    whole = fitted;
  } catch (const image::ImageFormatException&) {
  } catch (const std::exception& e) {
    return escaped("the image decoder", e);
  }
  try {
    // The way the derivatives go: a JPEG's rows streamed into the fitted sizes, and for an
    // upright one on into the encoders. The largest edge decodes at the scale above.
    const std::vector<int> edges{64, 32};
    const auto streamed = image::decodeFitted(bytes, "fuzz", edges);
    if (streamed.size() != edges.size()) return "streamed fitting without every size";
    if (whole && streamed[1].pixels != whole->pixels) return "streamed fitting differs from the whole image's";
    const auto files = image::fittedJpegs(bytes, "fuzz", edges, 85);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (files.at(i) != image::encodeJpeg(streamed[i], 85)) return "streamed encoding differs from the whole image's";
    }
  } catch (const image::ImageFormatException&) {
  } catch (const std::exception& e) {
    return escaped("the streamed image decoder", e);
  }
  return "";
}

}  // namespace sorvia::fuzz
