// Windows implementation of the platform seam.

#include "platform/win32/errors_win32.h"
#include "platform/win32/launch_win32.h"
#include "platform/win32/utf16_win32.h"

#include <shellapi.h>

#include "platform/platform.h"

#include <stdexcept>
#include <system_error>

namespace sorvia::platform {
namespace {

using win32::toUtf16;
using win32::toUtf8;

// The default code is read at the point of the call, before anything in here runs. A caller that
// has to clean up first must save the error and pass it in, as tryAcquire does around its
// CloseHandle.
[[noreturn]] void fail(const char* what, const fs::path& path, DWORD code = ::GetLastError()) {
  throw fs::filesystem_error(what, path, win32::errorCode(code));
}

std::string errorText(DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()).message(); }

// Quotes one argument so that the usual command-line parsing of the started program gives it
// back unchanged (backslashes double only before a quote).
void appendQuoted(std::wstring& commandLine, const std::wstring& argument) {
  // An empty argument must take the quoted path, since written bare it would vanish and shift the
  // arguments after it.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    commandLine += argument;
    return;
  }
  commandLine += L'"';
  // Backslashes are held back until the next character shows whether they stand before a quote.
  // With one backslash before a quote, 1 * 2 + 1 = 3 are written and then the quote: two read back
  // as the backslash, the third escapes the quote.
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      commandLine.append(backslashes * 2 + 1, L'\\');
    } else {
      commandLine.append(backslashes, L'\\');
    }
    backslashes = 0;
    commandLine += c;
  }
  commandLine.append(backslashes * 2, L'\\');
  commandLine += L'"';
}

}  // namespace

namespace win32 {

// The program comes first because a started program takes the first token as its own name. toUtf16
// throws on an argument that is not valid UTF-8, so nothing is started with damaged text.
std::wstring commandLineOf(const fs::path& program, const std::vector<std::string>& arguments) {
  std::wstring commandLine;
  appendQuoted(commandLine, program.native());
  for (const std::string& argument : arguments) {
    commandLine += L' ';
    appendQuoted(commandLine, toUtf16(argument));
  }
  return commandLine;
}

fs::path explorerPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const UINT size = ::GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (size == 0) throw std::runtime_error("cannot find the Windows folder: " + errorText(::GetLastError()));
    // On success the size leaves out the terminating null, so it is below the buffer's; otherwise
    // it is the size needed, null included, and the loop tries again with that.
    if (size < buffer.size()) {
      buffer.resize(size);
      return fs::path(buffer) / L"explorer.exe";
    }
    buffer.resize(size);
  }
}

std::wstring explorerCommandLine(const fs::path& explorer, const std::string& folder) {
  std::wstring path = toUtf16(folder);
  // Slashes are turned before the root test below, so C:/ is recognised as a root too, and
  // C:/Users/ ends up as "C:\Users".
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  std::wstring commandLine;
  appendQuoted(commandLine, explorer.native());
  commandLine += L' ';
  if (path.size() == 3 && path[1] == L':' && path[2] == L'\\') return commandLine + path;
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  return commandLine + L'"' + path + L'"';
}

ShellOpen browserOpen(const std::string& url) { return {L"open", toUtf16(url)}; }

}  // namespace win32

namespace {

// Owns a handle whose lock is already held: tryAcquire builds it only after LockFileEx has
// succeeded. The instance lock lasts exactly as long as this object.
class FileInstanceLock : public InstanceLock {
 public:
  explicit FileInstanceLock(HANDLE file) : file_(file) {}
  ~FileInstanceLock() override {
    // The zeroed offset and the two MAXDWORD lengths must stay equal to those in tryAcquire, since
    // UnlockFileEx releases only a range that matches the locked one.
    OVERLAPPED whole{};
    ::UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(file_);
  }
  // A copy would unlock and close the same handle a second time.
  FileInstanceLock(const FileInstanceLock&) = delete;
  FileInstanceLock& operator=(const FileInstanceLock&) = delete;

 private:
  HANDLE file_;
};

}  // namespace

std::optional<std::string> environmentVariable(const std::string& name) {
  const std::wstring wideName = toUtf16(name);
  std::wstring buffer(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) {
      // Zero is both "not set" and "set to the empty text"; only the error tells them apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // With the first buffer of 256, a value of 255 units returns 255 and is taken; one of 256
    // units returns 257 and goes round again. It is a loop because the variable may grow between
    // two calls.
    if (size < buffer.size()) {
      buffer.resize(size);
      return toUtf8(buffer);
    }
    buffer.resize(size);  // size includes the terminating null here
  }
}

fs::path temporaryDirectory() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD size = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A size above the buffer's is only the space needed, with no usable path written, so it falls
  // back just as a failure does.
  if (size == 0 || size > buffer.size()) return fs::path(L"C:\\Windows\\Temp");
  buffer.resize(size);
  return fs::path(buffer);
}

// Decides from the path's text first and asks the system only about a drive letter, so the path
// need not exist. A relative path without a drive gives false.
bool isOnNetworkVolume(const fs::path& path) {
  const std::wstring text = path.wstring();
  std::wstring_view rest(text);
  if (rest.starts_with(L"\\\\?\\")) rest.remove_prefix(4);
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (rest.size() >= 2 && separator(rest[0]) && separator(rest[1])) return true;
  if (rest.size() >= 4 && ::_wcsnicmp(rest.data(), L"UNC\\", 4) == 0) return true;
  if (rest.size() < 2 || rest[1] != L':') return false;
  const std::wstring root{rest[0], L':', L'\\'};
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

unsigned logicalProcessorCount() {
  // Counts over all groups, because one processor group holds at most 64 logical processors.
  const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count == 0 ? 1u : static_cast<unsigned>(count);
}

void retainFreedMemory() {}

std::string hostName() {
  // The first call is expected to fail and only sets the size, null included. The second sets it
  // to the length without the null, which the resize then relies on.
  DWORD size = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  if (size == 0) return "";
  std::wstring buffer(size, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, buffer.data(), &size)) return "";
  buffer.resize(size);
  return toUtf8(buffer);
}

std::tm localTime(std::time_t moment) {
  std::tm local{};
  ::localtime_s(&local, &moment);
  return local;
}

namespace {

// Takes the command line by value because CreateProcessW may write into that buffer. Closing both
// handles does not end the program; it only gives up the means to wait for it.
void startDetachedWith(const fs::path& program, std::wstring commandLine) {
  if (!program.is_absolute()) throw std::runtime_error("program path must be absolute: " + toUtf8(program.native()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is named by full path, so no search path or current folder can choose it.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup, &process)) {
    throw std::runtime_error(errorText(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

}  // namespace

void startDetached(const fs::path& program, const std::vector<std::string>& arguments) {
  startDetachedWith(program, win32::commandLineOf(program, arguments));
}

// Blocks without a time limit until the program ends. Failures to start or wait are thrown as
// std::system_error, while the program's own failure shows only in the returned exit code.
int runAndWait(const fs::path& program, const std::vector<std::string>& arguments) {
  const std::string name = toUtf8(program.native());
  if (!program.is_absolute()) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), "program path must be absolute: " + name);
  }
  std::wstring commandLine = win32::commandLineOf(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
    throw std::system_error(win32::errorCode(::GetLastError()), "cannot start " + name);
  }
  ::CloseHandle(process.hThread);
  DWORD exitCode = 0;
  const bool ended = ::WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(process.hProcess, &exitCode);
  // Read before CloseHandle, which may replace the last error; it means something only when the
  // wait or the exit code query failed.
  const DWORD error = ::GetLastError();
  ::CloseHandle(process.hProcess);
  if (!ended) throw std::system_error(win32::errorCode(error), "cannot wait for " + name);
  // Exit codes are unsigned on Windows, so one above INT_MAX comes back negative: 0xC0000005
  // becomes -1073741819.
  return static_cast<int>(exitCode);
}

void showFolder(const std::string& folder) {
  const fs::path explorer = win32::explorerPath();
  // Skips commandLineOf, whose backslash escaping Explorer would not undo.
  startDetachedWith(explorer, win32::explorerCommandLine(explorer, folder));
}

bool openInBrowser(const std::string& url) {
  // Must outlive the ShellExecuteExW call, as info only points into its strings.
  const win32::ShellOpen request = win32::browserOpen(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC finishes the handover before the call returns, so the calling thread need not live on
  // for it. NO_UI suppresses the system's error box, leaving the return value as the only sign of
  // failure.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = request.verb.c_str();
  info.lpFile = request.file.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ::ShellExecuteExW(&info) != FALSE;
}

// Returns null only when the lock is already held elsewhere; other failures throw, so a caller can
// tell a second instance from an unusable folder.
std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const fs::path& dataFolder) {
  std::error_code ec;
  fs::create_directories(dataFolder, ec);
  if (ec) throw fs::filesystem_error("cannot create data folder", dataFolder, ec);
  const fs::path lockFile = dataFolder / L".instance.lock";
  // Sharing is wide open so that a second instance can open the file too and be turned away by the
  // lock. A file left from an earlier run means nothing by itself, since Windows drops the lock
  // when its holder ends.
  HANDLE file = ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot open lock file", lockFile);
  OVERLAPPED whole{};
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(file);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return nullptr;
    fail("cannot lock data folder", lockFile, code);
  }
  return std::make_unique<FileInstanceLock>(file);
}

}  // namespace sorvia::platform
