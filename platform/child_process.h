#pragma once
// A helper program run as a child whose standard output is read through a pipe: the test
// peers and the crash tests drive their programs through it. The program is named by
// absolute path and started without a shell. A ChildProcess is used by one thread at a time,
// except that kill() and terminate() may come from another thread while readOutput() blocks.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sorvia::platform {

class ChildProcess {
 public:
  // Starts the program with the arguments; its standard error stays the caller's unless
  // withErrors sends it into the same pipe as the output. With endsWithCaller the system ends
  // the child when the calling process ends, however it ends. Throws std::runtime_error when it
  // cannot be started.
  static std::unique_ptr<ChildProcess> start(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments, bool endsWithCaller = false,
                                             bool withErrors = false);

  // A child still running is ended at once and waited for.
  virtual ~ChildProcess() = default;

  // Up to size bytes of the child's standard output; 0 once the child has closed it.
  virtual std::size_t readOutput(char* buffer, std::size_t size) = 0;
  // Ends the child at once, as a crash would: SIGKILL, or TerminateProcess on Windows.
  virtual void kill() = 0;
  // Asks the child to end: SIGTERM; Windows has no such request and ends it as kill() does.
  virtual void terminate() = 0;
  // Waits for the child to end: its exit code, or kKilled when kill() or terminate() ended it
  // (or, on POSIX, any signal). Later calls give the same answer.
  virtual int wait() = 0;

  static constexpr int kKilled = -1;
};

}  // namespace sorvia::platform
