#pragma once
// The arrangement operations of the workspace, the selection workflow and the page editor.
// Every member that concerns a project builds its core object afresh over the project's
// folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/arrange/arrange_executor.h"
#include "core/arrange/arrange_plan.h"
#include "core/arrange/catalog.h"
#include "core/arrange/finish_draft_store.h"
#include "core/arrange/undo.h"
#include "core/package/issued_packages.h"
#include "core/project/project.h"
#include "core/project/project_repository.h"
#include "core/review/review_round_store.h"
#include "core/selection/import_store.h"
#include "ui/kit/folder_picker.h"
#include "ui/kit/job_registry.h"
#include "ui/workspace/workspace_jobs.h"

namespace sorvia::ui {

// The pages of a draft, each a list of photo ids; nothing when the photographer does not
// arrange the pages.
using DraftPages = std::optional<std::vector<std::vector<std::string>>>;

// The ids in the selection's draft bin when pages are given; the empty set without pages and
// on any error, so no photo is left out by mistake. Blocks; run it on the pool.
std::set<std::string> binnedPhotos(const std::filesystem::path& projectFolder, const ImportedSelection& selection,
                                   const DraftPages& pages);

struct ArrangeServices {
  // Empty unless the record was made by withReviewSync.
  std::function<QCoro::Task<>(Project, std::int64_t round, std::string bytes)> publishReview;
  std::function<QCoro::Task<>(Project, std::int64_t round)> withdrawReview;

  // A damaged record raises the store's exception.
  std::function<QCoro::Task<std::optional<IssuedPackageRecord>>(Project, ImportedSelection)> readIssuedPackage;
  std::function<FinishDraftStore(Project)> draftStore;
  std::function<QCoro::Task<std::optional<std::string>>(Project)> outputFolder;
  std::function<QCoro::Task<>(Project, std::string folder)> saveOutputFolder;
  std::function<QCoro::Task<std::optional<std::string>>(QWidget* parent)> pickOutputFolder;
  std::function<QCoro::Task<ArrangePlan>(Project, ImportedSelection, IssuedPackageRecord, std::string outputFolder,
                                         DraftPages pages)>
      preflight;
  // A job of kind arrangement for the project (see workspace_jobs.h); cancelling it sets the
  // run's cancel token.
  std::function<JobStart(Project, ImportedSelection, IssuedPackageRecord, ArrangePlan, std::string outputFolder,
                         DraftPages pages)>
      execute;
  std::function<QCoro::Task<std::vector<ArrangementInfo>>(Project)> listArrangements;
  // A job of kind undo for the project.
  std::function<JobStart(Project, std::string arrangementId)> undo;
  // Changes nothing: answers available, or the refusal.
  std::function<QCoro::Task<UndoResult>(Project, std::string arrangementId)> checkUndo;
  // False for a missing path or a file.
  std::function<QCoro::Task<bool>(std::string path)> isDirectory;
  // The originals among these paths that are empty, can't be read or no longer start as an
  // image (a look at their first bytes). Unset: none is looked at.
  std::function<QCoro::Task<std::set<std::string>>(std::vector<std::string> paths)> damagedOriginals;
  // The opener's failure text, or nothing.
  std::function<QCoro::Task<std::optional<std::string>>(std::string folder)> openFolder;
  // Nothing as the time reopens the project; gives the updated record.
  std::function<QCoro::Task<Project>(Project, std::optional<Timestamp>)> setCompleted;
  std::function<ReviewRoundStore(Project)> reviewStore;
  // The record created last, or nothing.
  std::function<QCoro::Task<std::optional<IssuedPackageRecord>>(Project)> latestIssuedPackage;

  static ArrangeServices real(ProjectRepository repository, kit::JobRegistry& jobs = kit::JobRegistry::instance(),
                              std::shared_ptr<kit::FolderPicker> picker = std::make_shared<kit::DialogFolderPicker>());

  // A copy with the two review members set.
  ArrangeServices withReviewSync(std::function<QCoro::Task<>(Project, std::int64_t, std::string)> publish,
                                 std::function<QCoro::Task<>(Project, std::int64_t)> withdraw) const;
};

}  // namespace sorvia::ui
