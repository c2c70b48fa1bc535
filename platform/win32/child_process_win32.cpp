// Windows child processes: CreateProcessW with an inherited pipe for the standard output, and
// a job object that ends the child with its caller.

#include "platform/win32/errors_win32.h"
#include "platform/win32/launch_win32.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/child_process.h"

namespace sorvia::platform {
namespace {

// The exit code a child ended by kill() or terminate() reports, as a SIGKILL would read.
constexpr UINT kKilledExitCode = 137;

std::runtime_error startError(const std::string& what, DWORD code) {
  return std::runtime_error(what + ": " + std::error_code(static_cast<int>(code), std::system_category()).message());
}

// Owns the three handles it is given; the job may be null. exitCode_ stays empty until wait() has
// run, and that decides whether kill() still acts and whether the destructor must end the child.
class Win32ChildProcess final : public ChildProcess {
 public:
  Win32ChildProcess(HANDLE process, HANDLE output, HANDLE job) : process_(process), output_(output), job_(job) {}
  ~Win32ChildProcess() override {
    if (!exitCode_) {
      // TerminateProcess returns before the process is gone, so wait() follows while process_ is
      // still open.
      kill();
      wait();
    }
    ::CloseHandle(output_);
    ::CloseHandle(process_);
    // With kill-on-close set, closing the job's last handle also ends descendants still running in
    // it.
    if (job_ != nullptr) ::CloseHandle(job_);
  }
  Win32ChildProcess(const Win32ChildProcess&) = delete;
  Win32ChildProcess& operator=(const Win32ChildProcess&) = delete;

  // Blocks until output arrives and may return less than size, so a caller loops until 0. One call
  // asks for at most 1 MiB: a size of 3 MiB becomes 1048576, which also keeps the value within a
  // DWORD.
  std::size_t readOutput(char* buffer, std::size_t size) override {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    // A closed pipe (ERROR_BROKEN_PIPE) is the end of the output.
    if (!::ReadFile(output_, buffer, want, &got, nullptr)) return 0;
    return got;
  }

  void kill() override {
    if (!exitCode_) ::TerminateProcess(process_, kKilledExitCode);
  }

  void terminate() override { kill(); }

  // The first call blocks and stores the result; later calls return it. A failed wait counts as
  // killed, and so does a child that itself exits with 137, while a code of 3 is returned as 3.
  int wait() override {
    if (exitCode_) return *exitCode_;
    DWORD code = 0;
    if (::WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process_, &code)) {
      code = kKilledExitCode;
    }
    exitCode_ = code == kKilledExitCode ? kKilled : static_cast<int>(code);
    return *exitCode_;
  }

 private:
  HANDLE process_;
  HANDLE output_;
  HANDLE job_;
  std::optional<int> exitCode_;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments, bool endsWithCaller,
                                                  bool withErrors) {
  if (!program.is_absolute()) throw std::runtime_error("program path must be absolute: " + program.string());
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) throw startError("cannot make a pipe", ::GetLastError());
  // Only the child's end is inherited.
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  // A job that cannot be created or configured is dropped, and the child then starts without one.
  HANDLE job = nullptr;
  if (endsWithCaller) {
    // Null attributes make the handle non-inheritable, so the child holds no copy that would keep
    // the job open after the caller ends.
    job = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr &&
        !::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      ::CloseHandle(job);
      job = nullptr;
    }
  }

  // CreateProcessW may write into the command line, so it needs a mutable buffer.
  std::wstring commandLine = win32::commandLineOf(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = withErrors ? writeEnd : ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                                        &process);
  // Read before CloseHandle can change it. The caller's copy of the write end must go too, or
  // ReadFile would keep waiting after the child has exited.
  const DWORD error = ::GetLastError();
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    if (job != nullptr) ::CloseHandle(job);
    throw startError("cannot start " + program.string(), error);
  }
  // In the job before its first instruction, so that no child of its own escapes it.
  if (job != nullptr) ::AssignProcessToJobObject(job, process.hProcess);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  return std::make_unique<Win32ChildProcess>(process.hProcess, readEnd, job);
}

}  // namespace sorvia::platform
