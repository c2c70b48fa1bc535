#pragma once
// The one seam between the core and the operating system for facilities that differ per
// platform. posix/ implements it for Linux; win32/ holds the Windows implementation, kept
// compiling by the MinGW-w64 check. Every function may be called from any thread.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvia::platform {

namespace fs = std::filesystem;

// Value of an environment variable; nothing when it is not set (an empty value is returned
// as "").
std::optional<std::string> environmentVariable(const std::string& name);

// The system's temporary folder.
fs::path temporaryDirectory();

// Whether an absolute path lies on a network volume: on Windows a UNC path or a drive that
// maps a network share (GetDriveTypeW); on Linux a mount of a network file system, found in
// the mount table so that the remote side is never asked (a hung server cannot block).
bool isOnNetworkVolume(const fs::path& path);

// Number of logical processors this process may run on, at least 1.
unsigned logicalProcessorCount();

// Keeps the memory the process frees for its own next use instead of handing it back to the
// system at once: the photo workers free and take again megabytes a photo, and every page
// handed back costs a fault when it is touched again. Blocks of 32 MiB and more (a whole
// image) still go back when freed. glibc's mallopt on Linux; nothing on Windows, whose heap
// keeps what it frees. Called once, first thing, by the program.
void retainFreedMemory();

// The computer's host name; "" when it cannot be read.
std::string hostName();

// The calendar time of the moment in the computer's time zone (localtime_r / localtime_s).
std::tm localTime(std::time_t moment);

// Sets or clears the read-only attribute of a file or folder (chmod on POSIX: the write bits
// go or come back; SetFileAttributesW on Windows). Does not follow a link. Throws
// std::filesystem::filesystem_error on failure. These and freeSpaceBytes go through
// fileSystem() (platform/file_system.h), so a test's replacement sees them.
void setReadOnly(const fs::path& path, bool readOnly);
bool isReadOnly(const fs::path& path);

// Bytes available to the user on the volume holding the path; nothing when unknown.
std::optional<std::uint64_t> freeSpaceBytes(const fs::path& path);

// Starts a program by absolute path with the arguments, without a shell, detached: nobody
// waits for it and its exit code is never read. Throws std::runtime_error with the reason
// when it cannot be started.
void startDetached(const fs::path& program, const std::vector<std::string>& arguments);

// Runs a program by absolute path with the arguments, without a shell, and waits for it to
// end: its exit code, or -1 when it did not exit by itself (a signal). Throws
// std::system_error when it cannot be started or waited for.
int runAndWait(const fs::path& program, const std::vector<std::string>& arguments);

// Shows a folder in the system's file manager (xdg-open on Linux, explorer.exe by full path
// on Windows). Throws std::runtime_error when the program cannot be started.
void showFolder(const std::string& folder);

// Opens an address in the default browser and waits until the system has taken it (xdg-open
// on Linux, run to its end; ShellExecuteExW on Windows). The caller has checked the address.
// False when the system reports that it could not; throws std::system_error when the
// helper program cannot be started at all.
bool openInBrowser(const std::string& url);

// Exclusive ownership of a data folder by one process (flock on a lock file / LockFileEx).
// Released when the object is destroyed or the process ends.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // Nothing when another process holds the lock. Creates the folder when missing. Throws
  // std::filesystem::filesystem_error when the lock file cannot be opened.
  static std::unique_ptr<InstanceLock> tryAcquire(const fs::path& dataFolder);
};

}  // namespace sorvia::platform
