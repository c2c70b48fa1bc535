#include "core/arrange/arrange_file_ops.h"

#include <algorithm>
#include <array>
#include <thread>

#include "core/arrange/arrange_records.h"
#include "core/arrange/original_access.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/mutex.h"
#include "core/util/parallel.h"
#include "core/util/text.h"
#include "core/util/winpath.h"
#include "core/util/working_file.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace sorvia {
namespace {

using platform::OpenMode;

[[noreturn]] void raise(ArrangeExceptionKind kind, std::string message) {
  throw ArrangeException(kind, std::move(message));
}

platform::FileSystem& files() { return platform::fileSystem(); }

fs::path normalised(const fs::path& path) {
  fs::path n = path.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

bool sameMillisecond(Timestamp a, Timestamp b) {
  return std::chrono::floor<std::chrono::milliseconds>(a) == std::chrono::floor<std::chrono::milliseconds>(b);
}

// Same size and the same modification time to the nanosecond: the file was not written.
bool sameStatus(const platform::FileStatus& a, const platform::FileStatus& b) {
  return a.size == b.size && a.modified == b.modified;
}

bool isGone(const fs::filesystem_error& e) {
  const std::error_code code = e.code();
  return code == std::errc::no_such_file_or_directory || code == std::errc::too_many_symbolic_link_levels ||
         code == std::errc::not_a_directory || code == std::errc::is_a_directory;
}

}  // namespace

// Hashes and writes the chunks the caller reads, each on a thread of its own, so a copy costs
// the slowest of reading, hashing and writing rather than their sum. The few buffers stay in
// the processor's cache between the read, the hash and the write; they and the threads are
// kept for all the copies of one run.
class CopyPipeline {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
  // Enough for the hasher or the writer to fall a little behind without the buffers leaving
  // the cache.
  static constexpr std::size_t kSlots = 8;

  CopyPipeline() : buffers_(kChunkBytes * kSlots) {
    threads_[kHashing] = std::thread([this] { run(kHashing); });
    threads_[kWriting] = std::thread([this] { run(kWriting); });
  }
  ~CopyPipeline() {
    {
      MutexLock lock(mutex_);
      stopping_ = true;
    }
    wake_.notifyAll();
    for (auto& thread : threads_) thread.join();
  }
  CopyPipeline(const CopyPipeline&) = delete;
  CopyPipeline& operator=(const CopyPipeline&) = delete;

  // Begins a new file, written to `out`, which must stay open until drain() or finishHex().
  void start(platform::File& out) {
    MutexLock lock(mutex_);
    waitForAll();
    sha_ = std::make_unique<Sha256>();
    out_ = &out;
    failure_ = nullptr;
    submitted_ = 0;
    done_[kHashing] = done_[kWriting] = 0;
  }

  // The buffer for the next chunk, once both threads have let go of it; rethrows a failed write.
  char* nextSlot() {
    MutexLock lock(mutex_);
    while (!failure_ && std::min(done_[kHashing], done_[kWriting]) + kSlots <= submitted_) progressed_.wait(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    return buffers_.data() + (submitted_ % kSlots) * kChunkBytes;
  }

  // The chunk in the buffer nextSlot() gave, which must stay untouched until it is handed out again.
  void submit(std::size_t size) {
    {
      MutexLock lock(mutex_);
      sizes_[submitted_ % kSlots] = size;
      ++submitted_;
    }
    wake_.notifyAll();
  }

  // Waits until nothing of the file is being hashed or written.
  void drain() {
    MutexLock lock(mutex_);
    waitForAll();
  }

  // The SHA-256 of every chunk, once all are written; rethrows a failed write.
  std::string finishHex() {
    MutexLock lock(mutex_);
    waitForAll();
    if (failure_) std::rethrow_exception(failure_);
    return sha_->finishHex();
  }

 private:
  enum Step { kHashing, kWriting };

  void waitForAll() REQUIRES(mutex_) {
    while (done_[kHashing] < submitted_ || done_[kWriting] < submitted_) progressed_.wait(mutex_);
  }

  void run(Step step) {
    MutexLock lock(mutex_);
    for (;;) {
      while (!stopping_ && done_[step] == submitted_) wake_.wait(mutex_);
      if (done_[step] == submitted_) return;
      const std::size_t slot = done_[step] % kSlots;
      const char* data = buffers_.data() + slot * kChunkBytes;
      const std::size_t size = sizes_[slot];
      Sha256* sha = sha_.get();
      platform::File* out = failure_ ? nullptr : out_;  // after a failed write the rest is skipped
      lock.unlock();
      std::exception_ptr failed;
      if (step == kHashing) {
        sha->update(data, size);
      } else if (out) {
        try {
          out->write(data, size);
        } catch (...) {
          failed = std::current_exception();
        }
      }
      lock.lock();
      if (failed && !failure_) failure_ = failed;
      ++done_[step];
      progressed_.notifyAll();
    }
  }

  // Not guarded: a slot belongs to the caller until submitted and to the threads until both are done.
  std::vector<char> buffers_;
  std::array<std::size_t, kSlots> sizes_{};
  Mutex mutex_;
  std::unique_ptr<Sha256> sha_ GUARDED_BY(mutex_);
  platform::File* out_ GUARDED_BY(mutex_) = nullptr;
  std::exception_ptr failure_ GUARDED_BY(mutex_);
  CondVar wake_;
  CondVar progressed_;
  std::uint64_t submitted_ GUARDED_BY(mutex_) = 0;
  std::uint64_t done_[2] GUARDED_BY(mutex_) = {};
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread threads_[2];
};

namespace {

void collectFiles(const fs::path& folder, const std::string& prefix, std::vector<std::string>& out) {
  for (const auto& entry : listDirectory(folder)) {
    const std::string path = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    if (entry.kind == EntryKind::file) {
      out.push_back(path);
    } else if (entry.kind == EntryKind::directory) {
      collectFiles(entry.path, path, out);
    }
  }
}

void collectTree(const fs::path& folder, std::vector<fs::path>& out) {
  for (const auto& entry : listDirectory(folder)) {
    if (entry.kind == EntryKind::file) {
      out.push_back(entry.path);
    } else if (entry.kind == EntryKind::directory) {
      collectTree(entry.path, out);
      out.push_back(entry.path);
    }
  }
}

void syncOne(const fs::path& path) { syncPath(path, /*followLinks=*/false); }

// fsync of many entries from a few threads at once, so the file system can commit them
// together instead of one journal commit per file.
void syncAll(const std::vector<fs::path>& paths) {
  const std::size_t workers = std::min<std::size_t>(8, std::max<std::size_t>(1, paths.size() / 16));
  parallelFor(paths.size(), static_cast<unsigned>(workers), [&](std::size_t index) { syncOne(paths[index]); });
}

}  // namespace

const char* arrangeExceptionKindName(ArrangeExceptionKind kind) {
  switch (kind) {
    case ArrangeExceptionKind::cancelled: return "cancelled";
    case ArrangeExceptionKind::sourceChanged: return "sourceChanged";
    case ArrangeExceptionKind::verification: return "verification";
    case ArrangeExceptionKind::destinationExists: return "destinationExists";
    case ArrangeExceptionKind::storage: return "storage";
    case ArrangeExceptionKind::safety: return "safety";
  }
  return "storage";
}

ArrangeException::ArrangeException(ArrangeExceptionKind kind, std::string message)
    : kind_(kind),
      message_(std::move(message)),
      text_(std::string("ArrangeException(") + arrangeExceptionKindName(kind) + ": " + message_ + ")") {}

bool hostPathEquals(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
  return windowsPathEquals(pathToUtf8(normalised(a)), pathToUtf8(normalised(b)));
#else
  return normalised(a) == normalised(b);
#endif
}

bool hostPathIsInside(const fs::path& path, const fs::path& root) {
  const fs::path p = normalised(path);
  const fs::path r = normalised(root);
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (pi == p.end()) return false;
#ifdef _WIN32
    if (!windowsPathEquals(pathToUtf8(*pi), pathToUtf8(*ri))) return false;
#else
    if (*pi != *ri) return false;
#endif
  }
  return pi != p.end();
}

RealArrangeFileOps::RealArrangeFileOps(std::optional<std::string> sourceRoot, std::string stagingPath)
    : sourceRoot_(std::move(sourceRoot)), stagingPath_(std::move(stagingPath)) {}

RealArrangeFileOps::~RealArrangeFileOps() = default;
RealArrangeFileOps::RealArrangeFileOps(RealArrangeFileOps&&) noexcept = default;

void RealArrangeFileOps::writeGuard(const fs::path& path) const {
  const fs::path staging = utf8ToPath(stagingPath_);
  if (!hostPathEquals(path, staging) && !hostPathIsInside(path, staging)) {
    raise(ArrangeExceptionKind::safety, "write outside the new folder: " + pathToUtf8(path));
  }
  if (sourceRoot_ && mayBeWithin(path, utf8ToPath(*sourceRoot_))) {
    raise(ArrangeExceptionKind::safety, "write inside the photo folder: " + pathToUtf8(path));
  }
}

void RealArrangeFileOps::photoFolderGuard(const fs::path& path) const {
  if (sourceRoot_ && mayBeWithin(path, utf8ToPath(*sourceRoot_))) {
    raise(ArrangeExceptionKind::safety, "modify inside the photo folder: " + pathToUtf8(path));
  }
}

void RealArrangeFileOps::createDirectory(const fs::path& path) {
  writeGuard(path);
  try {
    if (entryKind(path)) raise(ArrangeExceptionKind::destinationExists, "the folder already exists");
    files().createDirectory(path);
  } catch (const fs::filesystem_error& e) {
    raise(ArrangeExceptionKind::storage, std::string("could not create a folder: ") + e.what());
  }
  hideIfDotNamed(path);
}

CopiedFile RealArrangeFileOps::writeNewFile(const fs::path& path, std::string_view bytes) {
  writeGuard(path);
  try {
    const auto file = files().open(path, OpenMode::createNew);
    file->write(bytes.data(), bytes.size());
    file->sync();
    const platform::FileStatus st = file->status();
    file->close();
    hideIfDotNamed(path);
    return CopiedFile{static_cast<std::int64_t>(st.size), sha256Hex(bytes), modificationTimeOf(st)};
  } catch (const fs::filesystem_error& e) {
    raise(ArrangeExceptionKind::storage, std::string("could not write a file: ") + e.what());
  }
}

// The original of one copy, opened and checked.
struct RealArrangeFileOps::OpenedOriginal {
  fs::path readFrom;
  std::unique_ptr<platform::File> in;
  platform::FileStatus before;
};

void RealArrangeFileOps::openOriginal(const CopyRequest& request, OpenedOriginal& original) const {
  // The planned path may pass through links; read from where it leads, provided that is
  // still inside the photo folder, and follow nothing further.
  original.readFrom = request.source;
  if (sourceRoot_) {
    const OriginalInfo info = examineOriginal(utf8ToPath(*sourceRoot_), request.source);
    if (info.access != OriginalAccess::ready) raise(ArrangeExceptionKind::sourceChanged, "an original is no longer there");
    original.readFrom = info.resolvedPath;
  }
  try {
    original.in = files().open(original.readFrom, OpenMode::read);
  } catch (const fs::filesystem_error& e) {
    if (isGone(e)) raise(ArrangeExceptionKind::sourceChanged, "an original is no longer there");
    throw fs::filesystem_error("cannot open the original", original.readFrom, e.code());
  }
  original.before = original.in->status();
  if (original.before.kind != EntryKind::file) {
    raise(ArrangeExceptionKind::sourceChanged, "an original is no longer there");
  }
  if (static_cast<std::int64_t>(original.before.size) != request.expectedSize ||
      (request.expectedModified && !sameMillisecond(modificationTimeOf(original.before), *request.expectedModified))) {
    raise(ArrangeExceptionKind::sourceChanged, "an original changed since the preview");
  }
  original.in->adviseSequential();
}

namespace {

// A hint only: the original is opened and checked again when its turn comes.
void readAheadOf(const fs::path& original) {
  try {
    files().open(original, OpenMode::read)->adviseSequential();
  } catch (const fs::filesystem_error&) {
  }
}

}  // namespace

void RealArrangeFileOps::writePart(const CopyRequest& request, const fs::path& part, bool& partCreated,
                                   std::string& sha256) {
  CopyPipeline& pipe = *pipeline_;
  OpenedOriginal original;
  openOriginal(request, original);
  if (!request.nextSource.empty()) readAheadOf(request.nextSource);
  if (entryKind(request.destination)) raise(ArrangeExceptionKind::destinationExists, "the destination already exists");

  partCreated = true;  // from here on a part file of this name is ours to remove
  const auto out = files().open(part, OpenMode::createNew);
  // Reserved ahead so a large copy is laid out in one piece and a full drive shows up
  // before any byte is written.
  if (request.expectedSize > 0) out->preallocate(static_cast<std::uint64_t>(request.expectedSize));

  pipe.start(*out);
  std::int64_t count = 0;
  try {
    for (;;) {
      char* slot = pipe.nextSlot();
      const std::size_t n = original.in->read(slot, CopyPipeline::kChunkBytes);
      if (n == 0) break;
      if (request.cancel && request.cancel->isCancelled()) raise(ArrangeExceptionKind::cancelled, "cancelled");
      pipe.submit(n);
      count += static_cast<std::int64_t>(n);
    }
    sha256 = pipe.finishHex();
  } catch (...) {
    pipe.drain();  // the writer lets go of the part file before it is closed
    throw;
  }
  out->close();

  if (count != request.expectedSize) raise(ArrangeExceptionKind::verification, "a copy has the wrong size");
  const platform::FileStatus& before = original.before;
  const platform::FileStatus after = original.in->status();
  std::optional<platform::FileStatus> atPath;
  try {
    atPath = fileStatus(original.readFrom);
  } catch (const fs::filesystem_error&) {
  }
  if (!atPath || !sameStatus(before, after) || !sameStatus(before, *atPath) || atPath->identity != before.identity) {
    raise(ArrangeExceptionKind::sourceChanged, "an original changed while it was copied");
  }
}

CopiedFile RealArrangeFileOps::copyFile(const CopyRequest& request) {
  const fs::path& destination = request.destination;
  writeGuard(destination);
  if (!pipeline_) pipeline_ = std::make_unique<CopyPipeline>();

  // The copy is written under its part name while `alongside` runs on a second thread; it
  // takes the destination's name only once that work has returned and `beforeWriting` has.
  const fs::path part = workingFilePath(destination, ".part");
  bool partCreated = false;
  std::string sha256;
  std::exception_ptr copyFailure;
  std::exception_ptr alongsideFailure;
  const auto copy = [&] {
    try {
      writePart(request, part, partCreated, sha256);
    } catch (...) {
      copyFailure = std::current_exception();
    }
  };
  if (request.alongside) {
    parallelFor(2, 2, [&](std::size_t item) {
      if (item == 1) {
        copy();
        return;
      }
      try {
        request.alongside();
      } catch (...) {
        alongsideFailure = std::current_exception();
      }
    });
  } else {
    copy();
  }

  const auto removePart = [&] {
    if (!partCreated) return;
    try {
      removeFile(part);
    } catch (const fs::filesystem_error&) {
    }
  };
  try {
    // Their own failures, not the copy's: they go on as they are.
    if (alongsideFailure) std::rethrow_exception(alongsideFailure);
    if (request.beforeWriting) request.beforeWriting();
  } catch (...) {
    removePart();
    throw;
  }
  // With the line of the copy before flushed: started earlier, its write-back would be the
  // data that flush waits for.
  startWriteBackOfLastCopy();

  try {
    if (copyFailure) std::rethrow_exception(copyFailure);
    if (entryKind(destination)) raise(ArrangeExceptionKind::destinationExists, "the destination appeared");
    renameNoReplace(part, destination);

    const auto written = fileStatus(destination);
    if (!written) {
      throw fs::filesystem_error("cannot read status", destination, std::make_error_code(std::errc::no_such_file_or_directory));
    }
    lastCopy_ = destination;
    return CopiedFile{static_cast<std::int64_t>(written->size), std::move(sha256), modificationTimeOf(*written)};
  } catch (...) {
    removePart();
    try {
      throw;
    } catch (const fs::filesystem_error& e) {
      raise(ArrangeExceptionKind::storage, std::string("could not copy a photo: ") + e.what());
    }
  }
}

// A hint only: flushStaging makes the copies durable, so a copy that has gone or changed since
// is no concern of this.
void RealArrangeFileOps::startWriteBackOfLastCopy() {
  if (!lastCopy_) return;
  const fs::path file = std::move(*lastCopy_);
  lastCopy_.reset();
  try {
    files().open(file, OpenMode::read)->startWriteBack();
  } catch (const fs::filesystem_error&) {
  }
}

std::vector<std::string> RealArrangeFileOps::listFiles(const fs::path& root) {
  std::vector<std::string> files;
  if (entryKind(root) != EntryKind::directory) return files;
  collectFiles(root, "", files);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return compareUtf16(a, b) < 0; });
  return files;
}

void RealArrangeFileOps::renameDirectory(const fs::path& from, const fs::path& to) {
  if (!hostPathEquals(from, utf8ToPath(stagingPath_))) {
    raise(ArrangeExceptionKind::safety, "only the new folder can be committed");
  }
  photoFolderGuard(to);
  try {
    if (entryKind(to)) raise(ArrangeExceptionKind::destinationExists, "the final folder already exists");
    // The hidden staging folder becomes the arranged folder, which Explorer must show: it
    // loses the attribute first, so that it is never committed hidden.
    files().setHidden(from, hiddenByName(to));
    renameNoReplace(from, to);
  } catch (const fs::filesystem_error& e) {
    raise(ArrangeExceptionKind::storage, std::string("could not complete the arrangement: ") + e.what());
  }
  // The rename has happened; a failed flush of the folder cannot undo it.
  try {
    syncPath(to.parent_path());
  } catch (const fs::filesystem_error&) {
  }
}

void RealArrangeFileOps::deleteStagingTree(const fs::path& path) {
  const std::string name = pathToUtf8(normalised(path).filename());
  if (!hostPathEquals(path, utf8ToPath(stagingPath_)) || name.rfind(kStagingPrefix, 0) != 0) {
    raise(ArrangeExceptionKind::safety, "only the staging folder can be deleted: " + pathToUtf8(path));
  }
  photoFolderGuard(path);
  try {
    if (!entryKind(path)) return;
    // The marker goes last, so a removal cut short leaves a folder still recognisably the
    // run's own, which the next start can finish removing.
    for (const auto& entry : listDirectory(path)) {
      if (entry.name != kMarkerFileName) removeTree(entry.path);
    }
    syncPath(path);
    removeTree(path);
    syncPath(normalised(path).parent_path());
  } catch (const fs::filesystem_error& e) {
    raise(ArrangeExceptionKind::storage, std::string("could not remove the staging folder: ") + e.what());
  }
}

void RealArrangeFileOps::flushStaging() {
  const fs::path staging = utf8ToPath(stagingPath_);
  try {
    std::vector<fs::path> entries;
    collectTree(staging, entries);
    syncAll(entries);
    syncOne(staging);
    syncPath(normalised(staging).parent_path());
  } catch (const fs::filesystem_error& e) {
    raise(ArrangeExceptionKind::storage, std::string("could not write a file: ") + e.what());
  }
}

ArrangeFileOpsFactory realArrangeFileOpsFactory() {
  return [](const std::optional<std::string>& sourceRoot, const std::string& stagingPath) {
    return std::make_shared<RealArrangeFileOps>(sourceRoot, stagingPath);
  };
}

void markFileReadOnly(const fs::path& file) noexcept {
  try {
    platform::setReadOnly(file, true);
  } catch (...) {
  }
}

std::string generateArrangementId() { return generatePrefixedId("arr_"); }

}  // namespace sorvia
