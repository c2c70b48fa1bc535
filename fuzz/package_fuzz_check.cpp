/*
 * Stores the bytes as a zip file and runs the package verification on it; the text returned names
 * the first broken promise, and an empty one means that none broke.
 */
#include "core/package/package_verification.h"
#include "core/package/package_zip.h"
#include "fuzz/escaped_error.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/scratch_file.h"

namespace sorvia::fuzz {

std::string checkPackageInput(std::string_view bytes) {
  const std::filesystem::path& file = scratchFileWith("package.zip", bytes);
  // PackageException and ZipError are proper refusals; another exception type is a finding.
  try {
    // One hashing worker: threads would cost more than the input.
    const PackageInfo info = verifyPackage(file, std::string(kSeedProjectId), trustedPublicKeys(), 1);
    if (info.projectId != kSeedProjectId) return "verified a package of another project";
    if (info.photoCount < 1) return "verified a package without photos";
  } catch (const PackageException&) {
  } catch (const ZipError&) {
  } catch (const std::exception& e) {
    return escaped("verifyPackage", e);
  }
  return "";
}

}  // namespace sorvia::fuzz
