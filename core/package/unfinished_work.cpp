/*
 * Walks the project folders under the root and removes what interrupted work left there, counting
 * what went and passing over folders that raise file-system errors.
 */
#include "core/package/unfinished_work.h"

#include <string>
#include <vector>

#include "core/package/package.h"
#include "core/photos/processor.h"
#include "core/project/project.h"
#include "core/util/files.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

// Only the temporary file of the project record: a creation that failed before the record.
bool holdsOnlyUnwrittenRecord(const fs::path& folder) {
  const std::vector<DirEntry> entries = listDirectory(folder);
  const std::string temporary = std::string(kProjectRecordFileName) + ".tmp";
  return entries.size() == 1 && entries[0].kind == EntryKind::file && entries[0].name == temporary;
}

}  // namespace

int removeUnfinishedWork(const fs::path& projectsRoot) {
  std::vector<DirEntry> projects;
  try {
    if (entryKind(projectsRoot) != EntryKind::directory) return 0;
    projects = listDirectory(projectsRoot);
  } catch (const fs::filesystem_error&) {
    return 0;
  }
  int removed = 0;
  for (const DirEntry& project : projects) {
    // Anything that is not a folder named by a valid project id is left alone.
    if (project.kind != EntryKind::directory || !isValidProjectId(project.name)) continue;
    try {
      // Without a record, the folder goes only when the temporary record is its sole content; with
      // anything else in it, it stays whole.
      if (!entryKind(project.path / kProjectRecordFileName)) {
        if (holdsOnlyUnwrittenRecord(project.path) && removeTree(project.path)) ++removed;
        continue;
      }
      removed += removeUnfinishedPreviewFiles(project.path);
      // If this throws, the preview files already removed stay in the count.
      removed += removeUnfinishedPackageFiles(projectsRoot, project.name);
    } catch (const fs::filesystem_error&) {
      // The next start tries again.
    }
  }
  return removed;
}

}  // namespace sorvia
