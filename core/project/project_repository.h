#pragma once
// Where the application keeps its data, and the one writer of local_project.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/project.h"
#include "core/util/time.h"

namespace sorvia {

// "<base>/TervaneDovrique/projects", where base is APPDATA, else HOME, else the system
// temporary folder (a variable set to "" counts as unset). Neither created nor checked; the
// data folder is its parent.
std::filesystem::path projectsRootDirectory();

// An operation on a project that is not there.
class ProjectStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The values typed in the create form, the limits already parsed.
struct NewProject {
  std::string projectName = {};
  std::string customerName = {};
  std::string eventName = {};
  std::int64_t sheetMin = 0;
  std::int64_t sheetMax = 0;
  std::int64_t highlightMax = 0;
  std::int64_t creationMax = 0;
};

// Lists, reads, creates and updates projects under the projects root. It keeps no cache:
// every call goes to the disk. Calls block and may run on any worker thread; it takes no lock,
// so two writers of the same project race as two processes would.
class ProjectRepository {
 public:
  ProjectRepository(std::filesystem::path projectsRoot, Clock clock);

  const std::filesystem::path& projectsRoot() const { return root_; }

  // No check of the id and no disk access.
  std::filesystem::path projectDirectory(std::string_view projectId) const;

  // Readable projects, newest update first (ties by id); damaged records are skipped. Throws
  // std::filesystem::filesystem_error when the root exists but cannot be listed.
  std::vector<Project> list() const;

  // Nothing for an id that is not a project id, a missing or damaged record, or a record
  // that names another project.
  std::optional<Project> get(std::string_view projectId) const;

  // Throws ProjectValidationException before anything is written; file-system errors
  // propagate.
  Project create(const NewProject& input);

  // Sets or (with nothing) clears the completion time. Throws ProjectStateError
  // "Project not found: <id>".
  Project setCompleted(std::string_view projectId, std::optional<Timestamp> completedAt);

  Project updateSourceFolder(std::string_view projectId, std::string sourceFolder);

 private:
  std::filesystem::path recordFile(std::string_view projectId) const;
  std::optional<Project> read(const std::filesystem::path& file) const;
  Project require(std::string_view projectId) const;
  void save(const Project& project) const;

  std::filesystem::path root_;
  Clock clock_;
};

}  // namespace sorvia
