/*
 * Collects what a project's manifest and newest package file show on disk. The manifest is read
 * first, because the package is then judged against its entries and its modification time.
 */
#include "ui/workspace/disk_facts.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/package/package.h"
#include "core/photos/manifest.h"
#include "core/util/files.h"
#include "core/util/text.h"

namespace sorvia::ui {

namespace fs = std::filesystem;

namespace {
Timestamp timestampOf(std::chrono::system_clock::time_point time) {
  return std::chrono::floor<std::chrono::microseconds>(time);
}

// For comparison only: case and slash direction are levelled, so "C:\Photos" and "c:/photos"
// match.
std::string folderKey(std::string_view folder) {
  std::string key = toLowerUnicode(folder);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}
}  // namespace

bool samePhotoFolder(std::string_view a, std::string_view b) { return folderKey(a) == folderKey(b); }

DiskFacts _readDisk(const ProjectRepository& repository, const Project& project) {
  DiskFacts facts;
  const fs::path folder = repository.projectDirectory(project.projectId);

  std::optional<Timestamp> manifestTime;
  ManifestEntries entries;
  if (const auto manifest = fileStatus(folder / kManifestFileName, true)) {
    entries = readManifestEntries(folder);
    // A manifest without entries leaves the count unset rather than zero.
    if (!entries.empty()) facts.manifestCount = static_cast<std::int64_t>(entries.size());
    for (const ProcessedPhoto& entry : entries) facts.previewIds.push_back(entry.photo.photoId);
    std::sort(facts.previewIds.begin(), facts.previewIds.end());
    if (entries.missingFromRun() > 0) facts.missingFromRun = entries.missingFromRun();
    manifestTime = timestampOf(manifest->modified);
    if (const auto& madeFrom = entries.sourceFolder()) {
      // A project without a source folder is compared as an empty string.
      facts.fromOtherFolder = !samePhotoFolder(*madeFrom, project.sourceFolder.value_or(std::string()));
    }
  }

  if (const auto newest = latestPackageFile(repository.projectsRoot(), project.projectId)) {
    const auto status = fileStatus(*newest, true);
    // The file can vanish between being found and being examined; that fails the whole read
    // instead of reporting no package.
    if (!status) {
      throw fs::filesystem_error("the package file went missing", *newest,
                                 std::make_error_code(std::errc::no_such_file_or_directory));
    }
    DiskPackage package;
    package.path = pathToUtf8(*newest);
    package.sizeBytes = static_cast<std::int64_t>(status->size);
    package.modified = timestampOf(status->modified);
    // Stays empty when reading the record hits a filesystem error; other exceptions leave this
    // function.
    std::optional<IssuedPackageState> issued;
    try {
      const PackageLimits limits{project.sheetMin, project.sheetMax, project.highlightMax, project.creationMax};
      issued = issuedPackageState(repository.projectsRoot(), project.projectId, *newest, limits, entries.inOrder());
    } catch (const fs::filesystem_error&) {
      // Without its record the package is taken as it stands.
    }
    // The package's own record decides when there is one. Otherwise a package at least as new as
    // the manifest is taken to hold its photos: 120 entries written at 10:00 give a package from
    // 10:05 a count of 120, and one from 9:55 none.
    if (issued) {
      package.photoCount = issued->photoCount;
      package.outOfDate = !issued->current;
    } else if (facts.manifestCount && manifestTime && package.modified >= *manifestTime) {
      package.photoCount = facts.manifestCount;
    }
    facts.package = std::move(package);
  }
  return facts;
}

}  // namespace sorvia::ui
