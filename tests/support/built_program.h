#pragma once
// The build folder's own programs (the development server, sorvia-customer) as tests run them:
// found in $SORVIA_BUILD_DIR (ctest sets the variable) or beside the test binary.

#include <filesystem>
#include <string>
#include <vector>

namespace sorvia::test {

// The path of the build folder's program of that name (".exe" added on Windows).
std::filesystem::path builtProgram(const std::string& name);

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error, as they came
};

// Runs the build folder's program with the arguments as they are (no shell) until it ends.
ProgramRun runBuiltProgram(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace sorvia::test
