#include "core/photos/derivatives.h"

#include <exception>
#include <filesystem>
#include <thread>

#include "core/util/files.h"
#include "core/util/hash.h"

namespace sorvia {

namespace {

void writeAtomic(const std::string& file, const std::string& bytes) {
  const auto path = utf8ToPath(file);
  if (path.has_parent_path()) createDirectories(path.parent_path());
  writeFileReplacing(path, bytes);
}

}  // namespace

GeneratedAssets generateDerivatives(const DerivativeConfig& config, const std::string& previewPath,
                                    const std::string& sourcePath, const std::string& thumbnailPath) {
  std::string preview, thumbnail;
  {
    const std::string bytes = readFileBytes(utf8ToPath(sourcePath));
    const image::DecodedImage decoded =
        image::decodeImage(bytes, sourcePath, std::max(config.previewLongEdge, config.thumbnailLongEdge));
    preview = image::encodeJpeg(image::fitUpright(decoded, config.previewLongEdge), config.jpegQuality);
    thumbnail = image::encodeJpeg(image::fitUpright(decoded, config.thumbnailLongEdge), config.jpegQuality);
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
      result = generateDerivatives(config, previewPath, sourcePath, thumbnailPath);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace sorvia
