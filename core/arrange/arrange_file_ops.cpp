#include "core/arrange/arrange_file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/arrange/arrange_records.h"
#include "core/arrange/original_access.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/parallel.h"
#include "core/util/text.h"
#include "core/util/winpath.h"
#include "core/util/working_file.h"
#include "platform/platform.h"

namespace sorvia {
namespace {

[[noreturn]] void raise(ArrangeExceptionKind kind, std::string message) {
  throw ArrangeException(kind, std::move(message));
}

[[noreturn]] void failErrno(const char* what, const fs::path& path, int err = errno) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

fs::path normalised(const fs::path& path) {
  fs::path n = path.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

Timestamp timestampOf(const struct timespec& t) {
  return Timestamp(std::chrono::seconds(t.tv_sec)) + std::chrono::microseconds(t.tv_nsec / 1000);
}

bool sameMillisecond(Timestamp a, Timestamp b) {
  return std::chrono::floor<std::chrono::milliseconds>(a) == std::chrono::floor<std::chrono::milliseconds>(b);
}

bool sameStatus(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void adopt(int fd) noexcept {
    reset();
    fd_ = fd;
  }
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes and reports the error a deferred write may surface only here.
  void close(const fs::path& path) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) failErrno("cannot close file", path);
  }

 private:
  int fd_ = -1;
};

void writeAll(int fd, const char* data, std::size_t size, const fs::path& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failErrno("cannot write file", path);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

// Hashes chunks on a second thread while the caller writes the same buffers, so a copy costs
// the slower of hashing and writing rather than their sum. The buffers are small enough to
// stay in the processor's cache between the read, the hash and the write, and they and the
// thread are kept for all the copies of one run.
class CopyPipeline {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
  static constexpr std::size_t kSlots = 8;

  CopyPipeline() : buffers_(kChunkBytes * kSlots), thread_([this] { run(); }) {}
  ~CopyPipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  CopyPipeline(const CopyPipeline&) = delete;
  CopyPipeline& operator=(const CopyPipeline&) = delete;

  // Begins a new file; waits until chunks of an abandoned one are done with.
  void start() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return hashed_ >= submitted_; });
    sha_ = std::make_unique<Sha256>();
    submitted_ = 0;
    hashed_ = 0;
  }

  // The buffer for the next chunk, once the hasher has let go of it.
  char* nextSlot() {
    std::unique_lock lock(mutex_);
    if (submitted_ >= kSlots) done_.wait(lock, [&] { return hashed_ + kSlots > submitted_; });
    return buffers_.data() + (submitted_ % kSlots) * kChunkBytes;
  }

  // The chunk must stay untouched until a later nextSlot() hands its buffer out again.
  void submit(const char* data, std::size_t size) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({data, size});
      ++submitted_;
    }
    wake_.notify_all();
  }

  std::string finishHex() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return hashed_ >= submitted_; });
    return sha_->finishHex();
  }

 private:
  struct Chunk {
    const char* data;
    std::size_t size;
  };

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const Chunk chunk = queue_.front();
      queue_.pop_front();
      Sha256* sha = sha_.get();
      lock.unlock();
      sha->update(chunk.data, chunk.size);
      lock.lock();
      ++hashed_;
      done_.notify_all();
    }
  }

  std::vector<char> buffers_;
  std::unique_ptr<Sha256> sha_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Chunk> queue_;
  std::uint64_t submitted_ = 0;
  std::uint64_t hashed_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

namespace {

// Reserves the blocks ahead so a large copy is laid out in one piece and a full drive shows
// up before any byte is written; file systems without the facility simply skip it.
void preallocate(int fd, std::int64_t size, const fs::path& path) {
  if (size <= 0) return;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return;
  if (errno == ENOSPC || errno == EDQUOT) failErrno("cannot reserve space", path);
}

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

void syncOne(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.open()) failErrno("cannot open for flushing", path);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) failErrno("cannot flush", path);
}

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
    if (::mkdir(path.c_str(), 0777) != 0) failErrno("cannot create folder", path);
  } catch (const fs::filesystem_error& e) {
    raise(ArrangeExceptionKind::storage, std::string("could not create a folder: ") + e.what());
  }
}

CopiedFile RealArrangeFileOps::writeNewFile(const fs::path& path, std::string_view bytes) {
  writeGuard(path);
  try {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.open()) failErrno("cannot create file", path);
    writeAll(fd.get(), bytes.data(), bytes.size(), path);
    if (::fsync(fd.get()) != 0) failErrno("cannot flush file", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) failErrno("cannot read status", path);
    fd.close(path);
    return CopiedFile{static_cast<std::int64_t>(st.st_size), sha256Hex(bytes), timestampOf(st.st_mtim)};
  } catch (const fs::filesystem_error& e) {
    raise(ArrangeExceptionKind::storage, std::string("could not write a file: ") + e.what());
  }
}

CopiedFile RealArrangeFileOps::copyFile(const CopyRequest& request) {
  const fs::path& destination = request.destination;
  writeGuard(destination);
  const fs::path part = workingFilePath(destination, ".part");
  Fd out;
  bool partCreated = false;
  try {
    // The planned path may pass through links; read from where it leads, provided that is
    // still inside the photo folder, and follow nothing further.
    fs::path readFrom = request.source;
    if (sourceRoot_) {
      const OriginalInfo original = examineOriginal(utf8ToPath(*sourceRoot_), request.source);
      if (original.access != OriginalAccess::ready) {
        raise(ArrangeExceptionKind::sourceChanged, "an original is no longer there");
      }
      readFrom = original.resolvedPath;
    }
    Fd in(::open(readFrom.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.open()) {
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == EISDIR) {
        raise(ArrangeExceptionKind::sourceChanged, "an original is no longer there");
      }
      failErrno("cannot open the original", readFrom);
    }
    struct stat before {};
    if (::fstat(in.get(), &before) != 0) failErrno("cannot read status", readFrom);
    if (!S_ISREG(before.st_mode)) raise(ArrangeExceptionKind::sourceChanged, "an original is no longer there");
    if (before.st_size != request.expectedSize ||
        (request.expectedModified && !sameMillisecond(timestampOf(before.st_mtim), *request.expectedModified))) {
      raise(ArrangeExceptionKind::sourceChanged, "an original changed since the preview");
    }
    if (entryKind(destination)) raise(ArrangeExceptionKind::destinationExists, "the destination already exists");

    partCreated = true;  // from here on a part file of this name is ours to remove
    out.adopt(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.open()) failErrno("cannot create file", part);
    preallocate(out.get(), request.expectedSize, part);
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    if (!pipeline_) pipeline_ = std::make_unique<CopyPipeline>();
    CopyPipeline& pipe = *pipeline_;
    pipe.start();
    std::int64_t count = 0;
    for (;;) {
      char* slot = pipe.nextSlot();
      ssize_t n;
      do {
        n = ::read(in.get(), slot, CopyPipeline::kChunkBytes);
      } while (n < 0 && errno == EINTR);
      if (n < 0) failErrno("cannot read the original", readFrom);
      if (n == 0) break;
      if (request.cancel && request.cancel->isCancelled()) raise(ArrangeExceptionKind::cancelled, "cancelled");
      pipe.submit(slot, static_cast<std::size_t>(n));
      writeAll(out.get(), slot, static_cast<std::size_t>(n), part);
      count += n;
    }
    std::string sha256 = pipe.finishHex();
    // Start the write-back now; flushStaging waits for it before the staging is declared complete.
    ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    out.close(part);

    if (count != request.expectedSize) raise(ArrangeExceptionKind::verification, "a copy has the wrong size");
    struct stat after {};
    struct stat atPath {};
    if (::fstat(in.get(), &after) != 0) failErrno("cannot read status", readFrom);
    if (::lstat(readFrom.c_str(), &atPath) != 0 || !sameStatus(before, after) || !sameStatus(before, atPath) ||
        atPath.st_ino != before.st_ino || atPath.st_dev != before.st_dev) {
      raise(ArrangeExceptionKind::sourceChanged, "an original changed while it was copied");
    }
    if (entryKind(destination)) raise(ArrangeExceptionKind::destinationExists, "the destination appeared");
    renameNoReplace(part, destination);

    struct stat written {};
    if (::lstat(destination.c_str(), &written) != 0) failErrno("cannot read status", destination);
    return CopiedFile{static_cast<std::int64_t>(written.st_size), std::move(sha256), timestampOf(written.st_mtim)};
  } catch (...) {
    out.reset();
    if (partCreated) ::unlink(part.c_str());
    try {
      throw;
    } catch (const fs::filesystem_error& e) {
      raise(ArrangeExceptionKind::storage, std::string("could not copy a photo: ") + e.what());
    }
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
