/*
 * Turns the raw state of the workspace page into plain values to draw or act on: status pills,
 * stage cards, notices, menu rows, detail lines and the next step when leaving. The functions read
 * their arguments and return new values, without changing the state or building a widget.
 * package() and missingPreviews() first settle what this session and the disk say together, and
 * facts(), the setup card and the menu build on them. Where a function takes a stage or a
 * WorkspaceViewState beside the state, they must describe the same moment, or texts and buttons
 * will disagree.
 */
#include "ui/workspace/workspace_state.h"

#include <QString>

#include <algorithm>

#include "ui/theme/timestamp.h"
#include "ui/workspace/selection_workflow.h"

namespace sorvia::ui {

namespace {

// The view structs count in int, so sizes are narrowed here; a count is expected to fit.
int countOf(std::size_t n) { return static_cast<int>(n); }

// An empty path counts as no folder, just like an unset one.
bool hasFolder(const Project& project) { return project.sourceFolder && !project.sourceFolder->empty(); }

// The true at the end sets a warning apart from the plain "Stopped at" notice in setupCard, which
// passes false.
NoticeView warning(std::string message) { return {"warning_amber_rounded", std::move(message), true}; }

}  // namespace

// The package made in this session wins over one found on disk, because it also knows its ID and
// signing key. Without either there is no package.
std::optional<PackageSummary> WorkspacePageState::package() const {
  if (packageSummary) {
    // Works on a copy, and takes the disk's flag only when both mean the same file. If this
    // session made a.pkg and the disk reports b.pkg, the flag of b.pkg says nothing about a.pkg.
    PackageSummary made = *packageSummary;
    // Previews made since it was: the disk says so.
    if (diskPackage && diskPackage->path == made.path) made.outOfDate = diskPackage->outOfDate;
    return made;
  }
  if (!diskPackage) return std::nullopt;
  // A package found on disk tells nothing of how it was signed.
  return PackageSummary{diskPackage->path,  diskPackage->sizeBytes, diskPackage->photoCount,
                        std::nullopt,       std::nullopt,           diskPackage->outOfDate};
}

// Counts scanned photos with neither a preview on disk nor a result in the latest run. With A, B,
// C and D scanned, A on disk, B made and C failed in the run, only D is missing, so the result is
// 1.
int WorkspacePageState::missingPreviews() const {
  // Before the disk is read, nobody knows which previews exist; 0 avoids reporting every photo as
  // missing.
  if (!diskRead) return 0;
  // Without a scan there is no list of photos to compare, so the figure in missingFromRun stands
  // in, or 0 if there is none.
  if (!scan) return missingFromRun.value_or(0);
  std::vector<std::string> handled;
  if (previews) {
    for (const ProcessedPhoto& photo : previews->photos) handled.push_back(photo.photo.photoId);
    // A photo that failed was still tried, so it is not missing; failedPhotosNotice reports it
    // instead.
    for (const ProcessingIssue& issue : previews->issues) handled.push_back(issue.photo.photoId);
    std::sort(handled.begin(), handled.end());
  }
  int missing = 0;
  for (const PhotoRecord& photo : scan->photos) {
    // Binary search needs sorted input. handled is sorted above, but previewIds is used as it
    // comes, so whoever fills it must keep it in ascending string order.
    const bool has = std::binary_search(previewIds.begin(), previewIds.end(), photo.photoId) ||
                     std::binary_search(handled.begin(), handled.end(), photo.photoId);
    if (!has) ++missing;
  }
  return missing;
}

// Condenses the state to counts and flags. Scan and preview summaries stay unset until there is a
// result, so "not scanned" remains distinct from "scanned, 0 photos".
WorkspaceFacts WorkspacePageState::facts() const {
  WorkspaceFacts f;
  f.sourceFolder = project.sourceFolder;
  f.scanning = scanning;
  f.filesChecked = filesChecked;
  if (scan) f.scan = ScanSummary{countOf(scan->photos.size()), scan->skipped};
  f.scanError = scanError;
  f.creatingPreviews = creatingPreviews;
  f.previewsDone = previewsDone;
  f.previewsTotal = previewsTotal;
  if (previews) {
    // The run size is passed on its own because a cancelled run handles fewer photos than it set
    // out to: 30 made and 2 failed can belong to a run of 100.
    f.previews = PreviewSummary{countOf(previews->photos.size()), countOf(previews->issues.size()), previewRunSize,
                                previews->cancelled};
  }
  f.previewError = previewError;
  f.manifestCount = manifestCount;
  f.missingPreviews = missingPreviews();
  f.folderChanged = folderChanged;
  f.packaging = packaging;
  f.package = package();
  f.packageError = packageError;
  return f;
}

// Joins the four texts in a fixed order, such as "P|C|E|42". Changing any one of them alone gives
// a different key.
std::string shareKey(const Project& project, const std::string& accessCode) {
  return project.projectName + "|" + project.customerName + "|" + project.eventName + "|" + accessCode;
}

// A cancelled run gives no message, even if some photos failed, since the setup card already says
// where it stopped. Otherwise two failures read "Previews done — 2 not included."
std::optional<std::string> previewRunMessage(const ProcessingResult& result) {
  if (result.cancelled) return std::nullopt;
  if (!result.issues.empty()) return "Previews done \u2014 " + formatCount(countOf(result.issues.size())) + " not included.";
  return "Previews are ready.";
}

// Attention overrides the stage. The switch has no default, so a compiler can warn when a new
// stage is not handled; the return after it covers a value outside the enum.
DashboardStatus pillFor(WorkspaceStage stage, bool needsAttention) {
  if (needsAttention) return DashboardStatus::needsAttention;
  switch (stage) {
    case WorkspaceStage::chooseFolder:
      return DashboardStatus::draft;
    case WorkspaceStage::findPhotos:
    case WorkspaceStage::createPreviews:
      return DashboardStatus::noPackage;
    case WorkspaceStage::createPackage:
      return DashboardStatus::previewsReady;
    case WorkspaceStage::packageReady:
      return DashboardStatus::packageReady;
    case WorkspaceStage::selectionReceived:
    case WorkspaceStage::finishPages:
    case WorkspaceStage::arranging:
    case WorkspaceStage::arrangementUndone:
      return DashboardStatus::selectionReceived;
    case WorkspaceStage::arranged:
      return DashboardStatus::arrangementCompleted;
  }
  return DashboardStatus::draft;
}

// A stale package raises attention only up to packageReady. From selectionReceived on, the pill
// keeps telling how far the selection has come: with a stale package, packageReady shows
// needsAttention, while arranged still shows arrangementCompleted unless the caller passes
// needsAttention itself.
DashboardStatus pillFor(WorkspaceStage stage, bool needsAttention, const WorkspaceViewState& view) {
  const StepView& package = view.step(StepKey::package);
  const bool stalePackage = package.status == StepStatus::needsAttention;
  return pillFor(stage, needsAttention || ((isSetupStage(stage) || stage == WorkspaceStage::packageReady) && stalePackage));
}

// packageReady is left out on purpose: the package exists by then. Code that wants it too, like
// pillFor above, has to name it.
bool isSetupStage(WorkspaceStage stage) {
  return stage == WorkspaceStage::chooseFolder || stage == WorkspaceStage::findPhotos ||
         stage == WorkspaceStage::createPreviews || stage == WorkspaceStage::createPackage;
}

// Speaks only of the latest run held in the state; after a run without failures, or with no run at
// all, there is no notice.
std::optional<FailedPhotosNotice> failedPhotosNotice(const WorkspacePageState& state) {
  if (!state.previews || state.previews->issues.empty()) return std::nullopt;
  const std::size_t n = state.previews->issues.size();
  FailedPhotosNotice notice;
  notice.message = n == 1 ? std::string("1 photo is not included in this package.")
                          : formatCount(countOf(n)) + " photos are not included in this package.";
  for (const ProcessingIssue& issue : state.previews->issues) {
    // The cause is recognised by its wording alone. If that message text changes where it is
    // produced, such photos fall back to the general "couldn't be prepared" line.
    const bool unreadable = issue.message.find("Unsupported or corrupt image") != std::string::npos;
    notice.lines.push_back(issue.photo.relativeSourcePath + " \u2014 " +
                           (unreadable ? "This image couldn't be read." : "This photo couldn't be prepared."));
  }
  return notice;
}

std::string primaryIcon(ActionKind kind) {
  switch (kind) {
    case ActionKind::scan:
      return "search";
    case ActionKind::createPreviews:
      return "image_outlined";
    case ActionKind::createPackage:
      return "inventory_2_outlined";
    case ActionKind::chooseFolder:
    case ActionKind::openPackageFolder:
      return "folder_open";
  }
  return "folder_open";
}

// Builds the card for the four setup stages. Each starts with the view's primary action, and a
// running job drops it and leaves its case early, so the idle texts, notices and folder change
// below do not appear beside the progress.
SetupCardView setupCard(WorkspaceStage stage, const WorkspacePageState& state, const WorkspaceViewState& view) {
  SetupCardView card;
  card.primary = view.primaryAction;
  switch (stage) {
    case WorkspaceStage::chooseFolder:
      card.title = "Choose your photo folder";
      card.subtitle = "The folder with your customer's original photos.";
      card.icon = "folder_open";
      break;
    case WorkspaceStage::findPhotos: {
      card.icon = "search";
      if (state.scanning) {
        card.title = "Finding your photos";
        card.progress = ProgressView{"Looking for photos\u2026", "Looking for photos", std::nullopt, true,
                                     formatCount(state.filesChecked) + " files checked"};
        // Nothing may be started from the card while the scan runs.
        card.primary.reset();
        break;
      }
      card.title = "Find your photos";
      // True only for a finished scan without photos; before the first scan it is false and the
      // subtitle explains what will happen.
      const bool foundNone = state.scan && state.scan->photos.empty();
      if (!state.scanError && !foundNone) card.subtitle = "We'll look through the folder and its subfolders.";
      // An error comes before an empty result, so an older empty scan does not add its notice to a
      // failure.
      if (state.scanError) {
        card.error = state.scanError;
      } else if (foundNone) {
        card.notices.push_back(warning("No photos found. Supported types: JPG, PNG, WEBP."));
      }
      card.changeFolder = true;
      break;
    }
    case WorkspaceStage::createPreviews: {
      card.icon = "image_outlined";
      if (state.creatingPreviews) {
        card.title = "Creating previews";
        // Integer division rounds down to tens: 47 becomes 47 / 10 * 10 = 40. This text then
        // changes only at each ten percent, while the bar's value follows every photo.
        const int percent = percentOf(state.previewsDone, state.previewsTotal) / 10 * 10;
        std::optional<double> value;
        // Until the total is known the value stays unset, which also avoids dividing by zero.
        if (state.previewsTotal > 0) value = double(state.previewsDone) / state.previewsTotal;
        card.progress = ProgressView{view.step(StepKey::previews).text,
                                     "Preparing previews, " + std::to_string(percent) + " percent", value, true,
                                     "You can leave this running. Photos already done are kept if you cancel."};
        card.primary.reset();
        break;
      }
      card.title = "Create previews";
      if (!state.previewError && !state.previews) card.subtitle = "A small preview of every photo, for your customer.";
      // Error, stopped run and empty run exclude each other in this order, so the card gives one
      // account of how the last run ended.
      if (state.previewError) {
        card.error = state.previewError;
      } else if (state.previews && state.previews->cancelled) {
        const ProcessingResult& run = *state.previews;
        // Failed photos count as handled: 30 made and 2 failed of 100 read "Stopped at 32 / 100".
        card.notices.push_back({"pause_circle_outline",
                                "Stopped at " + formatCount(countOf(run.photos.size() + run.issues.size())) + " / " +
                                    formatCount(state.previewRunSize) + ". Nothing was lost.",
                                false});
      } else if (state.previews && state.previews->photos.empty()) {
        card.notices.push_back(warning("No previews could be prepared from these photos."));
      }
      // After an error or a stopped run the card already says the work is unfinished, so the
      // missing count would only repeat it. It appears when the last run ended normally, or when
      // there was none, and photos still lack previews.
      if (const int missing = state.missingPreviews();
          missing > 0 && !state.previewError && !(state.previews && state.previews->cancelled)) {
        card.notices.push_back(warning(view.step(StepKey::previews).text +
                                       ". Create the missing previews to include them in the package."));
      }
      // Stands outside the choices above, so it can appear together with any of them.
      if (state.folderChanged) {
        card.notices.push_back(warning(
            "You changed the photo folder. Your earlier previews and project package were made from the old folder."));
      }
      card.changeFolder = true;
      break;
    }
    case WorkspaceStage::createPackage:
      card.icon = "inventory_2_outlined";
      // The false in this progress view, where scanning and previews pass true, goes with work
      // that cannot be cancelled.
      if (state.packaging) {
        card.title = "Creating the package";
        card.progress = ProgressView{"Creating and checking the project package\u2026",
                                     "Creating and checking the project package", std::nullopt, false,
                                     "This can't be cancelled; it only takes a moment."};
        card.primary.reset();
        break;
      }
      card.title = "Create the package";
      if (!state.packageError) card.subtitle = "Bundle the previews into one file to send.";
      card.error = state.packageError;
      // Shown even beside a package error, so the photos left out are known before another try.
      card.failedPhotos = failedPhotosNotice(state);
      break;
    // Other stages get a card without texts that still carries the view's primary action;
    // selectionCard fills theirs.
    default:
      break;
  }
  return card;
}

namespace {

// Relies on formatTimestamp putting the day in its first ten characters; a change of that format
// would change the card texts.
std::string dayOf(Timestamp time) { return formatTimestamp(time).left(10).toStdString(); }

}  // namespace

// Builds the card for the stages after packaging. Buttons that arrange, edit pages or undo need
// hasArrange and are disabled while an arrangement runs; opening a folder needs neither.
SelectionCardView selectionCard(WorkspaceStage stage, const SelectionFacts& facts, bool hasArrange) {
  SelectionCardView card;
  const std::optional<LatestSelection>& latest = facts.latest;
  const bool arranging = facts.arranging;
  switch (stage) {
    case WorkspaceStage::selectionReceived:
      card.title = "Customer selection received";
      if (latest) {
        card.subtitle = latest->mode == SubmissionMode::photographerFinish ? "You arrange the pages."
                                                                             : "They arranged the pages.";
      }
      card.icon = "fact_check_outlined";
      // Without a latest selection there is nothing to arrange, so the card keeps its title but
      // has no buttons.
      if (hasArrange && latest) {
        card.primary = CardButton{"stage-arrange", "Arrange photos", {}, !arranging};
        card.secondary = CardButton{"stage-edit-pages", "Edit pages", "view_agenda_outlined", !arranging};
      }
      break;
    case WorkspaceStage::finishPages: {
      // Decides the title, subtitle, progress and button label together, so they cannot contradict
      // each other. Without a latest selection it is false, and the wording for a fresh start is
      // used.
      const bool incomplete = latest && latest->draftState == DraftState::incomplete;
      const int unassigned = latest ? latest->unassigned : 0;
      card.title = incomplete ? "Finish the pages" : "Arrange the pages";
      card.subtitle = incomplete ? formatCount(unassigned) + " " +
                                       (unassigned == 1 ? "photo still needs" : "photos still need") + " a page."
                                 : std::string("Put the selected photos on pages.");
      card.icon = "view_agenda_outlined";
      // The test for selected photos prevents a division by zero. With 20 selected and 5
      // unassigned, progress is 15 / 20 = 0.75.
      if (incomplete && latest->selected > 0) {
        card.pagesProgress = double(latest->selected - unassigned) / latest->selected;
      }
      if (hasArrange && latest) {
        card.primary = CardButton{"stage-edit-pages", incomplete ? "Continue arranging pages" : "Arrange pages", {},
                                  !arranging};
      }
      break;
    }
    case WorkspaceStage::arranging:
      card.title = "Arranging photos\u2026";
      card.icon = "hourglass_empty";
      card.progress = ProgressView{"Copying your photos into sheets", "Arranging photos", std::nullopt, false,
                                   "Your originals are not being changed."};
      break;
    case WorkspaceStage::arranged: {
      // Missing facts fall back to the struct's defaults, so the card can still be drawn.
      const ArrangedFacts arranged = facts.arranged.value_or(ArrangedFacts{});
      card.title = "Photos arranged";
      if (arranged.finishedAt) card.subtitle = "Arranged " + dayOf(*arranged.finishedAt) + ".";
      card.icon = "check_circle_outline";
      card.successAccent = true;
      if (!arranged.present) card.notices.push_back(warning("The arranged folder can't be found where it was made."));
      card.completion = true;
      // The button stays visible but disabled when the folder is gone or its path unknown, and a
      // notice above explains a missing folder.
      card.primary = CardButton{"stage-open-arranged", "Open arranged folder", {},
                                arranged.present && arranged.path.has_value()};
      if (hasArrange) card.secondary = CardButton{"stage-undo", "Undo", "undo", !arranging};
      card.history = hasArrange;
      break;
    }
    case WorkspaceStage::arrangementUndone: {
      const UndoneFacts undone = facts.undone.value_or(UndoneFacts{});
      card.title = "Arrangement undone";
      card.subtitle = undone.keepUntil ? "Kept until " + dayOf(*undone.keepUntil) + ". Nothing was deleted."
                                       : std::string("Nothing was deleted.");
      card.icon = "history";
      // Uses the same key as "Arrange photos" at selectionReceived, so code that finds the button
      // by key treats both alike.
      if (hasArrange) card.primary = CardButton{"stage-arrange", "Arrange again", {}, !arranging};
      // Does not depend on hasArrange, so the undone folder can be opened even when arranging is
      // not offered and this is the card's only button.
      if (undone.undonePath) card.secondary = CardButton{"stage-open-undone", "Open undone folder", "folder_open", true};
      card.history = hasArrange;
      break;
    }
    default:
      break;
  }
  return card;
}

// The changed folder is tested first, as it explains more than the general out-of-date text. Once
// a preview run is held, only the package's own flag counts. The first test does not look for a
// package, so ask only where one is shown.
std::optional<NoticeView> stalePackageNotice(const WorkspacePageState& state) {
  if (state.folderChanged && !state.previews) return warning("This package was created from the previous folder.");
  const std::optional<PackageSummary> package = state.package();
  if (package && package->outOfDate) {
    return warning("This package is out of date: the previews changed after it was created. Create a new project "
                   "package before you send it.");
  }
  return std::nullopt;
}

// Rows appear in the order they are added. An entry that makes no sense yet is left out, while one
// that is only blocked for now stays in its place, disabled.
std::vector<MoreMenuRow> moreMenuRows(const WorkspacePageState& state, const WorkspaceViewState& view,
                                      WorkspaceStage stage, bool wide, const WorkflowFacts& workflow) {
  std::vector<MoreMenuRow> rows;
  const auto add = [&rows](MoreEntry value, std::string key, std::string label, std::string icon, bool enabled) {
    rows.push_back({value, std::move(label), std::move(icon), enabled, "more-" + key});
  };
  // A divider has no key or label and is disabled, so code that looks up rows by key will not find
  // it.
  const auto divider = [&rows] { rows.push_back({MoreEntry::divider, {}, {}, false, {}}); };
  const bool busy = state.busy();
  const bool folder = hasFolder(state.project);
  const bool package = state.package().has_value();
  if (folder) {
    add(MoreEntry::folder, "folder", "Change photo folder", "folder_open", !busy);
    add(MoreEntry::scan, "scan", "Scan again", "refresh", !busy);
  }
  // An unknown preview count is treated as 0, so the row waits until previews are known to exist.
  if (view.previewCount.value_or(0) > 0) {
    add(MoreEntry::previews, "previews", view.notIncluded > 0 ? "Try failed photos again" : "Redo previews",
        "photo_library_outlined", !busy);
  }
  if (package) {
    // Not while photos lack previews: the package would leave them out without a word.
    add(MoreEntry::newpackage, "newpackage", "Create a new project package", "inventory_2_outlined",
        !busy && state.missingPreviews() == 0);
    if (stage != WorkspaceStage::packageReady) add(MoreEntry::send, "send", "Send to customer", "send_outlined", true);
    add(MoreEntry::pkgfolder, "pkgfolder", "Show package folder", "folder_zip_outlined", true);
    // The own choice is offered while no selection has come in, or again when one was already made
    // this way. A project holding only customer selections does not get it.
    if (workflow.hasArrange && (!workflow.holdsSelections || workflow.hasOwnChoice)) {
      add(MoreEntry::ownchoice, "ownchoice", "Choose photos for the customer", "how_to_reg_outlined", !busy);
    }
  }
  // Only the narrow layout gets these rows; otherActions offers the same two actions, with the
  // same conditions.
  if (!wide) {
    divider();
    add(MoreEntry::import, "import", "Import customer selection", "download_outlined",
        workflow.available && !workflow.importing);
    if (folder) add(MoreEntry::photofolder, "photofolder", "Show photo folder", "folder_outlined", true);
  }
  if (workflow.holdsSelections) {
    divider();
    add(MoreEntry::selections, "selections", "All customer selections", "checklist", true);
    if (workflow.hasArrange) {
      add(MoreEntry::output, "output", "Change output folder", "drive_folder_upload_outlined", !workflow.arranging);
    }
  }
  // The undone stage needs no such row, since its card has "Arrange again" as its button.
  if (stage == WorkspaceStage::arranged && workflow.hasArrange) {
    add(MoreEntry::arrangeagain, "arrangeagain", "Arrange again", "replay", !workflow.arranging);
  }
  divider();
  add(MoreEntry::details, "details", "Details", "info_outline", true);
  return rows;
}

// The photo folder entry is left out when no folder is chosen, while import and the selections
// list keep their places and are disabled when the workflow is not available.
std::vector<OtherActionView> otherActions(const WorkspacePageState& state, const WorkflowFacts& workflow) {
  std::vector<OtherActionView> actions;
  actions.push_back({OtherActionKind::importSelection, "import-selection", "file_open_outlined",
                     "Import customer selection", "Load a selection from your customer",
                     workflow.available && !workflow.importing});
  if (hasFolder(state.project)) {
    actions.push_back({OtherActionKind::showPhotoFolder, "show-photo-folder", "folder_open", "Show photo folder",
                       "Open the original photo folder", true});
  }
  actions.push_back({OtherActionKind::allSelections, "all-selections", "list_alt", "All customer selections",
                     "View imported selections and their status", workflow.available});
  actions.push_back({OtherActionKind::projectDetails, "project-details", "info_outline", "Project details",
                     "View project information", true});
  return actions;
}

std::vector<DetailLine> detailLines(const WorkspacePageState& state, const std::string& projectFolder,
                                    const std::vector<AttentionItem>& attention) {
  const Project& project = state.project;
  std::vector<DetailLine> lines{
      {"Project ID", project.projectId},
      {"Photo folder", hasFolder(project) ? *project.sourceFolder : std::string("Not chosen yet")},
      {"Updated", formatTimestamp(project.updatedAt).toStdString()},
      {"Project data folder", projectFolder},
  };
  // The path may come from a package found on disk, but the ID and signing key below are read from
  // packageSummary, as the disk does not tell them. After a restart, the file can therefore be
  // listed without them.
  if (const std::optional<PackageSummary> package = state.package()) lines.push_back({"Package file", package->path});
  if (state.packageSummary && state.packageSummary->packageId) {
    lines.push_back({"Package ID", *state.packageSummary->packageId});
  }
  if (state.packageSummary && state.packageSummary->signingKeyId) {
    lines.push_back({"Signing key", *state.packageSummary->signingKeyId});
  }
  if (state.scan && state.scan->skipped > 0) {
    lines.push_back({"Skipped files", std::to_string(state.scan->skipped) + " files that are not photos"});
  }
  if (state.scan && !state.scan->issues.empty()) {
    // Only the first issue is spelled out, to keep the line short; three issues read "3; first: "
    // and then the path and message.
    const ScanIssue& first = state.scan->issues.front();
    lines.push_back({"Unreadable files", std::to_string(state.scan->issues.size()) + "; first: " + first.path +
                                             " \u2014 " + first.message});
  }
  // Adds the technical detail of a failed step, and skips an error without one so that no empty
  // line appears.
  const auto technical = [&lines](const char* label, const std::optional<StepError>& error) {
    if (error && !error->detail.empty()) lines.push_back({label, error->detail});
  };
  technical("Scan error", state.scanError);
  technical("Preview error", state.previewError);
  technical("Package error", state.packageError);
  if (state.openError) lines.push_back({"Open error", *state.openError});
  for (const AttentionItem& item : attention) lines.push_back({"Needs attention", item.detail});
  return lines;
}

// The order matters. An open editor closes first, whatever is running behind it, because that does
// not leave the page. Packaging comes next since it cannot be stopped; a scan or preview run can,
// so the user is asked. Only an idle page pops.
LeaveStep leaveStep(bool editorOpen, const WorkspacePageState& state) {
  if (editorOpen) return LeaveStep::closeEditor;
  if (state.packaging) return LeaveStep::almostDone;
  if (state.scanning || state.creatingPreviews) return LeaveStep::askStop;
  return LeaveStep::pop;
}

// Takes the last element as the newest, so the list must be ordered oldest first. The empty test
// has to come before back(), which needs at least one element.
std::optional<ImportedSelection> newestArrangeable(const std::vector<ImportedSelection>& selections, bool hasArrange) {
  // The stage follows the newest selection; an older one here would open its editor under the
  // newest one's stage.
  if (!hasArrange || selections.empty() || !arrangedByPhotographer(selections.back())) return std::nullopt;
  return selections.back();
}

bool isEditorStage(WorkspaceStage stage, bool hasArrangeable) {
  // An undone arrangement keeps its card: "Arrange again" and the undone folder are only there.
  return hasArrangeable && (stage == WorkspaceStage::selectionReceived || stage == WorkspaceStage::finishPages);
}

// Tells whether closing the editor also leaves the page. Idle at finishPages with an arrangeable
// selection gives true; a busy state gives false, and so does arrangementUndone, whose card must
// stay reachable.
bool leaveAfterClose(WorkspaceStage stage, bool hasArrangeable, const WorkspacePageState& state) {
  return isEditorStage(stage, hasArrangeable) && !state.busy();
}

// The bin's count and active flag are copied only while the editor is open; otherwise the defaults
// stand, whatever the caller passes. offersArrange does not depend on the editor, so arranging can
// be offered before it opens.
HostLocation hostLocation(bool editorOpen, bool hasArrangeable, int binCount, bool binActive) {
  HostLocation location;
  location.arrangeSection = editorOpen;
  location.offersArrange = hasArrangeable;
  location.offersBin = editorOpen;
  if (editorOpen) {
    location.binCount = binCount;
    location.binActive = binActive;
  }
  return location;
}

}  // namespace sorvia::ui
