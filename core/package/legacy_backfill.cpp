/*
 * Writes the missing issued record for a package file that already exists. The package is verified
 * first, then its manifest is compared with the project's local photos, and only when ids and
 * names agree is a record assembled from both and handed to the issued-package store. Checks that
 * fail return a reason and write nothing. The order matters: verification supplies the package id
 * under which an existing record is looked up, and the package is flushed to disk before the
 * record is created.
 */
#include "core/package/legacy_backfill.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/package/issued_packages.h"
#include "core/photos/manifest.h"
#include "core/package/package_verification.h"
#include "core/package/package_zip.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/json.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

LegacyBackfillOutcome refuse(std::string reason) {
  return {LegacyBackfillStatus::notMatchable, std::move(reason)};
}

// A missing, null, non-integer or non-positive limit becomes "no limit". Passing a 0 through would
// write a record that the strict parser refuses to read back.
std::optional<std::int64_t> positiveLimit(const Json& manifest, std::string_view key) {
  const Json* v = findMember(manifest, key);
  if (v == nullptr || !v->is_number_integer() || v->get<std::int64_t>() < 1) return std::nullopt;
  return v->get<std::int64_t>();
}

// The status of a file that must be there, links followed.
platform::FileStatus statusOf(const fs::path& file) {
  auto status = fileStatus(file, true);
  if (!status) {
    throw fs::filesystem_error("cannot read status", file, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return *status;
}

// Stands in as the creation time when the archive gives none.
Timestamp modifiedAt(const fs::path& file) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(statusOf(file).modified);
}

struct ArchiveContent {
  Json manifest;
  std::optional<Timestamp> createdAt;  // from project.json, when it holds a usable one
};

// Any failure while opening, reading or parsing gives an empty result, which the caller turns into
// a refusal.
std::optional<ArchiveContent> readArchive(const fs::path& file) {
  try {
    ZipReader zip(file);
    ArchiveContent content;
    const auto manifestIndex = zip.find("manifest.json");
    // A missing manifest is parsed as empty text, which is not a JSON document, so it ends in the
    // same refusal as a broken one.
    content.manifest = parseJsonStrict(manifestIndex ? zip.read(*manifestIndex) : std::string());
    if (!content.manifest.is_object()) return std::nullopt;
    // project.json may be absent or lack a usable time, which just leaves createdAt empty. If it
    // is there but does not parse, the whole archive is refused.
    if (const auto projectIndex = zip.find("project.json")) {
      const Json project = parseJsonStrict(zip.read(*projectIndex));
      const Json* created = project.is_object() ? findMember(project, "created_at") : nullptr;
      if (created != nullptr && created->is_string()) content.createdAt = parseIsoLenient(created->get<std::string>());
    }
    return content;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

LegacyBackfillOutcome backfillLegacyPackage(const std::string& projectId, const fs::path& projectsRoot,
                                            const TrustedKeys& trustedKeys, const fs::path& packageFile) {
  const fs::path projectDir = projectsRoot / utf8ToPath(projectId);

  // 1. Verify.
  PackageInfo info;
  // Only a PackageException has its message passed on in the reason; other failures get the
  // general wording.
  try {
    info = verifyPackage(packageFile, projectId, trustedKeys);
  } catch (const PackageException& e) {
    return refuse("the package does not verify: " + e.message());
  } catch (const std::exception&) {
    return refuse("the package does not verify");
  }

  // 2. An existing record.
  IssuedPackageStore store(projectDir);
  try {
    if (store.read(info.packageId)) return {LegacyBackfillStatus::alreadyRecorded, ""};
  } catch (const IssuedPackageException&) {
    // The damaged record stays where it is: it is neither replaced nor taken for a valid one.
    return refuse("a damaged record already exists for this package");
  }

  // 3. The archive's manifest and creation time.
  const auto content = readArchive(packageFile);
  if (!content) return refuse("the package manifest could not be read");

  // 4. The package inventory, in manifest order.
  std::vector<std::string> order;
  // Names by photo id. The map also supplies the ascending order for the record, while order keeps
  // the sequence of the manifest for the comparison.
  std::map<std::string, std::string> names;
  const Json* photos = findMember(content->manifest, "photos");
  if (photos != nullptr && photos->is_array()) {
    for (const Json& p : *photos) {
      if (!p.is_object()) continue;
      const Json* id = findMember(p, "photo_id");
      const Json* name = findMember(p, "original_filename");
      // Skipping an unusable entry does not hide it, as the names collected are then compared with
      // the verified photo count.
      if (id == nullptr || name == nullptr || !id->is_string() || !name->is_string()) continue;
      const std::string key = id->get<std::string>();
      // A repeated id enters order once. Of three entries with two sharing an id, names holds 2,
      // so a verified count of 3 is refused below.
      if (names.count(key) == 0) order.push_back(key);
      names[key] = name->get<std::string>();
    }
  }
  if (names.empty() || static_cast<std::int64_t>(names.size()) != info.photoCount) {
    return refuse("the package inventory could not be read");
  }

  // 5, 6. The project's photos must be the packaged ones, under the same names.
  const ManifestEntries local = readManifestEntries(projectDir);
  // Equal counts, together with the loop below finding every packaged id locally, mean that both
  // sides hold the same photos; without this test, extra local photos would go unnoticed.
  if (local.size() != names.size()) {
    return refuse("local project data lists " + std::to_string(local.size()) + " photos, the package has " +
                  std::to_string(names.size()));
  }
  for (const std::string& id : order) {
    const ProcessedPhoto* entry = local.find(id);
    if (entry == nullptr) return refuse("a packaged photo is unknown to the local project data");
    // The key is sure to exist, since order and names were filled together.
    if (entry->photo.originalFilename != names[id]) return refuse("a packaged photo has a different file name locally");
  }

  // 7.
  IssuedPackageRecord record;
  record.projectId = projectId;
  record.packageId = info.packageId;
  record.revision = info.revision;
  {
    ZipReader zip(packageFile);
    // Hashes the manifest bytes as stored, not the parsed JSON, because writing it out again could
    // change the text. readArchive has already found the entry, so the lookup is dereferenced
    // directly.
    record.manifestSha256 = sha256Hex(zip.read(*zip.find("manifest.json")));
  }
  record.signingKeyId = info.signingKeyId;
  record.packageFilename = pathToUtf8(packageFile.filename());
  record.packageSha256 = sha256OfFile(packageFile);
  record.packageBytes = static_cast<std::int64_t>(statusOf(packageFile).size);
  // The archive's own time comes first; a file's modification time can change when it is copied.
  record.createdAt = content->createdAt ? *content->createdAt : modifiedAt(packageFile);
  record.sheetMin = positiveLimit(content->manifest, "sheet_min");
  record.sheetMax = positiveLimit(content->manifest, "sheet_max");
  record.highlightMax = positiveLimit(content->manifest, "highlight_max");
  record.creationMax = positiveLimit(content->manifest, "creation_max");
  for (const auto& [id, name] : names) {  // std::map: ascending photo id
    // Cannot be null: every id in names passed the comparison above. The path and size come from
    // the local data, while id and name are those of the archive.
    const ProcessedPhoto* entry = local.find(id);
    record.photos.push_back({id, name, entry->photo.relativeSourcePath, entry->photo.fileSize});
  }
  record.origin = IssuedPackageOrigin::backfilledLegacy;

  // 8. The record must never name a package that a power loss could take back.
  syncPath(packageFile);
  // The folder is flushed too, because the file's name is stored there and not in the file.
  syncPath(packageFile.parent_path());
  try {
    store.create(record);
  } catch (const IssuedPackageException& e) {
    // Another writer may have created the record since step 2. It is read again so that success is
    // reported only for a record that parses; a damaged one throws from here to the caller.
    if (e.failure() == IssuedPackageFailure::alreadyIssued && store.read(info.packageId)) {
      return {LegacyBackfillStatus::alreadyRecorded, ""};
    }
    return refuse("the record could not be written");
  }
  return {LegacyBackfillStatus::recorded, ""};
}

}  // namespace sorvia
