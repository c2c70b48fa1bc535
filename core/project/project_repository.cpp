/*
 * Stores each project as one JSON record in a folder named after its id. Reading goes through get,
 * which checks the id, loads the record and compares the id inside it; list and the update methods
 * build on it. An update makes a changed copy with a new updatedAt and writes the whole record
 * again through save, which create uses as well.
 */
#include "core/project/project_repository.h"

#include <algorithm>

#include "core/project/project_validation.h"
#include "core/util/files.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "platform/platform.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

// An empty value would make a relative data folder, which would put the projects wherever
// the program happened to be started.
std::optional<fs::path> nonEmptyVariable(const std::string& name) {
  auto value = platform::environmentVariable(name);
  if (!value || value->empty()) return std::nullopt;
  return utf8ToPath(*value);
}

}  // namespace

fs::path projectsRootDirectory() {
  fs::path base;
  if (auto appData = nonEmptyVariable("APPDATA")) {
    base = *appData;
  } else if (auto home = nonEmptyVariable("HOME")) {
    base = *home;
  } else {
    base = platform::temporaryDirectory();
  }
  return base / "TervaneDovrique" / "projects";
}

ProjectRepository::ProjectRepository(fs::path projectsRoot, Clock clock)
    : root_(std::move(projectsRoot)), clock_(std::move(clock)) {}

fs::path ProjectRepository::projectDirectory(std::string_view projectId) const {
  return root_ / utf8ToPath(projectId);
}

fs::path ProjectRepository::recordFile(std::string_view projectId) const {
  return projectDirectory(projectId) / kProjectRecordFileName;
}

// A file that is missing, cannot be read, is not JSON or breaks a record rule gives the same empty
// result, so one damaged project does not stop list.
std::optional<Project> ProjectRepository::read(const fs::path& file) const {
  std::optional<std::string> bytes;
  try {
    bytes = readFileIfExists(file);
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  try {
    return Project::fromJson(parseJsonStrict(*bytes));
  } catch (const JsonParseError&) {
    return std::nullopt;
  }
}

std::optional<Project> ProjectRepository::get(std::string_view projectId) const {
  // The id becomes part of a path, so it is checked first; the accepted form holds no separators
  // or dots and names a folder directly under the root.
  if (!isValidProjectId(projectId)) return std::nullopt;
  auto project = read(recordFile(projectId));
  // A project folder copied under another valid id still holds the old project_id and is treated
  // as absent.
  if (!project || project->projectId != projectId) return std::nullopt;
  return project;
}

std::vector<Project> ProjectRepository::list() const {
  std::vector<Project> projects;
  // Before the first project is created the root need not exist, and that counts as an empty list.
  if (!entryKind(root_)) return projects;
  for (const DirEntry& entry : listDirectory(root_)) {
    if (entry.kind != EntryKind::directory || !isValidProjectId(entry.name)) continue;
    if (auto project = get(entry.name)) projects.push_back(std::move(*project));
  }
  std::sort(projects.begin(), projects.end(), [](const Project& a, const Project& b) {
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    return a.projectId < b.projectId;
  });
  return projects;
}

Project ProjectRepository::create(const NewProject& input) {
  ProjectErrors errors = validateProjectInput({.creationMax = input.creationMax,
                                               .highlightMax = input.highlightMax,
                                               .projectName = input.projectName,
                                               .sheetMax = input.sheetMax,
                                               .sheetMin = input.sheetMin});
  if (!errors.empty()) throw ProjectValidationException(std::move(errors));

  // A new id is drawn for as long as a record is found under it, so that save does not replace a
  // record already there.
  std::string id = generateProjectId();
  while (entryKind(recordFile(id))) id = generateProjectId();

  // One clock reading serves both times, so a new project has createdAt equal to updatedAt.
  const Timestamp now = clock_();
  Project project;
  project.projectId = std::move(id);
  project.projectName = trimUnicode(input.projectName);
  project.customerName = trimUnicode(input.customerName);
  project.eventName = trimUnicode(input.eventName);
  project.sheetMin = input.sheetMin;
  project.sheetMax = input.sheetMax;
  project.highlightMax = input.highlightMax;
  project.creationMax = input.creationMax;
  project.createdAt = now;
  project.updatedAt = now;
  const fs::path folder = projectDirectory(project.projectId);
  // This has to be asked before save, which creates the folder. A folder that was there already
  // may hold other files and is left in place when saving fails.
  const bool newFolder = !entryKind(folder);
  try {
    save(project);
  } catch (const fs::filesystem_error&) {
    // A project that was never recorded leaves no folder behind (a full disk, say).
    if (newFolder) {
      // A failed clean-up is dropped so that the throw below passes on the error from saving, not
      // this one.
      try {
        removeTree(folder);
      } catch (const fs::filesystem_error&) {
      }
    }
    throw;
  }
  return project;
}

// The updates go through here before save, which would otherwise create a folder for an unknown
// id.
Project ProjectRepository::require(std::string_view projectId) const {
  auto project = get(projectId);
  if (!project) throw ProjectStateError("Project not found: " + std::string(projectId));
  return std::move(*project);
}

Project ProjectRepository::setCompleted(std::string_view projectId, std::optional<Timestamp> completedAt) {
  // An empty completedAt still engages the outer optional of ProjectChanges, so copyWith clears
  // the time instead of keeping it.
  Project updated = require(projectId).copyWith(clock_(), {.completedAt = completedAt});
  save(updated);
  return updated;
}

Project ProjectRepository::updateSourceFolder(std::string_view projectId, std::string sourceFolder) {
  Project updated =
      require(projectId).copyWith(clock_(), {.sourceFolder = std::optional<std::string>(std::move(sourceFolder))});
  save(updated);
  return updated;
}

void ProjectRepository::save(const Project& project) const {
  createDirectories(projectDirectory(project.projectId));
  writeFileReplacing(recordFile(project.projectId), toPrettyJson(project.toJson(), /*finalLineFeed=*/false));
}

}  // namespace sorvia
