#pragma once
// What the workspace reads of a project's folder: its previews and its newest package.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/project.h"
#include "core/project/project_repository.h"
#include "core/util/time.h"

namespace sorvia::ui {

struct DiskPackage {
  std::string path;  // the newest package file
  std::int64_t sizeBytes = 0;
  Timestamp modified{};
  // The count its issued record lists; without one, the manifest's entry count when the
  // package is not older than manifest.json.
  std::optional<std::int64_t> photoCount;
  // The previews or the project's limits changed after the package was made (known only from
  // the package's issued record).
  bool outOfDate = false;

  bool operator==(const DiskPackage&) const = default;
};

struct DiskFacts {
  // Valid entries of manifest.json; nothing when the file is missing or holds none.
  std::optional<std::int64_t> manifestCount;
  // The photo ids manifest.json lists, sorted: a scan's photos without one have no preview.
  std::vector<std::string> previewIds;
  // A preview run was stopped or killed: photos of it that have no preview.
  std::optional<std::int64_t> missingFromRun;
  std::optional<DiskPackage> package;
  // The previews on disk were made from another folder than the project's photo folder, so
  // neither they nor a package made from them are current (also after the page is reopened).
  // False when manifest.json does not say which folder it was made from.
  bool fromOtherFolder = false;

  bool operator==(const DiskFacts&) const = default;
};

// Blocks on the project's folder; run it on the pool. File-system errors reach the caller.
DiskFacts _readDisk(const ProjectRepository& repository, const Project& project);

// Two photo folders are the same when they differ only in letter case or in "\" versus "/".
bool samePhotoFolder(std::string_view a, std::string_view b);

}  // namespace sorvia::ui
