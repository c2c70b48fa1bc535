/*
 * Reads a photo whole, has both JPEGs encoded in memory, then writes and hashes each. No file is
 * touched until both encodings exist, so an unreadable source leaves earlier derivatives as they
 * were.
 */
#include "core/photos/derivatives.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/parallel.h"

namespace sorvia {

namespace {

void writeAtomic(const std::string& file, const std::string& bytes) {
  const auto path = utf8ToPath(file);
  // A bare file name has no parent, so there is no folder to make.
  if (path.has_parent_path()) createDirectories(path.parent_path());
  writeFileReplacing(path, bytes);
}

}  // namespace

GeneratedAssets generateDerivatives(const DerivativeConfig& config, const std::string& previewPath,
                                    const std::string& sourcePath, const std::string& thumbnailPath) {
  std::vector<std::string> files;
  {
    // Scoped so that the source bytes are freed before the writes begin.
    const std::string bytes = readFileBytes(utf8ToPath(sourcePath));
    // The order of the edges fixes the indexes below: 0 is the preview, 1 the thumbnail.
    files = image::fittedJpegs(bytes, sourcePath, {config.previewLongEdge, config.thumbnailLongEdge},
                               config.jpegQuality, config.threadsPerPhoto);
  }
  const std::string* paths[] = {&previewPath, &thumbnailPath};
  // Each task fills only its own slot, so no lock is needed.
  std::string hashes[2];
  // Each write waits for its flush to the disk; on two threads the waits overlap.
  parallelFor(2, static_cast<unsigned>(config.threadsPerPhoto), [&](std::size_t i) {
    writeAtomic(*paths[i], files[i]);
    hashes[i] = sha256Hex(files[i]);
  });
  return {std::move(hashes[0]), std::move(hashes[1])};
}

GeneratedAssets generateDerivativesInIsolate(const std::string& sourcePath, const std::string& previewPath,
                                             const std::string& thumbnailPath, const DerivativeConfig& config) {
  // The worker gets its own copies of every argument.
  return runOnWorker([config, sourcePath, previewPath, thumbnailPath] {
    // The preview path comes before the source here, unlike in this function's own parameters; all
    // are strings, so the compiler would not catch a swap.
    return generateDerivatives(config, previewPath, sourcePath, thumbnailPath);
  });
}

}  // namespace sorvia
