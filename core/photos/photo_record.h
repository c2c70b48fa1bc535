#pragma once
// A scanned photo and the same photo with its preview and thumbnail, as the local manifest
// keeps them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace sorvia {

struct PhotoRecord {
  std::string photoId;             // "p_" + 16 lowercase hex digits, from the relative path
  std::string originalFilename;    // as found on disk, case kept
  std::string relativeSourcePath;  // relative to the source folder, "/" separators, case kept
  std::int64_t fileSize = 0;       // bytes at scan time

  // photo_id, original_filename, relative_source_path, file_size, in that order.
  Json toJson() const;

  bool operator==(const PhotoRecord&) const = default;
};

// "p_" + the first 16 hex digits of the SHA-256 of the lower-cased (root locale) path, with
// backslashes taken as "/". Paths that differ only in letter case share an id.
std::string photoIdForRelativePath(std::string_view relativeSourcePath);

struct ProcessedPhoto {
  PhotoRecord photo;
  std::string previewPath;     // "previews/<photo id>.jpg", relative to the project folder
  std::string thumbnailPath;   // "thumbnails/<photo id>.jpg"
  std::string previewSha256;   // digest of the preview bytes as written
  std::string thumbnailSha256;

  // The four members of PhotoRecord::toJson, then preview_path, thumbnail_path,
  // preview_sha256, thumbnail_sha256.
  Json toJson() const;

  // Lenient: needs the seven string members and an integer file_size, checks nothing else
  // and ignores other members. Nothing when the value does not have that shape.
  static std::optional<ProcessedPhoto> fromJson(const Json& value);

  bool operator==(const ProcessedPhoto&) const = default;
};

}  // namespace sorvia
