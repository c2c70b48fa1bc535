/*
 * Turns an arrangement plan and its issues into the forms that other code shows, stores and
 * hashes. One switch gives each issue code its name, blocking flag and message, and the plan's
 * filters and canExecute decide by that flag. The execution JSON gathers the plan's lasting
 * content, and the plan hash is taken over that JSON, so a member added there changes the hash
 * too. Nothing here reads the disk or alters a plan, and results are worked out afresh on each
 * call.
 */
#include "core/arrange/arrange_plan.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "core/util/canonical_json.h"

namespace sorvia {
namespace {

// The pointers refer to string literals, so they stay valid after the returned copy is gone;
// arrangeIssueCodeName relies on this.
struct CodeInfo {
  const char* name;
  bool blocking;
  const char* message;
};

// Name, flag and message of a code stand together, so the three public lookups cannot disagree.
// The switch has no default label, which lets a compiler that warns about unhandled enumerators
// point out a new code.
CodeInfo info(ArrangeIssueCode code) {
  using C = ArrangeIssueCode;
  switch (code) {
    case C::selectionNotIntact:
      return {"selectionNotIntact", true,
              "The stored selection file was changed after it was imported, so it cannot be used."};
    case C::selectionMismatch:
      return {"selectionMismatch", true, "The selection doesn't match the package this project issued."};
    case C::noSelectedPhotos:
      return {"noSelectedPhotos", true, "The customer selected no photos, so there is nothing to arrange."};
    case C::arrangementRequired:
      return {"arrangementRequired", true,
              "This customer asked you to arrange the pages. Arrange the selected photos into sheets first."};
    case C::draftInvalid: return {"draftInvalid", true, "The sheet arrangement isn't valid."};
    case C::sheetSizeOutOfLimits:
      return {"sheetSizeOutOfLimits", true, "A sheet has too few or too many photos for this project."};
    case C::sourceNotChosen: return {"sourceNotChosen", true, "No photo folder is set for this project."};
    case C::sourceNotFound: return {"sourceNotFound", true, "The project's photo folder can't be found."};
    case C::outputNotChosen:
      return {"outputNotChosen", true, "Choose the folder where the arranged sheets should be created."};
    case C::outputNotFound: return {"outputNotFound", true, "The output folder can't be found."};
    case C::outputNotFolder: return {"outputNotFolder", true, "The output location is not a folder."};
    case C::outputInsideSource:
      return {"outputInsideSource", true,
              "The output folder is inside your photo folder. Your photos' folder is never changed, so choose a "
              "different output folder."};
    case C::sourceInsideOutput:
      return {"sourceInsideOutput", true,
              "Your photo folder is inside the output folder. Choose an output folder that does not contain your "
              "photos."};
    case C::missingOriginals:
      return {"missingOriginals", true, "Some of the selected photos can't be found in your photo folder."};
    case C::originalOutsideSource:
      return {"originalOutsideSource", true,
              "A selected photo is not inside your photo folder, so it will not be used."};
    case C::destinationExists:
      return {"destinationExists", true,
              "A folder with the name this arrangement would use already exists in the output folder. Nothing was "
              "changed."};
    case C::filenameConflict:
      return {"filenameConflict", true, "Two photos on one sheet would get the same file name."};
    case C::pathTooLong:
      return {"pathTooLong", true,
              "Some arranged file paths would be too long. Choose an output folder with a shorter path."};
    case C::insufficientSpace:
      return {"insufficientSpace", true, "There isn't enough free space in the output folder's drive."};
    // The codes from here down are warnings: they appear in warnings() but do not make canExecute
    // false.
    case C::sourceChanged:
      return {"sourceChanged", false,
              "Some original photos have a different size than when the package was made. The current files will "
              "be used."};
    case C::sourceSizeUnknown:
      return {"sourceSizeUnknown", false,
              "The package didn't record the size of some originals, so changes to them can't be detected."};
    case C::freeSpaceUnknown:
      return {"freeSpaceUnknown", false, "The free space of the output drive couldn't be determined."};
    case C::namesShortened:
      return {"namesShortened", false,
              "Some long file names will be shortened to fit; the full names are kept in the arrangement record."};
    case C::alreadyArranged:
      return {"alreadyArranged", false,
              "This selection was already arranged before. A new, separate arrangement would be created."};
    case C::newerSelectionExists:
      return {"newerSelectionExists", false,
              "A newer selection from this customer was received. Make sure this is the one you want to arrange."};
  }
  // Reached only for a value outside the enumerators. Blocking is true, so an unknown code stops
  // the run instead of passing as a warning.
  return {"", true, ""};
}

// The closing summary comes on top of this cap, so a shortened list has 21 entries.
constexpr std::size_t kDetailCap = 20;

}  // namespace

const char* arrangeIssueCodeName(ArrangeIssueCode code) { return info(code).name; }
bool isBlocking(ArrangeIssueCode code) { return info(code).blocking; }
std::string arrangeIssueMessage(ArrangeIssueCode code) { return info(code).message; }

// A code that is not listed falls to the default, so a new problem that another output folder
// would cure must be added here by hand.
bool isOutputProblem(ArrangeIssueCode code) {
  using C = ArrangeIssueCode;
  switch (code) {
    case C::outputNotChosen:
    case C::outputNotFound:
    case C::outputNotFolder:
    case C::outputInsideSource:
    case C::sourceInsideOutput:
    case C::pathTooLong:
    case C::insufficientSpace: return true;
    default: return false;
  }
}

ArrangeIssue ArrangeIssue::make(ArrangeIssueCode code, std::vector<std::string> details) {
  if (details.size() > kDetailCap) {
    // Counted before the resize, which would lose the number: 23 details give 3, so the list ends
    // with "and 3 more". Exactly 20 details stay untouched.
    const std::size_t left = details.size() - kDetailCap;
    details.resize(kDetailCap);
    details.push_back("and " + std::to_string(left) + " more");
  }
  return ArrangeIssue{code, std::move(details)};
}

// The message text is left out, so rewording a message does not change the stored JSON.
Json ArrangeIssue::toJson() const {
  Json j = Json::object();
  j["code"] = arrangeIssueCodeName(code);
  j["blocking"] = blocking();
  j["details"] = details;
  return j;
}

// Returns copies in the order of issues. Together with warnings() it splits the list, and each
// issue lands in exactly one of the two.
std::vector<ArrangeIssue> ArrangePlan::blockers() const {
  std::vector<ArrangeIssue> out;
  for (const auto& issue : issues) {
    if (issue.blocking()) out.push_back(issue);
  }
  return out;
}

std::vector<ArrangeIssue> ArrangePlan::warnings() const {
  std::vector<ArrangeIssue> out;
  for (const auto& issue : issues) {
    if (!issue.blocking()) out.push_back(issue);
  }
  return out;
}

// Same answer as an empty blockers(), without copying issues. A plan with no issues, or with
// warnings alone, can execute.
bool ArrangePlan::canExecute() const {
  for (const auto& issue : issues) {
    if (issue.blocking()) return false;
  }
  return true;
}

// Counted from the sheets and not from the selected total, which is a separate field: sheets of 3
// and 4 photos give 7, no sheets give 0.
std::int64_t ArrangePlan::plannedPhotoCount() const {
  std::int64_t count = 0;
  for (const auto& sheet : sheets) count += static_cast<std::int64_t>(sheet.photos.size());
  return count;
}

bool ArrangePlan::has(ArrangeIssueCode code) const {
  for (const auto& issue : issues) {
    if (issue.code == code) return true;
  }
  return false;
}

// Values found on disk must stay out, or the hash would move without a change of plan. identityOf
// and buildArrangementJson pick members out by name, so a renamed key has to change there as well.
Json ArrangePlan::toExecutionJson() const {
  Json identity = Json::object();
  identity["project_id"] = projectId;
  identity["package_id"] = packageId;
  identity["revision"] = revision;
  identity["manifest_sha256"] = manifestSha256;
  identity["submission_id"] = submissionId;
  // buildSnapshot looks for this key to place the submission hash in front of it.
  identity["submission_mode"] = std::string(wireValue(submissionMode));

  Json sheetList = Json::array();
  for (const auto& sheet : sheets) {
    Json photos = Json::array();
    for (const auto& photo : sheet.photos) {
      Json p = Json::object();
      p["position"] = photo.position;
      p["file"] = photo.file;
      p["photo_id"] = photo.photoId;
      p["original_filename"] = photo.originalFilename;
      p["source"] = photo.source;
      p["highlight"] = photo.highlight;
      p["creation"] = photo.creation;
      // This is the size the package recorded, not sourceSize as found on disk. Null keeps "not
      // recorded" apart from a size of 0.
      p["expected_size"] = photo.expectedSize ? Json(*photo.expectedSize) : Json(nullptr);
      photos.push_back(std::move(p));
    }
    Json s = Json::object();
    s["number"] = sheet.number;
    s["folder"] = sheet.folder;
    s["photos"] = std::move(photos);
    sheetList.push_back(std::move(s));
  }

  // Written in the order held and not sorted here, so the list must already be in its fixed order
  // for equal plans to give equal JSON.
  Json rejectedList = Json::array();
  for (const auto& r : rejected) {
    Json entry = Json::object();
    entry["photo_id"] = r.photoId;
    entry["original_filename"] = r.originalFilename;
    rejectedList.push_back(std::move(entry));
  }

  Json totals = Json::object();
  totals["selected"] = selected;
  totals["rejected"] = rejectedCount();
  totals["highlights"] = highlights;
  totals["creations"] = creations;

  Json j = Json::object();
  j["schema_version"] = 1;
  j["identity"] = std::move(identity);
  // Only the run folder's name goes in. The chosen output folder is left out, so the same plan
  // under another output root keeps its hash as long as that name is the same.
  j["output"] = Json::object({{"run_folder", runFolder}});
  j["source_folder"] = sourceRoot ? Json(*sourceRoot) : Json(nullptr);
  j["sheets"] = std::move(sheetList);
  j["rejected"] = std::move(rejectedList);
  j["totals"] = std::move(totals);
  return j;
}

// Builds and hashes the whole JSON on each call, so keep the result when it is needed repeatedly.
std::string ArrangePlan::planSha256() const { return canonicalSha256(toExecutionJson()); }

// Divides by 1024 until the value fits its unit: 1536 gives "1.5 KB", and 10485760 becomes 10240
// and then 10, so "10 MB".
std::string describeBytes(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr std::array<const char*, 4> kUnits = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // This first division already reaches KB, which is why unit 0 is KB and not bytes.
  value /= 1024;
  // The second condition stops at the last unit, so 2048 TB stays "2048 TB" and the index never
  // leaves the array.
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  char text[64];
  if (value < 10) {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  } else {
    // Rounding first sends halves upwards, where the format alone may round a tie to the even
    // digit: 12800 bytes are 12.5 KB and print as "13 KB".
    std::snprintf(text, sizeof text, "%.0f %s", std::round(value), kUnits[unit]);
  }
  return text;
}

}  // namespace sorvia
