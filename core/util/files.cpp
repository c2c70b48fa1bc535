#include "core/util/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include "core/util/ids.h"
#include "core/util/working_file.h"
#include "platform/platform.h"

namespace sorvia {
namespace {

[[noreturn]] void fail(const char* what, const fs::path& p, int err = errno) {
  throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

[[noreturn]] void fail2(const char* what, const fs::path& a, const fs::path& b, int err = errno) {
  throw fs::filesystem_error(what, a, b, std::error_code(err, std::generic_category()));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

void writeAll(int fd, std::string_view bytes, const fs::path& p) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write file", p);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void closeChecked(Fd& fd, const fs::path& p) {
  if (::close(fd.release()) != 0) fail("cannot close file", p);
}

// Writes and flushes a fresh file (which must not exist when exclusive).
void writeSynced(const fs::path& p, std::string_view bytes, bool exclusive) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  Fd fd(::open(p.c_str(), flags, 0666));
  if (fd.get() < 0) fail("cannot create file", p);
  writeAll(fd.get(), bytes, p);
  if (::fsync(fd.get()) != 0) fail("cannot flush file", p);
  closeChecked(fd, p);
}

int renameat2NoReplace(const fs::path& from, const fs::path& to) {
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace));
#else
  errno = ENOSYS;
  return -1;
#endif
}

fs::path parentOrDot(const fs::path& p) {
  fs::path parent = p.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

std::string readFileBytes(const fs::path& file) {
  auto content = readFileIfExists(file);
  if (!content) fail("cannot open file", file, ENOENT);
  return std::move(*content);
}

std::optional<std::string> readFileIfExists(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("cannot open file", file);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail("cannot read file", file);
  if (S_ISDIR(st.st_mode)) fail("cannot read file", file, EISDIR);
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read file", file);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void syncPath(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail("cannot open for sync", path);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) fail("cannot sync", path);
}

void writeFileReplacing(const fs::path& file, std::string_view bytes) {
  const fs::path tmp = workingFilePath(file, ".tmp");
  writeSynced(tmp, bytes, false);
  if (::rename(tmp.c_str(), file.c_str()) != 0) fail2("cannot replace file", tmp, file);
  syncPath(parentOrDot(file));
}

void writeFileDirect(const fs::path& file, std::string_view bytes) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) fail("cannot create file", file);
  writeAll(fd.get(), bytes, file);
  closeChecked(fd, file);
}

bool createFileOnce(const fs::path& file, std::string_view bytes) {
  if (entryKind(file)) return false;
  const fs::path tmp = workingFilePath(file, "." + toHexLower(secureRandomBytes(6).data(), 6) + ".part");
  writeSynced(tmp, bytes, true);
  // link() never replaces, works on every Linux file system and keeps the content complete.
  if (::link(tmp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    if (err == EEXIST) return false;
    fail2("cannot create file", tmp, file, err);
  }
  ::unlink(tmp.c_str());
  syncPath(parentOrDot(file));
  return true;
}

void renameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2NoReplace(from, to) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) fail2("cannot rename", from, to);
  // The file system has no atomic no-replace rename: check, then rename. A file goes through
  // link() so that it still cannot replace anything.
  auto kind = entryKind(from);
  if (!kind) fail2("cannot rename", from, to, ENOENT);
  if (*kind != EntryKind::directory) {
    if (::link(from.c_str(), to.c_str()) != 0) fail2("cannot rename", from, to);
    if (::unlink(from.c_str()) != 0) fail2("cannot rename", from, to);
    return;
  }
  if (entryKind(to)) fail2("cannot rename", from, to, EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) fail2("cannot rename", from, to);
}

void appendJournalLine(const fs::path& file, std::string_view line) {
  Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (fd.get() < 0) fail("cannot open journal", file);
  std::string record;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail("cannot read journal", file);
  if (st.st_size > 0) {
    char last = '\n';
    if (::pread(fd.get(), &last, 1, st.st_size - 1) != 1) fail("cannot read journal", file);
    if (last != '\n') record += '\n';
  }
  record.append(line);
  record += '\n';
  writeAll(fd.get(), record, file);
  if (::fdatasync(fd.get()) != 0) fail("cannot flush journal", file);
  closeChecked(fd, file);
}

bool dropTornJournalTail(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    fail("cannot open journal", file);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail("cannot read journal", file);
  off_t end = st.st_size;
  char buf[4096];
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
    const auto want = static_cast<std::size_t>(end - start);
    if (::pread(fd.get(), buf, want, start) != static_cast<ssize_t>(want)) fail("cannot read journal", file);
    for (std::size_t i = want; i > 0; --i) {
      if (buf[i - 1] != '\n') continue;
      const off_t keep = start + static_cast<off_t>(i);
      if (keep == st.st_size) return false;
      if (::ftruncate(fd.get(), keep) != 0 || ::fdatasync(fd.get()) != 0) fail("cannot truncate journal", file);
      return true;
    }
    end = start;
  }
  if (st.st_size == 0) return false;
  if (::ftruncate(fd.get(), 0) != 0 || ::fdatasync(fd.get()) != 0) fail("cannot truncate journal", file);
  return true;
}

JournalLines readJournalLines(const fs::path& file) {
  JournalLines out;
  auto content = readFileIfExists(file);
  if (!content) return out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = content->find('\n', start);
    if (nl == std::string::npos) break;
    out.lines.emplace_back(content->substr(start, nl - start));
    start = nl + 1;
  }
  if (start < content->size()) out.tornTail = content->substr(start);
  return out;
}

std::optional<EntryKind> entryKind(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fail("cannot inspect", path);
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  if (S_ISDIR(st.st_mode)) return EntryKind::directory;
  if (S_ISREG(st.st_mode)) return EntryKind::file;
  return EntryKind::other;
}

std::vector<DirEntry> listDirectory(const fs::path& folder) {
  std::vector<DirEntry> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    fs::file_status st = e.symlink_status();
    EntryKind kind = fs::is_symlink(st)     ? EntryKind::link
                     : fs::is_directory(st) ? EntryKind::directory
                     : fs::is_regular_file(st) ? EntryKind::file
                                               : EntryKind::other;
    out.push_back({pathToUtf8(e.path().filename()), e.path(), kind});
  }
  return out;
}

bool removeTree(const fs::path& path) {
  auto kind = entryKind(path);
  if (!kind) return false;
  if (*kind == EntryKind::directory) {
    if (platform::isReadOnly(path)) platform::setReadOnly(path, false);
    for (const auto& entry : listDirectory(path)) removeTree(entry.path);
    if (::rmdir(path.c_str()) != 0) fail("cannot remove folder", path);
  } else {
    if (*kind == EntryKind::file && platform::isReadOnly(path)) platform::setReadOnly(path, false);
    if (::unlink(path.c_str()) != 0) fail("cannot remove", path);
  }
  return true;
}

std::string pathToUtf8(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path utf8ToPath(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace sorvia
