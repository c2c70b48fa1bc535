/*
 * Decides when a completed project is due for erasing and removes its folder. eraseExpiredProjects
 * compares each completed project in the repository's list with one clock reading and passes the
 * due ones to eraseProjectFolder, whose result picks the report list. projectsErasedSoon uses the
 * same erase moment to select and order the projects to warn about.
 */
#include "core/project/retention.h"

#include <algorithm>

#include "core/util/files.h"
#include "core/util/winpath.h"

namespace sorvia {

namespace fs = std::filesystem;

// Dereferences completedAt unchecked, so callers test it first, as both loops below do.
Timestamp eraseMoment(const Project& project) { return *project.completedAt + kRetentionPeriod; }

std::int64_t retentionDaysLeft(const Project& project, Timestamp now) {
  const auto left = eraseMoment(project) - now;
  if (left <= left.zero()) return 0;
  const std::int64_t hours = std::chrono::floor<std::chrono::hours>(left).count();
  // Adding 23 before the integer division rounds up: 25 hours give 48 / 24 = 2 days, 24 hours give
  // 1.
  return (hours + 23) / 24;
}

RetentionReport eraseExpiredProjects(const ProjectRepository& repository, const Clock& clock) {
  const Timestamp now = clock();
  RetentionReport report;
  for (const Project& project : repository.list()) {
    // The moment itself already counts as due, since only an earlier now is skipped.
    if (!project.completedAt || now < eraseMoment(project)) continue;
    if (eraseProjectFolder(repository, project)) {
      report.erased.push_back(project.projectName);
    } else {
      report.failed.push_back(project.projectName);
    }
  }
  return report;
}

std::vector<Project> projectsErasedSoon(const std::vector<Project>& projects, Timestamp now) {
  std::vector<Project> soon;
  for (const Project& project : projects) {
    if (project.completedAt && retentionDaysLeft(project, now) <= kRetentionWarningDays) soon.push_back(project);
  }
  std::stable_sort(soon.begin(), soon.end(),
                   [](const Project& a, const Project& b) { return eraseMoment(a) < eraseMoment(b); });
  return soon;
}

bool eraseProjectFolder(const ProjectRepository& repository, const Project& project) {
  const std::string& id = project.projectId;
  if (!isValidProjectId(id)) return false;
  const fs::path folder = repository.projectDirectory(id);
  const std::string folderText = pathToUtf8(folder);
  if (!windowsPathIsWithin(folderText, pathToUtf8(repository.projectsRoot())) ||
      windowsPathEquals(folderText, pathToUtf8(repository.projectsRoot())) ||
      pathToUtf8(folder.filename()) != id) {
    return false;
  }

  try {
    const auto kind = entryKind(folder);
    // An already missing folder counts as success, so its project lands in erased, not failed.
    if (!kind) return true;
    if (*kind == EntryKind::link) {
      // Not walked into: only the link goes, whatever it points to stays.
      removeTree(folder);
      return true;
    }
    if (*kind != EntryKind::directory) return false;

    // An error in this loop skips the final removeTree, which is the step that takes the record.
    for (const DirEntry& entry : listDirectory(folder)) {
      if (windowsPathEquals(entry.name, kProjectRecordFileName)) continue;
      removeTree(entry.path);
    }
    removeTree(folder);
    return true;
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

}  // namespace sorvia
