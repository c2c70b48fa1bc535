// One libFuzzer target: arbitrary bytes through the check named by SORVIA_FUZZ_TARGET
// (scripts/fuzz.sh builds one executable per target).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"

namespace {

const sorvia::fuzz::FuzzTarget& target() {
  static const sorvia::fuzz::FuzzTarget* found = [] {
    for (const auto& t : sorvia::fuzz::fuzzTargets()) {
      if (std::string_view(t.name) == SORVIA_FUZZ_TARGET) return &t;
    }
    std::fprintf(stderr, "no fuzz target %s\n", SORVIA_FUZZ_TARGET);
    std::abort();
  }();
  return *found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = target().check(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s invariant broken: %s\n", target().name, problem.c_str());
    std::abort();
  }
  return 0;
}
