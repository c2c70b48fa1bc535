/*
 * Turns one source photo into two JPEGs, a preview and a thumbnail, and returns the SHA-256 of
 * each one's bytes. Both are encoded in memory from a single decode before either is written, so a
 * decoding or encoding error leaves existing files untouched. The threaded entry point does the
 * same work on a worker and blocks until it ends.
 */
#include "core/derivatives.h"

#include <exception>
#include <filesystem>
#include <thread>

#include "core/util/files.h"
#include "core/util/hash.h"

namespace sorvia {

namespace {

// Box averaging commutes with turning the image, so the stored image is resized to the
// turned target first and only the small result is turned.
std::string encodeFitted(const image::DecodedImage& decoded, int maxEdge, int quality) {
  const int o = decoded.orientation;
  const image::Size upright = image::storedSizeFor({decoded.storedWidth, decoded.storedHeight}, o);
  // The limit applies to the upright size, then the result is mapped back to stored axes:
  // 4000x3000 turned a quarter is 3000x4000 upright, fits 2000 as 1500x2000, and gives a 2000x1500
  // target.
  const image::Size target = image::storedSizeFor(fitWithin(upright.width, upright.height, maxEdge), o);
  const image::Image& source = decoded.image;
  if (target.width == source.width && target.height == source.height) {
    image::Image copy = image::applyOrientation(source, o);
    image::convertToSrgb(copy, decoded.iccProfile);
    return image::encodeJpeg(copy, quality);
  }
  image::Image fitted = image::applyOrientation(image::boxResize(source, target.width, target.height), o);
  image::convertToSrgb(fitted, decoded.iccProfile);
  return image::encodeJpeg(fitted, quality);
}

void writeAtomic(const std::string& file, const std::string& bytes) {
  const auto path = utf8ToPath(file);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  writeFileReplacing(path, bytes);
}

}  // namespace

GeneratedAssets generateDerivatives(const DerivativeConfig& config, const std::string& previewPath,
                                    const std::string& sourcePath, const std::string& thumbnailPath) {
  std::string preview, thumbnail;
  {
    const std::string bytes = readFileBytes(utf8ToPath(sourcePath));
    // Asking for the larger edge lets one decode serve both outputs.
    const image::DecodedImage decoded =
        image::decodeImage(bytes, sourcePath, std::max(config.previewLongEdge, config.thumbnailLongEdge));
    preview = encodeFitted(decoded, config.previewLongEdge, config.jpegQuality);
    thumbnail = encodeFitted(decoded, config.thumbnailLongEdge, config.jpegQuality);
  }
  writeAtomic(previewPath, preview);
  writeAtomic(thumbnailPath, thumbnail);
  return {sha256Hex(preview), sha256Hex(thumbnail)};
}

GeneratedAssets generateDerivativesInIsolate(const std::string& sourcePath, const std::string& previewPath,
                                             const std::string& thumbnailPath, const DerivativeConfig& config) {
  GeneratedAssets result;
  std::exception_ptr failure;
  // The worker gets its own copies of every argument.
  std::thread worker([&result, &failure, config, sourcePath, previewPath, thumbnailPath] {
    try {
      // The two functions order their paths differently, and all are strings, so the compiler
      // won't catch a swap.
      result = generateDerivatives(config, previewPath, sourcePath, thumbnailPath);
    } catch (...) {
      // An exception leaving a thread's function would terminate the process, so it is carried to
      // the caller.
      failure = std::current_exception();
    }
  });
  // Both locals are captured by reference and may be read only after this join.
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace sorvia
