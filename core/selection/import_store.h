#pragma once
// Keeps every accepted customer selection of a project: the exact bytes received and an
// import record beside them, in one read-only folder per submission id under
// <project>/selections. The only writer of that folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/package/issued_packages.h"
#include "core/selection/import_validator.h"
#include "core/selection/selection_submission.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

enum class SelectionImportStatus { imported, alreadyImported, conflict, rejected, packageNotMatchable, storageFailed };

const std::string& importStatusMessage(SelectionImportStatus status);
// "imported", "alreadyImported", ...
const char* importStatusName(SelectionImportStatus status);

// import_record.json.
struct ImportRecord {
  std::string submissionId;
  Timestamp importedAt{};
  std::string sourceFilename;  // the cleaned base name
  std::string sourceSha256;    // of the stored bytes
  std::int64_t sourceBytes = 0;
  std::string projectId;
  std::string packageId;
  std::int64_t revision = 0;
  IssuedPackageOrigin packageOrigin = IssuedPackageOrigin::created;
  std::int64_t validatorVersion = 1;

  // The 11 keys from schema_version (always 1) to validator_version.
  Json toJson() const;
  // Strict: exactly the 11 keys with their types; nothing otherwise. Never throws.
  static std::optional<ImportRecord> fromJson(const Json& value) noexcept;

  bool operator==(const ImportRecord&) const = default;
};

struct ImportedSelection {
  ImportRecord record;
  SelectionSubmissionV2 submission;
  // The declared content hash matches the content, and the stored bytes match the record.
  bool intact = false;
};

struct SelectionImportStoreResult {
  SelectionImportStatus status = SelectionImportStatus::storageFailed;
  std::optional<ImportedSelection> selection;
  std::optional<SelectionImportFailure> failure;
  std::optional<std::string> detail;
};

class SelectionImportStore {
 public:
  SelectionImportStore(std::filesystem::path projectsRoot, SelectionImportValidator validator,
                       Clock clock = systemNow);

  // The store every part of the application uses: a validator over the local projects of the
  // same root with the standard size limit, and the system clock.
  static SelectionImportStore forProjectsRoot(const std::filesystem::path& projectsRoot);

  // projectId is the project open on screen; sourceFilename the name the bytes came from.
  SelectionImportStoreResult import(std::string_view bytes, const std::string& projectId,
                                    const std::string& sourceFilename) const;

  // Every stored selection that loads, intact or not, earliest import first. A project id
  // that cannot name a folder has none.
  std::vector<ImportedSelection> list(const std::string& projectId) const;

  // <projects root>/<projectId>/selections/<submissionId>. Throws std::invalid_argument for
  // ids that cannot name a folder of their own.
  std::filesystem::path directoryFor(const std::string& projectId, const std::string& submissionId) const;

  // Clears the read-only marks of everything below the folder; ignores every failure.
  static void makeTreeWritable(const std::filesystem::path& folder) noexcept;

 private:
  SelectionImportStoreResult importChecked(std::string_view bytes, const std::string& projectId,
                                           const std::string& sourceFilename) const;
  std::optional<std::string> legacyPackageSearch(const std::string& projectId, const std::string& packageId) const;

  std::filesystem::path projectsRoot_;
  SelectionImportValidator validator_;
  Clock clock_;
};

// The base name kept in the import record: the last component (either slash), without
// control characters, at most 200 UTF-16 code units; "selection.json" when nothing is left.
std::string cleanedSourceFilename(std::string_view sourceFilename);

}  // namespace sorvia
