/*
 * Takes the bytes of a submission through to a read-only folder on disk and reads such folders
 * back. SelectionImportStore::import turns filesystem errors into a result and leaves the work to
 * importChecked, which looks for a stored copy of the submission id, validates, writes both files
 * into a staging folder and renames that folder into place. This code gives a folder its final
 * name only by that rename, so a taken name is treated as an existing import and never written to
 * again. loadSelection is the shared way back from disk for repeats, for the check after writing
 * and for list.
 */
#include "core/selection/import_store.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/package/legacy_backfill.h"
#include "core/package/package_verification.h"
#include "core/package/package_zip.h"
#include "core/selection/error_type_name.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/text.h"
#include "platform/platform.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSubmissionFile = "submission.json";
constexpr std::string_view kRecordFile = "import_record.json";
// Lies inside the selections folder, next to the final folders, so the last step is a rename
// between neighbours. The leading dot keeps list from taking it for a submission.
constexpr std::string_view kStagingFolder = ".staging";

struct StatusText {
  const char* name;
  const char* message;
};

// Indexed by the numeric value of SelectionImportStatus, so the rows must keep the order of that
// enum. A new status needs a row here and a larger array size both here and in
// importStatusMessage.
constexpr std::array<StatusText, 6> kStatusTexts = {{
    {"imported", "The selection was imported."},
    {"alreadyImported", "This selection was already imported."},
    {"conflict",
     "A different selection with the same identifier was already imported. The earlier one has been kept."},
    {"rejected", "The selection was not imported."},
    {"packageNotMatchable",
     "This computer can't match the selection to the package that was sent, because the project has changed "
     "since. The selection was not imported."},
    {"storageFailed", "The selection couldn't be saved on this computer. Nothing was imported."},
}};

SelectionImportStoreResult withStatus(SelectionImportStatus status, std::optional<std::string> detail = std::nullopt) {
  SelectionImportStoreResult result;
  result.status = status;
  result.detail = std::move(detail);
  return result;
}

// Rejection is the one status that carries a failure code beside the optional detail.
SelectionImportStoreResult rejected(SelectionImportFailure failure, std::optional<std::string> detail) {
  SelectionImportStoreResult result = withStatus(SelectionImportStatus::rejected, std::move(detail));
  result.failure = failure;
  return result;
}

bool entryExists(const fs::path& path) { return entryKind(path).has_value(); }

// The ids needed to find an earlier import, or the package it was made from, before the bytes have
// passed validation.
struct Identity {
  std::string submissionId;
  std::string projectId;
  std::string packageId;
};

// Who the bytes claim to be, read without validating anything else.
std::optional<Identity> peekIdentity(std::string_view bytes) {
  try {
    if (!isValidUtf8(bytes)) return std::nullopt;
    Json value = parseJsonStrict(bytes);
    const Json* submission = findMember(value, "submission_id");
    const Json* project = findMember(value, "project_id");
    const Json* package = findMember(value, "package_id");
    if (!submission || !project || !package || !submission->is_string() || !project->is_string() ||
        !package->is_string()) {
      return std::nullopt;
    }
    Identity id{submission->get<std::string>(), project->get<std::string>(), package->get<std::string>()};
    // The ids go on to directoryFor, which throws std::invalid_argument for malformed ones, and
    // import catches only filesystem errors. Refusing them here lets the validator give the answer
    // instead.
    if (!isPrefixedId(id.submissionId, "sub_") || !isSafeProjectFolderName(id.projectId) ||
        !isPrefixedId(id.packageId, "pkg_")) {
      return std::nullopt;
    }
    return id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The stored folder of a submission, or nothing when any part of it does not load.
std::optional<ImportedSelection> loadSelection(const fs::path& folder) noexcept {
  try {
    std::optional<ImportRecord> record = ImportRecord::fromJson(parseJsonStrict(readFileBytes(folder / kRecordFile)));
    std::string bytes = readFileBytes(folder / kSubmissionFile);
    if (!record) return std::nullopt;
    if (!isValidUtf8(bytes)) return std::nullopt;
    ParsedSubmission parsed = SelectionSubmissionV2::parseText(bytes);
    // Folder name, record and submission must agree on the id, so a folder copied or renamed to
    // another name does not load.
    if (parsed.submission.submissionId != record->submissionId ||
        pathToUtf8(folder.filename()) != record->submissionId) {
      return std::nullopt;
    }
    // A hash mismatch does not hide the selection. It is returned with intact set to false, which
    // list passes on and importChecked treats as a failed write.
    bool intact = parsed.isIntact() && sha256Hex(bytes) == record->sourceSha256;
    return ImportedSelection{std::move(*record), std::move(parsed.submission), intact};
  } catch (...) {
    return std::nullopt;
  }
}

// A submission id that is already stored: the same bytes are a repeat, other bytes a
// conflict. Nothing stored is touched either way.
SelectionImportStoreResult existingImport(const fs::path& folder, std::string_view bytes) {
  std::string stored;
  try {
    stored = readFileBytes(folder / kSubmissionFile);
  } catch (const fs::filesystem_error&) {
    // Without the stored bytes there is no telling a repeat from a different selection, so the
    // cautious answer is a conflict.
    return withStatus(SelectionImportStatus::conflict, "an existing import is unreadable; it was left untouched");
  }
  if (stored != bytes) return withStatus(SelectionImportStatus::conflict, "same submission id, different bytes");
  SelectionImportStoreResult result = withStatus(SelectionImportStatus::alreadyImported);
  // The status rests on the equal bytes alone. The selection stays empty if the folder does not
  // load, for example because its record is damaged.
  result.selection = loadSelection(folder);
  return result;
}

// Runs while another error or result is already on its way out, so it must not throw. A folder it
// cannot remove stays below the staging folder, where list does not look.
void discardStaging(const fs::path& folder) noexcept {
  try {
    if (!entryExists(folder)) return;
    // The files were marked read-only when written, and some platforms refuse to delete such
    // files.
    SelectionImportStore::makeTreeWritable(folder);
    removeTree(folder);
  } catch (...) {
  }
}

// Takes the lowest digit first and puts each new one in front: 1295 gives 35 and then 35 again, so
// "zz". The loop body runs before its test so that 0 yields "0" and not an empty text.
std::string base36(std::uint32_t value) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.insert(out.begin(), digits[value % 36]);
    value /= 36;
  } while (value != 0);
  return out;
}

// Never writes over an existing file. The refusal is raised as a filesystem error so that
// importChecked reports it as storageFailed, and the read-only mark is set only once the content
// is in place.
void writeReadOnlyFile(const fs::path& file, std::string_view bytes) {
  if (!createFileOnce(file, bytes)) {
    throw fs::filesystem_error("cannot create file", file, std::make_error_code(std::errc::file_exists));
  }
  platform::setReadOnly(file, true);
}

// The package id declared by the project.json entry of a plain ZIP package; nothing on any
// error.
std::optional<std::string> packageIdOfZip(const fs::path& file) noexcept {
  try {
    ZipReader zip(file);
    std::string text;  // a missing entry, or one larger than a package holds, reads as no JSON
    auto index = zip.find("project.json");
    // The size is checked before the read, so an oversized project.json is not loaded into memory.
    if (index && zip.entries()[*index].size <= kMaxPackageProjectJsonBytes) text = zip.read(*index);
    Json value = parseJsonStrict(text);
    const Json* id = findMember(value, "package_id");
    if (id && id->is_string()) return id->get<std::string>();
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

const std::string& importStatusMessage(SelectionImportStatus status) {
  // Built once on the first call, because the function returns a reference and the table holds
  // plain character pointers.
  static const std::array<std::string, 6> messages = [] {
    std::array<std::string, 6> m;
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = kStatusTexts[i].message;
    return m;
  }();
  return messages.at(static_cast<std::size_t>(status));
}

const char* importStatusName(SelectionImportStatus status) {
  return kStatusTexts.at(static_cast<std::size_t>(status)).name;
}

// fromJson accepts exactly these keys. A key added here but not there would make the record just
// written fail to load, and the import would end as storageFailed.
Json ImportRecord::toJson() const {
  Json o = Json::object();
  o["schema_version"] = 1;
  o["submission_id"] = submissionId;
  o["imported_at"] = formatIsoMillis(importedAt);
  o["source_filename"] = sourceFilename;
  o["source_sha256"] = sourceSha256;
  o["source_bytes"] = sourceBytes;
  o["project_id"] = projectId;
  o["package_id"] = packageId;
  o["revision"] = revision;
  o["package_origin"] = std::string(issuedPackageOriginWire(packageOrigin));
  o["validator_version"] = validatorVersion;
  return o;
}

std::optional<ImportRecord> ImportRecord::fromJson(const Json& value) noexcept {
  try {
    static constexpr std::array<std::string_view, 11> keys = {
        "schema_version", "submission_id", "imported_at", "source_filename", "source_sha256",   "source_bytes",
        "project_id",     "package_id",    "revision",    "package_origin",  "validator_version"};
    // An equal count together with the presence of each key leaves no room for an unknown extra
    // key.
    if (!value.is_object() || value.size() != keys.size()) return std::nullopt;
    for (std::string_view key : keys) {
      if (!value.contains(key)) return std::nullopt;
    }
    auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
      const Json& v = value[std::string(key)];
      if (!v.is_number_integer()) return std::nullopt;
      // Converting a larger unsigned value would wrap: 9223372036854775808 would come out as
      // -9223372036854775808.
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
      }
      return v.get<std::int64_t>();
    };
    // Returns a pointer into the JSON value, which avoids a copy and uses null for a member that
    // is not a string.
    auto text = [&](std::string_view key) -> const std::string* {
      const Json& v = value[std::string(key)];
      return v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
    };

    // An empty optional also differs from 1, so a version that is not an integer is refused by the
    // same test.
    if (integer("schema_version") != 1) return std::nullopt;
    ImportRecord r;
    const std::string* s = text("submission_id");
    if (!s || !isPrefixedId(*s, "sub_")) return std::nullopt;
    r.submissionId = *s;
    s = text("imported_at");
    if (!s) return std::nullopt;
    auto importedAt = parseIsoLenient(*s);
    if (!importedAt) return std::nullopt;
    r.importedAt = *importedAt;
    s = text("source_filename");
    if (!s) return std::nullopt;
    r.sourceFilename = *s;
    s = text("source_sha256");
    if (!s || !isLowerHex(*s, 64)) return std::nullopt;
    r.sourceSha256 = *s;
    auto bytes = integer("source_bytes");
    if (!bytes || *bytes < 0) return std::nullopt;
    r.sourceBytes = *bytes;
    s = text("project_id");
    if (!s) return std::nullopt;
    r.projectId = *s;
    s = text("package_id");
    if (!s) return std::nullopt;
    r.packageId = *s;
    auto revision = integer("revision");
    auto validatorVersion = integer("validator_version");
    if (!revision || !validatorVersion) return std::nullopt;
    r.revision = *revision;
    r.validatorVersion = *validatorVersion;
    auto origin = parseIssuedPackageOrigin(value["package_origin"]);
    if (!origin) return std::nullopt;
    r.packageOrigin = *origin;
    return r;
  } catch (...) {
    return std::nullopt;
  }
}

std::string cleanedSourceFilename(std::string_view sourceFilename) {
  std::string name = toValidUtf8(sourceFilename);
  // Both slash styles are handled on every platform: "C:\in\a.json" becomes "C:/in/a.json" and
  // then "a.json". A name ending in a slash leaves nothing and falls back to "selection.json".
  std::replace(name.begin(), name.end(), '\\', '/');
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  std::erase_if(name, [](char c) {
    // Where char is signed, the bytes of a multi-byte character are negative. Without the cast
    // they would count as below 0x20 and be removed.
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
  name = cutUtf16(name, 200);
  return name.empty() ? "selection.json" : name;
}

SelectionImportStore::SelectionImportStore(fs::path projectsRoot, SelectionImportValidator validator, Clock clock)
    : projectsRoot_(std::move(projectsRoot)), validator_(std::move(validator)), clock_(std::move(clock)) {}

SelectionImportStore SelectionImportStore::forProjectsRoot(const fs::path& projectsRoot) {
  return SelectionImportStore(
      projectsRoot,
      SelectionImportValidator(std::make_shared<LocalProjectsImportContext>(projectsRoot),
                               SelectionImportValidator::kSizeLimit),
      systemNow);
}

fs::path SelectionImportStore::directoryFor(const std::string& projectId, const std::string& submissionId) const {
  // Both ids become path components, so they are checked before anything is joined.
  if (!isSafeProjectFolderName(projectId)) throw std::invalid_argument("projectId: not a project folder name");
  if (!isPrefixedId(submissionId, "sub_")) throw std::invalid_argument("submissionId: not a submission id");
  return projectsRoot_ / projectId / "selections" / submissionId;
}

// Each step has its own catch, so one entry that cannot be changed does not stop the others. The
// folder is unlocked before its content is listed, and entries that are neither file nor directory
// are skipped.
void SelectionImportStore::makeTreeWritable(const fs::path& folder) noexcept {
  try {
    platform::setReadOnly(folder, false);
  } catch (...) {
  }
  try {
    for (const DirEntry& entry : listDirectory(folder)) {
      if (entry.kind == EntryKind::directory) {
        makeTreeWritable(entry.path);
      } else if (entry.kind == EntryKind::file) {
        try {
          platform::setReadOnly(entry.path, false);
        } catch (...) {
        }
      }
    }
  } catch (...) {
  }
}

// Catches what fails outside the writing steps, such as listing the packages folder. The writing
// steps have their own handlers in importChecked, because they must also clear the staging folder.
SelectionImportStoreResult SelectionImportStore::import(std::string_view bytes, const std::string& projectId,
                                                        const std::string& sourceFilename) const {
  try {
    return importChecked(bytes, projectId, sourceFilename);
  } catch (const fs::filesystem_error& e) {
    return withStatus(SelectionImportStatus::storageFailed, e.what());
  }
}

SelectionImportStoreResult SelectionImportStore::importChecked(std::string_view bytes, const std::string& projectId,
                                                               const std::string& sourceFilename) const {
  // The validator has a size limit too, but peekIdentity parses the bytes before it runs, so the
  // limit has to hold here first.
  if (bytes.size() > SelectionImportValidator::kSizeLimit) {
    return rejected(SelectionImportFailure::tooLarge, std::nullopt);
  }

  const std::optional<Identity> identity = peekIdentity(bytes);
  const bool ownProject = identity && identity->projectId == projectId;
  // Looking for a stored copy before validating lets a repeat be answered as alreadyImported even
  // after a newer package was issued, when the validator would answer oldRevision.
  if (ownProject) {
    fs::path known = directoryFor(projectId, identity->submissionId);
    if (entryExists(known)) return existingImport(known, bytes);
  }

  SelectionImportResult validation = validator_.validate(bytes);
  // The validator found no issued record for the package. legacyPackageSearch may be able to
  // supply one from a ZIP in the project. If it returns a reason, matching is hopeless; otherwise
  // the second validation decides, and it fails as before if nothing changed.
  if (validation.failure == SelectionImportFailure::wrongPackage && ownProject) {
    if (auto reason = legacyPackageSearch(projectId, identity->packageId)) {
      return withStatus(SelectionImportStatus::packageNotMatchable, std::move(*reason));
    }
    validation = validator_.validate(bytes);
  }
  if (!validation.succeeded()) return rejected(*validation.failure, std::move(validation.detail));

  const SelectionSubmissionV2& doc = *validation.submission;
  // The validator accepts any project found under the root, so the comparison with the open
  // project has to be made here.
  if (doc.projectId != projectId) {
    return rejected(SelectionImportFailure::wrongProject, "belongs to another project than the open one");
  }
  const fs::path finalFolder = directoryFor(projectId, doc.submissionId);
  // A second look, because another import may have stored this id while validation and the package
  // search were running.
  if (entryExists(finalFolder)) return existingImport(finalFolder, bytes);

  ImportRecord record;
  record.submissionId = doc.submissionId;
  record.importedAt = clock_();
  record.sourceFilename = cleanedSourceFilename(sourceFilename);
  record.sourceSha256 = sha256Hex(bytes);
  record.sourceBytes = static_cast<std::int64_t>(bytes.size());
  record.projectId = doc.projectId;
  record.packageId = doc.packageId;
  record.revision = doc.revision;
  // A successful check fills submission and record together, so the record can be dereferenced
  // here.
  record.packageOrigin = validation.record->origin;
  record.validatorVersion = 1;
  const std::string recordText = toPrettyJson(record.toJson(), false);

  // The random suffix, at most six base-36 digits for values below 2^30, keeps two attempts at the
  // same submission apart. Should they still meet, writeReadOnlyFile refuses the second file.
  const fs::path staging = finalFolder.parent_path() / kStagingFolder /
                           (doc.submissionId + "_" + base36(secureRandomBelow(1u << 30)));
  try {
    createDirectoriesDurably(staging);
    writeReadOnlyFile(staging / kSubmissionFile, bytes);
    writeReadOnlyFile(staging / kRecordFile, recordText);
    // Synced ahead of the rename, so that the entries of the folder reach the disk before the
    // final name can lead to it.
    syncPath(staging);

    // Linux renames over an empty folder, so the final name is checked before and the
    // rename itself refuses to replace anything.
    if (entryExists(finalFolder)) {
      discardStaging(staging);
      return existingImport(finalFolder, bytes);
    }
    try {
      renameNoReplace(staging, finalFolder);
    } catch (const fs::filesystem_error&) {
      discardStaging(staging);
      // If the name is now taken, another import won the race and its content decides between
      // repeat and conflict. Otherwise the error goes on to the outer handler, where discarding
      // again does nothing once the staging folder is gone.
      if (entryExists(finalFolder)) return existingImport(finalFolder, bytes);
      throw;
    }
    // The rename leaves one folder and enters another: both hold it only once both are synced.
    syncPath(finalFolder.parent_path());
    syncPath(staging.parent_path());
  } catch (const fs::filesystem_error& e) {
    discardStaging(staging);
    return withStatus(SelectionImportStatus::storageFailed, e.what());
  } catch (const std::exception& e) {
    discardStaging(staging);
    // Errors from outside the filesystem are reported by type name, not by their message.
    return withStatus(SelectionImportStatus::storageFailed, errorTypeName(e));
  }

  // The result is built from what is on disk, not from the document in memory, so success means
  // that both files could be read and the hashes agree.
  std::optional<ImportedSelection> stored = loadSelection(finalFolder);
  if (!stored || !stored->intact) return withStatus(SelectionImportStatus::storageFailed, "read-back check failed");
  SelectionImportStoreResult result = withStatus(SelectionImportStatus::imported);
  result.selection = std::move(stored);
  return result;
}

// Returns a reason only if at least one ZIP carries the package id and all such ZIPs turned out
// not matchable; the first non-empty reason wins. Nothing means the caller should validate again:
// no ZIP was found, or one had another outcome.
std::optional<std::string> SelectionImportStore::legacyPackageSearch(const std::string& projectId,
                                                                     const std::string& packageId) const {
  const fs::path packages = projectsRoot_ / projectId / "packages";
  if (!entryExists(packages)) return std::nullopt;
  bool tried = false;
  std::optional<std::string> reason;
  for (const DirEntry& entry : listDirectory(packages)) {
    if (entry.kind != EntryKind::file || entry.path.extension() != ".zip") continue;
    // An empty optional never equals an id, so a ZIP that cannot be read is passed over.
    if (packageIdOfZip(entry.path) != packageId) continue;
    tried = true;
    LegacyBackfillOutcome outcome = backfillLegacyPackage(projectId, projectsRoot_, trustedPublicKeys(), entry.path);
    if (outcome.status != LegacyBackfillStatus::notMatchable) return std::nullopt;
    if (!reason && !outcome.reason.empty()) reason = outcome.reason;
  }
  if (!tried) return std::nullopt;
  return reason.value_or("the package cannot be matched");
}

std::vector<ImportedSelection> SelectionImportStore::list(const std::string& projectId) const {
  if (!isSafeProjectFolderName(projectId)) return {};
  const fs::path folder = projectsRoot_ / projectId / "selections";
  if (!entryExists(folder)) return {};
  std::vector<ImportedSelection> out;
  for (const DirEntry& entry : listDirectory(folder)) {
    if (entry.kind != EntryKind::directory || entry.name.starts_with(".") || !isPrefixedId(entry.name, "sub_")) {
      continue;
    }
    // Folders that do not load are left out silently, while those with a hash mismatch stay in
    // with intact set to false.
    if (auto selection = loadSelection(entry.path)) out.push_back(std::move(*selection));
  }
  std::sort(out.begin(), out.end(), [](const ImportedSelection& a, const ImportedSelection& b) {
    if (a.record.importedAt != b.record.importedAt) return a.record.importedAt < b.record.importedAt;
    // Imports from the same instant are ordered by id, so the result does not depend on the order
    // of the directory listing.
    return compareUtf16(a.record.submissionId, b.record.submissionId) < 0;
  });
  return out;
}

}  // namespace sorvia
