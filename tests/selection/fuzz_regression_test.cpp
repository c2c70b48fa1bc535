// Replays the fuzz target's seed corpus and every input it ever crashed on.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/selection/import_validator.h"
#include "core/util/files.h"
#include "fuzz/selection_fuzz_check.h"
#include "tests/selection/memory_import_context.h"

namespace sorvia {
namespace {

const std::filesystem::path kFuzzDir = std::filesystem::path(SORVIA_SOURCE_DIR) / "fuzz";

std::vector<std::filesystem::path> inputsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md") out.push_back(entry.path());
  }
  return out;
}

TEST(SelectionFuzzRegressions, EveryKeptInputKeepsTheInvariants) {
  for (const char* folder : {"corpus/selection", "regressions/selection"}) {
    for (const auto& file : inputsIn(kFuzzDir / folder)) {
      EXPECT_EQ(fuzz::checkSelectionInput(readFileBytes(file)), "") << file;
    }
  }
}

// Seeds that the validator refuses early would leave the fuzzer far from the deep rules.
TEST(SelectionFuzzRegressions, SeedsOfTheSampleProjectAreAccepted) {
  SelectionImportValidator validator(test::sampleContext());
  int accepted = 0;
  for (const auto& file : inputsIn(kFuzzDir / "corpus/selection")) {
    if (file.filename() == "golden.json") continue;  // another project's document
    SelectionImportResult result = validator.validate(readFileBytes(file));
    EXPECT_TRUE(result.succeeded()) << file << ": " << result.detail.value_or("");
    ++accepted;
  }
  EXPECT_GE(accepted, 2);
}

}  // namespace
}  // namespace sorvia
