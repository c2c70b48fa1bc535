/*
 * Decides whether a plain package ZIP may be accepted, in one pass that runs from the ZIP's
 * directory to the signature, the manifest's content and finally the digests of the media files.
 * The signature is checked over the raw manifest bytes before they are parsed, and from then on
 * the manifest is the reference: project.json must repeat its values, and the photo files must
 * match its digests and paths. Faults that make further reading pointless throw at once. The
 * others gather in one list of problems, shared with the helper functions, which is turned into a
 * single exception at the end.
 */
#include "core/package/package_verification.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "core/package/package_zip.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "platform/platform.h"

namespace sorvia {

namespace {

bool isPhotoId(std::string_view text) { return isPrefixedHex(text, "p_", 16); }
// Digests are compared as text in step 13, so only one spelling, lowercase, is let through here.
bool isSha256Hex(std::string_view text) { return isLowerHex(text, 64); }

// The count covers all problems but only the first five are spelled out: seven problems give "(7
// problem(s)): " and five texts joined by "; ". The order in which checks run therefore decides
// what the user gets to read.
std::string failureText(const std::vector<std::string>& problems) {
  std::string text = "Package verification failed (" + std::to_string(problems.size()) + " problem(s)): ";
  for (std::size_t i = 0; i < problems.size() && i < 5; ++i) {
    if (i > 0) text += "; ";
    text += problems[i];
  }
  return text;
}

// Keys within an object are unique, so equal sizes plus every key being known means the two sets
// are the same. Both callers make sure the value is an object first.
bool hasExactlyMembers(const Json& object, const std::set<std::string>& names) {
  if (object.size() != names.size()) return false;
  for (const auto& [key, value] : object.items()) {
    if (names.count(key) == 0) return false;
  }
  return true;
}

// The type test must stay on the left: it keeps a text or a fraction from reaching the conversion.
bool isPositiveInteger(const Json& v) { return v.is_number_integer() && v.get<std::int64_t>() >= 1; }

const Json kAbsent;  // a null that stands for a missing member in comparisons

// The reference points into the given object or to the shared null, so it must not outlive the
// object. Callers need no separate test for a missing member, since null fails their type checks.
const Json& memberOrAbsent(const Json& object, std::string_view key) {
  const Json* m = findMember(object, key);
  return m != nullptr ? *m : kAbsent;
}

// Absent members differ from every value, even from JSON null.
bool differs(const Json& object, std::string_view key, const Json& expected) {
  const Json* m = findMember(object, key);
  return m == nullptr || *m != expected;
}

// Every limit may be left out, but the two page limits only together. Problems are added to the
// list and nothing is thrown, so the later steps still run.
void checkLimits(const Json& manifest, std::vector<std::string>& problems) {
  const Json* creation = findMember(manifest, "creation_max");
  if (creation != nullptr && !isPositiveInteger(*creation)) problems.push_back("manifest.json: invalid creation limit");
  const Json* highlight = findMember(manifest, "highlight_max");
  if (highlight != nullptr && !isPositiveInteger(*highlight)) {
    problems.push_back("manifest.json: invalid highlight limit");
  }
  const Json* sheetMin = findMember(manifest, "sheet_min");
  const Json* sheetMax = findMember(manifest, "sheet_max");
  bool bad = (sheetMin == nullptr) != (sheetMax == nullptr);
  if (sheetMin != nullptr && sheetMax != nullptr) {
    if (!sheetMin->is_number_integer() || !sheetMax->is_number_integer()) {
      bad = true;
    } else {
      const auto lo = sheetMin->get<std::int64_t>();
      const auto hi = sheetMax->get<std::int64_t>();
      // Equal bounds pass: 10 and 10 is a valid range, while 10 and 5, or 0 and 5, is not.
      bad = lo < 1 || hi < lo;
    }
  }
  if (bad) problems.push_back("manifest.json: invalid page limits");
}

// The expected values come from the signed manifest, which is how a file without a signature of
// its own gets tied to it. The manifest has no created_at, so that member is checked for its form
// alone.
void checkProjectJson(const std::string& bytes, const std::string& projectId, const std::string& packageId,
                      std::int64_t revision, std::int64_t photoCount, std::vector<std::string>& problems) {
  Json project;
  try {
    project = parseJsonStrict(bytes);
  } catch (const JsonParseError&) {
    problems.push_back("project.json is not valid JSON");
    return;
  }
  if (!project.is_object()) {
    problems.push_back("project.json must be an object");
    return;
  }
  static const std::set<std::string> kMembers = {"package_format_version", "project_id", "package_id",
                                                 "revision", "created_at", "photo_count"};
  // A missing member shows up twice, here and in its own comparison below, because an absent value
  // counts as different.
  if (!hasExactlyMembers(project, kMembers)) problems.push_back("project.json has unexpected or missing fields");
  if (differs(project, "package_format_version", Json(2))) problems.push_back("unsupported package_format_version");
  if (differs(project, "project_id", Json(projectId))) {
    problems.push_back("project.json project_id does not match signed manifest");
  }
  if (differs(project, "package_id", Json(packageId))) {
    problems.push_back("project.json package_id does not match signed manifest");
  }
  if (differs(project, "revision", Json(revision))) problems.push_back("project.json revision does not match signed manifest");
  if (differs(project, "photo_count", Json(photoCount))) {
    problems.push_back("project.json photo_count does not match signed manifest");
  }
  const Json& createdAt = memberOrAbsent(project, "created_at");
  if (!createdAt.is_string() || !parseIsoLenient(createdAt.get<std::string>())) {
    problems.push_back("project.json: invalid created_at");
  }
}

}  // namespace

PackageInfo verifyPackage(const std::filesystem::path& file, const std::string& expectedProjectId,
                          const TrustedKeys& trustedKeys, unsigned hashThreads) {
  // 1. The directory.
  std::optional<ZipReader> zip;
  try {
    // The optional lets the reader be built inside the try block and still live for the call
    // below. Only errors from opening the directory are reworded here.
    zip.emplace(file);
  } catch (const ZipError& e) {
    throw PackageException(std::string("Not a valid ZIP file: ") + e.what());
  }
  return verifyPackage(*zip, expectedProjectId, trustedKeys, hashThreads);
}

PackageInfo verifyPackage(const ZipContents& zip, const std::string& expectedProjectId, const TrustedKeys& trustedKeys,
                          unsigned hashThreads) {
  if (hashThreads == 0) hashThreads = std::min(8u, platform::logicalProcessorCount());

  // 2. Entry names.
  std::vector<std::string> problems;
  // Maps each usable name to its index in the directory, which is what reading and hashing take.
  // The separate list keeps the archive's order, so unexpected files are later reported in that
  // order and not alphabetically.
  std::map<std::string, std::size_t, std::less<>> accepted;
  std::vector<std::string> acceptedInOrder;
  for (std::size_t i = 0; i < zip.entries().size(); ++i) {
    const ZipEntry& e = zip.entries()[i];
    if (e.isDirectory) {
      problems.push_back("unexpected non-file entry: " + e.name);
    } else if (!isSafeZipEntryName(e.name)) {
      problems.push_back("unsafe entry name: " + e.name);
    } else if (accepted.count(e.name) != 0) {
      // The first entry of a name stays in use for the remaining checks, but the recorded problem
      // already rules the package out.
      problems.push_back("duplicate entry: " + e.name);
    } else {
      accepted.emplace(e.name, i);
      acceptedInOrder.push_back(e.name);
    }
  }

  // 3. The signed pair must be there.
  const auto manifestEntry = accepted.find("manifest.json");
  const auto sigEntry = accepted.find("manifest.sig");
  if (manifestEntry == accepted.end()) problems.push_back("missing manifest.json");
  if (sigEntry == accepted.end()) problems.push_back("missing manifest.sig (unsigned package)");
  // Thrown only after both lookups, so one message can name both missing files along with any bad
  // entry names found before.
  if (manifestEntry == accepted.end() || sigEntry == accepted.end()) throw PackageException(failureText(problems));

  // 4. The signature. Nothing unsigned is read beyond its bound.
  if (zip.entries()[sigEntry->second].size > kMaxSignatureFileBytes) {
    throw PackageException("Package signature check failed: manifest.sig is too large");
  }
  if (zip.entries()[manifestEntry->second].size > kMaxPackageManifestBytes) {
    throw PackageException("Package verification failed: manifest.json is too large");
  }
  // The same string is verified and then parsed, so the content judged below is exactly what the
  // signature covers.
  const std::string manifestBytes = zip.read(manifestEntry->second);
  const std::string sigBytes = zip.read(sigEntry->second);
  std::string keyId;
  try {
    keyId = verifyManifestSignature(manifestBytes, sigBytes, trustedKeys);
  } catch (const SigningException& e) {
    throw PackageException(std::string("Package signature check failed: ") + e.what());
  }

  // 5. The manifest's form.
  Json manifest;
  try {
    manifest = parseJsonStrict(manifestBytes);
  } catch (const JsonParseError&) {
    throw PackageException("Package verification failed: manifest.json is not valid JSON");
  }
  if (!manifest.is_object()) throw PackageException("Package verification failed: manifest.json must be an object");

  // 6. Limits.
  checkLimits(manifest, problems);

  // 7. Members.
  static const std::set<std::string> kRequired = {"schema_version", "project_id", "package_id",
                                                  "revision",       "photo_count", "photos"};
  static const std::set<std::string> kOptional = {"sheet_min", "sheet_max", "highlight_max", "creation_max"};
  // Unlike project.json, the manifest has optional members, so an exact match of the set won't do:
  // no unknown key may appear and no required one may be missing. All such faults share one
  // message.
  bool membersOk = true;
  for (const auto& [key, value] : manifest.items()) {
    if (kRequired.count(key) == 0 && kOptional.count(key) == 0) membersOk = false;
  }
  for (const std::string& key : kRequired) {
    if (findMember(manifest, key) == nullptr) membersOk = false;
  }
  if (differs(manifest, "schema_version", Json(2))) membersOk = false;
  if (!membersOk) problems.push_back("manifest.json: unsupported schema or unexpected fields");

  // 8. Identity.
  const Json& pid = memberOrAbsent(manifest, "project_id");
  const Json& kid = memberOrAbsent(manifest, "package_id");
  const Json& rev = memberOrAbsent(manifest, "revision");
  const Json& cnt = memberOrAbsent(manifest, "photo_count");
  // A value of the wrong type is replaced by one that cannot pass: empty text fails the id checks,
  // revision 0 is not 1, and -1 equals no array size. A photo_count written as the text "3" thus
  // becomes -1 and is reported as a mismatch even with three photos listed.
  const std::string projectId = pid.is_string() ? pid.get<std::string>() : "";
  const std::string packageId = kid.is_string() ? kid.get<std::string>() : "";
  const std::int64_t revision = rev.is_number_integer() ? rev.get<std::int64_t>() : 0;
  const std::int64_t photoCount = cnt.is_number_integer() ? cnt.get<std::int64_t>() : -1;
  if (projectId.empty()) problems.push_back("manifest.json: invalid project_id");
  // A valid signature doesn't show which project a package belongs to, so a properly signed
  // package of another project is turned away here.
  if (projectId != expectedProjectId) problems.push_back("project_id does not match expected project");
  if (!isPrefixedId(packageId, "pkg_")) problems.push_back("manifest.json: invalid package_id");
  if (revision != 1) problems.push_back("unsupported revision");

  // 9. project.json.
  const auto projectEntry = accepted.find("project.json");
  if (projectEntry == accepted.end()) {
    problems.push_back("missing project.json");
  } else if (zip.entries()[projectEntry->second].size > kMaxPackageProjectJsonBytes) {
    problems.push_back("project.json is too large");
  } else {
    checkProjectJson(zip.read(projectEntry->second), projectId, packageId, revision, photoCount, problems);
  }

  // 10. Photos.
  std::vector<std::string> referenced = {"project.json", "manifest.json", "manifest.sig"};
  std::vector<std::pair<std::string, std::string>> expectedHashes;  // name, digest
  const Json& photos = memberOrAbsent(manifest, "photos");
  if (!photos.is_array() || photos.empty()) {
    problems.push_back("manifest.json: no photos");
  } else {
    if (static_cast<std::int64_t>(photos.size()) != photoCount) {
      problems.push_back("photo_count does not match photos in signed manifest");
    }
    static const std::set<std::string> kPhotoMembers = {"photo_id",       "original_filename", "preview_path",
                                                        "thumbnail_path", "preview_sha256",    "thumbnail_sha256"};
    std::set<std::string> seen;
    for (const Json& photo : photos) {
      if (!photo.is_object() || !hasExactlyMembers(photo, kPhotoMembers)) {
        // A skipped entry adds nothing to the referenced names, so its files count as unexpected
        // in step 12. One malformed entry with both files present makes three problems.
        problems.push_back("manifest.json: malformed photo entry");
        continue;
      }
      // The lookup by key relies on the member check above having proved that all six exist. The
      // result is tested first in the next condition, so no other type is read as text.
      const bool allText = std::all_of(kPhotoMembers.begin(), kPhotoMembers.end(),
                                       [&](const std::string& k) { return photo.at(k).is_string(); });
      if (!allText || !isPhotoId(photo.at("photo_id").get<std::string>()) ||
          !isSha256Hex(photo.at("preview_sha256").get<std::string>()) ||
          !isSha256Hex(photo.at("thumbnail_sha256").get<std::string>())) {
        problems.push_back("manifest.json: invalid photo entry");
        continue;
      }
      const std::string id = photo.at("photo_id").get<std::string>();
      if (!seen.insert(id).second) {
        problems.push_back("duplicate photo_id: " + id);
        continue;
      }
      const std::string preview = photo.at("preview_path").get<std::string>();
      const std::string thumbnail = photo.at("thumbnail_path").get<std::string>();
      // Paths must follow from the id, so two photos can never share a file and no entry can point
      // at project.json or the signature.
      if (preview != "previews/" + id + ".jpg" || thumbnail != "thumbnails/" + id + ".jpg") {
        problems.push_back("unexpected media path for " + id);
        continue;
      }
      referenced.push_back(preview);
      referenced.push_back(thumbnail);
      expectedHashes.emplace_back(preview, photo.at("preview_sha256").get<std::string>());
      expectedHashes.emplace_back(thumbnail, photo.at("thumbnail_sha256").get<std::string>());
    }
  }

  // 11. Referenced but absent.
  for (std::size_t i = 3; i < referenced.size(); ++i) {
    // Starts after the three fixed names, whose absence steps 3 and 9 have already dealt with.
    if (accepted.count(referenced[i]) == 0) problems.push_back("missing referenced file: " + referenced[i]);
  }

  // 12. Present but not referenced.
  const std::set<std::string> referencedSet(referenced.begin(), referenced.end());
  for (const std::string& name : acceptedInOrder) {
    // Leaves no file in the package that the manifest doesn't account for.
    if (referencedSet.count(name) == 0) problems.push_back("unexpected file: " + name);
  }

  // 13. Content digests.
  std::vector<std::size_t> indices;
  std::vector<const std::pair<std::string, std::string>*> checked;
  for (const auto& expected : expectedHashes) {
    const auto it = accepted.find(expected.first);
    // Absent files were reported in step 11. The two lists grow together, so position k means the
    // same file in both: if the second of three files is absent, actual[1] is the digest of the
    // third. The pointers stay valid because expectedHashes no longer changes.
    if (it == accepted.end()) continue;
    indices.push_back(it->second);
    checked.push_back(&expected);
  }
  // Runs even when problems are already known, so the final count includes digest mismatches.
  const std::vector<std::string> actual = zip.hashEntries(indices, hashThreads);
  for (std::size_t k = 0; k < checked.size(); ++k) {
    if (actual[k] != checked[k]->second) problems.push_back("hash mismatch: " + checked[k]->first);
  }

  // 14.
  if (!problems.empty()) throw PackageException(failureText(problems));
  // Reached only with an empty list, so the project id equals the expected one, the revision is 1
  // and photoCount is the real number of photos, at least one.
  return PackageInfo{projectId, packageId, revision, photoCount, keyId};
}

}  // namespace sorvia
