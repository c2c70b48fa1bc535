#pragma once
// Seeds for the fuzz targets, made by the builder itself: a project of small generated photos
// in every format the scanner takes, processed into previews, packaged and signed with the
// development key, sealed with the seeds' access code (fuzz_checks.h), opened and answered by
// the customer tool, and its answer imported.

#include <filesystem>

namespace sorvia::fuzz {

// Writes <folder>/<target>/<seed> for each target of fuzzTargets(). Throws when the builder
// fails.
void makeFuzzSeeds(const std::filesystem::path& folder);

}  // namespace sorvia::fuzz
