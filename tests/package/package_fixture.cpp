/*
 * Builds the inputs of the package tests. ProjectFixture fills a temporary project folder with
 * derivative files and photo records, and writeInventory then turns those records into the local
 * manifest. samplePackage works in memory instead: it returns a consistent PackageParts that a
 * test may edit before writePackage serializes, signs and zips it. forgedEntries turns the same
 * parts into entries for tests that must also falsify ZIP headers. Signing comes after the edits,
 * so a changed manifest still carries a matching signature unless an override replaces it.
 */
#include "tests/package/package_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "core/photos/manifest.h"
#include "core/util/hash.h"
#include "core/util/ids.h"

namespace sorvia::test {

ProjectFixture::ProjectFixture() : projectId(generatePrefixedId("prj_")) {
  std::filesystem::create_directories(dir());
}

// The returned reference points into the photos vector, so a later addPhoto may reallocate and
// leave it dangling. Copy what must outlive the next call.
const ProcessedPhoto& ProjectFixture::addPhoto(const std::string& relativePath, std::int64_t size) {
  ProcessedPhoto p;
  p.photo.photoId = photoIdForRelativePath(relativePath);
  // "day1/IMG_0001.jpg" gives "IMG_0001.jpg"; a path without a slash is its own filename.
  const auto slash = relativePath.find_last_of('/');
  p.photo.originalFilename = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
  p.photo.relativeSourcePath = relativePath;
  p.photo.fileSize = size;
  p.previewPath = "previews/" + p.photo.photoId + ".jpg";
  p.thumbnailPath = "thumbnails/" + p.photo.photoId + ".jpg";
  // The path is part of both texts, so different photos get different digests.
  const std::string preview = "preview of " + relativePath + std::string(3000, 'p');
  const std::string thumb = "thumb of " + relativePath;
  writeFile(dir() / p.previewPath, preview);
  writeFile(dir() / p.thumbnailPath, thumb);
  p.previewSha256 = sha256Hex(preview);
  p.thumbnailSha256 = sha256Hex(thumb);
  photos.push_back(p);
  return photos.back();
}

void ProjectFixture::writeInventory() const { writeManifest(photos, dir()); }

PackageParts samplePackage(const std::string& projectId, int photos) {
  PackageParts parts;
  const std::string packageId = "pkg_" + std::string(32, 'a');
  parts.project = Json::object();
  parts.project["package_format_version"] = 2;
  parts.project["project_id"] = projectId;
  parts.project["package_id"] = packageId;
  parts.project["revision"] = 1;
  parts.project["created_at"] = "2025-03-01T09:30:00.000Z";
  parts.project["photo_count"] = photos;
  parts.manifest = Json::object();
  parts.manifest["schema_version"] = 2;
  parts.manifest["project_id"] = projectId;
  parts.manifest["package_id"] = packageId;
  parts.manifest["revision"] = 1;
  parts.manifest["photo_count"] = photos;
  parts.manifest["sheet_min"] = 2;
  parts.manifest["sheet_max"] = 10;
  parts.manifest["highlight_max"] = 3;
  parts.manifest["creation_max"] = 4;
  Json list = Json::array();
  for (int i = 0; i < photos; ++i) {
    char id[32];
    // Ids count from 1: i = 0 gives p_0000000000000001, 18 characters plus the terminator, which
    // fits the buffer.
    std::snprintf(id, sizeof id, "p_%016x", i + 1);
    const std::string preview = "preview-" + std::to_string(i);
    const std::string thumb = "thumb-" + std::to_string(i);
    Json e = Json::object();
    e["photo_id"] = id;
    e["original_filename"] = "IMG_" + std::to_string(i) + ".jpg";
    e["preview_path"] = std::string("previews/") + id + ".jpg";
    e["thumbnail_path"] = std::string("thumbnails/") + id + ".jpg";
    e["preview_sha256"] = sha256Hex(preview);
    e["thumbnail_sha256"] = sha256Hex(thumb);
    list.push_back(e);
    // Each photo adds its preview, then its thumbnail. Tests rely on this order: media[0] is the
    // first preview and media.back() the last thumbnail.
    parts.media.emplace_back(std::string("previews/") + id + ".jpg", preview);
    parts.media.emplace_back(std::string("thumbnails/") + id + ".jpg", thumb);
  }
  parts.manifest["photos"] = list;
  return parts;
}

std::string devSignatureFile(std::string_view manifest) {
  return ManifestSignature{devserver::devKeyId(), devserver::ed25519Sign(devserver::devSeed(), manifest)}.toFileBytes();
}

std::vector<ForgedEntry> forgedEntries(const PackageParts& parts) {
  // Serialized once, so that the signature covers exactly the bytes stored as manifest.json. The
  // overrides, the extra entries and the with... flags of PackageParts have no effect here.
  const std::string manifest = toCompactJson(parts.manifest);
  std::vector<ForgedEntry> entries = {
      {"project.json", toCompactJson(parts.project)}, {"manifest.json", manifest}, {"manifest.sig", devSignatureFile(manifest)}};
  for (const auto& [name, bytes] : parts.media) entries.push_back({name, bytes});
  return entries;
}

// Throws on an unknown name, so a mistyped case fails instead of editing nothing. The reference is
// valid only until the vector grows.
ForgedEntry& entryNamed(std::vector<ForgedEntry>& entries, std::string_view name) {
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const ForgedEntry& e) { return e.name == name; });
  if (found == entries.end()) throw std::invalid_argument("no entry " + std::string(name));
  return *found;
}

void writePackage(const std::filesystem::path& file, const PackageParts& parts) {
  // An override is signed as it stands, which lets malformed manifest bytes get past the signature
  // check and reach the JSON checks.
  const std::string manifest = parts.manifestOverride ? *parts.manifestOverride : toCompactJson(parts.manifest);
  std::vector<ZipSource> entries;
  if (parts.withProjectJson) entries.push_back({"project.json", toCompactJson(parts.project), std::nullopt});
  entries.push_back({"manifest.json", manifest, std::nullopt});
  if (parts.withSignature) {
    const std::string sig = parts.signatureOverride ? *parts.signatureOverride : devSignatureFile(manifest);
    entries.push_back({"manifest.sig", sig, std::nullopt});
  }
  for (const auto& [name, bytes] : parts.media) entries.push_back({name, bytes, std::nullopt});
  for (const auto& [name, bytes] : parts.extra) entries.push_back({name, bytes, std::nullopt});
  writeDeflatedZip(file, entries, 2);
}

}  // namespace sorvia::test
