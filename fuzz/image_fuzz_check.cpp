#include "core/photos/image/image.h"
#include "fuzz/escaped_error.h"
#include "fuzz/fuzz_checks.h"

namespace sorvia::fuzz {

std::string checkImageInput(std::string_view bytes) {
  // The bytes as a TIFF block, as the containers hand theirs over.
  const int tagged = image::exifOrientation(bytes);
  if (tagged < 1 || tagged > 8) return "EXIF orientation out of range";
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
  } catch (const image::ImageFormatException&) {
  } catch (const std::exception& e) {
    return escaped("the image decoder", e);
  }
  return "";
}

}  // namespace sorvia::fuzz
