#pragma once
// Verification of a plain package ZIP: accepted only when it is exactly what the builder
// writes, with a manifest whose signature verifies against the trusted keys.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/package/package_zip.h"
#include "core/package/signing.h"

namespace sorvia {

// A failure with only a message; what() is the message. The screens tell the kind of failure
// by how the message begins ("Package verification failed", "Package signature check
// failed", "Not a valid ZIP", "No processed photos", "Local project data is incomplete").
class PackageException : public std::runtime_error {
 public:
  explicit PackageException(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

struct PackageInfo {
  std::string projectId;
  std::string packageId;
  std::int64_t revision = 0;
  std::int64_t photoCount = 0;
  std::string signingKeyId;

  bool operator==(const PackageInfo&) const = default;
};

// What verification reads, whatever the archive declares: the directory within ZipLimits;
// manifest.sig within kMaxSignatureFileBytes, checked before anything is decoded; at most
// kMaxPackageManifestBytes of manifest.json, kMaxPackageProjectJsonBytes of project.json and
// JSON nested no deeper than kMaxJsonDepth. Each hashing worker streams the previews and
// thumbnails through buffers of a fixed size, checking CRC-32 and SHA-256, so memory stays a
// constant per worker; time follows the bytes actually inflated, held by ZipLimits.
inline constexpr std::size_t kMaxPackageManifestBytes = 64u << 20;  // 100,000 photos fit
inline constexpr std::size_t kMaxPackageProjectJsonBytes = 64u << 10;

// Throws PackageException; an error opening the file, or the ZIP reader's error while it
// unpacks an entry (damaged compressed data or a CRC-32 that does not match: ZipError),
// passes unchanged. Entry contents are hashed by up to hashThreads workers (0: one per
// logical processor, at most 8).
PackageInfo verifyPackage(const std::filesystem::path& file, const std::string& expectedProjectId,
                          const TrustedKeys& trustedKeys, unsigned hashThreads = 0);

// The same checks over a ZIP already open, or one just written (WrittenZip), whose digests
// were taken as it was written.
PackageInfo verifyPackage(const ZipContents& zip, const std::string& expectedProjectId, const TrustedKeys& trustedKeys,
                          unsigned hashThreads = 0);

}  // namespace sorvia
