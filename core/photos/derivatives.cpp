#include "core/photos/derivatives.h"

#include <filesystem>
#include <utility>

#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/parallel.h"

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
    auto files = image::fittedJpegs(bytes, sourcePath, {config.previewLongEdge, config.thumbnailLongEdge},
                                    config.jpegQuality);
    preview = std::move(files[0]);
    thumbnail = std::move(files[1]);
  }
  writeAtomic(previewPath, preview);
  writeAtomic(thumbnailPath, thumbnail);
  return {sha256Hex(preview), sha256Hex(thumbnail)};
}

GeneratedAssets generateDerivativesInIsolate(const std::string& sourcePath, const std::string& previewPath,
                                             const std::string& thumbnailPath, const DerivativeConfig& config) {
  // The worker gets its own copies of every argument.
  return runOnWorker([config, sourcePath, previewPath, thumbnailPath] {
    return generateDerivatives(config, previewPath, sourcePath, thumbnailPath);
  });
}

}  // namespace sorvia
