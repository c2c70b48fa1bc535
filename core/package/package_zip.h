#pragma once
// ZIP files of packages: a writer that deflates entries in parallel (libdeflate) and writes
// them in the order given, and a reader over libzip with limits against hostile archives.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zip.h>

#include "core/util/zip_archive_file.h"

namespace sorvia {

// An error of the ZIP reader; what() is its text.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What one read of a file found: its size, CRC-32 and SHA-256 (lowercase hex).
struct ZipSourceDigest {
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
  std::string sha256;
};

// Bytes whose room is kept from one use to the next and never zero-filled: every byte is
// written before it is read.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  // To n bytes; the first min(n, size()) keep their content.
  void resize(std::size_t n);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Reads the file whole, as the writer reads its sources, into a buffer kept for the next call.
ZipSourceDigest digestSourceFile(const std::filesystem::path& file, ByteBuffer& buffer);

// One entry to write: its bytes, or a file whose bytes are read when the entry is packed.
// `known` is what an earlier read of the file found: while the bytes packed have its size and
// CRC-32, its SHA-256 stands for theirs and they are not hashed again.
struct ZipSource {
  std::string name;
  std::string bytes;
  std::optional<std::filesystem::path> file;
  std::optional<ZipSourceDigest> known = std::nullopt;
};

struct ZipEntry {
  std::string name;
  bool isDirectory = false;  // the name ends in "/"
  std::uint64_t size = 0;    // uncompressed, as the directory declares it
};

// What verification reads of a ZIP: the directory, an entry's content, entries' digests.
class ZipContents {
 public:
  virtual ~ZipContents() = default;

  virtual const std::vector<ZipEntry>& entries() const = 0;
  // Index of the first entry with that name.
  std::optional<std::size_t> find(std::string_view name) const;
  // The uncompressed content; ZipError for damaged data or content beyond the declared size.
  virtual std::string read(std::size_t index) const = 0;
  // Lowercase-hex SHA-256 of the uncompressed content of each entry, in the order given,
  // computed by up to `threads` workers. The first failure in that order is thrown.
  virtual std::vector<std::string> hashEntries(const std::vector<std::size_t>& indices, unsigned threads) const = 0;
};

// A ZIP as the writer below put it out, read back from what it wrote: the directory parsed
// from the bytes written, each entry's data inflated and checked against the CRC-32 and size
// of its local header and directory record, the content of the entries given as bytes, and
// the digest of every entry's content.
class WrittenZip : public ZipContents {
 public:
  const std::vector<ZipEntry>& entries() const override { return entries_; }
  // Only entries given as bytes keep their content; ZipError for the others.
  std::string read(std::size_t index) const override;
  std::vector<std::string> hashEntries(const std::vector<std::size_t>& indices, unsigned threads) const override;

 private:
  friend class ZipStreamer;
  std::vector<ZipEntry> entries_;
  std::vector<std::optional<std::string>> contents_;
  std::vector<std::string> digests_;
};

// Receives the bytes of a ZIP in order.
using ZipSink = std::function<void(std::string_view bytes)>;

// Writes a ZIP with every entry compressed by Deflate, in the order given (UTF-8 names,
// ZIP64 records when offsets or the entry count need them). Entries are read, compressed and
// checked by up to `threads` workers, the caller's thread among them; the sink is called by
// one of them at a time, in order. A failure of the sink or of a source passes unchanged,
// std::runtime_error when a written entry does not inflate to its own bytes.
WrittenZip writeDeflatedZip(const ZipSink& sink, const std::vector<ZipSource>& entries, unsigned threads);

// The same into a file. Throws std::filesystem::filesystem_error; a half-written file is left
// for the caller to remove.
void writeDeflatedZip(const std::filesystem::path& file, const std::vector<ZipSource>& entries, unsigned threads);

struct ZipLimits {
  std::uint64_t maxEntries = 200000;
  std::uint64_t maxEntryBytes = 1ull << 30;    // uncompressed, per entry
  std::uint64_t maxTotalBytes = 64ull << 30;   // uncompressed, all entries
};

// Not empty, no leading "/", no "\" or ":", and no part between "/" that is empty, "." or
// ".." (so no trailing "/" and no "//").
bool isSafeZipEntryName(std::string_view name);

// Reads a ZIP through libzip. The file is opened once, in the constructor: it may then be
// renamed or removed while the reader lasts. Not for use from several threads at once;
// hashEntries opens its own handles for its workers.
class ZipReader : public ZipContents {
 public:
  // Throws ZipError with libzip's text when the file is no readable ZIP, and with a reason
  // when the directory exceeds the limits.
  explicit ZipReader(const std::filesystem::path& file, ZipLimits limits = {});
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const std::vector<ZipEntry>& entries() const override { return entries_; }
  std::string read(std::size_t index) const override;
  std::vector<std::string> hashEntries(const std::vector<std::size_t>& indices, unsigned threads) const override;

 private:
  ZipArchiveFile archive_;
  ZipLimits limits_;
  zip_t* zip_ = nullptr;
  std::vector<ZipEntry> entries_;
};

}  // namespace sorvia
