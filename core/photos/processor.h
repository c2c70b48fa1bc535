#pragma once
// Makes the preview and thumbnail of every scanned photo in the project folder, reusing
// derivatives that are still valid, and keeps the project's manifest.json up to date during
// and after the run.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/cancel_token.h"
#include "core/photos/derivatives.h"
#include "core/photos/photo_record.h"

namespace sorvia {

struct ProcessingIssue {
  PhotoRecord photo;
  std::string message;
};

struct ProcessingResult {
  std::vector<ProcessedPhoto> photos;    // photos with valid derivatives, in input order
  std::vector<ProcessingIssue> issues;   // in input order
  bool cancelled = false;
};

// Makes the derivatives of one photo; by default generateDerivativesInIsolate.
using DerivativeGenerator = std::function<GeneratedAssets(
    const std::string& sourcePath, const std::string& previewPath, const std::string& thumbnailPath,
    const DerivativeConfig& config)>;

// (photos handled, photos in total).
using ProcessingProgress = std::function<void(int handled, int total)>;

class ProjectProcessor {
 public:
  static constexpr int kSnapshotInterval = 25;
  static constexpr int kMaxConcurrency = 16;

  // concurrency 0 means defaultConcurrency(); any value is held within 1..kMaxConcurrency.
  explicit ProjectProcessor(std::filesystem::path projectsRoot, DerivativeGenerator generator = {},
                            int concurrency = 0);

  // Blocks until the run is over; call it off the user-interface thread. The photos are
  // handled by `concurrency` worker threads. onProgress(0, total) is called on the calling
  // thread, every later call on a worker thread, one call at a time and in increasing
  // order. A cancelled run returns cancelled = true once the photos already started are done.
  // Throws std::invalid_argument "Project output must not be inside the source folder" before
  // anything else, and the first manifest write error after the workers have stopped.
  ProcessingResult process(const CancelToken& cancel, const ProcessingProgress& onProgress,
                           const std::vector<PhotoRecord>& photos, const std::string& projectId,
                           const std::string& sourceFolder) const;

  // The project's folder under the projects root; throws std::invalid_argument for anything
  // but a project id, so that no id can lead outside the root.
  std::filesystem::path projectDir(std::string_view projectId) const;

  static std::string previewRelativePath(std::string_view photoId);
  static std::string thumbnailRelativePath(std::string_view photoId);

  // Logical processors minus one, within 1..kMaxConcurrency.
  static int defaultConcurrency();

  int concurrency() const { return concurrency_; }

 private:
  bool isReusable(const std::filesystem::path& projectDir, const PhotoRecord& photo,
                  const ProcessedPhoto& old) const;
  ProcessedPhoto generate(const std::filesystem::path& projectDir, const std::filesystem::path& sourceFolder,
                          const PhotoRecord& photo, const DerivativeConfig& config) const;

  int concurrency_;
  std::filesystem::path projectsRoot_;
  DerivativeConfig config_ = kDerivativeConfig;
  DerivativeGenerator generator_;
};

// Removes what an interrupted run leaves half written in the project folder: the ".tmp" files
// in previews/ and thumbnails/ and manifest.json.tmp. Only while no run of the project is
// going. A file that cannot be removed stays for the next time. Returns how many went.
int removeUnfinishedPreviewFiles(const std::filesystem::path& projectDir);

}  // namespace sorvia
