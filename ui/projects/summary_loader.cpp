/*
 * Reads one project's folder through the core stores and condenses it into the summary behind a
 * row of the project list. read does the blocking work: manifest first, then selections,
 * arrangements, drafts and the package. load and firstThumbnail run that work on the pool, so the
 * caller awaits it without blocking. Damage in a selection, draft or arrangement record becomes
 * needsAttention, while other errors leave read as exceptions.
 */
#include "ui/projects/summary_loader.h"

#include <algorithm>
#include <cstddef>

#include "core/arrange/catalog.h"
#include "core/arrange/finish_draft_store.h"
#include "core/arrange/undo.h"
#include "core/package/package.h"
#include "core/selection/import_store.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "core/util/winpath.h"
#include "ui/kit/pool.h"

namespace sorvia::ui {
namespace fs = std::filesystem;

namespace {

// Caps the file checks per project, so a long manifest whose previews are missing does not slow
// the list.
constexpr std::size_t kThumbnailCandidates = 8;

// Lexically, so a "../" or absolute path in a manifest cannot point the list at other files.
bool liesInside(const fs::path& child, const fs::path& folder) {
  // With the folder /p/a, the entry "t/../../b.jpg" normalizes to /p/b.jpg and is refused. An
  // absolute entry replaces the folder when the paths are joined, and the same test catches it.
  const fs::path c = fs::absolute(child).lexically_normal();
  const fs::path f = fs::absolute(folder).lexically_normal();
  return c != f && windowsPathIsWithin(pathToUtf8(c), pathToUtf8(f));
}

bool isFile(const fs::path& path) {
  // A path whose status cannot be had counts as no file.
  const auto status = fileStatus(path, true);
  return status && status->kind == platform::EntryKind::file;
}

bool arrangementNeedsAttention(ArrangementState state) {
  return state == ArrangementState::needsAttention || state == ArrangementState::interrupted ||
         state == ArrangementState::undoInterrupted;
}

}  // namespace

// Ten selected photos with two of them in the bin, plus three rejected, give 8 selected and 5
// rejected. A rejected photo that is also in the bin counts once, and any other classification
// counts in neither.
ClassifiedCounts classifiedCounts(const SelectionSubmissionV2& submission, const BinnedIds& bin) {
  ClassifiedCounts counts;
  for (const auto& photo : submission.photos) {
    if (photo.classification == "selected") {
      ++(bin.count(photo.photoId) ? counts.rejected : counts.selected);
    } else if (photo.classification == "rejected") {
      ++counts.rejected;
    }
  }
  return counts;
}

// The pointer looks into state, so it is valid only until that state is replaced or destroyed.
const ProjectSummary* readySummary(const SummaryState& state) {
  const auto* ready = std::get_if<SummaryReady>(&state);
  return ready ? &ready->summary : nullptr;
}

ProjectSummaryLoader::ProjectSummaryLoader(fs::path projectsRoot, Clock clock)
    : projectsRoot_(std::move(projectsRoot)), clock_(std::move(clock)) {}

std::optional<fs::path> ProjectSummaryLoader::firstThumbnailOf(const fs::path& projectFolder,
                                                               const ManifestEntries& entries) {
  const auto& inOrder = entries.inOrder();
  const std::size_t tried = std::min(inOrder.size(), kThumbnailCandidates);
  for (std::size_t i = 0; i < tried; ++i) {
    const fs::path candidate = projectFolder / utf8ToPath(inOrder[i].thumbnailPath);
    if (liesInside(candidate, projectFolder) && isFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> ProjectSummaryLoader::readFirstThumbnail(const fs::path& projectFolder) {
  return firstThumbnailOf(projectFolder, readManifestEntries(projectFolder));
}

// The job holds its own copies of the loader and the project, so neither has to stay alive or
// unchanged in the caller while the pool works.
QCoro::Task<ProjectSummary> ProjectSummaryLoader::load(Project project) const {
  // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
  auto summary = kit::onPool([loader = *this, project = std::move(project)] { return loader.read(project); });
  co_return co_await summary;
}

QCoro::Task<std::optional<fs::path>> ProjectSummaryLoader::firstThumbnail(fs::path projectFolder) {
  auto thumbnail = kit::onPool([folder = std::move(projectFolder)] { return readFirstThumbnail(folder); });
  co_return co_await thumbnail;
}

ProjectSummary ProjectSummaryLoader::read(const Project& project) const {
  ProjectSummary summary;
  const fs::path folder = projectsRoot_ / utf8ToPath(project.projectId);

  // Parsed once and reused below for the thumbnail, the photo count and the package check.
  const ManifestEntries entries = readManifestEntries(folder);
  summary.thumbnailPath = firstThumbnailOf(folder, entries);
  summary.packagePath = latestPackageFile(projectsRoot_, project.projectId);

  const auto selections = SelectionImportStore::forProjectsRoot(projectsRoot_).list(project.projectId);
  summary.selectionCount = static_cast<int>(selections.size());
  if (!selections.empty()) {
    // Relies on list() putting the newest import last.
    const ImportedSelection& newest = selections.back();
    BinnedIds bin;
    // A selection that is not intact gets no draft lookup. The bin then stays empty and the counts
    // are those of the submission itself.
    if (newest.intact) {
      const DraftLoad load = FinishDraftStore(folder, clock_).load(newest);
      if (load.draft) bin = BinnedIds(load.draft->bin().begin(), load.draft->bin().end());
    }
    const ClassifiedCounts counts = classifiedCounts(newest.submission, bin);
    summary.selectedCount = counts.selected;
    summary.rejectedCount = counts.rejected;
  }

  bool arrangementAttention = false;
  // If list() throws, the loop does not run and arranged stays false, but the rest of the summary
  // is still gathered.
  try {
    for (const auto& info : ArrangementCatalog(folder, clock_).list()) {
      summary.arranged = summary.arranged || info.state == ArrangementState::active;
      arrangementAttention = arrangementAttention || arrangementNeedsAttention(info.state);
    }
  } catch (const ArrangeRecordError&) {
    // A record that is not of our making is as damaged as a torn journal: the photographer
    // has to look, and "Status unavailable" would hide that.
    arrangementAttention = true;
  }

  const auto notIntact = [](const ImportedSelection& s) { return !s.intact; };
  // Every import counts here, not just the newest, so an old damaged one still marks the project.
  summary.needsAttention = std::any_of(selections.begin(), selections.end(), notIntact) || arrangementAttention;
  // Loading drafts reads more files, so it is skipped once the answer is known, and the loop stops
  // at the first damaged draft.
  if (!summary.needsAttention) {
    const FinishDraftStore drafts(folder, clock_);
    for (const auto& selection : selections) {
      if (!selection.intact || selection.submission.submissionMode != SubmissionMode::photographerFinish) continue;
      if (drafts.load(selection).status == DraftLoadStatus::damaged) {
        summary.needsAttention = true;
        break;
      }
    }
  }

  // A source folder made of nothing but white space counts as not set.
  summary.hasSourceFolder = project.sourceFolder && !trimUnicode(*project.sourceFolder).empty();
  // No entries leaves the count absent instead of 0, so the list can tell an unknown number from a
  // real one.
  if (!entries.empty()) summary.photoCount = static_cast<int>(entries.size());
  summary.previewsMissing = static_cast<int>(entries.missingFromRun().value_or(0));
  if (summary.packagePath) {
    // These are the project's present limits, in the order PackageLimits takes them; the package
    // is judged against them and the present manifest entries.
    const PackageLimits limits{project.sheetMin, project.sheetMax, project.highlightMax, project.creationMax};
    const auto issued =
        issuedPackageState(projectsRoot_, project.projectId, *summary.packagePath, limits, entries.inOrder());
    // Without a known issued state the package is not reported as out of date.
    summary.packageOutOfDate = issued && !issued->current;
  }
  return summary;
}

}  // namespace sorvia::ui
