// Handing an address to the browser on Linux: xdg-open by absolute path, no shell.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/account/browser_launcher.h"

extern char** environ;

namespace sorvia {

namespace {

int runAndWait(const std::string& program, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  // argv needs writable char pointers, so the name is copied; it and the arguments must stay alive
  // until the spawn.
  std::string name = program;
  argv.push_back(name.data());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (started != 0) throw std::system_error(started, std::generic_category(), "cannot start " + program);
  int status = 0;
  // A signal can interrupt the wait with EINTR; waiting again still collects the child, so it does
  // not remain a zombie.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "cannot wait for " + program);
  }
  // A child ended by a signal has no exit code; -1 makes the opener report failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

BrowserOpener programBrowserOpener(std::filesystem::path program, std::vector<std::string> leadingArguments) {
  return [program = program.string(), leadingArguments](const std::string& address) {
    std::vector<std::string> arguments = leadingArguments;
    arguments.push_back(address);
    return runAndWait(program, std::move(arguments)) == 0;
  };
}

BrowserOpener systemBrowserOpener() {
  // The first executable candidate wins, chosen once when the opener is made.
  for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"}) {
    if (::access(candidate, X_OK) == 0) return programBrowserOpener(candidate, {});
  }
  // With no candidate found an opener is still returned, so a failure shows when an address is
  // opened, not here.
  return programBrowserOpener("/usr/bin/xdg-open", {});
}

}  // namespace sorvia
