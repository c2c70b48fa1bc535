// POSIX implementation of the file system seam (Linux).

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include "platform/file_system.h"

namespace sorvia::platform {
namespace {

// What adviseSequential asks the kernel to read at once: a photo's original whole, and of a
// larger file no more than a bounded share of the page cache.
constexpr off_t kReadAheadBytes = off_t{64} << 20;

// The default argument reads errno at the call, so nothing that may change it can come between the
// failed system call and fail(). Callers that must close something first save errno and pass it.
// The generic category lets the code compare equal to std::errc values.
[[noreturn]] void fail(const char* what, const fs::path& p, int err = errno) {
  throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

[[noreturn]] void fail2(const char* what, const fs::path& a, const fs::path& b, int err = errno) {
  throw fs::filesystem_error(what, a, b, std::error_code(err, std::generic_category()));
}

EntryKind kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::link;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISREG(mode)) return EntryKind::file;
  return EntryKind::other;
}

// The path serves only the hidden flag, so a followed link is judged by its own name: /a/.b counts
// as hidden even when it leads to /a/c.
FileStatus statusOf(const struct stat& st, const fs::path& path) {
  FileStatus out;
  out.kind = kindOf(st.st_mode);
  out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  out.modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  out.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  out.readOnly = !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
  out.hidden = path.filename().native().starts_with('.');
  return out;
}

// Owns the descriptor; fd_ is -1 once close() has run. path_ remains the name given at opening,
// even after a rename, and serves error messages and the hidden flag.
class PosixFile final : public File {
 public:
  PosixFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::size_t read(void* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) fail("cannot read file", path_);
    }
  }

  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) fail("cannot read file", path_);
    }
  }

  void write(const void* data, std::size_t size) override {
    const char* p = static_cast<const char*>(data);
    // The kernel may take only a part: if it takes 4 of 10 bytes, p moves on by 4 and size falls
    // to 6 for the next round. A size of 0 makes no call.
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot write file", path_);
      }
      p += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  void writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot write file", path_);
      }
      p += n;
      // The offset has to follow p: after 4 bytes written at 100 the rest goes to 104.
      offset += static_cast<std::uint64_t>(n);
      size -= static_cast<std::size_t>(n);
    }
  }

  void truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("cannot truncate file", path_);
  }

  void sync() override {
    if (::fsync(fd_) != 0) fail("cannot flush file", path_);
  }

  void startWriteBack() override { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

  void preallocate(std::uint64_t size) override {
    if (size == 0) return;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return;
    // An exhausted quota is reported as ENOSPC too, so callers test for one code. Other failures,
    // such as a file system without support, are ignored because writing works without a
    // reservation.
    if (errno == ENOSPC || errno == EDQUOT) fail("cannot reserve space", path_, ENOSPC);
  }

  // Both calls are hints, so their results are ignored. The second covers at most the first 64
  // MiB, 64 << 20 being 67,108,864 bytes.
  void adviseSequential() override {
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The kernel reads the start ahead at once, at the disk's full depth, while the caller is
    // still busy with what came before; sequential read-ahead carries on from there.
    ::posix_fadvise(fd_, 0, kReadAheadBytes, POSIX_FADV_WILLNEED);
  }

  FileStatus status() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail("cannot read status", path_);
    return statusOf(st, path_);
  }

  void close() override {
    const int fd = fd_;
    // Cleared before the close, so that neither a second call nor the destructor closes the same
    // number again, even when this throws; by then it could belong to another file.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) fail("cannot close file", path_);
  }

 private:
  int fd_;
  fs::path path_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const fs::path& path, OpenMode mode, bool followLinks) override {
    int flags = O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    switch (mode) {
      case OpenMode::read: flags |= O_RDONLY; break;
      case OpenMode::readWrite: flags |= O_RDWR; break;
      case OpenMode::createNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
      case OpenMode::replace: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
      case OpenMode::append: flags |= O_RDWR | O_CREAT | O_APPEND; break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) fail(mode == OpenMode::read || mode == OpenMode::readWrite ? "cannot open file" : "cannot create file", path);
    // The descriptor gets its owner before the checks below, so a throw from them closes it.
    auto file = std::make_unique<PosixFile>(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail("cannot read status", path);
    // A folder can be opened for reading, so that case is caught here; the modes that write are
    // refused by open itself.
    if (S_ISDIR(st.st_mode)) fail("cannot open file", path, EISDIR);
    return file;
  }

  std::optional<FileStatus> status(const fs::path& path, bool followLinks) override {
    struct stat st {};
    const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
      // A file in the middle of the path gives ENOTDIR, which means absence just as ENOENT does.
      // Other errors, such as denied access, must not pass for a missing entry.
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      fail("cannot inspect", path);
    }
    return statusOf(st, path);
  }

  std::vector<DirEntry> list(const fs::path& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("cannot list folder", folder);
    DIR* dir = ::fdopendir(fd);
    // The stream takes over fd only on success: here it must still be closed by hand, later
    // closedir does it.
    if (dir == nullptr) {
      const int err = errno;
      ::close(fd);
      fail("cannot list folder", folder, err);
    }
    std::vector<DirEntry> out;
    for (;;) {
      // readdir returns null both at the end and on an error, and only errno tells them apart, so
      // it must be zero before each call.
      errno = 0;
      const dirent* e = ::readdir(dir);
      if (e == nullptr) break;
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind;
      switch (e->d_type) {
        case DT_REG: kind = EntryKind::file; break;
        case DT_DIR: kind = EntryKind::directory; break;
        case DT_LNK: kind = EntryKind::link; break;
        // Some file systems leave the type out, so it is looked up relative to the open folder,
        // without following a link.
        case DT_UNKNOWN: {
          struct stat st {};
          if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            ::closedir(dir);
            fail("cannot list folder", folder, err);
          }
          kind = kindOf(st.st_mode);
          break;
        }
        default: kind = EntryKind::other; break;
      }
      out.push_back({name, folder / name, kind});
    }
    // Saved before closedir can change it; 0 means that the listing reached its end.
    const int err = errno;
    ::closedir(dir);
    if (err != 0) fail("cannot list folder", folder, err);
    return out;
  }

  void createDirectory(const fs::path& path) override {
    if (::mkdir(path.c_str(), 0777) != 0) fail("cannot create folder", path);
  }

  void rename(const fs::path& from, const fs::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) fail2("cannot rename", from, to);
  }

  void renameNoReplace(const fs::path& from, const fs::path& to) override {
#ifdef SYS_renameat2
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0) return;
    // EINVAL comes from a file system without the flag, ENOSYS from a kernel without the call. Any
    // other error, such as EEXIST for a taken name, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) fail2("cannot rename", from, to);
#endif
    // The file system has no atomic no-replace rename: a file goes through link(), which never
    // replaces; a folder is checked, then renamed.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) fail2("cannot rename", from, to);
    // The file gains its new name before it loses the old one, so it has a name throughout.
    // Folders cannot be hard linked and take the other way.
    if (!S_ISDIR(st.st_mode)) {
      if (::link(from.c_str(), to.c_str()) != 0) fail2("cannot rename", from, to);
      if (::unlink(from.c_str()) != 0) fail2("cannot rename", from, to);
      return;
    }
    if (::lstat(to.c_str(), &st) == 0) fail2("cannot rename", from, to, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) fail2("cannot rename", from, to);
  }

  void removeFile(const fs::path& path) override {
    if (::unlink(path.c_str()) != 0) fail("cannot remove", path);
  }

  void removeDirectory(const fs::path& path) override {
    if (::rmdir(path.c_str()) != 0) fail("cannot remove folder", path);
  }

  void syncDirectory(const fs::path& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("cannot open for sync", folder);
    // Some file systems cannot flush a folder (EINVAL): their entries are durable already.
    const bool failed = ::fsync(fd) != 0 && errno != EINVAL;
    const int err = errno;
    ::close(fd);
    if (failed) fail("cannot sync", folder, err);
  }

  void setReadOnly(const fs::path& path, bool readOnly) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) fail("cannot change read-only attribute", path);
    if (S_ISLNK(st.st_mode)) return;  // links have no permissions of their own
    // Keeps the permission bits and drops the file type. Setting removes all the write bits, 0664
    // to 0444; clearing gives back the owner's alone, 0444 to 0644.
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (::chmod(path.c_str(), mode) != 0) fail("cannot change read-only attribute", path);
  }

  void setHidden(const fs::path& path, bool /*hidden*/) override {
    // Only a missing entry fails, as it does where the attribute exists.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) fail("cannot change hidden attribute", path);
  }

  std::optional<std::uint64_t> freeSpace(const fs::path& path) override {
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0) return std::nullopt;
    // f_bavail leaves out blocks reserved for root and counts units of f_frsize: 1,000 units of
    // 4,096 bytes make 4,096,000.
    return static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
  }

  fs::path canonical(const fs::path& path) override {
    // Given a null buffer, realpath allocates the result, which must be released with free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) fail("cannot resolve", path);
    fs::path out(resolved);
    std::free(resolved);
    return out;
  }
};

}  // namespace

FileSystem& nativeFileSystem() {
  // Created once, on the first call, even when threads race for it. It has no data members, so
  // they share it without a lock.
  static PosixFileSystem instance;
  return instance;
}

}  // namespace sorvia::platform
