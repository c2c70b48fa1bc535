/*
 * Builds the JSON of issued-package records, parses it back and keeps one file per package in the
 * project's issued_packages folder. Writing goes from toBodyJson through recordSha256 to toJson,
 * and create gives the result its file name once. Reading goes the other way: read loads the
 * bytes, and fromJson checks the shape, rebuilds the record and recomputes the seal from it, so
 * writer and parser must change together. The store holds nothing but the project folder; list
 * builds on read, and rollback takes a record away again.
 */
#include "core/package/issued_packages.h"

#include <algorithm>
#include <set>

#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "core/util/ids.h"
#include "core/util/text.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

// The exact member set of a record. The order here is not used, as fromJson only looks the names
// up, but a new member has to be added here, in toBodyJson and in fromJson, or freshly written
// records no longer parse.
const char* const kKeys[] = {"schema_version", "project_id",     "package_id",    "revision",      "manifest_sha256",
                             "signing_key_id", "package_filename", "package_sha256", "package_bytes", "created_at",
                             "photo_count",    "sheet_min",      "sheet_max",     "highlight_max", "creation_max",
                             "origin",         "photos",         "record_sha256"};

// fileFor turns the id into a file name, so this check also decides which names the store can
// read, write or remove.
bool isPackageId(std::string_view id) { return isPrefixedId(id, "pkg_"); }

bool isPhotoId(std::string_view id) { return isPrefixedHex(id, "p_", 16); }

bool isProjectIdText(std::string_view id) { return isSafeIdText(id); }

bool isNonEmptyString(const Json& v) { return v.is_string() && !v.get<std::string>().empty(); }

// Removes a file when it is there, ignoring the file system's failures.
void removeQuietly(const fs::path& file) {
  // Only file system errors stop here; rollback has to catch whatever else is thrown.
  try {
    removeFile(file);
  } catch (const fs::filesystem_error&) {
  }
}

// An absent limit is written as null instead of being left out, because fromJson insists on every
// key being present.
Json limitJson(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// A limit member: null, or an integer of at least 1.
bool readLimit(const Json& v, std::optional<std::int64_t>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  // Zero is refused, not read as "no limit"; only null means that.
  if (!v.is_number_integer() || v.get<std::int64_t>() < 1) return false;
  out = v.get<std::int64_t>();
  return true;
}

// Accepts exactly the members that belong to the schema. A version 1 photo with source_size fails
// on the unknown key, and a version 2 photo without it has 3 members instead of 4 and fails on the
// count.
std::optional<IssuedPhoto> parsePhoto(const Json& v, int schema) {
  if (!v.is_object()) return std::nullopt;
  for (const auto& [key, value] : v.items()) {
    const bool known = key == "photo_id" || key == "original_filename" || key == "relative_source_path" ||
                       (schema == 2 && key == "source_size");
    if (!known) return std::nullopt;
  }
  // All keys are known by now and none can occur twice, so the right count proves that none is
  // missing; the at() calls below depend on that.
  if (v.size() != (schema == 2 ? 4u : 3u)) return std::nullopt;
  const Json& id = v.at("photo_id");
  const Json& name = v.at("original_filename");
  const Json& path = v.at("relative_source_path");
  if (!id.is_string() || !isPhotoId(id.get<std::string>())) return std::nullopt;
  if (!isNonEmptyString(name) || !isNonEmptyString(path)) return std::nullopt;
  IssuedPhoto photo{id.get<std::string>(), name.get<std::string>(), path.get<std::string>(), std::nullopt};
  if (schema == 2) {
    const Json& size = v.at("source_size");
    // A size of 0 is accepted, unlike the limits and package_bytes, which start at 1.
    if (!size.is_number_integer() || size.get<std::int64_t>() < 0) return std::nullopt;
    photo.sourceSize = size.get<std::int64_t>();
  }
  return photo;
}

// Both separators are refused on every platform, so a name cannot contain a folder in either
// notation.
bool isBareFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// The folder name at the end of a path, with trailing separators dropped first: "/data/p1/"
// becomes "/data/p1", the last separator is at 5, and the result is "p1". The loop leaves at least
// one character, so "/" stays as it is and yields an empty name.
std::string lastComponent(const fs::path& dir) {
  std::string text = pathToUtf8(dir);
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  const auto cut = text.find_last_of("/\\");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

// These texts are part of the sealed body, so changing one would make the existing records that
// carry it unreadable.
std::string_view issuedPackageOriginWire(IssuedPackageOrigin origin) {
  return origin == IssuedPackageOrigin::created ? "created" : "backfilled_legacy";
}

std::optional<IssuedPackageOrigin> parseIssuedPackageOrigin(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text == "created") return IssuedPackageOrigin::created;
  if (text == "backfilled_legacy") return IssuedPackageOrigin::backfilledLegacy;
  return std::nullopt;
}

Json IssuedPhoto::toJson() const {
  Json j = Json::object();
  j["photo_id"] = photoId;
  j["original_filename"] = originalFilename;
  j["relative_source_path"] = relativeSourcePath;
  // The member is left out rather than written as null, since parsePhoto goes by the member count.
  if (sourceSize) j["source_size"] = *sourceSize;
  return j;
}

int IssuedPackageRecord::schemaVersion() const {
  // all_of is true for an empty list, hence the separate test for photos below.
  const bool allSized =
      std::all_of(photos.begin(), photos.end(), [](const IssuedPhoto& p) { return p.sourceSize.has_value(); });
  return !photos.empty() && allSized ? 2 : 1;
}

// Everything placed here is covered by the seal, and fromJson calls this again on the parsed
// record. Each value must therefore survive the trip through the file unchanged, or the recomputed
// hash differs and the record counts as damaged.
Json IssuedPackageRecord::toBodyJson() const {
  Json j = Json::object();
  j["schema_version"] = schemaVersion();
  j["project_id"] = projectId;
  j["package_id"] = packageId;
  j["revision"] = revision;
  j["manifest_sha256"] = manifestSha256;
  j["signing_key_id"] = signingKeyId;
  j["package_filename"] = packageFilename;
  j["package_sha256"] = packageSha256;
  j["package_bytes"] = packageBytes;
  j["created_at"] = formatIsoMillis(createdAt);
  j["photo_count"] = photoCount();
  j["sheet_min"] = limitJson(sheetMin);
  j["sheet_max"] = limitJson(sheetMax);
  j["highlight_max"] = limitJson(highlightMax);
  j["creation_max"] = limitJson(creationMax);
  j["origin"] = issuedPackageOriginWire(origin);
  // Array order counts in the hash; fromJson keeps the order of the file, so the list is written
  // as it stands and not sorted here.
  Json list = Json::array();
  for (const IssuedPhoto& p : photos) list.push_back(p.toJson());
  j["photos"] = std::move(list);
  return j;
}

// The hash is taken over the body alone, because a record cannot contain a hash of itself.
std::string IssuedPackageRecord::recordSha256() const { return canonicalSha256(toBodyJson()); }

Json IssuedPackageRecord::toJson() const {
  Json j = toBodyJson();
  j["record_sha256"] = recordSha256();
  return j;
}

// Presence and types are checked before values are taken, so a malformed record ends in an empty
// result. The seal comes last because it is computed from the finished record.
std::optional<IssuedPackageRecord> IssuedPackageRecord::fromJson(const Json& v) {
  // 1. Exactly the 18 keys.
  if (!v.is_object() || v.size() != std::size(kKeys)) return std::nullopt;
  // With the size already equal to the number of keys, finding each one also rules out extra
  // members.
  for (const char* key : kKeys) {
    if (findMember(v, key) == nullptr) return std::nullopt;
  }
  // 2.
  const Json& schema = v.at("schema_version");
  if (!schema.is_number_integer() || (schema.get<std::int64_t>() != 1 && schema.get<std::int64_t>() != 2)) {
    return std::nullopt;
  }
  // The version the file claims. Photos are parsed under it, and afterwards it must match the one
  // the parsed record derives: a file that claims 2 but lists no photos derives 1 and is refused.
  const int schemaVersion = static_cast<int>(schema.get<std::int64_t>());
  // 3.
  const Json& projectId = v.at("project_id");
  const Json& packageId = v.at("package_id");
  if (!projectId.is_string() || !isProjectIdText(projectId.get<std::string>())) return std::nullopt;
  if (!packageId.is_string() || !isPackageId(packageId.get<std::string>())) return std::nullopt;
  for (const char* key : {"manifest_sha256", "package_sha256", "record_sha256"}) {
    const Json& h = v.at(key);
    if (!h.is_string() || !isLowerHex(h.get<std::string>(), 64)) return std::nullopt;
  }
  // 4.
  const Json& revision = v.at("revision");
  const Json& bytes = v.at("package_bytes");
  const Json& count = v.at("photo_count");
  const Json& fileName = v.at("package_filename");
  const Json& createdAt = v.at("created_at");
  const Json& photos = v.at("photos");
  if (!revision.is_number_integer() || revision.get<std::int64_t>() <= 0) return std::nullopt;
  if (!bytes.is_number_integer() || bytes.get<std::int64_t>() <= 0) return std::nullopt;
  // No range test is needed: a negative count cannot equal the array size it is compared with
  // below.
  if (!count.is_number_integer()) return std::nullopt;
  if (!isNonEmptyString(v.at("signing_key_id"))) return std::nullopt;
  if (!fileName.is_string() || !isBareFileName(fileName.get<std::string>())) return std::nullopt;
  if (!createdAt.is_string()) return std::nullopt;
  const auto origin = parseIssuedPackageOrigin(v.at("origin"));
  if (!origin) return std::nullopt;
  if (!photos.is_array() || static_cast<std::int64_t>(photos.size()) != count.get<std::int64_t>()) return std::nullopt;
  // 5.
  const auto created = parseIsoLenient(createdAt.get<std::string>());
  if (!created) return std::nullopt;

  IssuedPackageRecord r;
  r.projectId = projectId.get<std::string>();
  r.packageId = packageId.get<std::string>();
  r.revision = revision.get<std::int64_t>();
  r.manifestSha256 = v.at("manifest_sha256").get<std::string>();
  r.signingKeyId = v.at("signing_key_id").get<std::string>();
  r.packageFilename = fileName.get<std::string>();
  r.packageSha256 = v.at("package_sha256").get<std::string>();
  r.packageBytes = bytes.get<std::int64_t>();
  r.createdAt = *created;
  r.origin = *origin;
  // 6.
  std::set<std::string> seen;
  for (const Json& p : photos) {
    auto photo = parsePhoto(p, schemaVersion);
    // insert reports false for an id already seen, so a repeated photo spoils the whole record
    // instead of being merged.
    if (!photo || !seen.insert(photo->photoId).second) return std::nullopt;
    r.photos.push_back(std::move(*photo));
  }
  // 7.
  if (!readLimit(v.at("sheet_min"), r.sheetMin) || !readLimit(v.at("sheet_max"), r.sheetMax) ||
      !readLimit(v.at("highlight_max"), r.highlightMax) || !readLimit(v.at("creation_max"), r.creationMax)) {
    return std::nullopt;
  }
  // 8, 9.
  if (r.schemaVersion() != schemaVersion) return std::nullopt;
  // The seal is checked against a body rebuilt from the parsed fields, not against the text of the
  // file, so the layout of the JSON has no influence on it.
  if (r.recordSha256() != v.at("record_sha256").get<std::string>()) return std::nullopt;
  return r;
}

std::string_view issuedPackageFailureName(IssuedPackageFailure failure) {
  switch (failure) {
    case IssuedPackageFailure::alreadyIssued: return "alreadyIssued";
    case IssuedPackageFailure::corrupt: return "corrupt";
    case IssuedPackageFailure::storage: return "storage";
  }
  // Reached only by a value outside the enumeration.
  return "unknown";
}

// The base class is initialised first and copies the message into what(); only then may message be
// moved into the member.
IssuedPackageException::IssuedPackageException(IssuedPackageFailure failure, std::string message)
    : std::runtime_error("IssuedPackageException(" + std::string(issuedPackageFailureName(failure)) + ": " + message +
                         ")"),
      failure_(failure),
      message_(std::move(message)) {}

IssuedPackageStore::IssuedPackageStore(fs::path projectDir) : projectDir_(std::move(projectDir)) {}

fs::path IssuedPackageStore::directory() const { return projectDir_ / "issued_packages"; }

fs::path IssuedPackageStore::fileFor(std::string_view packageId) const {
  // Checked before the path is built, so no other text reaches the file system as a name.
  if (!isPackageId(packageId)) throw std::invalid_argument("packageId: not a package id");
  return directory() / (std::string(packageId) + ".json");
}

// A missing file is an ordinary answer, while unreadable bytes, bad UTF-8, bad JSON and a broken
// rule all end as corrupt, so callers have one failure to handle.
std::optional<IssuedPackageRecord> IssuedPackageStore::read(std::string_view packageId) const {
  const fs::path file = fileFor(packageId);
  if (!entryKind(file)) return std::nullopt;
  std::string bytes;
  try {
    bytes = readFileBytes(file);
  } catch (const fs::filesystem_error&) {
    throw IssuedPackageException(IssuedPackageFailure::corrupt, "could not be read");
  }
  if (!isValidUtf8(bytes)) throw IssuedPackageException(IssuedPackageFailure::corrupt, "could not be read");
  Json value;
  try {
    value = parseJsonStrict(bytes);
  } catch (const JsonParseError&) {
    throw IssuedPackageException(IssuedPackageFailure::corrupt, "not valid JSON");
  }
  auto record = IssuedPackageRecord::fromJson(value);
  // The seal alone does not tie a record to its place. A record copied to another package's file
  // name or into another project folder still has a matching hash, but its own ids give it away
  // here.
  if (!record || record->packageId != packageId || record->projectId != lastComponent(projectDir_)) {
    throw IssuedPackageException(IssuedPackageFailure::corrupt, "invalid or edited record");
  }
  return record;
}

std::vector<IssuedPackageRecord> IssuedPackageStore::list() const {
  std::vector<IssuedPackageRecord> records;
  // A project that has issued nothing may have no folder yet; create makes it.
  if (!entryKind(directory())) return records;
  for (const DirEntry& entry : listDirectory(directory())) {
    if (entry.kind != EntryKind::file) continue;
    constexpr std::string_view ext = ".json";
    // The length test comes first because the subtraction would wrap around for a name shorter
    // than the extension. It also drops a file called just ".json".
    if (entry.name.size() <= ext.size() || entry.name.compare(entry.name.size() - ext.size(), ext.size(), ext) != 0) {
      continue;
    }
    const std::string id = entry.name.substr(0, entry.name.size() - ext.size());
    // Needed before read: fileFor throws std::invalid_argument for any other name, which the
    // handler below does not catch, so one stray file would end the whole listing.
    if (!isPackageId(id)) continue;
    try {
      // Empty when the file has gone since the folder was listed.
      if (auto record = read(id)) records.push_back(std::move(*record));
    } catch (const IssuedPackageException&) {
      // a damaged record is skipped, never repaired
    }
  }
  std::sort(records.begin(), records.end(), [](const IssuedPackageRecord& a, const IssuedPackageRecord& b) {
    if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
    // Breaks ties between equal times, so the result does not depend on the order in which the
    // folder is listed.
    return a.packageId < b.packageId;
  });
  return records;
}

// Leaves an existing entry alone whatever it holds, even a damaged record, and reports it as
// alreadyIssued.
void IssuedPackageStore::create(const IssuedPackageRecord& record) const {
  const fs::path file = fileFor(record.packageId);
  const IssuedPackageException alreadyIssued(IssuedPackageFailure::alreadyIssued,
                                             "package " + record.packageId + " was already issued");
  try {
    createDirectoriesDurably(directory());
  } catch (const fs::filesystem_error&) {
    throw IssuedPackageException(IssuedPackageFailure::storage, "could not create the issued-package record");
  }
  // The record is complete and flushed before it takes its name, which it never takes from
  // another: a crash leaves the whole record or none, and of two writers one gets the name.
  bool created = false;
  try {
    created = createFileOnce(file, toPrettyJson(record.toJson(), false));
  } catch (const std::exception&) {
    // A failed write while something holds the name is reported as a taken name; only with the
    // name still free is it a storage failure.
    if (entryKind(file)) throw alreadyIssued;
    throw IssuedPackageException(IssuedPackageFailure::storage, "could not write the issued-package record");
  }
  // No exception but nothing created: the name was taken already.
  if (!created) throw alreadyIssued;
}

// Does not look into the record, so a damaged one is removed as well. The outer handler also
// swallows the std::invalid_argument of fileFor, which would otherwise end the program, as the
// method is noexcept.
void IssuedPackageStore::rollback(std::string_view packageId) const noexcept {
  try {
    removeQuietly(fileFor(packageId));
  } catch (...) {
  }
}

}  // namespace sorvia
