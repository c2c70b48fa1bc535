/*
 * Converts photo records to and from their JSON members and derives photo ids from paths.
 * ProcessedPhoto::toJson and fromJson must agree on member names and types, since an entry that
 * does not match is rejected whole.
 */
#include "core/photos/photo_record.h"

#include <algorithm>

#include "core/util/hash.h"
#include "core/util/text.h"

namespace sorvia {

Json PhotoRecord::toJson() const {
  Json j = Json::object();
  j["photo_id"] = photoId;
  j["original_filename"] = originalFilename;
  j["relative_source_path"] = relativeSourcePath;
  j["file_size"] = fileSize;
  return j;
}

std::string photoIdForRelativePath(std::string_view relativeSourcePath) {
  std::string path(relativeSourcePath);
  // Done before hashing, so "A\b.jpg" and "a/B.jpg" both hash "a/b.jpg" and get the same id.
  std::replace(path.begin(), path.end(), '\\', '/');
  return "p_" + sha256Hex(toLowerUnicode(path)).substr(0, 16);
}

Json ProcessedPhoto::toJson() const {
  // Extends the record's own object, so all eight members lie on one level, where fromJson looks
  // for them.
  Json j = photo.toJson();
  j["preview_path"] = previewPath;
  j["thumbnail_path"] = thumbnailPath;
  j["preview_sha256"] = previewSha256;
  j["thumbnail_sha256"] = thumbnailSha256;
  return j;
}

std::optional<ProcessedPhoto> ProcessedPhoto::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // Points into value without copying; null stands for both a missing member and one of another
  // type.
  auto text = [&](const char* key) -> const std::string* {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
  };
  const auto* id = text("photo_id");
  const auto* name = text("original_filename");
  const auto* rel = text("relative_source_path");
  const auto* preview = text("preview_path");
  const auto* thumb = text("thumbnail_path");
  const auto* previewSha = text("preview_sha256");
  const auto* thumbSha = text("thumbnail_sha256");
  // Empty strings pass here.
  if (!id || !name || !rel || !preview || !thumb || !previewSha || !thumbSha) return std::nullopt;

  auto size = value.find("file_size");
  if (size == value.end()) return std::nullopt;
  std::int64_t fileSize = 0;
  // Tested first because is_number_integer is also true for unsigned values, and a large one would
  // then skip the range check. 9223372036854775807 is accepted, one more is refused.
  if (size->is_number_unsigned()) {
    // An integer beyond int64 cannot be a file size we wrote.
    auto u = size->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    fileSize = static_cast<std::int64_t>(u);
  } else if (size->is_number_integer()) {
    fileSize = size->get<std::int64_t>();
  } else {
    return std::nullopt;
  }

  return ProcessedPhoto{PhotoRecord{*id, *name, *rel, fileSize}, *preview, *thumb, *previewSha, *thumbSha};
}

}  // namespace sorvia
