#pragma once
// What must hold for any input of each reader, shared by the libFuzzer targets and the
// regression test that replays the inputs they once failed on. Each check returns "" when its
// invariants hold, else what broke.

#include <string>
#include <string_view>
#include <vector>

namespace sorvia::fuzz {

// The project and access code of the seeds that make_seeds builds, so that mutated packages
// get past the identity and key checks.
inline constexpr std::string_view kSeedProjectId = "prj_5eed0000000000000000000000000001";
inline constexpr std::string_view kSeedAccessCode = "ABCDEFGHJKLM";

// The strict and lenient readers and the writers.
std::string checkJsonInput(std::string_view bytes);
// verifyPackage on the bytes as a package ZIP.
std::string checkPackageInput(std::string_view bytes);
// The customer tool: a .qvet container (the bytes begin with "QVET") opened with the seeds'
// access code, else the bytes as the plain package ZIP.
std::string checkCustomerInput(std::string_view bytes);
// The image decoder (JPEG, PNG, WebP) and the EXIF orientation reader.
std::string checkImageInput(std::string_view bytes);
// The local manifest reader and the readers of the record files.
std::string checkRecordInput(std::string_view bytes);
// The selection validator (selection_fuzz_check.h).
std::string checkSelectionInput(std::string_view bytes);

struct FuzzTarget {
  const char* name;  // fuzz_<name>, fuzz/regressions/<name>/
  std::string (*check)(std::string_view bytes);
};

const std::vector<FuzzTarget>& fuzzTargets();

}  // namespace sorvia::fuzz
