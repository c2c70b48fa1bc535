#include "tests/support/built_program.h"

#include <stdexcept>

#include "core/util/files.h"
#include "platform/child_process.h"
#include "platform/platform.h"

namespace sorvia::test {

std::filesystem::path builtProgram(const std::string& name) {
#ifdef _WIN32
  const std::string file = name + ".exe";
#else
  const std::string& file = name;
#endif
  const std::optional<std::string> dir = platform::environmentVariable("SORVIA_BUILD_DIR");
  if (dir && !dir->empty()) return std::filesystem::absolute(utf8ToPath(*dir)) / file;
  // Run by hand rather than by ctest: test binaries sit in the build folder too.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("SORVIA_BUILD_DIR is not set");
  return self.parent_path() / file;
}

ProgramRun runBuiltProgram(const std::string& name, const std::vector<std::string>& arguments) {
  auto child = platform::ChildProcess::start(builtProgram(name), arguments, /*endsWithCaller=*/true,
                                             /*withErrors=*/true);
  ProgramRun run;
  char buffer[4096];
  while (const std::size_t n = child->readOutput(buffer, sizeof buffer)) run.output.append(buffer, n);
  run.exitCode = child->wait();
  // Windows programs end their lines with CR LF.
  std::erase(run.output, '\r');
  return run;
}

}  // namespace sorvia::test
