#pragma once
// What the workspace shows of a project: the four setup steps, the current one, the main
// button and the stage card, all decided from two records of plain facts. Pure functions; the
// page fills the facts from its running operations and the disk, the selection workflow from
// the stored selections and arrangements.

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/arrange/catalog.h"
#include "core/selection/selection_submission.h"
#include "core/util/time.h"
#include "ui/projects/count_format.h"  // formatCount, shared with the project list

namespace sorvia::ui {

enum class StepKey { source, scan, previews, package };
enum class StepStatus { waiting, ready, inProgress, done, needsAttention, failed };
enum class ActionKind { chooseFolder, scan, createPreviews, createPackage, openPackageFolder };
enum class WorkspaceStage {
  chooseFolder,
  findPhotos,
  createPreviews,
  createPackage,
  packageReady,
  selectionReceived,
  finishPages,
  arranging,
  arranged,
  arrangementUndone,
};
enum class DraftState { none, incomplete, ready };

// A failed setup step as the user sees it, with the action that fixes it.
struct StepError {
  std::string message;
  std::string detail;  // the failure's own text, for the technical details
  ActionKind action = ActionKind::chooseFolder;
  std::string actionLabel;

  bool operator==(const StepError&) const = default;
};

struct ScanSummary {
  int found = 0;
  int skipped = 0;

  bool operator==(const ScanSummary&) const = default;
};

struct PreviewSummary {
  int processed = 0;
  int notIncluded = 0;  // photos whose previews failed
  int total = 0;        // photos the run started with
  bool cancelled = false;

  bool operator==(const PreviewSummary&) const = default;
};

struct PackageSummary {
  std::string path;
  std::int64_t sizeBytes = 0;
  std::optional<int> photoCount;
  // Known only for a package made while the page is open.
  std::optional<std::string> signingKeyId;
  std::optional<std::string> packageId;
  // The previews or the project's limits changed after it was made.
  bool outOfDate = false;

  bool operator==(const PackageSummary&) const = default;
};

struct WorkspaceFacts {
  std::optional<std::string> sourceFolder;
  bool scanning = false;
  int filesChecked = 0;
  std::optional<ScanSummary> scan;
  std::optional<StepError> scanError;
  bool creatingPreviews = false;
  int previewsDone = 0;
  int previewsTotal = 0;
  std::optional<PreviewSummary> previews;
  std::optional<StepError> previewError;
  std::optional<int> manifestCount;  // valid entries of the manifest on disk
  // Photos known to have no preview (scanned ones the manifest lacks, or those a stopped or
  // killed run left), not counting the ones the last run here could not include.
  int missingPreviews = 0;
  bool folderChanged = false;        // the photo folder was changed since the page opened
  bool packaging = false;
  std::optional<PackageSummary> package;
  std::optional<StepError> packageError;

  bool operator==(const WorkspaceFacts&) const = default;
};

struct StepView {
  StepKey key = StepKey::source;
  StepStatus status = StepStatus::waiting;
  std::string text;

  bool operator==(const StepView&) const = default;
};

struct PrimaryAction {
  ActionKind kind = ActionKind::chooseFolder;
  std::string label;

  bool operator==(const PrimaryAction&) const = default;
};

struct WorkspaceViewState {
  static WorkspaceViewState from(const WorkspaceFacts& facts);

  // The step of that key.
  const StepView& step(StepKey key) const { return steps[static_cast<std::size_t>(key)]; }

  std::array<StepView, 4> steps;  // source, scan, previews, package
  StepKey current = StepKey::source;
  std::optional<PrimaryAction> primaryAction;  // nothing while a step runs
  std::optional<int> foundCount;
  std::optional<int> previewCount;
  int notIncluded = 0;
  bool previewsReady = false;

  bool operator==(const WorkspaceViewState&) const = default;
};

// The newest imported selection.
struct LatestSelection {
  std::string submissionId;
  SubmissionMode mode = SubmissionMode::completeItMyself;
  int selected = 0;
  int rejected = 0;
  bool intact = true;
  DraftState draftState = DraftState::none;
  int unassigned = 0;

  bool operator==(const LatestSelection&) const = default;
};

// The newest active arrangement of the latest selection.
struct ArrangedFacts {
  std::optional<std::string> path;
  bool present = false;
  std::optional<Timestamp> finishedAt;

  bool operator==(const ArrangedFacts&) const = default;
};

// The newest undone arrangement of the latest selection.
struct UndoneFacts {
  std::optional<std::string> undonePath;
  std::optional<Timestamp> keepUntil;

  bool operator==(const UndoneFacts&) const = default;
};

struct AttentionItem {
  std::string title;   // the explanation
  std::string detail;  // what it concerns

  bool operator==(const AttentionItem&) const = default;
};

struct SelectionFacts {
  bool needsAttention() const { return !attention.empty(); }

  int count = 0;
  std::optional<LatestSelection> latest;
  std::optional<ArrangedFacts> arranged;
  std::optional<UndoneFacts> undone;
  std::vector<AttentionItem> attention;
  bool arranging = false;  // an arrange flow runs, from its first question on
  bool copying = false;    // its confirmed copy runs

  bool operator==(const SelectionFacts&) const = default;
};

struct StageInfo {
  WorkspaceStage stage = WorkspaceStage::chooseFolder;

  bool operator==(const StageInfo&) const = default;
};

// A selection stored for the project, as far as it can need attention.
struct SelectionHealth {
  std::string submissionId;
  bool intact = true;
  bool draftDamaged = false;  // its saved page arrangement cannot be read
};

// An arrangement that start-up recovery could not settle: interrupted, undo interrupted or
// needing attention.
bool isUnsettled(ArrangementState state);

// The unsettled arrangements in list order, then per selection in list order a changed file
// and an unreadable page arrangement. An arrangement's detail names the project, the selection,
// the output folder and the run as far as they are known, and what to do.
std::vector<AttentionItem> attentionItems(const std::vector<ArrangementInfo>& arrangements,
                                          const std::vector<SelectionHealth>& selections,
                                          const std::string& projectName);

// A selection that is not intact never takes the page past the setup stages; the attention
// list says why.
StageInfo deriveWorkspaceStage(const WorkspaceViewState& view, const SelectionFacts& facts);

// detail is the scan's failure message.
StepError describeScanError(std::string detail);
// The detail is the error's text (what() of a standard exception).
StepError describePreviewError(std::exception_ptr error);
// A signing failure first, then the package's own check and missing previews by the text's
// beginning.
StepError describePackageError(std::exception_ptr error);

// Bytes in powers of 1024: below 1,024 "n B", then KB, MB, and GB from 1,073,741,824 up. The
// exact scaled value decides the form: from 100 up it is rounded to a whole number, below 100
// it is rounded to one decimal ("1.5 KB"); both round halves away from zero on the exact value
// (1,280 bytes are "1.3 KB", 1,048,575 bytes "1024 KB"). A scaled value just under 100 that
// rounds up is written "100.0".
std::string formatBytes(std::int64_t n);

// Whole percent, rounded down and held to 0..100; 0 when total is 0 or less.
int percentOf(std::int64_t done, std::int64_t total);

}  // namespace sorvia::ui
