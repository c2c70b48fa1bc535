#pragma once
// What the project list shows of one project, gathered by reading its folder through the
// core's stores. Nothing here writes.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/photos/manifest.h"
#include "core/project/project.h"
#include "core/selection/selection_submission.h"
#include "core/util/time.h"

namespace sorvia::ui {

struct ProjectSummary {
  bool hasSourceFolder = false;
  std::optional<int> photoCount;  // absent when the manifest yields no entry
  int previewsMissing = 0;        // photos a stopped or killed preview run left without one
  // The previews or the limits changed after the package was made (known from its record).
  bool packageOutOfDate = false;
  std::optional<std::filesystem::path> thumbnailPath;
  std::optional<std::filesystem::path> packagePath;
  int selectionCount = 0;
  std::optional<int> selectedCount;  // of the newest import; absent when nothing is imported
  std::optional<int> rejectedCount;
  bool arranged = false;
  bool needsAttention = false;

  bool operator==(const ProjectSummary&) const = default;
};

// The photo ids in the editor's bin, looked up once per selected photo.
using BinnedIds = std::unordered_set<std::string>;

// The newest selection's counts as the photographer left them: a selected photo set aside in
// the editor's bin (bin: its photo ids) is not arranged, so it counts as rejected.
struct ClassifiedCounts {
  int selected = 0;
  int rejected = 0;

  bool operator==(const ClassifiedCounts&) const = default;
};
ClassifiedCounts classifiedCounts(const SelectionSubmissionV2& submission, const BinnedIds& bin);

// One row's summary as the list keeps it.
struct SummaryLoading {
  bool operator==(const SummaryLoading&) const = default;
};
struct SummaryReady {
  ProjectSummary summary;
  bool operator==(const SummaryReady&) const = default;
};
struct SummaryFailed {
  bool operator==(const SummaryFailed&) const = default;
};
using SummaryState = std::variant<SummaryLoading, SummaryReady, SummaryFailed>;

// The summary when the state is ready, else nothing.
const ProjectSummary* readySummary(const SummaryState& state);

class ProjectSummaryLoader {
 public:
  explicit ProjectSummaryLoader(std::filesystem::path projectsRoot, Clock clock = systemNow);

  const std::filesystem::path& projectsRoot() const { return projectsRoot_; }

  // read() on the screens' pool; resumes on the UI thread with the summary or read()'s exception.
  QCoro::Task<ProjectSummary> load(Project project) const;
  // readFirstThumbnail() on the pool.
  static QCoro::Task<std::optional<std::filesystem::path>> firstThumbnail(std::filesystem::path projectFolder);

  // Blocks on the project's files; safe on any thread. Damaged files give what they stand
  // for (no entries, a selection that is not intact, a damaged draft); a folder or store that
  // cannot be read throws.
  ProjectSummary read(const Project& project) const;

  // The first of the manifest's first 8 entries whose thumbnail lies inside the project
  // folder and exists.
  static std::optional<std::filesystem::path> readFirstThumbnail(const std::filesystem::path& projectFolder);
  static std::optional<std::filesystem::path> firstThumbnailOf(const std::filesystem::path& projectFolder,
                                                               const ManifestEntries& entries);

 private:
  std::filesystem::path projectsRoot_;
  Clock clock_;
};

}  // namespace sorvia::ui
