/*
 * Builds the ArrangeServices record through which the interface reaches the arrange, package and
 * project stores. A member that needs the project's folder works it out when called, and pooled
 * work then runs on its own copies of the arguments. Arranging and undoing start as jobs in the
 * registry instead. Preflight and execute both read the bin through binnedPhotos, and undo and
 * checkUndo build ArrangeUndo by the same lambda. The review members stay empty until
 * withReviewSync makes a copy that has them.
 */
#include "ui/workspace/arrange_services.h"

#include <algorithm>
#include <chrono>

#include "core/arrange/arrange_environment.h"
#include "core/arrange/arrange_settings.h"
#include "core/arrange/preflight.h"
#include "core/photos/image/image.h"
#include "core/project/folder_opener.h"
#include "core/util/files.h"
#include "ui/workspace/pooled.h"

namespace sorvia::ui {

namespace fs = std::filesystem;

namespace {
// Seven days in seconds: 7 × 86,400 = 604,800. It reaches ArrangeUndo through undoOf, so undo and
// checkUndo use the same period.
constexpr std::chrono::seconds kUndoneRetention{604'800};
}  // namespace

std::set<std::string> binnedPhotos(const fs::path& projectFolder, const ImportedSelection& selection,
                                   const DraftPages& pages) {
  if (!pages) return {};
  try {
    const DraftLoad load = FinishDraftStore(projectFolder, systemNow).load(selection);
    if (!load.draft) return {};
    // Copied into a set, so the answer outlives load and an id listed twice counts once.
    return {load.draft->bin().begin(), load.draft->bin().end()};
  } catch (...) {
    return {};
  }
}

// execute and undo keep jobs as a bare pointer, so the registry must outlive this record and its
// copies. The repository is copied into the lambdas and the picker is shared.
ArrangeServices ArrangeServices::real(ProjectRepository repository, kit::JobRegistry& jobs,
                                      std::shared_ptr<kit::FolderPicker> picker) {
  // Every member finds the project's folder afresh; the repository reads nothing for that.
  const auto folderOf = [repository](const Project& project) { return repository.projectDirectory(project.projectId); };
  const auto undoOf = [](const fs::path& folder) {
    return ArrangeUndo(folder, realUndoFileOpsFactory(), systemNow, kUndoneRetention);
  };

  ArrangeServices services;
  services.readIssuedPackage = [folderOf](Project project, ImportedSelection selection) {
    return pooled([folder = folderOf(project), packageId = selection.record.packageId] {
      return IssuedPackageStore(folder).read(packageId);
    });
  };
  services.draftStore = [folderOf](Project project) { return FinishDraftStore(folderOf(project), systemNow); };
  services.outputFolder = [folderOf](Project project) {
    return pooled([folder = folderOf(project)] { return ArrangeSettingsStore(folder).outputFolder(); });
  };
  services.saveOutputFolder = [folderOf](Project project, std::string output) {
    return pooledWrite([folder = folderOf(project), output = std::move(output)] {
      ArrangeSettingsStore(folder).saveOutputFolder(output);
    });
  };
  services.pickOutputFolder = [picker](QWidget* parent) -> QCoro::Task<std::optional<std::string>> {
    // picker is read before the first co_await. A coroutine lambda keeps its captures in the
    // closure and not in the coroutine frame, so code after the await must not use them: the
    // closure may be gone by then.
    auto asking = picker->pickFolder(parent, QStringLiteral("Choose where the arranged sheets are created"), QString());
    const std::optional<QString> chosen = co_await asking;
    if (!chosen) co_return std::nullopt;
    co_return chosen->toStdString();
  };
  services.preflight = [folderOf](Project project, ImportedSelection selection, IssuedPackageRecord record,
                                  std::string output, DraftPages pages) {
    return pooled([folder = folderOf(project), project = std::move(project), selection = std::move(selection),
                   record = std::move(record), output = std::move(output), pages = std::move(pages)] {
      const std::set<std::string> binned = binnedPhotos(folder, selection, pages);
      const ArrangePreflight preflight{folder, project.projectName, project.sourceFolder,
                                       std::make_shared<SystemArrangeEnvironment>()};
      return preflight.build(pages, binned, output, record, selection);
    });
  };
  services.execute = [folderOf, jobs = &jobs](Project project, ImportedSelection selection,
                                              IssuedPackageRecord record, ArrangePlan plan, std::string output,
                                              DraftPages pages) {
    // One token for the job's body and its cancel callback. The executor gets a plain pointer,
    // which stays valid because the body holds its own copy of the shared pointer.
    auto cancel = std::make_shared<ArrangeCancelToken>();
    auto spec = workspaceJob(project.projectId, jobkind::arrangement, kit::OnSwitch::wait);
    return startPooledJob(
        *jobs, std::move(spec),
        [cancel, folder = folderOf(project), project = std::move(project), selection = std::move(selection),
         record = std::move(record), plan = std::move(plan), output = std::move(output),
         pages = std::move(pages)](const kit::JobContext& context) {
          // The bin is read again as the job runs, so the request carries its contents at that
          // moment, while plan is the one the caller passed in.
          ArrangeRequest request{selection, record, output, pages, binnedPhotos(folder, selection, pages)};
          const ArrangeExecutor executor = ArrangeExecutor::forProject(folder, project.projectName, project.sourceFolder);
          return executor.execute(plan, request, cancel.get(),
                                  [context](std::int64_t done, std::int64_t total) { context.progress(done, total); });
        },
        [cancel] { cancel->cancel(); });
  };
  services.listArrangements = [folderOf](Project project) {
    return pooled([folder = folderOf(project)] { return ArrangementCatalog(folder, systemNow).list(); });
  };
  services.undo = [folderOf, undoOf, jobs = &jobs](Project project, std::string arrangementId) {
    auto spec = workspaceJob(project.projectId, jobkind::undo, kit::OnSwitch::wait);
    return startPooledJob(*jobs, std::move(spec),
                          [folder = folderOf(project), undoOf, arrangementId = std::move(arrangementId)](
                              const kit::JobContext&) { return undoOf(folder).undo(arrangementId); });
  };
  services.checkUndo = [folderOf, undoOf](Project project, std::string arrangementId) {
    return pooled([folder = folderOf(project), undoOf, arrangementId = std::move(arrangementId)] {
      return undoOf(folder).undo(arrangementId, true);
    });
  };
  services.isDirectory = [](std::string path) {
    // The sorvia:: is needed: inside this member function the bare name would find the data member
    // isDirectory and not the free function.
    return pooled([path = std::move(path)] { return sorvia::isDirectory(utf8ToPath(path)); });
  };
  services.damagedOriginals = [](std::vector<std::string> paths) {
    return pooled([paths = std::move(paths)] {
      std::set<std::string> damaged;
      for (const std::string& path : paths) {
        try {
          // One byte more than the check looks at shows whether the file goes on. A file of
          // exactly kImageHeadBytes bytes gives more = false; one a byte longer gives true, and
          // shown cuts the extra byte off again.
          const std::string head = readFileHead(utf8ToPath(path), image::kImageHeadBytes + 1);
          const bool more = head.size() > image::kImageHeadBytes;
          const std::string_view shown = std::string_view(head).substr(0, image::kImageHeadBytes);
          if (!image::headReadsAsImage(shown, more)) damaged.insert(path);
        } catch (const std::exception&) {
          // An unreadable file counts as damaged and the loop goes on, so one bad path does not
          // lose the answer for the others.
          damaged.insert(path);
        }
      }
      return damaged;
    });
  };
  services.openFolder = [](std::string folder) {
    return pooled([folder = std::move(folder)] { return openFolderInExplorer(folder); });
  };
  services.setCompleted = [repository](Project project, std::optional<Timestamp> completedAt) {
    return pooledWrite([repository, projectId = project.projectId, completedAt]() mutable {
      return repository.setCompleted(projectId, completedAt);
    });
  };
  services.reviewStore = [folderOf](Project project) { return ReviewRoundStore(folderOf(project)); };
  services.latestIssuedPackage = [folderOf](Project project) {
    return pooled([folder = folderOf(project)]() -> std::optional<IssuedPackageRecord> {
      std::vector<IssuedPackageRecord> records = IssuedPackageStore(folder).list();
      // The sort is stable, so on equal times the record listed later wins: times 9, 5, 9 become
      // 5, 9, 9 and the third record listed is returned.
      std::stable_sort(records.begin(), records.end(),
                       [](const IssuedPackageRecord& a, const IssuedPackageRecord& b) { return a.createdAt < b.createdAt; });
      if (records.empty()) return std::nullopt;
      return records.back();
    });
  };
  return services;
}

// Leaves the record it is called on as it was. A copy of a record from real still uses the same
// job registry and picker.
ArrangeServices ArrangeServices::withReviewSync(std::function<QCoro::Task<>(Project, std::int64_t, std::string)> publish,
                                                std::function<QCoro::Task<>(Project, std::int64_t)> withdraw) const {
  ArrangeServices copy = *this;
  copy.publishReview = std::move(publish);
  copy.withdrawReview = std::move(withdraw);
  return copy;
}

}  // namespace sorvia::ui
