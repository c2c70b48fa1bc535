// libFuzzer target: arbitrary bytes through the selection validator (scripts/fuzz-selection.sh).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/selection_fuzz_check.h"

// libFuzzer takes the abort as a crash and keeps the input. The data has no terminating zero, so
// the size must go with it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string problem =
      sorvia::fuzz::checkSelectionInput(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "selection invariant broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
