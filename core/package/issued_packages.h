#pragma once
// The create-once record of every package handed to a customer, sealed by the canonical
// SHA-256 of its body: <project folder>/issued_packages/<package id>.json. A record that
// breaks any rule on reading is damaged; it is never repaired or overwritten.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

enum class IssuedPackageOrigin { created, backfilledLegacy };

// "created", "backfilled_legacy".
std::string_view issuedPackageOriginWire(IssuedPackageOrigin origin);
std::optional<IssuedPackageOrigin> parseIssuedPackageOrigin(const Json& value);

struct IssuedPhoto {
  std::string photoId;
  std::string originalFilename;
  std::string relativeSourcePath;
  std::optional<std::int64_t> sourceSize;

  // photo_id, original_filename, relative_source_path, then source_size when there is one.
  Json toJson() const;
  bool operator==(const IssuedPhoto&) const = default;
};

struct IssuedPackageRecord {
  std::string projectId;
  std::string packageId;
  std::int64_t revision = 1;
  std::string manifestSha256;
  std::string signingKeyId;
  std::string packageFilename;
  std::string packageSha256;
  std::int64_t packageBytes = 0;
  Timestamp createdAt{};
  std::optional<std::int64_t> sheetMin;
  std::optional<std::int64_t> sheetMax;
  std::optional<std::int64_t> highlightMax;
  std::optional<std::int64_t> creationMax;
  std::vector<IssuedPhoto> photos;  // sorted by photo id
  IssuedPackageOrigin origin = IssuedPackageOrigin::created;

  std::int64_t photoCount() const { return static_cast<std::int64_t>(photos.size()); }
  // 2 when there are photos and every one has a source size, else 1.
  int schemaVersion() const;
  // canonicalSha256 of toBodyJson().
  std::string recordSha256() const;

  // The 17 members before record_sha256, in file order (absent limits as null).
  Json toBodyJson() const;
  // The body with record_sha256 last.
  Json toJson() const;
  // The strict parse: nothing when any rule fails, including the seal.
  static std::optional<IssuedPackageRecord> fromJson(const Json& value);

  bool operator==(const IssuedPackageRecord&) const = default;
};

enum class IssuedPackageFailure { alreadyIssued, corrupt, storage };

std::string_view issuedPackageFailureName(IssuedPackageFailure failure);

// what(): "IssuedPackageException(<failure>: <message>)".
class IssuedPackageException : public std::runtime_error {
 public:
  IssuedPackageException(IssuedPackageFailure failure, std::string message);
  IssuedPackageFailure failure() const noexcept { return failure_; }
  const std::string& message() const noexcept { return message_; }

 private:
  IssuedPackageFailure failure_;
  std::string message_;
};

// Reads the files afresh on every call; build one whenever needed.
class IssuedPackageStore {
 public:
  explicit IssuedPackageStore(std::filesystem::path projectDir);

  std::filesystem::path directory() const;
  // Throws std::invalid_argument ("packageId: not a package id") for an id that is not
  // "pkg_" + 32 lowercase hex digits: callers pass checked ids only.
  std::filesystem::path fileFor(std::string_view packageId) const;

  // Every readable record, by creation time, then package id. Damaged files are skipped.
  std::vector<IssuedPackageRecord> list() const;
  // Nothing when no file exists; IssuedPackageException (corrupt) for a damaged one.
  std::optional<IssuedPackageRecord> read(std::string_view packageId) const;
  // Writes the record once: IssuedPackageException (alreadyIssued, storage).
  void create(const IssuedPackageRecord& record) const;
  // Removes the record file when present; never reports a failure.
  void rollback(std::string_view packageId) const noexcept;

 private:
  std::filesystem::path projectDir_;
};

}  // namespace sorvia
