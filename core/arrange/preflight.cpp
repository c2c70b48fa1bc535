/*
 * Works out an arrangement without copying anything: which photo goes on which sheet, under what
 * name and from what source, and what stands in the way. build gathers issues in the plan instead
 * of stopping at the first, so later steps run on whatever the earlier ones could establish and
 * test the optional folders before using them. The photo maps and sheet list feed the naming loop,
 * the resolved folders feed the overlap and containment checks, and the loop's byte total feeds
 * the free-space check. The disk is only read.
 */
#include "core/arrange/preflight.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/arrange/finish_draft.h"
#include "core/arrange/naming.h"
#include "core/arrange/original_access.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "core/util/winpath.h"

namespace sorvia {
namespace {

using Code = ArrangeIssueCode;
using Details = std::vector<std::string>;

// Common form for the customer's pages and the sheets of a request, so that planning need not know
// where a sheet came from.
struct SheetInput {
  std::int64_t number = 0;
  std::vector<std::string> photoIds;
};

// Accepts only a relative path with "/" between its parts. Empty parts are refused, so "a//b" and
// "a/" fail, and so do ".." and any part with ":", which could name a drive.
bool isValidSource(std::string_view source) {
  if (source.empty() || source.front() == '/' || source.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = source.find('/', start);
    const std::string_view part = source.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || part == ".." || part.find(':') != std::string_view::npos) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Expects a source that passed isValidSource: on Windows, /= replaces the base when the added part
// names another drive.
fs::path joinParts(fs::path base, std::string_view source) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = source.find('/', start);
    base /= utf8ToPath(source.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return base;
    start = end + 1;
  }
}

// Folder names of earlier arrangements of this submission; a plan.json that is missing or
// unreadable is passed over, a listing that fails reaches the caller.
Details earlierArrangements(const fs::path& projectDirectory, const std::string& submissionId) {
  const fs::path folder = projectDirectory / "arrangements";
  Details names;
  if (entryKind(folder) != EntryKind::directory) return names;
  for (const auto& entry : listDirectory(folder)) {
    if (entry.kind != EntryKind::directory) continue;
    try {
      auto bytes = readFileIfExists(entry.path / "plan.json");
      if (!bytes) continue;
      const Json plan = parseJsonStrict(*bytes);
      // Each level is tested for its type before a member is looked up, so a plan of another shape
      // simply does not match.
      const Json* identity = plan.is_object() ? findMember(plan, "identity") : nullptr;
      const Json* id = identity && identity->is_object() ? findMember(*identity, "submission_id") : nullptr;
      if (id && id->is_string() && id->get_ref<const std::string&>() == submissionId) names.push_back(entry.name);
    } catch (...) {
      continue;
    }
  }
  // Sorted so that the order shown does not depend on how the directory was listed.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return compareUtf16(a, b) < 0; });
  return names;
}

// The folder a chosen output path denotes, or the issue that stops it.
struct OutputCheck {
  // checkOutput sets exactly one of the two.
  std::optional<fs::path> root;
  std::optional<ArrangeIssue> issue;
};

OutputCheck checkOutput(std::string_view outputFolder) {
  if (isBlankUnicode(outputFolder)) return {std::nullopt, ArrangeIssue::make(Code::outputNotChosen)};
  const fs::path path = utf8ToPath(outputFolder);
  const auto kind = entryKind(path);
  if (!kind) return {std::nullopt, ArrangeIssue::make(Code::outputNotFound, {std::string(outputFolder)})};
  if (*kind == EntryKind::link) {
    // A link that leads nowhere, or to something other than a folder, is no output folder.
    std::optional<platform::FileStatus> target;
    // A target that cannot be read is treated like one that does not exist, and gives
    // outputNotFound.
    try {
      target = fileStatus(path, /*followLinks=*/true);
    } catch (const fs::filesystem_error&) {
    }
    if (!target) return {std::nullopt, ArrangeIssue::make(Code::outputNotFound, {std::string(outputFolder)})};
    if (target->kind != EntryKind::directory) {
      return {std::nullopt, ArrangeIssue::make(Code::outputNotFolder, {std::string(outputFolder)})};
    }
  } else if (*kind != EntryKind::directory) {
    return {std::nullopt, ArrangeIssue::make(Code::outputNotFolder, {std::string(outputFolder)})};
  }
  // Resolved only now that the folder is known to exist. The overlap check and the planned
  // destination paths build on this form.
  return {canonicalPath(path), std::nullopt};
}

}  // namespace

ArrangePlan ArrangePreflight::build(const ArrangeRequest& request,
                                    const std::optional<std::string>& runFolderName) const {
  return build(request.pages, request.binnedPhotoIds, request.outputFolder, request.record, request.selection,
               runFolderName);
}

// A given runFolderName is used unchanged, so a plan can be built again without the clock altering
// its folder name. Without one, the name comes from the current time, the project name and the
// submission id.
ArrangePlan ArrangePreflight::build(const std::optional<std::vector<std::vector<std::string>>>& pages,
                                    const std::set<std::string>& binnedPhotoIds, std::string_view outputFolder,
                                    const IssuedPackageRecord& record, const ImportedSelection& selection,
                                    const std::optional<std::string>& runFolderName) const {
  const SelectionSubmissionV2& doc = selection.submission;
  ArrangePlan plan;
  plan.projectId = doc.projectId;
  plan.packageId = doc.packageId;
  plan.revision = doc.revision;
  plan.manifestSha256 = doc.manifestSha256;
  plan.submissionId = doc.submissionId;
  plan.submissionMode = doc.submissionMode;
  plan.outputFolder = std::string(outputFolder);
  // Issues are appended as the steps meet them, so their order in the plan follows the numbered
  // steps.
  auto raise = [&](Code code, Details details = {}) { plan.issues.push_back(ArrangeIssue::make(code, std::move(details))); };

  // 1-2. The selection and its identity.
  if (!selection.intact) raise(Code::selectionNotIntact);
  // The identity must agree with the issued record, and the last comparison ties both to the
  // project folder in use, whose name has to be the project id.
  if (doc.projectId != record.projectId || doc.packageId != record.packageId || doc.revision != record.revision ||
      doc.manifestSha256 != record.manifestSha256 ||
      pathToUtf8(projectDirectory.filename()) != doc.projectId) {
    raise(Code::selectionMismatch);
  }

  // 3. Selected and rejected photos.
  std::unordered_map<std::string, const SubmissionPhotoV2*> selectedById;
  std::vector<const SubmissionPhotoV2*> selectedPhotos;
  for (const auto& photo : doc.photos) {
    if (photo.classification == "selected") {
      selectedPhotos.push_back(&photo);
      // emplace keeps the first photo of a repeated id, whereas selectedPhotos holds every entry.
      // The map stores pointers into the submission, which stays unchanged while the plan is
      // built.
      selectedById.emplace(photo.photoId, &photo);
      plan.highlights += photo.highlight ? 1 : 0;
      plan.creations += photo.creation ? 1 : 0;
    } else if (photo.classification == "rejected") {
      plan.rejected.push_back({photo.originalFilename, photo.photoId});
    }
  }
  // Ordering by id makes the rejected list independent of the order in the submission.
  std::stable_sort(plan.rejected.begin(), plan.rejected.end(),
                   [](const auto& a, const auto& b) { return compareUtf16(a.photoId, b.photoId) < 0; });
  plan.selected = static_cast<std::int64_t>(selectedPhotos.size());

  // 4-5.
  if (selectedPhotos.empty()) raise(Code::noSelectedPhotos);
  std::unordered_map<std::string, const IssuedPhoto*> issuedById;
  for (const auto& photo : record.photos) issuedById.emplace(photo.photoId, &photo);
  Details unlisted;
  for (const auto* photo : selectedPhotos) {
    if (!issuedById.count(photo->photoId)) unlisted.push_back(photo->originalFilename);
  }
  // This code can appear twice in one plan: above without details for a differing identity, and
  // here with the file names the issued record does not list.
  if (!unlisted.empty()) raise(Code::selectionMismatch, std::move(unlisted));

  // 6. Sheets.
  std::vector<SheetInput> sheetInputs;
  // Without pages in the request, the customer's own pages are used, but only in the
  // completeItMyself mode; other modes need an arrangement. A request that has pages takes
  // precedence in every mode.
  if (!pages && doc.submissionMode == SubmissionMode::completeItMyself) {
    for (const auto& page : doc.pages) sheetInputs.push_back({page.pageNumber, page.photoIds});
  } else if (!pages) {
    raise(Code::arrangementRequired);
  } else {
    Details details;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < pages->size(); ++i) {
      const std::string sheet = std::to_string(i + 1);
      const auto& ids = (*pages)[i];
      // The sheet is kept even when its contents are faulty, so the plan still shows it beside the
      // issue.
      sheetInputs.push_back({static_cast<std::int64_t>(i + 1), ids});
      if (ids.empty()) details.push_back("Sheet " + sheet + " is empty");
      for (const auto& id : ids) {
        if (!selectedById.count(id)) details.push_back("Sheet " + sheet + " lists a photo that was not selected");
        if (!seen.insert(id).second) details.push_back("A photo is on more than one sheet");
        if (binnedPhotoIds.count(id)) details.push_back("Sheet " + sheet + " lists a photo that is in the Bin");
      }
    }
    std::int64_t onNoSheet = 0;
    for (const auto* photo : selectedPhotos) {
      // A photo in the Bin has been set aside on purpose and is not counted as forgotten.
      if (!seen.count(photo->photoId) && !binnedPhotoIds.count(photo->photoId)) ++onNoSheet;
    }
    if (onNoSheet > 0) details.push_back(std::to_string(onNoSheet) + " selected photo(s) are on no sheet");
    if (!details.empty()) raise(Code::draftInvalid, std::move(details));

    // Limits apply to the request's sheets only; the customer's own pages do not pass through this
    // branch. With limits of 10 to 20, a second sheet of 23 gives "Sheet 2: 23 photos (allowed 10
    // to 20)".
    const SheetLimits limits = sheetLimits(record);
    Details outOfLimits;
    for (const auto& sheet : sheetInputs) {
      const auto count = static_cast<std::int64_t>(sheet.photoIds.size());
      if (count < limits.min || count > limits.max) {
        outOfLimits.push_back("Sheet " + std::to_string(sheet.number) + ": " + std::to_string(count) +
                              " photos (allowed " + std::to_string(limits.min) + " to " +
                              std::to_string(limits.max) + ")");
      }
    }
    if (!outOfLimits.empty()) raise(Code::sheetSizeOutOfLimits, std::move(outOfLimits));
  }

  // 7. Photo folder.
  std::optional<fs::path> sourceRoot;
  if (!sourceFolder || isBlankUnicode(*sourceFolder)) {
    raise(Code::sourceNotChosen);
  } else {
    if (isDirectory(utf8ToPath(*sourceFolder))) {
      // examineOriginal compares resolved paths against this root, so it must be resolved as well.
      sourceRoot = canonicalPath(utf8ToPath(*sourceFolder));
      plan.sourceRoot = pathToUtf8(*sourceRoot);
    } else {
      raise(Code::sourceNotFound, {*sourceFolder});
    }
  }

  // 8. Output folder.
  OutputCheck output = checkOutput(outputFolder);
  if (output.issue) plan.issues.push_back(std::move(*output.issue));
  if (output.root) plan.outputRoot = pathToUtf8(*output.root);

  // 9. Neither folder may hold the other, by text or by file identity.
  if (sourceRoot && output.root) {
    // The root itself counts as within, so when both settings name the same folder only
    // outputInsideSource is raised.
    if (mayBeWithin(*output.root, *sourceRoot)) {
      raise(Code::outputInsideSource, {*plan.outputRoot});
    } else if (mayBeWithin(*sourceRoot, *output.root)) {
      raise(Code::sourceInsideOutput, {*plan.sourceRoot});
    }
  }

  // 10-11. Run folder.
  plan.runFolder = runFolderName ? *runFolderName
                                 : arrangeRunFolderName(environment->now(), projectName, doc.submissionId);
  std::optional<fs::path> finalPath;
  if (output.root) {
    finalPath = *output.root / utf8ToPath(plan.runFolder);
    plan.finalPath = pathToUtf8(*finalPath);
    std::vector<DirEntry> entries;
    try {
      entries = listDirectory(*output.root);
    } catch (const std::exception&) {
      // A listing that fails counts as empty: no destinationExists is raised and planning goes on.
      entries.clear();
    }
    const std::string wanted = toLowerUnicode(plan.runFolder);
    for (const auto& entry : entries) {
      // Compared without regard to case, since on Windows "Run" and "run" name the same folder.
      // Reading the listing gives the same answer on a file system that does tell them apart.
      if (toLowerUnicode(entry.name) == wanted) {
        raise(Code::destinationExists, {*plan.finalPath});
        break;
      }
    }
  }

  // 12. Plan the sheets.
  std::int64_t largestCount = 0;
  std::int64_t largestNumber = 0;
  for (const auto& sheet : sheetInputs) {
    // Taken over all sheets, so the position prefix has one width throughout the run: if any sheet
    // holds 1000 photos, every prefix has at least 4 digits.
    largestCount = std::max(largestCount, static_cast<std::int64_t>(sheet.photoIds.size()));
    largestNumber = std::max(largestNumber, sheet.number);
  }
  // Without a usable output folder the path is built from the text as entered, so sheets, names
  // and path lengths can still be worked out. The base of the sources below falls back in the same
  // way.
  const fs::path runPath = finalPath ? *finalPath : utf8ToPath(outputFolder) / utf8ToPath(plan.runFolder);
  const fs::path base = sourceRoot ? *sourceRoot : sourceFolder ? utf8ToPath(*sourceFolder) : fs::path();
  Details outside, missing, changed, tooLong, conflicts;
  std::int64_t unknownSize = 0;
  std::int64_t shortened = 0;
  std::int64_t totalBytes = 0;
  for (const auto& input : sheetInputs) {
    PlannedSheet sheet;
    sheet.number = input.number;
    sheet.folder = sheetFolderName(input.number, largestNumber);
    const std::string sheetPath = pathToUtf8(runPath / sheet.folder);
    // Starts anew for each sheet, because equal names clash only within one folder.
    std::set<std::string> usedNames;
    for (std::size_t index = 0; index < input.photoIds.size(); ++index) {
      const std::string& id = input.photoIds[index];
      const auto selectedIt = selectedById.find(id);
      const auto issuedIt = issuedById.find(id);
      // A skipped id leaves a gap, as positions come from the index: if the second of three ids is
      // skipped, the others are 1 and 3.
      if (selectedIt == selectedById.end() || issuedIt == issuedById.end()) continue;
      const SubmissionPhotoV2& photo = *selectedIt->second;
      const IssuedPhoto& issued = *issuedIt->second;

      PlannedPhoto planned;
      planned.position = static_cast<std::int64_t>(index + 1);
      planned.photoId = id;
      planned.originalFilename = photo.originalFilename;
      planned.source = issued.relativeSourcePath;
      planned.highlight = photo.highlight;
      planned.creation = photo.creation;
      planned.expectedSize = issued.sourceSize;

      const bool valid = isValidSource(planned.source);
      // A refused source is never joined to the base; a fixed placeholder fills the path instead.
      const fs::path sourcePath = valid ? joinParts(base, planned.source) : base / "invalid";
      planned.sourcePath = pathToUtf8(sourcePath);
      // Stays missing unless the original proves ready. A source outside the folder is therefore
      // listed as missing too, and without a photo folder every photo is.
      planned.status = OriginalStatus::missing;
      if (!valid) {
        outside.push_back(planned.source);
      } else if (sourceRoot) {
        const OriginalInfo original = examineOriginal(*sourceRoot, sourcePath);
        if (original.access == OriginalAccess::outside) {
          outside.push_back(planned.source);
        } else if (original.access == OriginalAccess::ready) {
          planned.status = OriginalStatus::ready;
          planned.sourceSize = original.size;
          planned.sourceModified = original.modified;
        }
      }
      if (planned.status == OriginalStatus::missing) {
        missing.push_back(planned.source);
      } else {
        // examineOriginal sets the size whenever it answers ready, so sourceSize can be read in
        // this branch.
        if (!planned.expectedSize) {
          ++unknownSize;
        } else if (*planned.expectedSize != *planned.sourceSize) {
          changed.push_back(planned.source + " (was " + describeBytes(*planned.expectedSize) + ", now " +
                            describeBytes(*planned.sourceSize) + ")");
          planned.status = OriginalStatus::changed;
        }
        // Adds the size found on disk rather than the issued one, also for a changed photo,
        // because the space check needs the bytes as they are now.
        totalBytes += *planned.sourceSize;
      }

      const std::string arranged = arrangedFileName(planned.position, largestCount, photo.originalFilename);
      if (auto fitted = fitFileName(sheetPath, arranged)) {
        if (*fitted != arranged) ++shortened;
        planned.file = std::move(*fitted);
      } else {
        tooLong.push_back(sheet.folder + "\\" + arranged);
        // The full name is kept so that the plan still shows the photo and the clash test below
        // can run.
        planned.file = arranged;
      }
      // Tests the name after shortening, and in lower case because Windows treats names that
      // differ only in case as one.
      if (!usedNames.insert(toLowerUnicode(planned.file)).second) conflicts.push_back(sheet.folder + "/" + planned.file);
      sheet.photos.push_back(std::move(planned));
    }
    plan.sheets.push_back(std::move(sheet));
  }

  // 13.
  if (!outside.empty()) raise(Code::originalOutsideSource, std::move(outside));
  // Without a photo folder everything would be listed here, and step 7 has already raised the
  // actual cause.
  if (!missing.empty() && sourceRoot) raise(Code::missingOriginals, std::move(missing));
  if (!changed.empty()) raise(Code::sourceChanged, std::move(changed));
  if (unknownSize > 0) raise(Code::sourceSizeUnknown, {std::to_string(unknownSize) + " photo(s)"});
  if (!tooLong.empty()) raise(Code::pathTooLong, std::move(tooLong));
  if (!conflicts.empty()) raise(Code::filenameConflict, std::move(conflicts));
  if (shortened > 0) raise(Code::namesShortened, {std::to_string(shortened) + " file name(s)"});

  // 14. Free space: the copies, 5% for the file system's overhead and 16 MiB for the records.
  if (output.root) {
    // Adding 99 rounds the 5% up to a whole byte: for 1,001 bytes, 5,005 + 99 is 5,104, and
    // dividing by 100 gives 51. When no original is found, the 16 MiB are still required.
    const std::int64_t needed = totalBytes + (totalBytes * 5 + 99) / 100 + 16'777'216;
    const auto free = environment->freeBytes(*output.root);
    if (!free) {
      raise(Code::freeSpaceUnknown);
    } else {
      constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      // The amount is capped before the cast, since an unsigned value above the signed maximum
      // would otherwise turn negative and look like a full disk.
      plan.freeBytes = static_cast<std::int64_t>(std::min(*free, kMax));
      if (*plan.freeBytes < needed) {
        raise(Code::insufficientSpace, {"needed " + describeBytes(needed) + ", free " + describeBytes(*plan.freeBytes)});
      }
    }
  }

  // 15.
  Details earlier = earlierArrangements(projectDirectory, doc.submissionId);
  if (!earlier.empty()) raise(Code::alreadyArranged, std::move(earlier));
  return plan;
}

}  // namespace sorvia
