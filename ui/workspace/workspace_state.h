#pragma once
// The workspace page's own state: its running steps, their results and errors, the facts read
// from the project folder, and every decision the page draws from them beyond the view state:
// the stage card of a setup stage, the "More" menu, the other actions, the details rows, the
// status pill, the short messages and the rules for leaving. Plain values and pure functions.

#include <optional>
#include <string>
#include <vector>

#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/project/project.h"
#include "core/selection/import_store.h"
#include "ui/projects/dashboard_status.h"
#include "ui/workspace/view_state.h"

namespace sorvia::ui {

struct WorkspacePageState {
  Project project;  // replaced by the record the repository returns after a change
  bool scanning = false;
  int filesChecked = 0;
  std::optional<ScanResult> scan;  // the last scan since the page opened
  std::optional<StepError> scanError;
  bool creatingPreviews = false;
  int previewsDone = 0;
  int previewsTotal = 0;
  std::optional<ProcessingResult> previews;  // the last preview run since the page opened
  int previewRunSize = 0;                    // photos scanned when that run started
  std::optional<StepError> previewError;
  bool packaging = false;
  // A new photo folder is being chosen or saved: the old one is no longer the one to scan.
  bool changingFolder = false;
  std::optional<PackageSummary> packageSummary;  // the package made since the page opened
  std::optional<StepError> packageError;
  // The last facts read from the project folder; nothing before the first read.
  bool diskRead = false;
  std::optional<int> manifestCount;
  std::vector<std::string> previewIds;  // the manifest's photo ids, sorted
  std::optional<int> missingFromRun;    // photos a stopped or killed run left without a preview
  std::optional<PackageSummary> diskPackage;  // the newest package file
  bool folderChanged = false;  // a different folder replaced one with previews; stays set
  std::optional<std::string> openError;
  std::optional<std::string> coverPath;
  // The selection whose finish editor is open over the page.
  std::optional<ImportedSelection> editorSelection;
  bool autoOpened = false;  // the editor opened by itself once since the page opened

  // At most one step runs at a time, and none while the photo folder is being replaced.
  bool busy() const { return scanning || creatingPreviews || packaging || changingFolder; }
  // The package made here, else the newest one on disk.
  std::optional<PackageSummary> package() const;
  WorkspaceFacts facts() const;
  // Photos without a preview: of the last scan, those neither the manifest nor the last run
  // here holds; without a scan, what a stopped or killed run left. None before the first read.
  int missingPreviews() const;
};

// The server's share of a project changes when any of these does.
std::string shareKey(const Project& project, const std::string& accessCode);

// The short message after a preview run; none after a stopped one.
std::optional<std::string> previewRunMessage(const ProcessingResult& result);

// The status pill of the page. A package that exists but is no longer current needs
// attention before the selections come in, as the project list says.
DashboardStatus pillFor(WorkspaceStage stage, bool needsAttention);
DashboardStatus pillFor(WorkspaceStage stage, bool needsAttention, const WorkspaceViewState& view);

// Setup stages show the rail of the four steps.
bool isSetupStage(WorkspaceStage stage);

struct ProgressView {
  std::string title;
  std::string label;  // what assistive technology announces
  std::optional<double> value;  // none: indeterminate
  bool cancellable = false;
  std::string footnote;

  bool operator==(const ProgressView&) const = default;
};

struct NoticeView {
  std::string icon;
  std::string message;
  bool warning = false;

  bool operator==(const NoticeView&) const = default;
};

// The photos the last preview run could not include, with the reason shown for each.
struct FailedPhotosNotice {
  std::string message;
  std::vector<std::string> lines;  // relative path, " — ", reason

  bool operator==(const FailedPhotosNotice&) const = default;
};
std::optional<FailedPhotosNotice> failedPhotosNotice(const WorkspacePageState& state);

// The stage card of a setup stage (chooseFolder to createPackage).
struct SetupCardView {
  std::string title;
  std::optional<std::string> subtitle;
  std::string icon;
  std::optional<ProgressView> progress;
  std::optional<StepError> error;  // shown as the card's error block, which takes the focus
  std::vector<NoticeView> notices;
  std::optional<FailedPhotosNotice> failedPhotos;
  std::optional<PrimaryAction> primary;  // the setup primary button
  bool changeFolder = false;             // the "Change photo folder" button

  bool operator==(const SetupCardView&) const = default;
};
SetupCardView setupCard(WorkspaceStage stage, const WorkspacePageState& state, const WorkspaceViewState& view);

// A button of a selection stage's card; what it does is named by its key.
struct CardButton {
  std::string key;
  std::string label;
  std::string icon;
  bool enabled = true;

  bool operator==(const CardButton&) const = default;
};

// The stage card of a selection stage (selectionReceived to arrangementUndone).
struct SelectionCardView {
  std::string title;
  std::optional<std::string> subtitle;
  std::string icon;
  bool successAccent = false;
  std::optional<ProgressView> progress;
  std::optional<double> pagesProgress;  // share of the selected photos already on a page
  std::vector<NoticeView> notices;
  bool completion = false;  // the arranged card's completion element
  std::optional<CardButton> primary;
  std::optional<CardButton> secondary;
  bool history = false;  // followed by the arrangements of the latest selection

  bool operator==(const SelectionCardView&) const = default;
};
SelectionCardView selectionCard(WorkspaceStage stage, const SelectionFacts& facts, bool hasArrange);

// The icon of the setup primary button for an action.
std::string primaryIcon(ActionKind kind);

// The warning under the ready card while the package is older than the photo folder or than
// the previews.
std::optional<NoticeView> stalePackageNotice(const WorkspacePageState& state);

// What the selection workflow adds to the menu and the actions; all false until it exists.
struct WorkflowFacts {
  bool available = false;  // the page has its selection workflow
  bool hasArrange = false;
  bool holdsSelections = false;
  bool hasOwnChoice = false;
  bool importing = false;
  bool arranging = false;
};

enum class MoreEntry {
  folder,
  scan,
  previews,
  newpackage,
  send,
  pkgfolder,
  ownchoice,
  import,
  photofolder,
  selections,
  output,
  arrangeagain,
  details,
  divider,
};

struct MoreMenuRow {
  MoreEntry value = MoreEntry::divider;
  std::string label;
  std::string icon;
  bool enabled = false;
  std::string key;  // "more-" and the value's name; empty for a divider

  bool operator==(const MoreMenuRow&) const = default;
};
std::vector<MoreMenuRow> moreMenuRows(const WorkspacePageState& state, const WorkspaceViewState& view,
                                      WorkspaceStage stage, bool wide, const WorkflowFacts& workflow);

enum class OtherActionKind { importSelection, showPhotoFolder, allSelections, projectDetails };
struct OtherActionView {
  OtherActionKind kind;
  std::string key;
  std::string icon;
  std::string title;
  std::string subtitle;
  bool enabled = true;

  bool operator==(const OtherActionView&) const = default;
};
std::vector<OtherActionView> otherActions(const WorkspacePageState& state, const WorkflowFacts& workflow);

struct DetailLine {
  std::string label;
  std::string value;

  bool operator==(const DetailLine&) const = default;
};
// The details dialog's rows, in order, each only when its value exists.
std::vector<DetailLine> detailLines(const WorkspacePageState& state, const std::string& projectFolder,
                                    const std::vector<AttentionItem>& attention);

// What a request to leave the page leads to.
enum class LeaveStep {
  pop,          // nothing runs: the page goes
  closeEditor,  // the inline editor closes first
  almostDone,   // a package is being made: the page stays
  askStop,      // a scan or a preview run: ask whether to stop and leave
};
LeaveStep leaveStep(bool editorOpen, const WorkspacePageState& state);

// The selection the page edits in its inline editor: with arrange services, the newest
// selection when it is intact and the photographer arranges it.
std::optional<ImportedSelection> newestArrangeable(const std::vector<ImportedSelection>& selections, bool hasArrange);

// Stages whose work happens in the inline editor once a page-editable selection exists
// (selection received, finish pages): the page shows no stage card there.
bool isEditorStage(WorkspaceStage stage, bool hasArrangeable);

// Once the inline editor has closed, whether the page goes back to the project list: it would
// only offer the editor again, and no step of its own runs.
bool leaveAfterClose(WorkspaceStage stage, bool hasArrangeable, const WorkspacePageState& state);

// What the sidebar shows of the page while its editor is open or closed.
struct HostLocation {
  bool arrangeSection = false;  // else the overview
  bool offersArrange = false;
  bool offersBin = false;
  int binCount = 0;
  bool binActive = false;

  bool operator==(const HostLocation&) const = default;
};
HostLocation hostLocation(bool editorOpen, bool hasArrangeable, int binCount, bool binActive);

// Wide from this window width on: the side panel, and no middle group in the menu.
inline constexpr int kWideFrom = 1100;

}  // namespace sorvia::ui
