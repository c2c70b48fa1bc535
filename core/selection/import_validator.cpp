/*
 * Decides whether the bytes of a submission fit a package that a local project issued, and names
 * the reason if they don't. SelectionImportValidator::validate keeps exceptions from escaping and
 * leaves the decision to check, which goes from size and encoding through parsing and the content
 * hash to the issued record, the photos and finally the pages. The first failing step ends the
 * run, so the order settles which failure is reported, and later steps rely on what earlier ones
 * established. Project and package data come through a SelectionImportContext, which
 * LocalProjectsImportContext serves from the project folders.
 */
#include "core/selection/import_validator.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include "core/selection/error_type_name.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace sorvia {
namespace {

// The message is a std::string because importFailureMessage hands out a reference to it.
struct FailureText {
  const char* name;
  std::string message;
};

const std::string kNotValid = "This file isn't a valid selection file.";
const std::string kDoesNotMatch = "This selection doesn't match the package that was sent to the customer.";
const std::string kBadPages = "The page arrangement in this selection isn't valid.";

// Indexed by the numeric value of SelectionImportFailure, so the rows must follow the order of
// that enum. Several failures share one message on purpose of the table's layout, while their
// names stay distinct.
const std::array<FailureText, 21>& failureTexts() {
  static const std::array<FailureText, 21> texts = {{
      {"tooLarge", "This file is too large to be a selection file."},
      {"notUtf8", kNotValid},
      {"malformedJson", kNotValid},
      {"unsupportedVersion",
       "This selection was made with a different version of the app. Update the app and try again."},
      {"invalidStructure", kNotValid},
      {"tampered",
       "This selection file was changed after it was exported and can't be trusted. Ask the customer to send it "
       "again."},
      {"wrongProject", "This selection belongs to a different project."},
      {"wrongPackage", "This selection was made from a package that this project didn't issue."},
      {"localRecordDamaged", "This computer's record of the package sent to the customer is damaged."},
      {"oldRevision",
       "This selection was made from an older version of the project. Ask the customer to import the latest "
       "package and send their selection again."},
      {"revisionMismatch", kDoesNotMatch},
      {"manifestMismatch", kDoesNotMatch},
      {"unknownPhoto", "The selection refers to photos that aren't in this project."},
      {"duplicatePhoto", "The selection lists the same photo more than once."},
      {"missingPhoto", "The selection doesn't include every photo in the package."},
      {"filenameMismatch", "The photo names in this selection don't match this project's photos."},
      {"unclassifiedPhoto", "Some photos in this selection haven't been marked Selected or Rejected."},
      {"invalidMarks", "The Highlight or Creation marks in this selection aren't valid."},
      {"invalidPages", kBadPages},
      {"invalidSheetSize", "A page in this selection has too few or too many photos."},
      {"pagesInPhotographerFinish", kBadPages},
  }};
  return texts;
}

SelectionImportResult fail(SelectionImportFailure failure, std::optional<std::string> detail = std::nullopt) {
  SelectionImportResult result;
  result.failure = failure;
  result.detail = std::move(detail);
  return result;
}

bool endsWith(std::string_view text, std::string_view tail) {
  // The length test comes first: with a longer tail the subtraction would wrap around and substr
  // would throw.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Which failure a refusal of the parser stands for.
SelectionImportFailure failureForFormatError(const SubmissionFormatException& e, const Json& value) {
  switch (e.kind()) {
    case SubmissionFormatKind::notAnObject:
      return SelectionImportFailure::invalidStructure;
    case SubmissionFormatKind::unsupportedVersion:
      return SelectionImportFailure::unsupportedVersion;
    case SubmissionFormatKind::malformed:
      break;
  }
  // The last part of the path tells which field the parser refused. Without a path the text is
  // empty, matches none of the endings and ends as invalidStructure.
  const std::string path = e.path().value_or("");
  if (endsWith(path, ".classification")) return SelectionImportFailure::unclassifiedPhoto;
  if (endsWith(path, ".highlight/creation")) return SelectionImportFailure::invalidMarks;
  // Read from the raw JSON because the parser refused the document, so no parsed mode exists.
  const Json* mode = findMember(value, "submission_mode");
  if (mode && mode->is_string() && mode->get_ref<const std::string&>() == "photographer_finish") {
    for (std::string_view tail : {".pages", ".page_id", ".page_number", ".position"}) {
      if (endsWith(path, tail)) return SelectionImportFailure::pagesInPhotographerFinish;
    }
  }
  return SelectionImportFailure::invalidStructure;
}

// Returns the first problem found, or nothing when the photos match the issued record. Each loop
// covers the whole list before the next begins, so a duplicate anywhere is reported ahead of an
// unknown photo.
std::optional<SelectionImportResult> checkPhotos(const SelectionSubmissionV2& doc, const IssuedPackageRecord& record) {
  using F = SelectionImportFailure;
  std::set<std::string_view> seen;
  for (const auto& p : doc.photos) {
    if (!seen.insert(p.photoId).second) return fail(F::duplicatePhoto, p.photoId);
  }
  std::map<std::string_view, std::string_view> issuedNames;
  for (const auto& p : record.photos) issuedNames.emplace(p.photoId, p.originalFilename);
  for (const auto& p : doc.photos) {
    if (!issuedNames.contains(p.photoId)) return fail(F::unknownPhoto, p.photoId);
  }
  // By now the photos are distinct and all were issued, so a different count means that some are
  // missing. Two photos sent out of three issued give the detail "2 of 3".
  if (doc.photos.size() != static_cast<std::size_t>(record.photoCount())) {
    return fail(F::missingPhoto, std::to_string(doc.photos.size()) + " of " + std::to_string(record.photoCount()));
  }
  for (const auto& p : doc.photos) {
    // The lookup cannot throw, because an id that was not issued has already been returned as
    // unknownPhoto.
    if (issuedNames.at(p.photoId) != p.originalFilename) return fail(F::filenameMismatch, p.photoId);
  }
  // Written as i + 1 < size because size() - 1 would wrap around for an empty list. Comparing
  // neighbours is enough to prove the whole order.
  for (std::size_t i = 0; i + 1 < doc.photos.size(); ++i) {
    if (compareUtf16(doc.photos[i].photoId, doc.photos[i + 1].photoId) > 0) {
      return fail(F::invalidStructure, "photos are not in photo id order");
    }
  }
  for (const auto& p : doc.photos) {
    if (p.classification != "selected" && p.classification != "rejected") {
      return fail(F::unclassifiedPhoto, p.photoId);
    }
  }
  for (const auto& p : doc.photos) {
    // A photo may be marked as highlight or as creation but not both, and only if it is selected.
    if ((p.highlight || p.creation) && p.classification != "selected") {
      return fail(F::invalidMarks, "mark on a rejected photo " + p.photoId);
    }
    if (p.highlight && p.creation) return fail(F::invalidMarks, p.photoId);
  }
  return std::nullopt;
}

bool carriesPageData(const SubmissionPhotoV2& p) { return p.pageId || p.pageNumber || p.position; }

// Works in three passes: pages against photos, photos against pages, then the limits of each page.
// It relies on checkPhotos having run, so photo ids are unique and each photo is either selected
// or rejected.
std::optional<SelectionImportResult> checkPages(const SelectionSubmissionV2& doc, const IssuedPackageRecord& record) {
  using F = SelectionImportFailure;
  std::int64_t lower = 3;
  std::int64_t upper = 15;
  // The limits of the package replace the defaults only as a pair in the right order. A record
  // with only a minimum, or with minimum 10 and maximum 5, leaves 3 to 15 in force.
  if (record.sheetMin && record.sheetMax && *record.sheetMax >= *record.sheetMin) {
    lower = *record.sheetMin;
    upper = *record.sheetMax;
  }
  // Unlike the sheet limits, these two fall back to their default independently of each other.
  const std::int64_t highlightLimit = record.highlightMax.value_or(2);
  const std::int64_t creationLimit = record.creationMax.value_or(2);

  // Holds even when no photo is selected: a document that reaches this check needs at least one
  // page.
  if (doc.pages.empty()) return fail(F::invalidPages, "no pages");

  // The keys and pointers refer into the document, which must stay unchanged while the map is in
  // use.
  std::map<std::string_view, const SubmissionPhotoV2*> photos;
  for (const auto& p : doc.photos) photos.emplace(p.photoId, &p);

  std::set<std::int64_t> pageIds;
  std::set<std::string_view> placed;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    const SubmissionPageV2& page = doc.pages[i];
    if (!pageIds.insert(page.pageId).second) return fail(F::invalidPages, "page id repeated");
    // Numbers must follow the order of the list: the first page is 1, the second 2, without gaps.
    if (page.pageNumber != static_cast<std::int64_t>(i + 1)) {
      return fail(F::invalidPages, "page numbers are not 1..N in order");
    }
    for (std::size_t k = 0; k < page.photoIds.size(); ++k) {
      auto found = photos.find(page.photoIds[k]);
      if (found == photos.end()) return fail(F::invalidPages, "page lists an unknown photo");
      const SubmissionPhotoV2& photo = *found->second;
      if (photo.classification != "selected") return fail(F::invalidPages, "a rejected photo is on a page");
      // The set spans all pages, so this also catches a photo listed twice on the same page.
      if (!placed.insert(photo.photoId).second) return fail(F::invalidPages, "a photo is on two pages");
      // The placement is stored on both sides and must agree. The third photo of page 2 (k = 2)
      // must itself name that page's id, page number 2 and position 3.
      if (photo.pageId != page.pageId || photo.pageNumber != page.pageNumber ||
          photo.position != static_cast<std::int64_t>(k + 1)) {
        return fail(F::invalidPages, "photo and page disagree");
      }
    }
  }
  // The pass above sees only photos that some page lists. This one finds the reverse: a selected
  // photo that was never placed, or a rejected one that still claims a place.
  for (const auto& p : doc.photos) {
    if (p.classification == "selected" && !placed.contains(p.photoId)) {
      return fail(F::invalidPages, "a selected photo is on no page");
    }
    if (p.classification == "rejected" && carriesPageData(p)) {
      return fail(F::invalidPages, "a rejected photo carries page data");
    }
  }
  // Limits are checked only after pages and photos agree, so a broken arrangement is reported as
  // such and not as a wrong size.
  for (const SubmissionPageV2& page : doc.pages) {
    const auto count = static_cast<std::int64_t>(page.photoIds.size());
    const std::string number = std::to_string(page.pageNumber);
    if (count < lower || count > upper) {
      return fail(F::invalidSheetSize, "page " + number + ": " + std::to_string(count) + " photos, allowed " +
                                           std::to_string(lower) + ".." + std::to_string(upper));
    }
    std::int64_t highlights = 0;
    std::int64_t creations = 0;
    for (const std::string& id : page.photoIds) {
      // The lookup cannot throw, because the first pass has found each listed id in the map.
      const SubmissionPhotoV2& photo = *photos.at(id);
      highlights += photo.highlight ? 1 : 0;
      creations += photo.creation ? 1 : 0;
    }
    // Marks are counted page by page, not over the whole selection. With a limit of 2, two pages
    // with two highlights each pass, while one page with three fails.
    if (highlights > highlightLimit || creations > creationLimit) {
      return fail(F::invalidMarks, "page " + number + ": more marks than allowed");
    }
  }
  return std::nullopt;
}

}  // namespace

const std::string& importFailureMessage(SelectionImportFailure failure) {
  return failureTexts().at(static_cast<std::size_t>(failure)).message;
}

const char* importFailureName(SelectionImportFailure failure) {
  return failureTexts().at(static_cast<std::size_t>(failure)).name;
}

// Shared by the store and the local context, so both accept the same project ids as folder names.
bool isSafeProjectFolderName(std::string_view projectId) { return isSafeIdText(projectId); }

LocalProjectsImportContext::LocalProjectsImportContext(std::filesystem::path projectsRoot)
    : projectsRoot_(std::move(projectsRoot)) {}

bool LocalProjectsImportContext::hasProject(const std::string& projectId) const {
  if (!isSafeProjectFolderName(projectId)) return false;
  // A folder alone does not make a project; the local_project.json inside it does.
  return std::filesystem::exists(projectsRoot_ / projectId / "local_project.json");
}

std::optional<IssuedPackageRecord> LocalProjectsImportContext::issuedPackage(const std::string& projectId,
                                                                             const std::string& packageId) const {
  if (!isSafeProjectFolderName(projectId)) return std::nullopt;
  // An IssuedPackageException raised here is left to check, which reports it as localRecordDamaged
  // instead of a missing package.
  return IssuedPackageStore(projectsRoot_ / projectId).read(packageId);
}

std::vector<IssuedPackageRecord> LocalProjectsImportContext::issuedPackages(const std::string& projectId) const {
  if (!isSafeProjectFolderName(projectId)) return {};
  return IssuedPackageStore(projectsRoot_ / projectId).list();
}

SelectionImportValidator::SelectionImportValidator(std::shared_ptr<const SelectionImportContext> context,
                                                   std::uint64_t sizeLimit)
    : context_(std::move(context)), sizeLimit_(sizeLimit) {}

// Being noexcept, it would end the program if anything escaped. Building the detail text can
// itself throw, for example when memory runs out, so that step has its own try and the last resort
// is a result without detail.
SelectionImportResult SelectionImportValidator::validate(std::string_view bytes) const noexcept {
  try {
    return check(bytes);
  } catch (const std::exception& e) {
    try {
      return fail(SelectionImportFailure::invalidStructure, "unexpected: " + errorTypeName(e));
    } catch (...) {
    }
  } catch (...) {
  }
  SelectionImportResult result;
  result.failure = SelectionImportFailure::invalidStructure;
  return result;
}

SelectionImportResult SelectionImportValidator::check(std::string_view bytes) const {
  using F = SelectionImportFailure;
  if (bytes.size() > sizeLimit_) return fail(F::tooLarge, std::to_string(bytes.size()) + " bytes");
  if (!isValidUtf8(bytes)) return fail(F::notUtf8);
  Json value;
  try {
    value = parseJsonStrict(bytes);
  } catch (const JsonParseError&) {
    return fail(F::malformedJson);
  }

  std::optional<ParsedSubmission> parsed;
  try {
    parsed = SelectionSubmissionV2::parse(value);
  } catch (const SubmissionFormatException& e) {
    return fail(failureForFormatError(e, value), e.message());
  }
  // Comes before any lookup, so the ids below are used only when the content matches its declared
  // hash.
  if (!parsed->isIntact()) return fail(F::tampered);

  const SelectionSubmissionV2& doc = parsed->submission;
  if (!context_->hasProject(doc.projectId)) return fail(F::wrongProject, "project " + doc.projectId);

  std::optional<IssuedPackageRecord> record;
  try {
    record = context_->issuedPackage(doc.projectId, doc.packageId);
  } catch (const IssuedPackageException&) {
    return fail(F::localRecordDamaged, "package " + doc.packageId);
  }
  // importChecked answers wrongPackage with a search for an older package ZIP, so a damaged record
  // must keep its own failure above.
  if (!record || record->projectId != doc.projectId) return fail(F::wrongPackage, "package " + doc.packageId);

  if (doc.revision != record->revision) {
    // With revision 3 issued, a declared 2 is reported as oldRevision and a declared 4 as
    // revisionMismatch.
    return fail(doc.revision < record->revision ? F::oldRevision : F::revisionMismatch,
                "declared " + std::to_string(doc.revision) + ", issued " + std::to_string(record->revision));
  }
  // Starting from the record's own revision keeps the result valid if the list is empty. If the
  // selection and its package agree on 2 but another package has 3, the selection is still refused
  // as oldRevision.
  std::int64_t latest = record->revision;
  for (const IssuedPackageRecord& other : context_->issuedPackages(doc.projectId)) {
    latest = std::max(latest, other.revision);
  }
  if (record->revision < latest) {
    return fail(F::oldRevision,
                "package revision " + std::to_string(record->revision) + ", latest " + std::to_string(latest));
  }
  if (doc.manifestSha256 != record->manifestSha256) return fail(F::manifestMismatch);

  if (auto failure = checkPhotos(doc, *record)) return std::move(*failure);

  // In this mode the customer's file must not arrange pages, so page data in the list or on a
  // single photo is refused. Any other mode has to pass checkPages.
  if (doc.submissionMode == SubmissionMode::photographerFinish) {
    if (!doc.pages.empty() || std::any_of(doc.photos.begin(), doc.photos.end(), carriesPageData)) {
      return fail(F::pagesInPhotographerFinish);
    }
  } else if (auto failure = checkPages(doc, *record)) {
    return std::move(*failure);
  }

  SelectionImportResult success;
  // doc refers to the object moved from here, so it must not be read after this line.
  success.submission = std::move(parsed->submission);
  success.record = std::move(record);
  return success;
}

}  // namespace sorvia
