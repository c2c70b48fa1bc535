#pragma once
// A project whose only package is an old plain ZIP without an issued record: the project's
// photos under the ids of the sample package (package_fixture.h) and the customer's answer.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/photos/manifest.h"
#include "core/util/hash.h"
#include "tests/package/package_fixture.h"
#include "tests/selection/submission_fixtures.h"

namespace sorvia::test {

// The id the sample package gives its photo i.
inline std::string packagedPhotoId(std::size_t i) {
  char id[32];
  std::snprintf(id, sizeof id, "p_%016zx", i + 1);
  return id;
}

// The project's current photos under the packaged ids, with these names.
inline void writeLegacyLocalPhotos(const std::filesystem::path& projectDir, const std::vector<std::string>& names) {
  std::vector<ProcessedPhoto> photos;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ProcessedPhoto p;
    p.photo.photoId = packagedPhotoId(i);
    p.photo.originalFilename = names[i];
    p.photo.relativeSourcePath = "album/" + names[i];
    p.photo.fileSize = 1000 + static_cast<std::int64_t>(i);
    p.previewPath = "previews/" + p.photo.photoId + ".jpg";
    p.thumbnailPath = "thumbnails/" + p.photo.photoId + ".jpg";
    p.previewSha256 = p.thumbnailSha256 = std::string(64, '0');
    photos.push_back(p);
  }
  writeManifest(photos, projectDir);
}

// The customer's answer to the package: every photo selected.
inline std::string legacyAnswer(const PackageParts& parts) {
  SelectionSubmissionV2 d = sampleSubmission(SubmissionMode::photographerFinish);
  d.projectId = parts.project["project_id"];
  d.packageId = parts.project["package_id"];
  d.manifestSha256 = sha256Hex(toCompactJson(parts.manifest));
  d.photos.clear();
  for (const Json& p : parts.manifest["photos"]) {
    d.photos.push_back({p["photo_id"], p["original_filename"], std::nullopt, "selected", false, false, std::nullopt,
                        std::nullopt, std::nullopt});
  }
  return d.toFileBytes();
}

}  // namespace sorvia::test
