// Windows implementation of the file system seam.
//
// Every handle shares reading, writing and deletion, so that files behave as on POSIX while
// open: they can be renamed and removed (the name then lasts until the last handle closes).
// Symbolic links and junctions are name-surrogate reparse points; they are opened as
// themselves with FILE_FLAG_OPEN_REPARSE_POINT wherever links are not followed. Other reparse
// points (cloud placeholders, deduplicated files) are the files they stand for.

#include "platform/win32/errors_win32.h"
#include "platform/win32/paths_win32.h"
#include "platform/win32/utf16_win32.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform.h"

namespace sorvia::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take a DWORD count; larger requests go in pieces of this size.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

[[noreturn]] void fail(const char* what, const fs::path& path, DWORD code = ::GetLastError()) {
  throw fs::filesystem_error(what, path, win32::errorCode(code));
}

[[noreturn]] void fail(const char* what, const fs::path& path, std::errc code) {
  throw fs::filesystem_error(what, path, std::make_error_code(code));
}

[[noreturn]] void fail2(const char* what, const fs::path& from, const fs::path& to, DWORD code = ::GetLastError()) {
  throw fs::filesystem_error(what, from, to, win32::errorCode(code));
}

bool isMissing(DWORD code) {
  const std::error_code mapped = win32::errorCode(code);
  return mapped == std::errc::no_such_file_or_directory || mapped == std::errc::not_a_directory;
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void reset() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The pattern that lists every entry of the folder.
std::wstring searchPattern(const fs::path& folder) {
  std::wstring pattern = win32::extendedPath(folder);
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  return pattern + L'*';
}

bool isLinkTag(DWORD tag) { return IsReparseTagNameSurrogate(tag) != 0; }

// The reparse tag of an open entry; 0 when it is no reparse point.
DWORD reparseTag(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return 0;
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
}

// Whether the entry with these attributes (GetFileAttributesW) is itself a link.
bool isLinkEntry(const std::wstring& name, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  const HANDLE handle = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // A reparse point whose tag cannot be read is taken for a link: it is then never followed.
  if (handle == INVALID_HANDLE_VALUE) return true;
  const DWORD tag = reparseTag(handle);
  ::CloseHandle(handle);
  return tag == 0 || isLinkTag(tag);
}

// Opens an entry, the link itself unless followLinks; a reparse point that is no link is
// opened as what it stands for. An invalid handle leaves the error in GetLastError().
Handle openEntry(const fs::path& path, DWORD access, DWORD disposition, DWORD flags, bool followLinks) {
  const std::wstring name = win32::extendedPath(path);
  Handle handle(::CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition,
                              flags | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  if (!handle || followLinks) return handle;
  const DWORD tag = reparseTag(handle.get());
  if (tag == 0 || isLinkTag(tag)) return handle;
  handle.reset();
  return Handle(::CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

// FileDispositionInfoEx and FileRenameInfoEx with their flags to drop a name at once and to
// replace by POSIX rules, which the headers give only to programs built for Windows 10 alone.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDeleteNameAtOnce = 0x1 | 0x2;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kReplaceByPosixRules = 0x1 | 0x2;

// A fresh name in the temporary folder for a file moved out of the way of a name change.
std::wstring asideName() {
  static std::atomic<unsigned> moved{0};
  return win32::extendedPath(temporaryDirectory() /
                             (L"sorvia-removed-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(moved.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64())));
}

// Removes a file's name at once, as POSIX does, even while others hold the file open. Windows
// otherwise keeps the name until the last handle closes: still listed, still taken, and keeping
// its folder from being removed. Windows 10 drops it on request; where that request is unknown
// (older systems, Wine) a file held open is first moved out to the temporary folder.
void removeName(const fs::path& path, const std::wstring& name) {
  {
    const Handle handle(::CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) fail("cannot remove", path);
    DWORD flags = kDeleteNameAtOnce;
    if (::SetFileInformationByHandle(handle.get(), kFileDispositionInfoEx, &flags, sizeof flags)) return;
    const DWORD code = ::GetLastError();
    if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) {
      fail("cannot remove", path, code);
    }
  }
  {
    // Nobody else has it open: the name goes when this, its last handle, closes.
    const Handle alone(
        ::CreateFileW(name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (alone) {
      FILE_DISPOSITION_INFO remove{TRUE};
      if (!::SetFileInformationByHandle(alone.get(), FileDispositionInfo, &remove, sizeof remove)) {
        fail("cannot remove", path);
      }
      return;
    }
    if (::GetLastError() != ERROR_SHARING_VIOLATION) fail("cannot remove", path);
  }
  const std::wstring aside = asideName();
  if (::MoveFileExW(name.c_str(), aside.c_str(), 0)) {
    if (::DeleteFileW(aside.c_str())) return;
    const DWORD code = ::GetLastError();
    ::MoveFileExW(aside.c_str(), name.c_str(), 0);
    fail("cannot remove", path, code);
  }
  // Another volume: the name then lasts until the file is closed.
  if (!::DeleteFileW(name.c_str())) fail("cannot remove", path);
}

// Renames by POSIX rules, which replace a file that others hold open: they keep the old file
// without its name. Windows 10 knows them on NTFS; false with the error in GetLastError() where
// they are refused or unknown.
bool renameByPosixRules(const std::wstring& source, const std::wstring& target) {
  if (!target.starts_with(L"\\\\?\\") && !target.starts_with(L"\\\\.\\")) return false;
  const Handle handle(::CreateFileW(source.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return false;
  // The request takes the system's own form of the path: \??\ where the extended form has \\?\.
  const std::wstring name = L"\\??\\" + target.substr(4);
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The flags of the Ex request take the place of ReplaceIfExists and the padding after it.
  static_assert(offsetof(FILE_RENAME_INFO, RootDirectory) >= sizeof(DWORD));
  std::memcpy(buffer.data(), &kReplaceByPosixRules, sizeof kReplaceByPosixRules);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return ::SetFileInformationByHandle(handle.get(), kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != 0;
}

// Replaces a file of the target name that others hold open, which a plain rename refuses as
// "access denied". Where POSIX rules are unknown (older systems, Wine), the held file is moved
// out to the temporary folder first, as a removal does: until the source takes its place, a
// crash may then leave the name to neither. False unless a file replaces a file held open that
// is not read-only (refused as by a plain rename), so that the caller reports its own failure.
bool replaceHeldFile(const fs::path& from, const std::wstring& source, const fs::path& to, const std::wstring& target) {
  const DWORD sourceAttributes = ::GetFileAttributesW(source.c_str());
  const DWORD targetAttributes = ::GetFileAttributesW(target.c_str());
  if (sourceAttributes == INVALID_FILE_ATTRIBUTES || targetAttributes == INVALID_FILE_ATTRIBUTES ||
      ((sourceAttributes | targetAttributes) & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (targetAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return false;
  }
  if (renameByPosixRules(source, target)) return true;
  {
    // Nobody holds it: the refusal had another cause.
    const Handle alone(
        ::CreateFileW(target.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (alone || ::GetLastError() != ERROR_SHARING_VIOLATION) return false;
  }
  const std::wstring aside = asideName();
  if (!::MoveFileExW(target.c_str(), aside.c_str(), 0)) return false;
  if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    ::MoveFileExW(aside.c_str(), target.c_str(), 0);
    fail2("cannot rename", from, to, code);
  }
  // Its name lasts until its holders close it, in the temporary folder where nobody looks.
  ::DeleteFileW(aside.c_str());
  return true;
}

std::chrono::system_clock::time_point fromFileTime(const FILETIME& time) {
  // FILETIME counts 100 ns since 1601-01-01.
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  constexpr std::int64_t kUnixEpoch = 116'444'736'000'000'000;
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      Ticks(static_cast<std::int64_t>(ticks) - kUnixEpoch)));
}

FileStatus statusOf(HANDLE handle, const fs::path& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) fail("cannot read status", path);
  FileStatus out;
  if (isLinkTag(reparseTag(handle))) {
    out.kind = EntryKind::link;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    out.kind = EntryKind::directory;
  } else if (::GetFileType(handle) == FILE_TYPE_DISK) {
    out.kind = EntryKind::file;
  }
  out.size = out.kind == EntryKind::directory ? 0 : (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  out.modified = fromFileTime(info.ftLastWriteTime);
  out.identity = FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  out.readOnly = out.kind != EntryKind::link && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  out.hidden = (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  return out;
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

class Win32File final : public File {
 public:
  Win32File(Handle handle, fs::path path, bool writable, bool append)
      : handle_(std::move(handle)), path_(std::move(path)), writable_(writable), append_(append) {}

  // Every transfer names its offset, so readAt and writeAt leave the position of read and
  // write alone, as pread and pwrite do.
  std::size_t read(void* buffer, std::size_t size) override {
    const std::size_t n = readAt(position_, buffer, size);
    position_ += n;
    return n;
  }

  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      OVERLAPPED where = at(offset + done);
      const auto want = static_cast<DWORD>(std::min(size - done, kMaxPiece));
      DWORD got = 0;
      if (!::ReadFile(handle_.get(), p + done, want, &got, &where)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_HANDLE_EOF) break;
        fail("cannot read file", path_, code);
      }
      done += got;
      if (got < want) break;
    }
    return done;
  }

  void write(const void* data, std::size_t size) override {
    if (!append_) {
      writeAt(position_, data, size);
      position_ += size;
      return;
    }
    // Both offsets at their highest: to the end of the file, as FILE_APPEND_DATA would.
    transfer(data, size, [](std::size_t) {
      OVERLAPPED where{};
      where.Offset = 0xFFFFFFFF;
      where.OffsetHigh = 0xFFFFFFFF;
      return where;
    });
    LARGE_INTEGER end{};
    if (::GetFileSizeEx(handle_.get(), &end)) position_ = static_cast<std::uint64_t>(end.QuadPart);
  }

  void writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
    transfer(data, size, [offset](std::size_t done) { return at(offset + done); });
  }

  void truncate(std::uint64_t size) override {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &info, sizeof info)) {
      fail("cannot truncate file", path_);
    }
  }

  void sync() override {
    if (writable_) {
      if (!::FlushFileBuffers(handle_.get())) fail("cannot flush file", path_);
      return;
    }
    // FlushFileBuffers wants write access; it flushes what every handle wrote.
    Handle writer(::ReOpenFile(handle_.get(), GENERIC_WRITE, kShareAll, 0));
    if (!writer) fail("cannot flush file", path_);
    if (!::FlushFileBuffers(writer.get())) fail("cannot flush file", path_);
  }

  void startWriteBack() override {}

  void preallocate(std::uint64_t size) override {
    LARGE_INTEGER current{};
    if (size == 0 || !::GetFileSizeEx(handle_.get(), &current) || size <= static_cast<std::uint64_t>(current.QuadPart)) {
      return;
    }
    FILE_ALLOCATION_INFO info{};
    info.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFileInformationByHandle(handle_.get(), FileAllocationInfo, &info, sizeof info)) return;
    const DWORD code = ::GetLastError();
    if (win32::errorCode(code) == std::errc::no_space_on_device) fail("cannot reserve space", path_, code);
  }

  void adviseSequential() override {}

  FileStatus status() override { return statusOf(handle_.get(), path_); }

  void close() override {
    HANDLE handle = handle_.release();
    if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) fail("cannot close file", path_);
  }

 private:
  template <typename Where>
  void transfer(const void* data, std::size_t size, Where where) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
      OVERLAPPED position = where(done);
      const auto want = static_cast<DWORD>(std::min(size - done, kMaxPiece));
      DWORD written = 0;
      if (!::WriteFile(handle_.get(), p + done, want, &written, &position)) fail("cannot write file", path_);
      if (written == 0) fail("cannot write file", path_, std::errc::io_error);
      done += written;
    }
  }

  Handle handle_;
  fs::path path_;
  bool writable_;
  bool append_;
  std::uint64_t position_ = 0;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const fs::path& path, OpenMode mode, bool followLinks) override {
    DWORD access = FILE_READ_ATTRIBUTES;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::read: access |= GENERIC_READ; break;
      case OpenMode::readWrite: access |= GENERIC_READ | GENERIC_WRITE; break;
      case OpenMode::createNew: access |= GENERIC_WRITE; disposition = CREATE_NEW; break;
      // Emptied only once it is known to be no link, which CREATE_ALWAYS would not wait for.
      case OpenMode::replace: access |= GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
      case OpenMode::append: access |= GENERIC_READ | GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
    }
    const bool creates = disposition != OPEN_EXISTING;
    const char* what = creates ? "cannot create file" : "cannot open file";
    Handle handle = openEntry(path, access, disposition, FILE_ATTRIBUTE_NORMAL, followLinks);
    if (!handle) {
      const DWORD code = ::GetLastError();
      const std::wstring name = win32::extendedPath(path);
      const DWORD attributes =
          code == ERROR_ACCESS_DENIED ? ::GetFileAttributesW(name.c_str()) : INVALID_FILE_ATTRIBUTES;
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A name in the way, or a folder (or link to one), which refuses to open as a file
        // with "access denied": say what it is.
        if (mode == OpenMode::createNew) fail(what, path, std::errc::file_exists);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          if (!followLinks && isLinkEntry(name, attributes)) fail(what, path, std::errc::too_many_symbolic_link_levels);
          fail(what, path, std::errc::is_a_directory);
        }
      }
      fail(what, path, code);
    }
    const FileStatus status = statusOf(handle.get(), path);
    if (status.kind == EntryKind::link) fail(what, path, std::errc::too_many_symbolic_link_levels);
    if (status.kind == EntryKind::directory) fail(what, path, std::errc::is_a_directory);
    auto file = std::make_unique<Win32File>(std::move(handle), path, mode != OpenMode::read, mode == OpenMode::append);
    if (mode == OpenMode::replace) file->truncate(0);
    return file;
  }

  std::optional<FileStatus> status(const fs::path& path, bool followLinks) override {
    const Handle handle = openEntry(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, followLinks);
    if (!handle) {
      const DWORD code = ::GetLastError();
      if (isMissing(code)) return std::nullopt;
      fail("cannot inspect", path, code);
    }
    return statusOf(handle.get(), path);
  }

  std::vector<DirEntry> list(const fs::path& folder) override {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(searchPattern(folder).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    std::vector<DirEntry> out;
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      // Say whether the folder is missing or no folder; an empty root has no entries at all.
      const auto target = status(folder, true);
      if (!target) fail("cannot list folder", folder, std::errc::no_such_file_or_directory);
      if (target->kind != EntryKind::directory) fail("cannot list folder", folder, std::errc::not_a_directory);
      if (code == ERROR_FILE_NOT_FOUND) return out;
      fail("cannot list folder", folder, code);
    }
    for (;;) {
      const std::wstring_view name = data.cFileName;
      if (name != L"." && name != L"..") {
        EntryKind kind = EntryKind::file;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isLinkTag(data.dwReserved0)) {
          kind = EntryKind::link;
        } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          kind = EntryKind::directory;
        } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
          kind = EntryKind::other;
        }
        out.push_back({win32::toUtf8(name), folder / std::wstring(name), kind});
      }
      if (!::FindNextFileW(find, &data)) {
        const DWORD code = ::GetLastError();
        ::FindClose(find);
        if (code == ERROR_NO_MORE_FILES) return out;
        fail("cannot list folder", folder, code);
      }
    }
  }

  void createDirectory(const fs::path& path) override {
    if (!::CreateDirectoryW(win32::extendedPath(path).c_str(), nullptr)) fail("cannot create folder", path);
  }

  void rename(const fs::path& from, const fs::path& to) override {
    const std::wstring source = win32::extendedPath(from);
    const std::wstring target = win32::extendedPath(to);
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && replaceHeldFile(from, source, to, target)) return;
    fail2("cannot rename", from, to, code);
  }

  void renameNoReplace(const fs::path& from, const fs::path& to) override {
    const std::wstring target = win32::extendedPath(to);
    if (::MoveFileExW(win32::extendedPath(from).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return;
    DWORD code = ::GetLastError();
    // A folder in the way may be reported as "access denied".
    if (code == ERROR_ACCESS_DENIED && ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      code = ERROR_ALREADY_EXISTS;
    }
    fail2("cannot rename", from, to, code);
  }

  void removeFile(const fs::path& path) override {
    const std::wstring name = win32::extendedPath(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) fail("cannot remove", path);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A link to a folder is itself a folder entry; removing it leaves the folder alone.
      if (!isLinkEntry(name, attributes)) fail("cannot remove", path, std::errc::is_a_directory);
      if (!::RemoveDirectoryW(name.c_str())) fail("cannot remove", path);
      return;
    }
    // Refused up front: a read-only file may still be moved, which the removal may try.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) fail("cannot remove", path, std::errc::permission_denied);
    removeName(path, name);
  }

  void removeDirectory(const fs::path& path) override {
    const std::wstring name = win32::extendedPath(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) fail("cannot remove folder", path);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || isLinkEntry(name, attributes)) {
      fail("cannot remove folder", path, std::errc::not_a_directory);
    }
    if (!::RemoveDirectoryW(name.c_str())) fail("cannot remove folder", path);
  }

  void syncDirectory(const fs::path& folder) override {
    const Handle handle(::CreateFileW(win32::extendedPath(folder).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
      const DWORD code = ::GetLastError();
      // A folder that may not be opened for writing cannot be flushed on request either.
      if (code == ERROR_ACCESS_DENIED) return;
      fail("cannot open for sync", folder, code);
    }
    if (::FlushFileBuffers(handle.get())) return;
    const DWORD code = ::GetLastError();
    // File systems that cannot flush a folder say so in one of these ways.
    if (code == ERROR_INVALID_FUNCTION || code == ERROR_ACCESS_DENIED || code == ERROR_NOT_SUPPORTED ||
        code == ERROR_INVALID_PARAMETER) {
      return;
    }
    fail("cannot sync", folder, code);
  }

  void setReadOnly(const fs::path& path, bool readOnly) override {
    changeAttribute(path, FILE_ATTRIBUTE_READONLY, readOnly, "cannot change read-only attribute");
  }

  void setHidden(const fs::path& path, bool hidden) override {
    changeAttribute(path, FILE_ATTRIBUTE_HIDDEN, hidden, "cannot change hidden attribute");
  }

  std::optional<std::uint64_t> freeSpace(const fs::path& path) override {
    // The call wants a folder: a file is measured on its own; a path yet to be made has none.
    const auto entry = status(path, true);
    if (!entry) return std::nullopt;
    const fs::path folder = entry->kind == EntryKind::directory ? path : path.parent_path();
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(win32::extendedPath(folder).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return static_cast<std::uint64_t>(available.QuadPart);
  }

  fs::path canonical(const fs::path& path) override {
    const std::wstring name = win32::extendedPath(path);
    const Handle handle(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) fail("cannot resolve", path);
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD size = ::GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (size == 0) {
        // Wine answers no final path longer than MAX_PATH, whatever the buffer: the folder
        // is resolved instead, and the last name kept as it is.
        const DWORD code = ::GetLastError();
        const fs::path full(name);
        if (code != ERROR_MORE_DATA || full.parent_path() == full) fail("cannot resolve", path, code);
        return canonical(full.parent_path()) / full.filename();
      }
      if (size < buffer.size()) {
        buffer.resize(size);
        break;
      }
      buffer.resize(size);  // size includes the terminating null here
    }
    // The answer comes in the long form: \\?\C:\... or \\?\UNC\server\share\...
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view kLocal = L"\\\\?\\";
    if (buffer.compare(0, kUnc.size(), kUnc) == 0) return fs::path(L"\\\\" + buffer.substr(kUnc.size()));
    if (buffer.compare(0, kLocal.size(), kLocal) == 0) return fs::path(buffer.substr(kLocal.size()));
    return fs::path(buffer);
  }

 private:
  static void changeAttribute(const fs::path& path, DWORD attribute, bool on, const char* what) {
    // GetFileAttributesW reads the entry itself, never what a link leads to.
    const std::wstring name = win32::extendedPath(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) fail(what, path);
    if (isLinkEntry(name, attributes)) return;
    // Set even when the bits read match: Wine reports a name that starts with "." as hidden
    // here, but not through the file's handle, where status reads it.
    DWORD wanted = on ? (attributes | attribute) : (attributes & ~attribute);
    // FILE_ATTRIBUTE_NORMAL is only valid alone; any other bit makes it redundant.
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(name.c_str(), wanted)) fail(what, path);
  }
};

}  // namespace

FileSystem& nativeFileSystem() {
  static Win32FileSystem instance;
  return instance;
}

}  // namespace sorvia::platform
