// POSIX child processes: fork and exec, with a pipe for the standard output.

#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace sorvia::platform {
namespace {

// The parent's side, owning the child's pid and the pipe's read end. exitCode_ stays empty until
// the child has been waited for; signals are sent only until then, because the system may give the
// pid to another process afterwards.
class PosixChildProcess final : public ChildProcess {
 public:
  PosixChildProcess(pid_t pid, int output) : pid_(pid), output_(output) {}
  // SIGKILL cannot be ignored, so the wait comes to an end; without it the child would stay a
  // zombie.
  ~PosixChildProcess() override {
    if (!exitCode_) {
      kill();
      wait();
    }
    ::close(output_);
  }
  PosixChildProcess(const PosixChildProcess&) = delete;
  PosixChildProcess& operator=(const PosixChildProcess&) = delete;

  std::size_t readOutput(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(output_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }

  void kill() override {
    if (!exitCode_) ::kill(pid_, SIGKILL);
  }

  void terminate() override {
    if (!exitCode_) ::kill(pid_, SIGTERM);
  }

  int wait() override {
    if (exitCode_) return *exitCode_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        exitCode_ = kKilled;
        return *exitCode_;
      }
    }
    // An exit with code 3 gives 3; an end by a signal gives kKilled, which is -1.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
    return *exitCode_;
  }

 private:
  pid_t pid_;
  int output_;
  std::optional<int> exitCode_;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments, bool endsWithCaller,
                                                  bool withErrors) {
  if (!program.is_absolute()) throw std::runtime_error("program path must be absolute: " + program.string());
  int fds[2];
  // O_CLOEXEC keeps both ends out of other programs started meanwhile. The copies made by dup2
  // lose the flag, so the child's output survives exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change from here on. Both are built
  // before the fork because the child may not allocate.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(error));
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (endsWithCaller) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The caller may have ended before prctl took effect; a parent other than the one noted
      // before the fork shows it.
      if (::getppid() != parent) ::_exit(127);
    }
    ::dup2(fds[1], STDOUT_FILENO);
    if (withErrors) ::dup2(fds[1], STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  return std::make_unique<PosixChildProcess>(pid, fds[0]);
}

}  // namespace sorvia::platform
