#include "core/photos/processor.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "core/photos/manifest.h"
#include "core/project/project_repository.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/mutex.h"
#include "core/util/parallel.h"
#include "core/util/winpath.h"
#include "platform/platform.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

// A file-system error reads as its own message, without the library's "filesystem error: ".
std::string fileSystemMessage(const fs::filesystem_error& e) {
  std::string_view text = e.what();
  constexpr std::string_view prefix = "filesystem error: ";
  if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  return std::string(text);
}

std::string issueMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const fs::filesystem_error& e) {
    return fileSystemMessage(e);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

bool isInside(const fs::path& child, const fs::path& parent) {
  if (windowsPathIsWithin(pathToUtf8(fs::absolute(child).lexically_normal()),
                          pathToUtf8(fs::absolute(parent).lexically_normal()))) {
    return true;
  }
  // Also through links: the photographer's folder must not be reachable under another name.
  try {
    return windowsPathIsWithin(pathToUtf8(weaklyCanonicalPath(child)), pathToUtf8(weaklyCanonicalPath(parent)));
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

// The state the workers share. Once they have been joined the caller still reads it under
// `mutex`: uncontended then, and the analysis sees every access.
struct Run {
  explicit Run(std::size_t count) : slots(count), issues(count) {}

  Mutex mutex;
  std::vector<std::optional<ProcessedPhoto>> slots GUARDED_BY(mutex);
  std::vector<std::optional<std::string>> issues GUARDED_BY(mutex);
  std::unordered_set<std::string> handled GUARDED_BY(mutex);
  std::unordered_set<std::string> ids;  // of every photo of the run; set before the workers start
  int handledCount GUARDED_BY(mutex) = 0;
  std::size_t nextPosition GUARDED_BY(mutex) = 0;
  bool cancelled GUARDED_BY(mutex) = false;

  Mutex progressMutex;  // serialises the listener
  int reported GUARDED_BY(progressMutex) = 0;

  // Manifest writes take turns in the order their snapshots were taken; after a failed write
  // the later ones fail with the same error, as a chain of writes would.
  CondVar turnChanged;
  std::uint64_t ticketsIssued GUARDED_BY(mutex) = 0;
  std::uint64_t turn GUARDED_BY(mutex) = 0;
  std::exception_ptr writeError GUARDED_BY(mutex);
};

struct Snapshot {
  std::vector<ProcessedPhoto> photos;
  std::int64_t missing = 0;  // photos of the run without an entry in it
};

Snapshot snapshot(const Run& run, const ManifestEntries& previous) REQUIRES(run.mutex) {
  Snapshot snap;
  for (const auto& slot : run.slots) {
    if (slot) snap.photos.push_back(*slot);
    if (!slot) ++snap.missing;
  }
  for (const auto& old : previous) {
    if (run.handled.count(old.photo.photoId)) continue;
    snap.photos.push_back(old);
    // A photo of the run not handled yet that keeps its old entry.
    if (run.ids.count(old.photo.photoId)) --snap.missing;
  }
  return snap;
}

// Without photos the turn only passes: its worker is ending without a write, and the writes
// after it must not wait for it.
void writeInTurn(Run& run, std::uint64_t ticket, const Snapshot* photos, const fs::path& dir,
                 const std::string& sourceFolder) {
  std::exception_ptr failure;
  {
    MutexLock lock(run.mutex);
    while (run.turn != ticket) run.turnChanged.wait(run.mutex);
    if (photos) failure = run.writeError;
  }
  if (photos && !failure) {
    try {
      writeManifest(photos->photos, dir, sourceFolder, photos->missing);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  {
    MutexLock lock(run.mutex);
    if (failure && !run.writeError) run.writeError = failure;
    ++run.turn;
  }
  run.turnChanged.notifyAll();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

ProjectProcessor::ProjectProcessor(fs::path projectsRoot, DerivativeGenerator generator, int concurrency)
    : concurrency_(std::clamp(concurrency == 0 ? defaultConcurrency() : concurrency, 1, kMaxConcurrency)),
      projectsRoot_(std::move(projectsRoot)),
      generator_(generator ? std::move(generator) : DerivativeGenerator(generateDerivativesInIsolate)) {}

int ProjectProcessor::defaultConcurrency() {
  // A photo's work is decoding, bound by the processor, in a few MiB since its rows stream
  // into the fitted sizes: one processor per worker, every logical processor but one (left to
  // the screens).
  const int logical = static_cast<int>(platform::logicalProcessorCount());
  return std::clamp(logical - 1, 1, kMaxConcurrency);
}

fs::path ProjectProcessor::projectDir(std::string_view projectId) const {
  if (!isPrefixedId(projectId, "prj_")) throw std::invalid_argument("Not a project id: " + std::string(projectId));
  return ProjectRepository(projectsRoot_, systemNow).projectDirectory(projectId);
}

std::string ProjectProcessor::previewRelativePath(std::string_view photoId) {
  return "previews/" + std::string(photoId) + ".jpg";
}

std::string ProjectProcessor::thumbnailRelativePath(std::string_view photoId) {
  return "thumbnails/" + std::string(photoId) + ".jpg";
}

bool ProjectProcessor::isReusable(const fs::path& dir, const PhotoRecord& photo, const ProcessedPhoto& old) const {
  if (old.photo.fileSize != photo.fileSize) return false;
  if (old.previewPath != previewRelativePath(photo.photoId) ||
      old.thumbnailPath != thumbnailRelativePath(photo.photoId)) {
    return false;
  }
  const auto preview = dir / utf8ToPath(old.previewPath);
  const auto thumbnail = dir / utf8ToPath(old.thumbnailPath);
  try {
    if (!fileStatus(preview, true) || !fileStatus(thumbnail, true)) return false;
    return sha256OfFile(preview) == old.previewSha256 && sha256OfFile(thumbnail) == old.thumbnailSha256;
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

ProcessedPhoto ProjectProcessor::generate(const fs::path& dir, const fs::path& sourceFolder, const PhotoRecord& photo,
                                          const DerivativeConfig& config) const {
  const auto previewRel = previewRelativePath(photo.photoId);
  const auto thumbnailRel = thumbnailRelativePath(photo.photoId);
  const auto assets = generator_(pathToUtf8(sourceFolder / utf8ToPath(photo.relativeSourcePath)),
                                 pathToUtf8(dir / utf8ToPath(previewRel)), pathToUtf8(dir / utf8ToPath(thumbnailRel)),
                                 config);
  return ProcessedPhoto{photo, previewRel, thumbnailRel, assets.previewSha256, assets.thumbnailSha256};
}

ProcessingResult ProjectProcessor::process(const CancelToken& cancel, const ProcessingProgress& onProgress,
                                           const std::vector<PhotoRecord>& photos, const std::string& projectId,
                                           const std::string& sourceFolder) const {
  const fs::path dir = projectDir(projectId);
  const fs::path source = utf8ToPath(sourceFolder);
  if (isInside(dir, source)) throw std::invalid_argument("Project output must not be inside the source folder");

  // What a killed run left half written; the files it finished are in the manifest.
  removeUnfinishedPreviewFiles(dir);
  const ManifestEntries previous = readManifestEntries(dir);
  const int total = static_cast<int>(photos.size());
  Run run(photos.size());
  for (const PhotoRecord& photo : photos) run.ids.insert(photo.photoId);
  const int workers = std::min(concurrency_, total);
  // Where the machine has a processor to spare for every worker, a photo's resizing and
  // encoding run beside its decoding. With a worker on nearly every processor the hand-over
  // would only add work.
  DerivativeConfig config = config_;
  if (2 * workers <= static_cast<int>(platform::logicalProcessorCount())) config.threadsPerPhoto = 2;
  auto progress = [&](int handled) {
    if (onProgress) onProgress(handled, total);
  };
  progress(0);

  auto work = [&] {
    for (;;) {
      std::size_t position;
      {
        MutexLock lock(run.mutex);
        if (cancel.isCancelled()) {
          run.cancelled = true;
          return;
        }
        if (run.nextPosition >= photos.size()) return;
        position = run.nextPosition++;
      }
      const PhotoRecord& photo = photos[position];
      const ProcessedPhoto* old = previous.find(photo.photoId);

      std::optional<ProcessedPhoto> done;
      std::optional<std::string> issue;
      try {
        if (old && isReusable(dir, photo, *old)) {
          done = *old;
        } else {
          done = generate(dir, source, photo, config);
        }
      } catch (...) {
        done.reset();
        issue = issueMessage(std::current_exception());
      }

      std::optional<std::pair<std::uint64_t, Snapshot>> snap;
      int handled;
      {
        MutexLock lock(run.mutex);
        run.slots[position] = std::move(done);
        run.issues[position] = std::move(issue);
        run.handled.insert(photo.photoId);
        handled = ++run.handledCount;
        if (handled % kSnapshotInterval == 0) {
          auto photosNow = snapshot(run, previous);
          snap.emplace(run.ticketsIssued++, std::move(photosNow));
        }
      }
      try {
        // Whoever comes first reports every count up to its own, so each count is reported
        // once and in order, and the listener never runs under the state lock.
        MutexLock lock(run.progressMutex);
        while (run.reported < handled) progress(++run.reported);
      } catch (...) {
        if (snap) writeInTurn(run, snap->first, nullptr, dir, sourceFolder);
        throw;
      }
      if (snap) writeInTurn(run, snap->first, &snap->second, dir, sourceFolder);
    }
  };

  // A failure ends only its own worker: the others take the remaining photos. A failed
  // manifest write wins over the other failures, as the chain of writes reports it.
  try {
    runWorkers(static_cast<unsigned>(workers), [&](unsigned) { work(); });
  } catch (...) {
    std::exception_ptr writeError;
    {
      MutexLock lock(run.mutex);
      writeError = run.writeError;
    }
    if (writeError) std::rethrow_exception(writeError);
    throw;
  }

  ProcessingResult result;
  Snapshot kept;
  {
    MutexLock lock(run.mutex);
    result.cancelled = run.cancelled;
    for (std::size_t i = 0; i < photos.size(); ++i) {
      if (run.slots[i]) result.photos.push_back(*run.slots[i]);
      if (run.issues[i]) result.issues.push_back({photos[i], *run.issues[i]});
    }
    if (result.cancelled) kept = snapshot(run, previous);
    if (!result.cancelled) kept.photos = result.photos;
  }
  // A stopped run says how many photos it left without a preview; a finished one has handled
  // them all (those that failed are its issues).
  writeManifest(kept.photos, dir, sourceFolder,
                result.cancelled ? std::optional<std::int64_t>(kept.missing) : std::nullopt);
  return result;
}

int removeUnfinishedPreviewFiles(const fs::path& projectDir) {
  int removed = 0;
  const auto remove = [&removed](const fs::path& file) {
    try {
      if (removeFile(file)) ++removed;
    } catch (const fs::filesystem_error&) {
      // It stays for the next run.
    }
  };
  for (const char* folder : {"previews", "thumbnails"}) {
    const fs::path path = projectDir / folder;
    std::vector<DirEntry> entries;
    try {
      if (entryKind(path) != EntryKind::directory) continue;
      entries = listDirectory(path);
    } catch (const fs::filesystem_error&) {
      continue;
    }
    for (const DirEntry& entry : entries) {
      if (entry.kind == EntryKind::file && entry.name.ends_with(".tmp")) remove(entry.path);
    }
  }
  remove(projectDir / (std::string(kManifestFileName) + ".tmp"));
  return removed;
}

}  // namespace sorvia
