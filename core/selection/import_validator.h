#pragma once
// Decides whether received bytes are a trustworthy selection for a package this computer
// issued, and if not, the one reason to show. Writes nothing.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/package/issued_packages.h"
#include "core/selection/selection_submission.h"

namespace sorvia {

enum class SelectionImportFailure {
  tooLarge,
  notUtf8,
  malformedJson,
  unsupportedVersion,
  invalidStructure,
  tampered,
  wrongProject,
  wrongPackage,
  localRecordDamaged,
  oldRevision,
  revisionMismatch,
  manifestMismatch,
  unknownPhoto,
  duplicatePhoto,
  missingPhoto,
  filenameMismatch,
  unclassifiedPhoto,
  invalidMarks,
  invalidPages,
  invalidSheetSize,
  pagesInPhotographerFinish,
};

// The user message of a failure; several failures share one.
const std::string& importFailureMessage(SelectionImportFailure failure);
// "tooLarge", "notUtf8", ...
const char* importFailureName(SelectionImportFailure failure);

struct SelectionImportResult {
  std::optional<SelectionSubmissionV2> submission;  // only on success
  std::optional<IssuedPackageRecord> record;        // only on success
  std::optional<SelectionImportFailure> failure;    // none on success
  std::optional<std::string> detail;                // technical text naming what failed

  bool succeeded() const { return !failure.has_value(); }
};

// The validator's view of the local projects. Implementations may be called from any thread.
class SelectionImportContext {
 public:
  virtual ~SelectionImportContext() = default;
  virtual bool hasProject(const std::string& projectId) const = 0;
  // Nothing when no record exists; throws IssuedPackageException for a damaged record.
  virtual std::optional<IssuedPackageRecord> issuedPackage(const std::string& projectId,
                                                           const std::string& packageId) const = 0;
  virtual std::vector<IssuedPackageRecord> issuedPackages(const std::string& projectId) const = 0;
};

// The projects on this computer. A project id outside ^[A-Za-z0-9_-]{1,64}$ is answered
// (false, nothing, empty) before any path is built from it.
class LocalProjectsImportContext final : public SelectionImportContext {
 public:
  explicit LocalProjectsImportContext(std::filesystem::path projectsRoot);

  bool hasProject(const std::string& projectId) const override;
  std::optional<IssuedPackageRecord> issuedPackage(const std::string& projectId,
                                                   const std::string& packageId) const override;
  std::vector<IssuedPackageRecord> issuedPackages(const std::string& projectId) const override;

 private:
  std::filesystem::path projectsRoot_;
};

// True for ^[A-Za-z0-9_-]{1,64}$, the ids that may name a folder under the projects root.
bool isSafeProjectFolderName(std::string_view projectId);

class SelectionImportValidator {
 public:
  static constexpr std::uint64_t kSizeLimit = 16'777'216;

  explicit SelectionImportValidator(std::shared_ptr<const SelectionImportContext> context,
                                    std::uint64_t sizeLimit = kSizeLimit);

  // Never throws: an error escaping the rules becomes invalidStructure with the detail
  // "unexpected: " and the error's type.
  SelectionImportResult validate(std::string_view bytes) const noexcept;

 private:
  SelectionImportResult check(std::string_view bytes) const;

  std::shared_ptr<const SelectionImportContext> context_;
  std::uint64_t sizeLimit_;
};

}  // namespace sorvia
