/*
 * Turns plain facts about a project into what the workspace shows: four step lines, the current
 * step, one main button, a stage and the attention items. WorkspaceViewState::from first condenses
 * the facts into Derived, builds the steps from both, then picks the current step and from that
 * the button. deriveWorkspaceStage reads the finished view state, so it comes after from. The
 * describe functions turn failures into a StepError, whose action and label the main button takes
 * over when that step has failed. Nothing here keeps state between calls; the result depends on
 * the arguments alone.
 */
#include "ui/workspace/view_state.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "core/package/signing.h"
#include "core/util/files.h"

namespace sorvia::ui {

namespace {

// An unset folder and an empty one count the same, so the source step never shows a blank path as
// done.
bool hasSource(const WorkspaceFacts& f) { return f.sourceFolder && !f.sourceFolder->empty(); }

// What the facts imply beyond themselves, computed once for every step.
struct Derived {
  // Members are initialized in the order they are declared, and previewsReady reads onDisk, so
  // onDisk has to stay declared before it. A preview run of this visit decides readiness by
  // itself: it must not be cancelled and must have processed at least one photo. Without a run the
  // manifest decides. Either way one missing preview is enough to make previewsReady false.
  explicit Derived(const WorkspaceFacts& f)
      : onDisk(f.manifestCount.value_or(0) >= 1 && !f.folderChanged),
        missing(f.previews && f.previews->cancelled ? 0 : f.missingPreviews),
        previewsReady((f.previews ? !f.previews->cancelled && f.previews->processed >= 1 : onDisk) &&
                      f.missingPreviews <= 0),
        photosFound(f.scan && f.scan->found > 0),
        stale(f.folderChanged && !f.previews),
        outOfDate(f.package && (f.package->outOfDate || f.missingPreviews > 0)) {}

  bool onDisk;  // previews from an earlier visit that still belong to the folder
  // Zero after a cancelled run, so previewsStep reaches its "Stopped at" text instead of the
  // missing count. previewsReady and outOfDate still read the raw f.missingPreviews.
  int missing;  // photos without a preview, where a stopped run does not say so itself
  bool previewsReady;
  bool photosFound;
  // A preview run made after the folder change ends this state; from then on only outOfDate can
  // mark the package.
  bool stale;      // a package made from the folder before it was changed
  bool outOfDate;  // a package that lacks photos or previews made since
};

std::string noPreviewText(int missing) {
  return missing == 1 ? std::string("1 photo has no preview yet") : formatCount(missing) + " photos have no preview yet";
}

StepView sourceStep(const WorkspaceFacts& f) {
  if (!hasSource(f)) return {StepKey::source, StepStatus::ready, "No photo folder chosen yet"};
  return {StepKey::source, StepStatus::done, *f.sourceFolder};
}

// The order of the tests is the priority: a running scan hides an older error, and an error hides
// an older result. With no scan in this visit, photos prepared earlier count as done, so reopening
// a project needs no new scan. The manifest count can be dereferenced there because onDisk
// requires it to be at least 1.
StepView scanStep(const WorkspaceFacts& f, const Derived& d) {
  const auto view = [](StepStatus status, std::string text) { return StepView{StepKey::scan, status, std::move(text)}; };
  if (!hasSource(f)) return view(StepStatus::waiting, "Choose a photo folder first");
  if (f.scanning) {
    return view(StepStatus::inProgress, "Looking for photos\u2026 " + formatCount(f.filesChecked) + " files checked");
  }
  if (f.scanError) return view(StepStatus::failed, f.scanError->message);
  if (!f.scan && d.onDisk) return view(StepStatus::done, formatCount(*f.manifestCount) + " photos prepared earlier");
  if (!f.scan) return view(StepStatus::ready, "Ready to look for photos");
  if (f.scan->found != 0) {
    std::string text = formatCount(f.scan->found) + " photos found";
    if (f.scan->skipped >= 1) text += " \u00B7 " + formatCount(f.scan->skipped) + " other files skipped";
    return view(StepStatus::done, std::move(text));
  }
  return view(StepStatus::needsAttention, "No photos found");
}

// As in the scan step, running comes first and failure second. Missing previews are tested before
// the "ready" texts, so a run or a manifest that still lacks some can't read as complete.
StepView previewsStep(const WorkspaceFacts& f, const Derived& d) {
  const auto view = [](StepStatus status, std::string text) {
    return StepView{StepKey::previews, status, std::move(text)};
  };
  if (f.creatingPreviews) {
    return view(StepStatus::inProgress, "Preparing previews \u2014 " + formatCount(f.previewsDone) + " / " +
                                            formatCount(f.previewsTotal) + " \u00B7 " +
                                            std::to_string(percentOf(f.previewsDone, f.previewsTotal)) + "%");
  }
  if (f.previewError) return view(StepStatus::failed, f.previewError->message);
  if (d.missing > 0 && (f.previews || d.onDisk)) return view(StepStatus::needsAttention, noPreviewText(d.missing));
  if (!f.previews && d.onDisk) return view(StepStatus::done, formatCount(*f.manifestCount) + " photos ready");
  // Reached only when neither a run nor a usable manifest exists. After a folder change onDisk is
  // false, so a new scan that finds photos leads here and asks for the previews again.
  if (!f.previews && d.photosFound) {
    return view(StepStatus::ready, f.folderChanged ? "Folder changed \u2014 create previews again" : "Ready to create");
  }
  if (!f.previews) return view(StepStatus::waiting, "Scan your photos first");
  const PreviewSummary& p = *f.previews;
  if (p.cancelled) {
    // Photos left out count as handled: 40 processed and 2 not included of 100 reads "Stopped at
    // 42 / 100". The sum is made in 64 bits.
    return view(StepStatus::needsAttention,
                "Stopped at " + formatCount(std::int64_t{p.processed} + p.notIncluded) + " / " + formatCount(p.total));
  }
  if (p.processed != 0 && p.notIncluded < 1) {
    return view(StepStatus::done, "All " + formatCount(p.processed) + " photos are ready");
  }
  if (p.processed != 0) {
    return view(StepStatus::needsAttention,
                formatCount(p.processed) + " ready \u00B7 " + formatCount(p.notIncluded) + " not included");
  }
  return view(StepStatus::needsAttention, "No previews could be prepared");
}

// An existing package is shown even when previewsReady is false; readiness only decides between
// ready and waiting while there is none.
StepView packageStep(const WorkspaceFacts& f, const Derived& d) {
  const auto view = [](StepStatus status, std::string text) {
    return StepView{StepKey::package, status, std::move(text)};
  };
  if (f.packaging) return view(StepStatus::inProgress, "Creating and checking the project package\u2026");
  if (f.packageError) return view(StepStatus::failed, f.packageError->message);
  if (!f.package && d.previewsReady) return view(StepStatus::ready, "Ready to create");
  if (!f.package) return view(StepStatus::waiting, "Locked until previews are ready");
  std::string text = "Project package ready \u2014 " + formatBytes(f.package->sizeBytes);
  if (f.package->photoCount) text += " \u00B7 " + formatCount(*f.package->photoCount) + " photos";
  // Only one note is added. A package from the previous folder that also lacks previews reads
  // "created from the previous folder", the wider of the two reasons.
  if (d.stale) {
    text += " (created from the previous folder)";
  } else if (d.outOfDate) {
    text += " (out of date)";
  }
  return view(d.stale || d.outOfDate ? StepStatus::needsAttention : StepStatus::done, std::move(text));
}

// The outer loop runs over the status, not the steps: a running package step wins over a failed
// scan, although the scan comes first in the list. Among steps with the same status the earlier
// one wins. With nothing running or failed, the facts decide, and a finished package keeps the
// package step current.
StepKey currentStep(const WorkspaceViewState& v, const WorkspaceFacts& f, const Derived& d) {
  for (const StepStatus wanted : {StepStatus::inProgress, StepStatus::failed}) {
    for (const StepView& s : v.steps) {
      if (s.status == wanted) return s.key;
    }
  }
  if (!hasSource(f)) return StepKey::source;
  if (d.photosFound || d.onDisk) return d.previewsReady ? StepKey::package : StepKey::previews;
  return StepKey::scan;
}

bool anyStep(const WorkspaceViewState& v, StepStatus status) {
  return std::any_of(v.steps.begin(), v.steps.end(), [status](const StepView& s) { return s.status == status; });
}

PrimaryAction fixOf(const StepError& error) { return {error.action, error.actionLabel}; }

std::optional<PrimaryAction> choosePrimaryAction(const WorkspaceViewState& v, const WorkspaceFacts& f) {
  // No button while any step runs, so a second operation can't be started from it.
  if (anyStep(v, StepStatus::inProgress)) return std::nullopt;
  switch (v.current) {
    case StepKey::source:
      return PrimaryAction{ActionKind::chooseFolder, "Choose photo folder"};
    case StepKey::scan:
      if (f.scanError) return fixOf(*f.scanError);
      // Only a finished scan with zero photos falls through to the offer of another folder;
      // scanning the same one again would not be the useful next step.
      if (!f.scan || f.scan->found != 0) return PrimaryAction{ActionKind::scan, "Scan photos"};
      return PrimaryAction{ActionKind::chooseFolder, "Choose another folder"};
    case StepKey::previews:
      if (f.previewError) return fixOf(*f.previewError);
      // Tested before the zero case, so a run stopped before its first photo offers "Continue
      // previews" rather than "Try again".
      if (f.previews && f.previews->cancelled) return PrimaryAction{ActionKind::createPreviews, "Continue previews"};
      if (f.previews && f.previews->processed == 0) return PrimaryAction{ActionKind::createPreviews, "Try again"};
      // Previews still valid are kept, so only the missing ones are made.
      if (v.step(StepKey::previews).status == StepStatus::needsAttention && f.missingPreviews > 0) {
        return PrimaryAction{ActionKind::createPreviews, "Create missing previews"};
      }
      return PrimaryAction{ActionKind::createPreviews, "Create previews"};
    case StepKey::package:
      if (f.packageError) return fixOf(*f.packageError);
      if (!f.package) return PrimaryAction{ActionKind::createPackage, "Create project package"};
      return PrimaryAction{ActionKind::openPackageFolder, "Open package folder"};
  }
  return std::nullopt;
}

// The text form of a failure.
std::string errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

bool isSigningFailure(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const SigningException&) {
    return true;
  } catch (...) {
  }
  return false;
}

// The volume is full (or the user's quota used up): the one cause the user can mend at once.
bool isDiskFull(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::system_error& e) {
#ifdef EDQUOT
    if (e.code() == std::error_code(EDQUOT, std::generic_category())) return true;
#endif
    return e.code() == std::errc::no_space_on_device;
  } catch (...) {
  }
  return false;
}

bool beginsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [text](std::string_view p) { return text.starts_with(p); });
}

}  // namespace

// The order matters: currentStep reads the step statuses, and choosePrimaryAction reads both the
// statuses and v.current.
WorkspaceViewState WorkspaceViewState::from(const WorkspaceFacts& f) {
  const Derived d(f);
  WorkspaceViewState v;
  v.steps = {sourceStep(f), scanStep(f, d), previewsStep(f, d), packageStep(f, d)};
  v.current = currentStep(v, f, d);
  v.primaryAction = choosePrimaryAction(v, f);
  if (f.scan) v.foundCount = f.scan->found;
  // The run of this visit wins over the manifest, even when it processed nothing. With neither,
  // previewCount keeps its default.
  if (f.previews) {
    v.previewCount = f.previews->processed;
  } else if (d.onDisk) {
    v.previewCount = f.manifestCount;
  }
  v.notIncluded = f.previews ? f.previews->notIncluded : 0;
  v.previewsReady = d.previewsReady;
  return v;
}

bool isUnsettled(ArrangementState state) {
  return state == ArrangementState::needsAttention || state == ArrangementState::interrupted ||
         state == ArrangementState::undoInterrupted;
}

namespace {

// What it concerns (project, selection, output folder, the run and its state) and what to do.
std::string unsettledDetail(const ArrangementInfo& a, const std::string& projectName) {
  std::string where;
  if (!projectName.empty()) where += "Project \"" + projectName + "\"";
  if (a.submissionId) where += (where.empty() ? "Selection " : ", selection ") + *a.submissionId;
  if (a.arrangedPath) {
    // The arranged path is the run's own folder, so its parent is what gets named as the output
    // folder: /out/a7 gives /out.
    const std::string root = pathToUtf8(utf8ToPath(*a.arrangedPath).parent_path().make_preferred());
    where += (where.empty() ? "Output folder " : ", output folder ") + root;
  }
  const bool hasDetail = a.detail && !a.detail->empty();
  const std::string run = a.id + ": " + (hasDetail ? *a.detail : std::string(arrangementStateName(a.state)));
  std::string detail = where.empty() ? run : where + " (" + run + ")";
  switch (a.state) {
    case ArrangementState::interrupted:
      return detail +
             ". Connect the output drive and make sure it can be written to, then start Sorvia again: it finishes "
             "or removes the unfinished copy at start. If this message stays, contact support and give them the "
             "arrangement's id.";
    case ArrangementState::undoInterrupted:
      return detail +
             ". Connect the output drive, then start Sorvia again: it settles the undo at start. If this message "
             "stays, contact support and give them the arrangement's id.";
    // attentionItems passes only unsettled states, so this branch serves needsAttention.
    default:
      return detail +
             ". Sorvia can't settle this by itself. Leave the folders as they are and contact support with the "
             "arrangement's id.";
  }
}

}  // namespace

std::vector<AttentionItem> attentionItems(const std::vector<ArrangementInfo>& arrangements,
                                          const std::vector<SelectionHealth>& selections,
                                          const std::string& projectName) {
  std::vector<AttentionItem> items;
  for (const ArrangementInfo& a : arrangements) {
    if (!isUnsettled(a.state)) continue;
    items.push_back({"An arrangement could not be settled automatically. Nothing was deleted: your original photos "
                     "and any arranged folder are exactly as they were.",
                     unsettledDetail(a, projectName)});
  }
  // The two checks are independent: a selection that is both changed and has a damaged draft gives
  // two items with the same id.
  for (const SelectionHealth& s : selections) {
    if (!s.intact) {
      items.push_back({"A received selection file was changed after it was imported, so it can't be used.",
                       s.submissionId});
    }
    if (s.draftDamaged) {
      items.push_back({"A saved page arrangement can't be read, so it is not used.", s.submissionId});
    }
  }
  return items;
}

StageInfo deriveWorkspaceStage(const WorkspaceViewState& v, const SelectionFacts& facts) {
  // A running or failed step takes precedence over any received selection, so the stage then
  // follows v.current and the failure stays visible.
  const bool settled = !anyStep(v, StepStatus::inProgress) && !anyStep(v, StepStatus::failed);
  if (settled && facts.latest && facts.latest->intact) {
    // Not behind the output-folder or confirmation question: nothing is copied yet.
    if (facts.copying) return {WorkspaceStage::arranging};
    if (facts.arranged) return {WorkspaceStage::arranged};
    // Ranks above undone: after an undo, a selection whose pages are no longer ready goes back to
    // finishing them. For the other modes the draft state plays no part.
    if (facts.latest->mode == SubmissionMode::photographerFinish && facts.latest->draftState != DraftState::ready) {
      return {WorkspaceStage::finishPages};
    }
    if (facts.undone) return {WorkspaceStage::arrangementUndone};
    return {WorkspaceStage::selectionReceived};
  }
  switch (v.current) {
    case StepKey::source:
      return {WorkspaceStage::chooseFolder};
    case StepKey::scan:
      return {WorkspaceStage::findPhotos};
    case StepKey::previews:
      return {WorkspaceStage::createPreviews};
    case StepKey::package: {
      const StepStatus status = v.step(StepKey::package).status;
      // A stale or outdated package still counts as made. Waiting, ready, running and failed all
      // give createPackage.
      const bool made = status == StepStatus::done || status == StepStatus::needsAttention;
      return {made ? WorkspaceStage::packageReady : WorkspaceStage::createPackage};
    }
  }
  return {WorkspaceStage::chooseFolder};
}

StepError describeScanError(std::string detail) {
  return {"We can't open this folder. It may have been moved, renamed or the drive is disconnected.", std::move(detail),
          ActionKind::chooseFolder, "Choose another folder"};
}

StepError describePreviewError(std::exception_ptr error) {
  return {"We couldn't save the previews. Free up disk space and try again.", errorText(error),
          ActionKind::createPreviews, "Try again"};
}

// The exception type is tested first, then the opening words of its message, then the disk. The
// prefixes must match the thrown texts exactly, case included: reword one where it is thrown and
// the failure drops to the general message with a different button.
StepError describePackageError(std::exception_ptr error) {
  std::string detail = errorText(error);
  if (isSigningFailure(error)) {
    return {"We couldn't create the project package because the protection step isn't available right now. No "
            "project package was created.",
            std::move(detail), ActionKind::createPackage, "Try again"};
  }
  if (beginsWithAny(detail, {"Package verification failed", "Package signature check failed", "Not a valid ZIP"})) {
    return {"The project package didn't pass its safety check, so it was not kept. No project package was created.",
            std::move(detail), ActionKind::createPackage, "Try again"};
  }
  if (beginsWithAny(detail, {"No processed photos", "Local project data is incomplete"})) {
    return {"Some previews were removed or changed. Re-create them. No project package was created.", std::move(detail),
            ActionKind::createPreviews, "Create previews"};
  }
  if (isDiskFull(error)) {
    return {"We couldn't create the project package because the disk is full. Free up disk space and try again. No "
            "project package was created.",
            std::move(detail), ActionKind::createPackage, "Try again"};
  }
  return {"We couldn't create the project package. No project package was created.", std::move(detail),
          ActionKind::createPackage, "Try again"};
}

// Below 100 of a unit one decimal is kept, from there on none. 1280 bytes become 12800 / 1024 =
// 12.5 tenths, rounded up to 13, so "1.3 KB"; 153600 bytes read "150 KB".
std::string formatBytes(std::int64_t n) {
  constexpr std::int64_t kKb = 1024;
  constexpr std::int64_t kMb = kKb * 1024;
  constexpr std::int64_t kGb = kMb * 1024;
  if (n < kKb) return std::to_string(n) + " B";
  const std::int64_t unit = n < kMb ? kKb : n < kGb ? kMb : kGb;
  const char* suffix = unit == kKb ? " KB" : unit == kMb ? " MB" : " GB";
  // Integer arithmetic on the exact value, so the halves are exact: n / unit is never rounded
  // before it is written.
  const auto roundedDivision = [](std::int64_t a, std::int64_t b) { return a / b + (a % b >= b - a % b ? 1 : 0); };
  if (n >= 100 * unit) return std::to_string(roundedDivision(n, unit)) + suffix;
  const std::int64_t tenths = roundedDivision(n * 10, unit);  // n < 100 GB here, so n * 10 fits
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + suffix;
}

// Rounds down, so 100 appears only when done has reached total: 199 of 200 gives 99. A zero or
// negative total gives 0 instead of a division by zero.
int percentOf(std::int64_t done, std::int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  // 0 < done < total: done * 100 can pass the range of int64 for huge totals.
  __extension__ typedef __int128 Wide;
  return static_cast<int>(static_cast<Wide>(done) * 100 / total);
}

}  // namespace sorvia::ui
