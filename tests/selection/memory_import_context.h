#pragma once
// An in-memory view of local projects for validator tests and the fuzz target, and the
// issued record that matches the sample documents of submission_fixtures.h.

#include <set>
#include <string>
#include <vector>

#include "core/selection/import_validator.h"
#include "tests/selection/submission_fixtures.h"

namespace sorvia::test {

class MemoryImportContext final : public SelectionImportContext {
 public:
  struct Stored {
    std::string projectFolder;  // the project the record is filed under
    IssuedPackageRecord record;
  };
  std::set<std::string> projects;
  std::vector<Stored> records;
  std::set<std::string> damagedPackages;  // package ids whose record reads as damaged

  void add(const IssuedPackageRecord& record) { records.push_back({record.projectId, record}); }

  bool hasProject(const std::string& projectId) const override { return projects.contains(projectId); }

  std::optional<IssuedPackageRecord> issuedPackage(const std::string& projectId,
                                                   const std::string& packageId) const override {
    if (damagedPackages.contains(packageId)) {
      throw IssuedPackageException(IssuedPackageFailure::corrupt, "invalid or edited record");
    }
    for (const Stored& s : records) {
      if (s.projectFolder == projectId && s.record.packageId == packageId) return s.record;
    }
    return std::nullopt;
  }

  std::vector<IssuedPackageRecord> issuedPackages(const std::string& projectId) const override {
    std::vector<IssuedPackageRecord> out;
    for (const Stored& s : records) {
      if (s.projectFolder == projectId) out.push_back(s.record);
    }
    return out;
  }
};

// The issued package the sample documents answer: same project, package, revision and
// manifest hash, the seven photos with their names; no limits (so pages take 3 to 15).
inline IssuedPackageRecord sampleRecord() {
  SelectionSubmissionV2 doc = sampleSubmission(SubmissionMode::photographerFinish);
  IssuedPackageRecord r;
  r.projectId = doc.projectId;
  r.packageId = doc.packageId;
  r.revision = doc.revision;
  r.manifestSha256 = doc.manifestSha256;
  r.signingKeyId = "k_0000000000000000";
  r.packageFilename = "package.qvet";
  r.packageSha256 = std::string(64, 'd');
  r.packageBytes = 1000;
  r.createdAt = doc.submittedAt - std::chrono::hours(24);
  for (const auto& p : doc.photos) {
    r.photos.push_back({p.photoId, p.originalFilename, "album/" + p.originalFilename, 100});
  }
  r.origin = IssuedPackageOrigin::created;
  return r;
}

// A context that knows the sample project and its one issued package.
inline std::shared_ptr<MemoryImportContext> sampleContext() {
  auto context = std::make_shared<MemoryImportContext>();
  context->projects.insert(sampleRecord().projectId);
  context->add(sampleRecord());
  return context;
}

}  // namespace sorvia::test
