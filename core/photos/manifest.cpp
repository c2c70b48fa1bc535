#include "core/photos/manifest.h"

#include <system_error>

#include "core/util/files.h"
#include "core/util/text.h"

namespace sorvia {

void ManifestEntries::put(ProcessedPhoto entry) {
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

Json buildManifest(const std::vector<ProcessedPhoto>& photos, const std::optional<std::string>& sourceFolder) {
  Json list = Json::array();
  for (const auto& p : photos) list.push_back(p.toJson());
  Json manifest = Json::object();
  manifest["schema_version"] = kManifestSchemaVersion;
  manifest["photos"] = std::move(list);
  if (sourceFolder) manifest["source_folder"] = *sourceFolder;
  return manifest;
}

std::filesystem::path writeManifest(const std::vector<ProcessedPhoto>& photos,
                                    const std::filesystem::path& projectDir,
                                    const std::optional<std::string>& sourceFolder) {
  createDirectories(projectDir);
  auto file = projectDir / kManifestFileName;
  writeFileReplacing(file, toPrettyJson(buildManifest(photos, sourceFolder), false));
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
  if (version == root.end() || !version->is_number() || *version != kManifestSchemaVersion) return entries;
  auto photos = root.find("photos");
  if (photos == root.end() || !photos->is_array()) return entries;
  auto folder = root.find("source_folder");
  if (folder != root.end() && folder->is_string()) entries.setSourceFolder(folder->get<std::string>());

  for (const auto& element : *photos) {
    if (auto entry = ProcessedPhoto::fromJson(element)) entries.put(std::move(*entry));
  }
  return entries;
}

ManifestEntries readManifestEntries(const std::filesystem::path& projectDir) {
  std::optional<std::string> bytes;
  try {
    bytes = readFileIfExists(projectDir / kManifestFileName);
  } catch (const std::filesystem::filesystem_error&) {
    return {};
  }
  return bytes ? parseManifestEntries(*bytes) : ManifestEntries{};
}

}  // namespace sorvia
