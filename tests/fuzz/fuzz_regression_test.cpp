// Replays every input on which a fuzz target once failed, and the seeds the builder makes for
// the targets: each keeps its target's invariants, and the seeds get past the first checks,
// so that the fuzzers start deep inside the readers.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/package/package_verification.h"
#include "core/photos/image/image.h"
#include "core/util/files.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_seeds.h"
#include "tests/support/temp_dir.h"
#include "tools/customer/customer_package.h"
#include "tools/customer/qvet_reader.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(const fs::path& folder) {
  std::vector<fs::path> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md") out.push_back(entry.path());
  }
  return out;
}

TEST(FuzzRegressions, EveryKeptInputKeepsItsTargetsInvariants) {
  for (const fuzz::FuzzTarget& target : fuzz::fuzzTargets()) {
    for (const fs::path& file : inputsIn(fs::path(SORVIA_SOURCE_DIR) / "fuzz/regressions" / target.name)) {
      EXPECT_EQ(target.check(readFileBytes(file)), "") << file;
    }
  }
}

TEST(FuzzSeeds, TheBuildersOutputsKeepTheInvariantsAndGetPastTheFirstChecks) {
  test::TempDir dir;
  fuzz::makeFuzzSeeds(dir.path());
  for (const fuzz::FuzzTarget& target : fuzz::fuzzTargets()) {
    const std::vector<fs::path> seeds = inputsIn(dir / target.name);
    EXPECT_FALSE(seeds.empty()) << target.name;
    for (const fs::path& seed : seeds) EXPECT_EQ(target.check(readFileBytes(seed)), "") << seed;
  }

  const PackageInfo info =
      verifyPackage(dir / "package/package.zip", std::string(fuzz::kSeedProjectId), trustedPublicKeys());
  EXPECT_EQ(info.photoCount, 9);
  customer::decryptQvetFile(fuzz::kSeedAccessCode, dir / "customer/package.qvet", dir / "plain.zip");
  EXPECT_EQ(customer::openPlainPackage(dir / "plain.zip").photos.size(), 9u);
  int decoded = 0;
  for (const fs::path& seed : inputsIn(dir / "image")) {
    if (seed.extension() == ".tiff") continue;
    EXPECT_NO_THROW(image::decodeImage(readFileBytes(seed), seed.string(), 0)) << seed;
    ++decoded;
  }
  EXPECT_GE(decoded, 9 + 2 * 9);  // the sources, the previews and the thumbnails
}

}  // namespace
}  // namespace sorvia
