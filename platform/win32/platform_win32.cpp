// Windows implementation of the platform seam.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"

#include <stdexcept>
#include <system_error>

namespace sorvia::platform {
namespace {

std::error_code lastError(DWORD code = ::GetLastError()) {
  return std::error_code(static_cast<int>(code), std::system_category());
}

[[noreturn]] void fail(const char* what, const fs::path& path, DWORD code = ::GetLastError()) {
  throw fs::filesystem_error(what, path, lastError(code));
}

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) throw std::runtime_error("text is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                        size);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
  return text;
}

std::string errorText(DWORD code) { return lastError(code).message(); }

// Quotes one argument so that the usual command-line parsing of the started program gives it
// back unchanged (backslashes double only before a quote).
void appendQuoted(std::wstring& commandLine, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    commandLine += argument;
    return;
  }
  commandLine += L'"';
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

fs::path windowsDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const UINT size = ::GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (size == 0) throw std::runtime_error("cannot find the Windows folder: " + errorText(::GetLastError()));
    if (size < buffer.size()) {
      buffer.resize(size);
      return fs::path(buffer);
    }
    buffer.resize(size);
  }
}

class FileInstanceLock : public InstanceLock {
 public:
  explicit FileInstanceLock(HANDLE file) : file_(file) {}
  ~FileInstanceLock() override {
    OVERLAPPED whole{};
    ::UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(file_);
  }
  FileInstanceLock(const FileInstanceLock&) = delete;
  FileInstanceLock& operator=(const FileInstanceLock&) = delete;

 private:
  HANDLE file_;
};

}  // namespace

std::optional<std::string> environmentVariable(const std::string& name) {
  const std::wstring wideName = widen(name);
  std::wstring buffer(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) {
      // Zero is both "not set" and "set to the empty text"; only the error tells them apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (size < buffer.size()) {
      buffer.resize(size);
      return narrow(buffer);
    }
    buffer.resize(size);  // size includes the terminating null here
  }
}

fs::path temporaryDirectory() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD size = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (size == 0 || size > buffer.size()) return fs::path(L"C:\\Windows\\Temp");
  buffer.resize(size);
  return fs::path(buffer);
}

unsigned logicalProcessorCount() {
  const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count == 0 ? 1u : static_cast<unsigned>(count);
}

std::string hostName() {
  DWORD size = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  if (size == 0) return "";
  std::wstring buffer(size, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, buffer.data(), &size)) return "";
  buffer.resize(size);
  return narrow(buffer);
}

std::tm localTime(std::time_t moment) {
  std::tm local{};
  ::localtime_s(&local, &moment);
  return local;
}

void setReadOnly(const fs::path& path, bool readOnly) {
  // The attributes of a link are its own; GetFileAttributesW does not follow it.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) fail("cannot change read-only attribute", path);
  DWORD wanted = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (wanted == attributes) return;
  // FILE_ATTRIBUTE_NORMAL is only valid alone; any other bit makes it redundant.
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(path.c_str(), wanted)) fail("cannot change read-only attribute", path);
}

bool isReadOnly(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) fail("cannot read attributes", path);
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::optional<std::uint64_t> freeSpaceBytes(const fs::path& path) {
  // The call wants a folder; a file or a folder yet to be made is measured on its parent.
  fs::path probe = path;
  for (;;) {
    ULARGE_INTEGER available{};
    if (::GetDiskFreeSpaceExW(probe.c_str(), &available, nullptr, nullptr)) {
      return static_cast<std::uint64_t>(available.QuadPart);
    }
    const fs::path parent = probe.parent_path();
    if (parent.empty() || parent == probe) return std::nullopt;
    probe = parent;
  }
}

void startDetached(const fs::path& program, const std::vector<std::string>& arguments) {
  if (!program.is_absolute()) throw std::runtime_error("program path must be absolute: " + program.string());
  std::wstring commandLine;
  appendQuoted(commandLine, program.wstring());
  for (const std::string& argument : arguments) {
    commandLine += L' ';
    appendQuoted(commandLine, widen(argument));
  }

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

void showFolder(const std::string& folder) { startDetached(windowsDirectory() / L"explorer.exe", {folder}); }

void openInBrowser(const std::string& url) {
  const std::wstring address = widen(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = address.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) throw std::runtime_error(errorText(::GetLastError()));
}

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const fs::path& dataFolder) {
  std::error_code ec;
  fs::create_directories(dataFolder, ec);
  if (ec) throw fs::filesystem_error("cannot create data folder", dataFolder, ec);
  const fs::path lockFile = dataFolder / L".instance.lock";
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
