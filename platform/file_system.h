#pragma once
// The file system as the core sees it. Every file, folder and listing operation of the core
// goes through the FileSystem returned by fileSystem(): the platform's own (posix/, win32/)
// or, in a test, a double that wraps it (a power-loss simulation, a fault injector).
//
// The contract callers rely on:
// - Errors are std::filesystem::filesystem_error carrying the path(s) and a generic error
//   code (std::errc, compared with ==, on every platform):
//     no_such_file_or_directory      a missing entry, or a missing parent folder
//     file_exists                    a name that must be free is taken
//     is_a_directory                 a folder where a file is wanted
//     not_a_directory                a file where a folder is wanted
//     too_many_symbolic_link_levels  a link where links are not followed
//     directory_not_empty            removing a folder that still holds entries
//     no_space_on_device             a full volume (or an exhausted quota)
//     permission_denied              refused by permissions or attributes
//   Other failures carry the closest generic code, or the system's own when there is none.
// - Nothing written survives a power loss until it is flushed: a file's content by
//   File::sync, a name created, renamed or removed in a folder by syncDirectory of that folder
//   (of both folders for a rename between two). Until then a crash may leave the old state,
//   the new one, or for file content any prefix of what was written, with the file's size
//   anywhere between. A rename is atomic: after a crash the name leads to the old file or
//   the new one, never to neither nor to a mix.
// - Links (symbolic links; on Windows also junctions) are never followed in the last
//   component unless a function says so; a listing reports a link as a link, never what it
//   points to. Links in the folders leading to the last component are always followed.
// - A FileSystem may be used from any number of threads at once; a File by one thread at a
//   time, except readAt and writeAt, which may run concurrently on different ranges.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvia::platform {

namespace fs = std::filesystem;

enum class EntryKind { file, directory, link, other };

// Names one file on one volume (device and inode, or volume serial and file index): two paths
// lead to the same file exactly when their identities are equal.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;  // 0 for a folder
  // As precise as the file system keeps it (nanoseconds on ext4, 100 ns on NTFS).
  std::chrono::system_clock::time_point modified{};
  FileIdentity identity;
  bool readOnly = false;  // the owner's write bit is off / FILE_ATTRIBUTE_READONLY
  bool hidden = false;    // the name starts with "." / FILE_ATTRIBUTE_HIDDEN
};

struct DirEntry {
  std::string name;  // UTF-8
  fs::path path;
  EntryKind kind = EntryKind::other;
};

enum class OpenMode {
  read,       // an existing file, for reading
  readWrite,  // an existing file, for positional reads and writes
  createNew,  // a new file for writing; errc::file_exists when any entry has the name
  replace,    // for writing, created when missing, emptied when present
  append,     // for reading and appending, created when missing; write() always goes to the end
};

// An open file; closed by the destructor (errors then go unreported: call close() to see them).
class File {
 public:
  virtual ~File() = default;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Up to size bytes from the current position (fewer only at the end); 0 at the end.
  virtual std::size_t read(void* buffer, std::size_t size) = 0;
  // Up to size bytes from the offset, without moving the position; 0 at or past the end.
  virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
  // All the bytes, at the current position (at the end for append).
  virtual void write(const void* data, std::size_t size) = 0;
  // All the bytes at the offset, without moving the position; a gap before it reads as zeros.
  virtual void writeAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
  virtual void truncate(std::uint64_t size) = 0;
  // Flushes the content and what is needed to read it back (its size) to the disk; the
  // times may follow later. The file's name is durable only once its folder is synced too.
  // Also flushes a file opened for reading, including what other handles wrote (Windows
  // opens it for writing to do so, which a read-only file refuses: permission_denied).
  virtual void sync() = 0;
  // Starts writing the content back without waiting for it; a later sync() is still needed.
  // Nothing happens where the system has no such facility (Windows).
  virtual void startWriteBack() = 0;
  // Reserves room for size bytes without changing the file's size, so a full volume shows up
  // before anything is written (errc::no_space_on_device); a file system without the facility
  // ignores the request.
  virtual void preallocate(std::uint64_t size) = 0;
  // The file will be read once from start to end (a hint; Windows ignores it).
  virtual void adviseSequential() = 0;
  // Status of the open file, which may since have been renamed or removed.
  virtual FileStatus status() = 0;
  // Closes and reports an error that a deferred write surfaces only here.
  virtual void close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file; a link in the last component is followed only when followLinks is set,
  // otherwise opening one fails (errc::too_many_symbolic_link_levels). A missing file is
  // errc::no_such_file_or_directory for read and readWrite; createNew fails with
  // errc::file_exists when any entry has the name, a dangling link included. A folder cannot
  // be opened (errc::is_a_directory). Other processes may read, write, rename and remove the
  // file while it is open.
  virtual std::unique_ptr<File> open(const fs::path& path, OpenMode mode, bool followLinks = false) = 0;
  // Status of the entry itself, or of what a link leads to when followLinks is set; nothing
  // when there is no such entry (nor when a parent is missing or is not a folder, nor when
  // a followed link leads nowhere). Other failures throw.
  virtual std::optional<FileStatus> status(const fs::path& path, bool followLinks = false) = 0;
  // The direct entries of a folder, in the file system's order, "." and ".." left out; the
  // folder itself may be named through a link. A missing folder is
  // errc::no_such_file_or_directory, a file errc::not_a_directory.
  virtual std::vector<DirEntry> list(const fs::path& folder) = 0;
  // Creates one folder; errc::file_exists when the name is taken, whatever it names;
  // errc::no_such_file_or_directory when the parent is missing.
  virtual void createDirectory(const fs::path& path) = 0;
  // Renames a file or folder, replacing a file of the target name; atomic within a volume,
  // errc::cross_device_link between volumes. Whether a folder of the target name is replaced
  // differs (POSIX replaces an empty one, Windows none): what must not replace anything
  // uses renameNoReplace.
  virtual void rename(const fs::path& from, const fs::path& to) = 0;
  // Renames a file or folder and never replaces anything: errc::file_exists when the target
  // name is taken, whatever it names.
  virtual void renameNoReplace(const fs::path& from, const fs::path& to) = 0;
  // Removes a file or a link (never what the link leads to); errc::no_such_file_or_directory
  // when there is none. A file still open keeps its content for those who have it open. On
  // Windows a read-only file is refused (errc::permission_denied) until the attribute is
  // cleared, and its name lasts until the last handle to it is closed.
  virtual void removeFile(const fs::path& path) = 0;
  // Removes an empty folder; errc::directory_not_empty when it holds entries.
  virtual void removeDirectory(const fs::path& path) = 0;
  // Makes the names created, renamed or removed in the folder durable. A file system that
  // cannot flush a folder on request (some on Linux; on Windows those that refuse
  // FlushFileBuffers on a folder, whose name changes are journalled as they happen) takes
  // this as done.
  virtual void syncDirectory(const fs::path& folder) = 0;
  // Sets or clears the read-only attribute of a file or folder (the write bits on POSIX,
  // FILE_ATTRIBUTE_READONLY on Windows); a link is left as it is.
  virtual void setReadOnly(const fs::path& path, bool readOnly) = 0;
  // Sets or clears the hidden attribute of a file or folder (FILE_ATTRIBUTE_HIDDEN on
  // Windows); a link is left as it is. POSIX hides by the name alone, a leading ".", which
  // the caller gives the entry: nothing changes there.
  virtual void setHidden(const fs::path& path, bool hidden) = 0;
  // Bytes available to the user on the volume holding the path; nothing when unknown, and
  // nothing for a path that does not exist (GetDiskFreeSpaceExW's answer, which POSIX gives too).
  virtual std::optional<std::uint64_t> freeSpace(const fs::path& path) = 0;
  // The absolute path with every link and "." or ".." resolved; the path must exist.
  virtual fs::path canonical(const fs::path& path) = 0;
};

// The file system the core uses: the platform's own unless a test has put another in place.
FileSystem& fileSystem();

// The platform's own, which doubles wrap.
FileSystem& nativeFileSystem();

// Puts another file system in place for the life of the object, for tests; the previous one
// comes back when it ends. Callers must not be running file operations on other threads
// while one starts or ends.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& replacement);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace sorvia::platform
