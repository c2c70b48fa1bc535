#pragma once
// The project's local manifest.json: the inventory of photos that have a valid preview and
// thumbnail. Only the preview run writes it; readers treat a damaged file as empty.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/photos/photo_record.h"
#include "core/util/json.h"

namespace sorvia {

inline constexpr int kManifestSchemaVersion = 2;
inline constexpr std::string_view kManifestFileName = "manifest.json";

// Entries by photo id, in the order in which the ids first appeared.
class ManifestEntries {
 public:
  // A repeated id replaces the earlier value and keeps its place.
  void put(ProcessedPhoto entry);

  // Nothing (nullptr) when the id is not there. The pointer lives until the next put.
  const ProcessedPhoto* find(std::string_view photoId) const;

  // The photo folder the previews were made from, when the file names it (older files do not).
  const std::optional<std::string>& sourceFolder() const { return sourceFolder_; }
  void setSourceFolder(std::optional<std::string> folder) { sourceFolder_ = std::move(folder); }

  // Written while a preview run is unfinished (a snapshot, or the end of a stopped run): how
  // many photos of that run have no entry yet. Nothing once a run has handled every photo.
  std::optional<std::int64_t> missingFromRun() const { return missingFromRun_; }
  void setMissingFromRun(std::optional<std::int64_t> count) { missingFromRun_ = count; }

  const std::vector<ProcessedPhoto>& inOrder() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<ProcessedPhoto> entries_;
  std::unordered_map<std::string, std::size_t> positions_;
  std::optional<std::string> sourceFolder_;
  std::optional<std::int64_t> missingFromRun_;
};

// {"schema_version": 2, "photos": [...]} with each photo's toJson, in the given order, then
// "source_folder" when one is given: a preview made from another folder is then told apart
// from a current one, also after a restart. Then "photos_missing" when a count is given: a run
// that was stopped or killed is then told apart from a finished one.
Json buildManifest(const std::vector<ProcessedPhoto>& photos,
                   const std::optional<std::string>& sourceFolder = std::nullopt,
                   std::optional<std::int64_t> missingFromRun = std::nullopt);

// Creates the project folder when missing and replaces manifest.json through
// manifest.json.tmp (two-space indentation, no final line feed). Returns the file's path.
// Throws std::filesystem::filesystem_error; the previous file then stays intact.
std::filesystem::path writeManifest(const std::vector<ProcessedPhoto>& photos,
                                    const std::filesystem::path& projectDir,
                                    const std::optional<std::string>& sourceFolder = std::nullopt,
                                    std::optional<std::int64_t> missingFromRun = std::nullopt);

// Never fails for a missing or damaged file: one that is missing, unreadable, not UTF-8,
// not JSON, not an object, of another schema_version or without a photos array reads as
// empty. Entries without the expected shape are skipped; a source_folder that is not a
// string is no source folder, a photos_missing that is not a whole number of at least 0 is
// none.
ManifestEntries readManifestEntries(const std::filesystem::path& projectDir);

// The same reading of the file's bytes.
ManifestEntries parseManifestEntries(std::string_view bytes);

}  // namespace sorvia
