#include "core/package/package.h"

#include <algorithm>
#include <map>

#include "core/package/crypto/access_code.h"
#include "core/package/crypto/package_cipher.h"
#include "core/package/issued_packages.h"
#include "core/photos/manifest.h"
#include "core/package/package_zip.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "core/util/parallel.h"
#include "platform/platform.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

// Reading, hashing and compressing are spread over a few workers; the rest is sequential.
unsigned workerCount() { return std::min(4u, platform::logicalProcessorCount()); }

// The local check holds up everything after it, and only the key derivation runs beside it:
// it reads and hashes on all the other processors, up to eight.
unsigned checkWorkerCount() { return std::max(1u, std::min(8u, platform::logicalProcessorCount()) - 1); }

// The package's order of photos: by photo id, in plain character-code order.
std::vector<ProcessedPhoto> sortedByPhotoId(std::vector<ProcessedPhoto> photos) {
  std::sort(photos.begin(), photos.end(),
            [](const ProcessedPhoto& a, const ProcessedPhoto& b) { return a.photo.photoId < b.photo.photoId; });
  return photos;
}

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

fs::path withSuffix(const fs::path& path, const char* suffix) {
  fs::path out = path;
  out += suffix;
  return out;
}

// What reading each derivative of the inventory found, preview then thumbnail per entry;
// nothing for a missing file. The writer takes the digests from here instead of hashing the
// same bytes again.
using Derivatives = std::vector<std::optional<ZipSourceDigest>>;

Derivatives readDerivatives(const fs::path& projectDir, const std::vector<ProcessedPhoto>& entries) {
  Derivatives found(entries.size() * 2);
  const unsigned workers = checkWorkerCount();
  std::vector<ByteBuffer> buffers(workers);
  parallelFor(found.size(), workers, [&](std::size_t k, unsigned worker) {
    const ProcessedPhoto& e = entries[k / 2];
    const fs::path file = projectDir / utf8ToPath(k % 2 == 0 ? e.previewPath : e.thumbnailPath);
    if (entryKind(file) == EntryKind::file) found[k] = digestSourceFile(file, buffers[worker]);
  });
  return found;
}

Derivatives checkLocalData(const fs::path& projectDir, const std::vector<ProcessedPhoto>& entries) {
  Derivatives found = readDerivatives(projectDir, entries);
  std::vector<std::string> problems;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const ProcessedPhoto& e = entries[k / 2];
    const std::string& path = k % 2 == 0 ? e.previewPath : e.thumbnailPath;
    const std::string& expected = k % 2 == 0 ? e.previewSha256 : e.thumbnailSha256;
    if (!found[k]) {
      problems.push_back("missing file: " + path);
    } else if (found[k]->sha256 != expected) {
      problems.push_back("hash mismatch: " + path);
    }
  }
  if (!problems.empty()) {
    throw PackageException("Local project data is incomplete (" + std::to_string(problems.size()) +
                           " problem(s)); regenerate previews. First: " + problems.front());
  }
  return found;
}

void removeIfPresent(const fs::path& file) {
  try {
    removeFile(file);
  } catch (const fs::filesystem_error&) {
  }
}

}  // namespace

std::string generatePackageId() { return generatePrefixedId("pkg_"); }

std::string packageFileNameFor(std::string_view packageId, std::string_view projectId) {
  std::string shortId;
  if (packageId.rfind("pkg_", 0) == 0 && packageId.size() >= 12) {
    shortId = std::string(packageId.substr(4, 8));
  } else {
    for (char c : packageId) {
      if (isAsciiAlnum(c)) shortId.push_back(c);
    }
  }
  return std::string(projectId) + "_r1_" + shortId + ".qvet";
}

fs::path packagesDirectory(const fs::path& projectsRoot, std::string_view projectId) {
  return projectsRoot / utf8ToPath(projectId) / "packages";
}

std::string buildProjectJson(std::string_view projectId, std::string_view packageId, Timestamp createdAt,
                             std::int64_t photoCount) {
  Json j = Json::object();
  j["package_format_version"] = 2;
  j["project_id"] = projectId;
  j["package_id"] = packageId;
  j["revision"] = 1;
  j["created_at"] = formatIsoMillis(createdAt);
  j["photo_count"] = photoCount;
  return toCompactJson(j);
}

std::string buildPackageManifest(std::string_view projectId, std::string_view packageId, const PackageLimits& limits,
                                 const std::vector<ProcessedPhoto>& photos) {
  Json j = Json::object();
  j["schema_version"] = 2;
  j["project_id"] = projectId;
  j["package_id"] = packageId;
  j["revision"] = 1;
  j["photo_count"] = static_cast<std::int64_t>(photos.size());
  j["sheet_min"] = limits.sheetMin;
  j["sheet_max"] = limits.sheetMax;
  j["highlight_max"] = limits.highlightMax;
  j["creation_max"] = limits.creationMax;
  Json list = Json::array();
  for (const ProcessedPhoto& p : photos) {
    Json e = Json::object();
    e["photo_id"] = p.photo.photoId;
    e["original_filename"] = p.photo.originalFilename;
    e["preview_path"] = p.previewPath;
    e["thumbnail_path"] = p.thumbnailPath;
    e["preview_sha256"] = p.previewSha256;
    e["thumbnail_sha256"] = p.thumbnailSha256;
    list.push_back(std::move(e));
  }
  j["photos"] = std::move(list);
  return toCompactJson(j);
}

PackageResult createPackage(const std::string& accessCode, const PackageLimits& limits, const std::string& projectId,
                            const fs::path& projectsRoot, ManifestSigner& signer, const PackageStepHook& hook) {
  const fs::path projectDir = projectsRoot / utf8ToPath(projectId);

  // 1, 2. The inventory and its files.
  const std::vector<ProcessedPhoto> entries = readManifestEntries(projectDir).inOrder();
  if (entries.empty()) throw PackageException("No processed photos found. Generate previews first.");
  // The container's key is derived beside the check: neither needs the other, and each takes a
  // while. A failing check is what the caller hears of.
  QvetSalt salt{};
  QvetNoncePrefix noncePrefix{};
  drawQvetSaltAndPrefix(salt, noncePrefix);
  std::optional<QvetKeyGuard> key;
  Derivatives derivatives;
  runWorkers(2, [&](unsigned worker) {
    if (worker == 0) {
      derivatives = checkLocalData(projectDir, entries);
    } else {
      key.emplace(deriveQvetKey(accessCode, salt));
    }
  });
  std::map<std::string, const std::optional<ZipSourceDigest>*> derivativeOf;
  for (std::size_t k = 0; k < derivatives.size(); ++k) {
    const ProcessedPhoto& e = entries[k / 2];
    derivativeOf.emplace(k % 2 == 0 ? e.previewPath : e.thumbnailPath, &derivatives[k]);
  }

  // 3, 4.
  const std::string packageId = generatePackageId();
  const Timestamp createdAt = systemNow();
  const std::vector<ProcessedPhoto> sorted = sortedByPhotoId(entries);
  const std::string projectJson =
      buildProjectJson(projectId, packageId, createdAt, static_cast<std::int64_t>(entries.size()));
  const std::string manifest = buildPackageManifest(projectId, packageId, limits, sorted);

  // 5. Sign, and check the signature before anything is written.
  const ManifestSignature signature = signer.sign(manifest, packageId, projectId);
  const std::string sigBytes = signature.toFileBytes();
  verifyManifestSignature(manifest, sigBytes, trustedPublicKeys());

  // 6, 7.
  const fs::path folder = packagesDirectory(projectsRoot, projectId);
  createDirectoriesDurably(folder);
  const std::string fileName = packageFileNameFor(packageId, projectId);
  const fs::path finalPath = folder / utf8ToPath(fileName);
  auto step = [&](std::string_view name) {
    if (hook) hook(PackageStep{name, finalPath, packageId});
  };
  step("prepare");
  if (entryKind(finalPath)) {
    throw PackageException("A package named " + fileName + " already exists and is never overwritten.");
  }
  const fs::path qvetTmp = withSuffix(finalPath, ".tmp");
  const fs::path zipTmp = withSuffix(finalPath, ".zip.tmp");
  removeFile(qvetTmp);
  removeFile(zipTmp);
  // Every creation has a name of its own, so an earlier one that was killed left its working
  // files under another name.
  removeUnfinishedPackageFiles(projectsRoot, projectId);

  // 8.
  IssuedPackageStore store(projectDir);
  bool recorded = false;
  PackageInfo info;
  IssuedPackageRecord record;
  try {
    step("zip");
    std::vector<ZipSource> zipEntries = {
        {"project.json", projectJson, std::nullopt},
        {"manifest.json", manifest, std::nullopt},
        {"manifest.sig", sigBytes, std::nullopt},
    };
    for (const ProcessedPhoto& p : sorted) {
      for (const std::string* path : {&p.previewPath, &p.thumbnailPath}) {
        zipEntries.push_back({*path, {}, projectDir / utf8ToPath(*path), *derivativeOf.at(*path)});
      }
    }
    // The ZIP goes straight into the container; the container stays unfinished, and is deleted
    // on a failure, until the ZIP has passed its verification.
    QvetStreamWriter sealer(key->key, salt, noncePrefix, qvetTmp);
    const WrittenZip zip = writeDeflatedZip(
        [&](std::string_view bytes) { sealer.write(bytes.data(), bytes.size()); }, zipEntries, workerCount());

    step("verify");
    info = verifyPackage(zip, projectId, trustedPublicKeys(), workerCount());

    step("encrypt");
    const QvetWritten container = sealer.finish();
    // The record must never name a container that a power loss could take back.
    syncPath(folder);

    step("record");
    record.projectId = projectId;
    record.packageId = packageId;
    record.revision = info.revision;
    record.manifestSha256 = sha256Hex(manifest);
    record.signingKeyId = signature.keyId;
    record.packageFilename = fileName;
    // The digest and size of the bytes written, which are the file's bytes.
    record.packageSha256 = container.sha256;
    record.packageBytes = static_cast<std::int64_t>(container.bytes);
    record.createdAt = createdAt;
    record.sheetMin = limits.sheetMin;
    record.sheetMax = limits.sheetMax;
    record.highlightMax = limits.highlightMax;
    record.creationMax = limits.creationMax;
    for (const ProcessedPhoto& p : sorted) {
      record.photos.push_back({p.photo.photoId, p.photo.originalFilename, p.photo.relativeSourcePath, p.photo.fileSize});
    }
    record.origin = IssuedPackageOrigin::created;
    try {
      store.create(record);
    } catch (const IssuedPackageException& e) {
      throw PackageException("The package was not issued: " + e.message() + ".");
    }
    recorded = true;

    step("rename");
    // Never over a file that appeared meanwhile: a package is never overwritten.
    renameNoReplace(qvetTmp, finalPath);
  } catch (...) {
    removeIfPresent(qvetTmp);
    removeIfPresent(zipTmp);
    if (recorded) store.rollback(packageId);
    throw;
  }

  // The package is issued now and nothing below undoes it: a failure to flush its name
  // reaches the caller, and one to read its size must not deny it.
  syncPath(folder);
  step("done");
  std::int64_t bytes = record.packageBytes;
  try {
    if (const auto status = fileStatus(finalPath, true)) bytes = static_cast<std::int64_t>(status->size);
  } catch (const fs::filesystem_error&) {
  }
  return PackageResult{pathToUtf8(finalPath), bytes, info};
}

PackageResult createPackageInIsolate(std::optional<std::string> token, const PackageLimits& limits,
                                     const std::string& projectId, const fs::path& projectsRoot,
                                     const SigningAddresses& addresses) {
  // Copies only: the worker shares nothing with the caller but its result.
  return runOnWorker([token, limits, projectId, projectsRoot, addresses] {
    HttpManifestSigner signer = token ? HttpManifestSigner(addresses.apiBaseUrl, token)
                                      : HttpManifestSigner(addresses.developmentUrl, std::nullopt);
    const std::string code =
        AccessCodeStore::forProjectDirectory(projectsRoot / utf8ToPath(projectId)).loadOrCreate();
    return createPackage(code, limits, projectId, projectsRoot, signer);
  });
}

std::optional<fs::path> latestPackageFile(const fs::path& projectsRoot, std::string_view projectId) {
  const fs::path folder = packagesDirectory(projectsRoot, projectId);
  if (!entryKind(folder)) return std::nullopt;
  const std::string prefix = std::string(projectId) + "_r";
  auto endsWith = [](const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  std::optional<fs::path> best;
  std::chrono::system_clock::time_point bestTime{};
  for (const DirEntry& e : listDirectory(folder)) {
    if (e.kind != EntryKind::file || e.name.rfind(prefix, 0) != 0) continue;
    if (!endsWith(e.name, ".zip") && !endsWith(e.name, ".qvet")) continue;
    const auto status = fileStatus(e.path, true);
    if (!status) {
      throw fs::filesystem_error("cannot read the modification time", e.path,
                                 std::make_error_code(std::errc::no_such_file_or_directory));
    }
    const auto time = status->modified;
    if (!best || time > bestTime) {
      best = e.path;
      bestTime = time;
    }
  }
  return best;
}

int removeUnfinishedPackageFiles(const fs::path& projectsRoot, std::string_view projectId) {
  const fs::path folder = packagesDirectory(projectsRoot, projectId);
  std::vector<DirEntry> listed;
  try {
    if (entryKind(folder) != EntryKind::directory) return 0;
    listed = listDirectory(folder);
  } catch (const fs::filesystem_error&) {
    return 0;
  }
  const std::string prefix = std::string(projectId) + "_r";
  std::vector<std::string> unfinished;  // package names that never got their file
  int removed = 0;
  for (const DirEntry& e : listed) {
    if (e.kind != EntryKind::file || !e.name.starts_with(prefix)) continue;
    std::string name = e.name;
    for (const std::string_view suffix : {std::string_view(".zip.tmp"), std::string_view(".tmp")}) {
      if (name.ends_with(suffix)) {
        name.resize(name.size() - suffix.size());
        break;
      }
    }
    if (name == e.name) continue;
    try {
      if (!entryKind(folder / utf8ToPath(name))) unfinished.push_back(name);
      if (removeFile(e.path)) ++removed;
    } catch (const fs::filesystem_error&) {
      // It stays for the next time.
    }
  }
  if (unfinished.empty()) return removed;
  const IssuedPackageStore store(projectsRoot / utf8ToPath(projectId));
  try {
    for (const IssuedPackageRecord& record : store.list()) {
      if (record.origin != IssuedPackageOrigin::created) continue;
      if (std::find(unfinished.begin(), unfinished.end(), record.packageFilename) == unfinished.end()) continue;
      // A kill between the record and the rename: the package never took its name.
      if (!entryKind(folder / utf8ToPath(record.packageFilename))) store.rollback(record.packageId);
    }
  } catch (const std::exception&) {
    // The records are read again next time; a package creation goes on regardless.
  }
  return removed;
}

std::optional<IssuedPackageState> issuedPackageState(const fs::path& projectsRoot, std::string_view projectId,
                                                     const fs::path& packageFile, const PackageLimits& limits,
                                                     const std::vector<ProcessedPhoto>& entries) {
  const std::string fileName = pathToUtf8(packageFile.filename());
  const IssuedPackageStore store(projectsRoot / utf8ToPath(projectId));
  for (const IssuedPackageRecord& record : store.list()) {
    if (record.packageFilename != fileName || record.origin != IssuedPackageOrigin::created) continue;
    const std::string manifest = buildPackageManifest(projectId, record.packageId, limits, sortedByPhotoId(entries));
    return IssuedPackageState{record.photoCount(), sha256Hex(manifest) == record.manifestSha256};
  }
  return std::nullopt;
}

}  // namespace sorvia
