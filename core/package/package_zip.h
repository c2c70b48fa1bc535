#pragma once
// ZIP files of packages: a writer that deflates entries in parallel (libdeflate) and writes
// them in the order given, and a reader over libzip with limits against hostile archives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

namespace sorvia {

// An error of the ZIP reader; what() is its text.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One entry to write: its bytes, or a file whose bytes are read when the entry is packed.
struct ZipSource {
  std::string name;
  std::string bytes;
  std::optional<std::filesystem::path> file;
};

// Writes a ZIP with every entry compressed by Deflate, in the order given (UTF-8 names,
// ZIP64 records when offsets or the entry count need them). Entries are read, compressed and
// written at their places by up to `threads` workers, the caller's thread among them. Throws
// std::filesystem::filesystem_error; a half-written file is left for the caller to remove.
void writeDeflatedZip(const std::filesystem::path& file, const std::vector<ZipSource>& entries, unsigned threads);

struct ZipLimits {
  std::uint64_t maxEntries = 200000;
  std::uint64_t maxEntryBytes = 1ull << 30;    // uncompressed, per entry
  std::uint64_t maxTotalBytes = 64ull << 30;   // uncompressed, all entries
};

struct ZipEntry {
  std::string name;
  bool isDirectory = false;  // the name ends in "/"
  std::uint64_t size = 0;    // uncompressed, as the directory declares it
};

// Not empty, no leading "/", no "\" or ":", and no part between "/" that is empty, "." or
// ".." (so no trailing "/" and no "//").
bool isSafeZipEntryName(std::string_view name);

// Reads a ZIP through libzip. Not for use from several threads at once; hashEntries opens
// its own handles for its workers.
class ZipReader {
 public:
  // Throws ZipError with libzip's text when the file is no readable ZIP, and with a reason
  // when the directory exceeds the limits.
  explicit ZipReader(const std::filesystem::path& file, ZipLimits limits = {});
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Index of the first entry with that name.
  std::optional<std::size_t> find(std::string_view name) const;

  // The uncompressed content; ZipError for damaged data or content beyond the declared size.
  std::string read(std::size_t index) const;

  // Lowercase-hex SHA-256 of the uncompressed content of each entry, in the order given,
  // computed by up to `threads` workers. The first failure in that order is thrown.
  std::vector<std::string> hashEntries(const std::vector<std::size_t>& indices, unsigned threads) const;

 private:
  std::filesystem::path file_;
  ZipLimits limits_;
  zip_t* zip_ = nullptr;
  std::vector<ZipEntry> entries_;
};

}  // namespace sorvia
