#pragma once
// A ZIP archive read by libzip through the file system seam instead of libzip's own stdio
// layer: the file is opened once, like every other file of the core, so it may be renamed or
// removed while libzip reads it (Windows refuses both for a file opened without
// FILE_SHARE_DELETE), and a test double of the seam sees the reads.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>

#include <zip.h>

#include "platform/file_system.h"

namespace sorvia {

class ZipArchiveFile {
 public:
  // Opens the file for reading; throws the seam's std::filesystem::filesystem_error when it
  // cannot (a missing file is errc::no_such_file_or_directory).
  explicit ZipArchiveFile(const std::filesystem::path& file);

  // A new libzip handle over the open file, as zip_open_from_source gives it (flags as
  // zip_open's; nullptr with the reason in *error). Each handle keeps the file open for as long
  // as it lives, also past this object, and has its own read position: handles may be used from
  // different threads at once. Nothing goes back to the file's name. A read the seam refuses is
  // ZIP_ER_READ with the generic error code as the system error.
  zip_t* open(int flags, zip_error_t* error) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::shared_ptr<platform::File> file_;
  // Taken once: of a shared file only readAt may be called from several threads at once.
  std::uint64_t size_ = 0;
  time_t modified_ = 0;
};

}  // namespace sorvia
