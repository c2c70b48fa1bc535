/*
 * Builds a complete project on disk for the arrangement tests and keeps matching in-memory copies
 * of its parts. The constructor runs in a fixed order: project, original files, issued record,
 * customer submission, then a real import of that submission's bytes. Each step reuses ids, names
 * and sizes from the one before, so the parts agree with each other. Tests may then edit the
 * submission, call reimport() to refresh the selection, and take a preflight over the result.
 */
#include "tests/arrange/world.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/project/project_repository.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/text.h"

namespace sorvia::test {
namespace {

std::string photoIdFor(int index) {
  char id[32];
  // Sixteen zero-padded hex digits keep the ids equal in length and in index order: index 0 gives
  // p_000000000000a000, index 10 gives p_000000000000a00a.
  std::snprintf(id, sizeof id, "p_%016x", 0xa000 + index);
  return id;
}

}  // namespace

Timestamp worldTime() { return Timestamp(std::chrono::seconds(1773495060)); }

World::World(WorldOptions options, const OriginalWriter& writeOriginal) {
  ProjectRepository repository(projectsRoot(), [] { return worldTime(); });
  NewProject fields;
  fields.projectName = options.projectName;
  fields.customerName = "Anna";
  fields.eventName = "Wedding";
  // Unset limits become 1 and 15 in the project, while the issued record further down receives the
  // options as given, unset or not.
  fields.sheetMin = options.sheetMin.value_or(1);
  fields.sheetMax = options.sheetMax.value_or(15);
  fields.highlightMax = 2;
  fields.creationMax = 2;
  project = repository.create(fields);
  std::filesystem::create_directories(photoFolder());
  std::filesystem::create_directories(outputFolder());
  // Needs the id that create() handed out. The returned project replaces the first one, so that
  // preflight() passes on the source folder set here.
  project = repository.updateSourceFolder(project.projectId, pathToUtf8(photoFolder()));

  const int total = options.selectedCount + options.rejectedCount;
  for (int i = 0; i < total; ++i) {
    WorldPhoto photo;
    photo.photoId = photoIdFor(i);
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", i + 1);
    const auto named = static_cast<std::size_t>(i);
    photo.originalFilename = named < options.originalNames.size() ? options.originalNames[named] : name;
    // Every third original sits in a sub-folder, as a scan of nested folders records it.
    photo.relativePath = i % 3 == 2 ? "day2/" + photo.originalFilename : photo.originalFilename;
    // Length and letter both follow the index: photo 0 is 100 times "a", photo 2 is 134 times "c".
    // The letters repeat after 26 photos, but the lengths still differ.
    photo.bytes = std::string(static_cast<std::size_t>(100 + 17 * i), static_cast<char>('a' + i % 26));
    photo.selected = i < options.selectedCount;
    // The first selected photo is the highlight and the second the creation, so a world with one
    // selected photo has no creation and one with none has neither.
    photo.highlight = photo.selected && i == 0;
    photo.creation = photo.selected && i == 1;
    if (writeOriginal) {
      photo.bytes.clear();
      // The writer receives only a file path, so the "day2" sub-folder has to exist before it is
      // called.
      std::filesystem::create_directories(originalOf(photo).parent_path());
      photo.size = writeOriginal(originalOf(photo), i);
    } else {
      writeFile(originalOf(photo), photo.bytes);
      photo.size = static_cast<std::int64_t>(photo.bytes.size());
    }
    photos.push_back(std::move(photo));
  }

  record.projectId = project.projectId;
  record.packageId = "pkg_0123456789abcdef0123456789abcdef";
  record.revision = 1;
  record.manifestSha256 = sha256Hex("manifest");
  record.signingKeyId = "k_dev";
  record.packageFilename = "Summer_Wedding.qvet";
  record.packageSha256 = sha256Hex("package");
  record.packageBytes = 4096;
  record.createdAt = worldTime();
  record.sheetMin = options.sheetMin;
  record.sheetMax = options.sheetMax;
  record.highlightMax = 2;
  record.creationMax = 2;
  record.origin = IssuedPackageOrigin::created;
  // The record lists rejected photos too, with the sizes of the files just written.
  for (const auto& photo : photos) {
    record.photos.push_back({photo.photoId, photo.originalFilename, photo.relativePath,
                             photo.size});
  }

  IssuedPackageStore(projectDirectory()).create(record);

  SelectionSubmissionV2::CreateArgs args;
  args.manifestSha256 = record.manifestSha256;
  args.packageId = record.packageId;
  args.projectId = project.projectId;
  args.revision = record.revision;
  args.submissionId = "sub_0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  args.submittedAt = worldTime();
  for (const auto& photo : photos) {
    SubmissionPhotoV2 p;
    p.photoId = photo.photoId;
    p.originalFilename = photo.originalFilename;
    p.classification = photo.selected ? "selected" : "rejected";
    p.highlight = photo.highlight;
    p.creation = photo.creation;
    args.photos.push_back(std::move(p));
  }
  submission = SelectionSubmissionV2::create(std::move(args));
  // Paging is stored twice, in the page's id list and in each photo's own page fields, and both
  // must agree. Rejected photos appear on no page, so this block leaves their page fields
  // untouched.
  if (options.mode == SubmissionMode::completeItMyself) {
    submission.submissionMode = SubmissionMode::completeItMyself;
    const auto ids = selectedIds();
    // At least 1, since a step of zero would never end the loop below and a negative one would
    // turn into a huge unsigned number.
    const auto size = static_cast<std::size_t>(std::max(1, options.customerPageSize));
    std::int64_t number = 0;
    for (std::size_t start = 0; start < ids.size(); start += size) {
      ++number;
      SubmissionPageV2 page;
      page.pageId = 100 + number;
      page.pageNumber = number;
      // The last page may be short: 7 ids at 3 per page give pages 101, 102 and 103 with 3, 3 and
      // 1 photos.
      page.photoIds.assign(ids.begin() + static_cast<std::ptrdiff_t>(start),
                           ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + size)));
      for (std::size_t k = 0; k < page.photoIds.size(); ++k) {
        for (auto& p : submission.photos) {
          if (p.photoId != page.photoIds[k]) continue;
          p.pageId = page.pageId;
          p.pageNumber = page.pageNumber;
          // Positions count from 1 and start again on each page.
          p.position = static_cast<std::int64_t>(k + 1);
        }
      }
      submission.pages.push_back(std::move(page));
    }
  }
  environment = std::make_shared<FixedArrangeEnvironment>(worldTime());

  const auto imported = SelectionImportStore::forProjectsRoot(projectsRoot())
                            .import(submission.toFileBytes(), project.projectId, "selection.json");
  // A refused import stops the test during setup, with the status and detail in the message,
  // instead of leaving an empty selection behind.
  if (imported.status != SelectionImportStatus::imported || !imported.selection) {
    throw std::runtime_error(std::string("world: the selection was not imported: ") +
                             importStatusName(imported.status) + " " + imported.detail.value_or(""));
  }
  selection = *imported.selection;
}

// Hash and byte count are taken from the submission's present bytes, so they match after an edit.
// Nothing goes through the import store here, so its result plays no part in what the selection
// holds.
void World::reimport() {
  const std::string bytes = submission.toFileBytes();
  selection.submission = submission;
  selection.intact = true;
  selection.record.submissionId = submission.submissionId;
  selection.record.importedAt = worldTime();
  selection.record.sourceFilename = "selection.json";
  selection.record.sourceSha256 = sha256Hex(bytes);
  selection.record.sourceBytes = static_cast<std::int64_t>(bytes.size());
  selection.record.projectId = submission.projectId;
  selection.record.packageId = submission.packageId;
  selection.record.revision = submission.revision;
  selection.record.packageOrigin = record.origin;
}

std::filesystem::path World::originalOf(const WorldPhoto& photo) const {
  return photoFolder() / utf8ToPath(photo.relativePath);
}

// Reads the submission rather than `photos`, so a classification changed by a test shows up here
// and in pagesOf().
std::vector<std::string> World::selectedIds() const {
  std::vector<std::string> ids;
  for (const auto& p : submission.photos) {
    if (p.classification == "selected") ids.push_back(p.photoId);
  }
  return ids;
}

std::vector<std::string> World::rejectedIds() const {
  std::vector<std::string> ids;
  for (const auto& p : submission.photos) {
    if (p.classification == "rejected") ids.push_back(p.photoId);
  }
  return ids;
}

// perPage must be at least 1, because the loop advances by it. Six selected ids with perPage 4
// give runs of 4 and 2; no selected ids give no pages.
std::vector<std::vector<std::string>> World::pagesOf(std::size_t perPage) const {
  std::vector<std::vector<std::string>> pages;
  const auto ids = selectedIds();
  for (std::size_t start = 0; start < ids.size(); start += perPage) {
    pages.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(start),
                       ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + perPage)));
  }
  return pages;
}

ArrangePreflight World::preflight() const {
  // The environment is shared, not copied, so a test can still reach the same object through
  // `environment`.
  return ArrangePreflight{projectDirectory(), project.projectName, project.sourceFolder, environment};
}

}  // namespace sorvia::test
