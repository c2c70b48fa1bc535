#pragma once
// The package builder: from the project's photo inventory and derivative files it writes the
// plain ZIP, has its manifest signed, verifies the ZIP, encrypts it into the .qvet container,
// records the package as issued and only then gives the container its final name. A failure
// leaves no package file and no record behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/server_config.h"
#include "core/package/package_verification.h"
#include "core/photos/photo_record.h"
#include "core/package/signing.h"
#include "core/util/time.h"

namespace sorvia {

struct PackageResult {
  std::string path;  // full path of the .qvet file
  std::int64_t bytes = 0;
  PackageInfo info;  // what verification returned for the plain ZIP
};

// The customer's limits, as the project holds them.
struct PackageLimits {
  std::int64_t sheetMin = 0;
  std::int64_t sheetMax = 0;
  std::int64_t highlightMax = 0;
  std::int64_t creationMax = 0;
};

// "pkg_" + 32 lowercase hex digits of 16 secure random bytes.
std::string generatePackageId();

// <project id>_r1_<short id>.qvet; the short id is the 8 hex digits after "pkg_", or for
// another id all its ASCII letters and digits.
std::string packageFileNameFor(std::string_view packageId, std::string_view projectId);

std::filesystem::path packagesDirectory(const std::filesystem::path& projectsRoot, std::string_view projectId);

// Compact project.json and manifest.json, members in their fixed order; photos must be
// sorted by photo id.
std::string buildProjectJson(std::string_view projectId, std::string_view packageId, Timestamp createdAt,
                             std::int64_t photoCount);
std::string buildPackageManifest(std::string_view projectId, std::string_view packageId, const PackageLimits& limits,
                                 const std::vector<ProcessedPhoto>& photos);

// Observes the steps of one creation, so tests can fail a step or disturb the files at a
// given point. Steps: "prepare" (final path known, nothing checked or written yet), "zip",
// "verify", "encrypt", "record", "rename", "done".
struct PackageStep {
  std::string_view name;
  const std::filesystem::path& finalPath;
  const std::string& packageId;
};
using PackageStepHook = std::function<void(const PackageStep& step)>;

// The work of one creation, in the calling thread. Throws PackageException, SigningException,
// HttpTransportError, or the file system's error.
PackageResult createPackage(const std::string& accessCode, const PackageLimits& limits, const std::string& projectId,
                            const std::filesystem::path& projectsRoot, ManifestSigner& signer,
                            const PackageStepHook& hook = {});

// Where the worker gets its signature: the development service without a session, the
// account server's API with one. Build settings by default.
struct SigningAddresses {
  std::string developmentUrl{config::kDevelopmentSigningUrl};
  std::string apiBaseUrl{config::kApiBaseUrl};
};

// Runs one creation in a worker thread of its own, handed only plain values: picks the signer
// for the token, gets or creates the access code, and builds. Failures reach the caller with
// the worker's exception type and message.
PackageResult createPackageInIsolate(std::optional<std::string> token, const PackageLimits& limits,
                                     const std::string& projectId, const std::filesystem::path& projectsRoot,
                                     const SigningAddresses& addresses = {});

// The project's newest package file (.qvet, or an old plain .zip), or nothing. Files only;
// a file replaces the one kept only when strictly newer.
std::optional<std::filesystem::path> latestPackageFile(const std::filesystem::path& projectsRoot,
                                                       std::string_view projectId);

// Removes what an interrupted creation of the project's package left: the working files
// (".tmp", ".zip.tmp") beside a package name that never got its file, and the record of such
// a package, which no customer can have received. Only while no creation of the project runs.
// Returns how many files went; what cannot be removed stays for the next time.
int removeUnfinishedPackageFiles(const std::filesystem::path& projectsRoot, std::string_view projectId);

// What the issued record of a package file tells of it.
struct IssuedPackageState {
  std::int64_t photoCount = 0;
  // The package still holds what one made now would: the project's previews as manifest.json
  // lists them and the project's limits, compared through the record's manifest digest.
  bool current = false;
};
// Nothing when no record made by this program names the file (an old package backfilled, or
// a damaged record). Blocks on the project's files.
std::optional<IssuedPackageState> issuedPackageState(const std::filesystem::path& projectsRoot,
                                                     std::string_view projectId,
                                                     const std::filesystem::path& packageFile,
                                                     const PackageLimits& limits,
                                                     const std::vector<ProcessedPhoto>& entries);

}  // namespace sorvia
