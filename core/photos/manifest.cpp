/*
 * Turns processed photos into the manifest's JSON and back again. On the way out, the caller's
 * list is put into a JSON document and written to the project folder as given, repeated ids
 * included. On the way in, the bytes are checked from the outside inwards: a fault in the document
 * as a whole gives an empty ManifestEntries, while a bad photo entry drops only itself. Photos
 * read back pass through put, so afterwards each id occurs once.
 */
#include "core/photos/manifest.h"

#include <system_error>

#include "core/util/files.h"
#include "core/util/text.h"

namespace sorvia {

void ManifestEntries::put(ProcessedPhoto entry) {
  // The size is taken before the push, so it is the index the new entry will get. For ids A, B, A
  // the map holds A at 0 and B at 1; the second A overwrites slot 0 and the size stays 2.
  auto [it, inserted] = positions_.try_emplace(entry.photo.photoId, entries_.size());
  if (inserted) {
    entries_.push_back(std::move(entry));
  } else {
    entries_[it->second] = std::move(entry);
  }
}

const ProcessedPhoto* ManifestEntries::find(std::string_view photoId) const {
  auto it = positions_.find(std::string(photoId));
  return it == positions_.end() ? nullptr : &entries_[it->second];
}

Json buildManifest(const std::vector<ProcessedPhoto>& photos, const std::optional<std::string>& sourceFolder,
                   std::optional<std::int64_t> missingFromRun) {
  Json list = Json::array();
  for (const auto& p : photos) list.push_back(p.toJson());
  Json manifest = Json::object();
  manifest["schema_version"] = kManifestSchemaVersion;
  manifest["photos"] = std::move(list);
  // An absent value leaves its key out instead of writing null.
  if (sourceFolder) manifest["source_folder"] = *sourceFolder;
  if (missingFromRun) manifest["photos_missing"] = *missingFromRun;
  return manifest;
}

std::filesystem::path writeManifest(const std::vector<ProcessedPhoto>& photos,
                                    const std::filesystem::path& projectDir,
                                    const std::optional<std::string>& sourceFolder,
                                    std::optional<std::int64_t> missingFromRun) {
  createDirectories(projectDir);
  auto file = projectDir / kManifestFileName;
  writeFileReplacing(file, toPrettyJson(buildManifest(photos, sourceFolder, missingFromRun), false));
  return file;
}

ManifestEntries parseManifestEntries(std::string_view bytes) {
  ManifestEntries entries;
  if (!isValidUtf8(bytes)) return entries;

  // An index file of our own: read leniently (a repeated key keeps the last value), not with
  // the strict reader meant for received documents, but held to the same depth and to the
  // whole of the file.
  Json root;
  try {
    root = parseJsonLenient(bytes);
  } catch (const JsonParseError&) {
    // Also a number beyond the range of a double, which the parser refuses as out of range.
    return entries;
  }
  if (!root.is_object()) return entries;
  auto version = root.find("schema_version");
  // The comparison is numeric, so 2.0 passes as 2, but the string "2" does not.
  if (version == root.end() || !version->is_number() || *version != kManifestSchemaVersion) return entries;
  auto photos = root.find("photos");
  if (photos == root.end() || !photos->is_array()) return entries;
  auto folder = root.find("source_folder");
  if (folder != root.end() && folder->is_string()) entries.setSourceFolder(folder->get<std::string>());
  auto missing = root.find("photos_missing");
  if (missing != root.end() && missing->is_number_integer() && *missing >= 0) {
    entries.setMissingFromRun(missing->get<std::int64_t>());
  }

  for (const auto& element : *photos) {
    // Going through put, a photo_id that occurs twice keeps its first place and its last value.
    if (auto entry = ProcessedPhoto::fromJson(element)) entries.put(std::move(*entry));
  }
  return entries;
}

ManifestEntries readManifestEntries(const std::filesystem::path& projectDir) {
  std::optional<std::string> bytes;
  try {
    bytes = readFileIfExists(projectDir / kManifestFileName);
  } catch (const std::filesystem::filesystem_error&) {
    // With no entries, a preview run finds nothing to reuse and generates each photo anew.
    return {};
  }
  return bytes ? parseManifestEntries(*bytes) : ManifestEntries{};
}

}  // namespace sorvia
