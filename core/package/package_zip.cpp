#include "core/package/package_zip.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>

#include <libdeflate.h>
#include <zlib.h>

#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/parallel.h"
#include "core/util/zip_archive_file.h"
#include "platform/file_system.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

// ---- writing ----

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint16_t kDeflate = 8;
constexpr int kDeflateLevel = 1;  // fast; what shrinks at all shrinks at this level too

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// True when a sample of the data would not shrink by 3 %: JPEG previews and thumbnails are
// already entropy-coded, and searching them for matches costs far more than it saves. Judged
// by what Deflate lives on, skewed byte frequencies and repeats, at a fraction of the cost of
// compressing the sample.
bool looksIncompressible(std::string_view data) {
  constexpr std::size_t kSample = 4 * 1024;
  if (data.size() < 16 * 1024) return false;
  const auto* sample = reinterpret_cast<const unsigned char*>(data.data() + data.size() / 2 - kSample / 2);
  std::uint32_t counts[256] = {};
  for (std::size_t i = 0; i < kSample; ++i) ++counts[sample[i]];
  double bits = 0;  // what the bytes cost coded by their frequencies alone
  for (const std::uint32_t c : counts) {
    if (c != 0) bits -= c * std::log2(static_cast<double>(c) / kSample);
  }
  if (bits < kSample * 8 * 0.97) return false;
  // Four-byte sequences seen before, found through a small table of last positions.
  constexpr int kHashBits = 12;
  constexpr std::uint16_t kNone = 0xffff;
  std::uint16_t last[1 << kHashBits];
  std::fill(std::begin(last), std::end(last), kNone);
  std::size_t repeated = 0;
  for (std::size_t i = 0; i + 4 <= kSample;) {
    std::uint32_t word;
    std::memcpy(&word, sample + i, 4);
    const std::uint32_t slot = (word * 2654435761u) >> (32 - kHashBits);
    const std::uint16_t seen = last[slot];
    last[slot] = static_cast<std::uint16_t>(i);
    std::uint32_t before = 0;
    if (seen != kNone) std::memcpy(&before, sample + seen, 4);
    if (seen != kNone && before == word) {
      repeated += 4;
      i += 4;
    } else {
      ++i;
    }
  }
  return repeated <= kSample * 3 / 100;
}

// Reads a whole file into a buffer that keeps its capacity from one entry to the next.
void readInto(const fs::path& file, ByteBuffer& out) {
  const auto handle = platform::fileSystem().open(file, platform::OpenMode::read, true);
  out.resize(static_cast<std::size_t>(handle->status().size));
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(done + 64 * 1024);  // the file may have grown
    const std::size_t n = handle->read(out.data() + done, out.size() - done);
    if (n == 0) break;
    done += n;
  }
  out.resize(done);
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Incompressible data goes out as a Deflate stream of stored blocks, framed here around the
// bytes as they were read: no copy into a compressor's output, nothing to inflate back.
constexpr std::size_t kStoredBlockBytes = 65535;
constexpr std::size_t kStoredBlockHeaderBytes = 5;

std::uint64_t storedStreamSize(std::uint64_t size) {
  const std::uint64_t blocks = std::max<std::uint64_t>(1, (size + kStoredBlockBytes - 1) / kStoredBlockBytes);
  return size + blocks * kStoredBlockHeaderBytes;
}

// Each block: BFINAL with BTYPE 00 in one byte (the stream is byte-aligned there), LEN, NLEN.
template <typename Sink>
void emitStoredStream(std::string_view bytes, Sink&& sink) {
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kStoredBlockBytes, bytes.size() - at);
    const bool last = at + n == bytes.size();
    const auto len = static_cast<std::uint16_t>(n);
    const auto nlen = static_cast<std::uint16_t>(~len);
    const char header[kStoredBlockHeaderBytes] = {static_cast<char>(last ? 1 : 0), static_cast<char>(len & 0xff),
                                                  static_cast<char>(len >> 8), static_cast<char>(nlen & 0xff),
                                                  static_cast<char>(nlen >> 8)};
    sink(std::string_view(header, sizeof header));
    if (n > 0) sink(bytes.substr(at, n));
    at += n;
  } while (at < bytes.size());
}

// One worker's tools and buffers, reused for every entry it packs.
struct Packer {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor{libdeflate_alloc_compressor(kDeflateLevel)};
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater{libdeflate_alloc_decompressor()};
  ByteBuffer data;
  ByteBuffer compressed;  // only for entries that are not stored
  ByteBuffer inflated;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  bool stored = false;
  std::string digest;

  void pack(const ZipSource& source, bool withDigest) {
    if (!compressor || !inflater) throw std::bad_alloc();
    if (source.file) readInto(*source.file, data);
    const std::string_view bytes = source.file ? data.view() : std::string_view(source.bytes);
    size = bytes.size();
    crc = libdeflate_crc32(0, bytes.data(), bytes.size());
    stored = looksIncompressible(bytes);
    if (!stored) {
      compressed.resize(libdeflate_deflate_compress_bound(compressor.get(), bytes.size()));
      const size_t n =
          libdeflate_deflate_compress(compressor.get(), bytes.data(), bytes.size(), compressed.data(), compressed.size());
      if (n == 0) throw std::runtime_error("Deflate failed for " + source.name);
      compressed.resize(n);
      checkInflates(source.name);
    }
    if (!withDigest) return;
    const bool asRead = source.known && source.known->size == size && source.known->crc32 == crc;
    digest = asRead ? source.known->sha256 : sha256Hex(bytes);
  }

  std::uint64_t compressedSize() const { return stored ? storedStreamSize(size) : compressed.size(); }

  // What a reader gets from the compressor's output: exactly the bytes with the header's size and CRC.
  void checkInflates(const std::string& name) {
    inflated.resize(static_cast<std::size_t>(size));
    size_t produced = 0;
    const auto result = libdeflate_deflate_decompress(inflater.get(), compressed.data(), compressed.size(),
                                                      inflated.data(), inflated.size(), &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != size || libdeflate_crc32(0, inflated.data(), produced) != crc) {
      throw std::runtime_error("ZIP entry does not inflate to its bytes: " + name);
    }
  }
};

struct CentralRecord {
  std::string name;
  std::uint32_t crc;
  std::uint64_t compressedSize;
  std::uint64_t size;
  std::uint64_t offset;
};

std::uint16_t dosTime() { return 0; }            // 00:00:00
std::uint16_t dosDate() { return (0 << 9) | (1 << 5) | 1; }  // 1980-01-01: the archive carries no dates

std::string localHeader(const std::string& name, std::uint32_t crc, std::uint64_t compressedSize, std::uint64_t size) {
  std::string h;
  put32(h, kLocalSig);
  put16(h, 20);
  put16(h, kUtf8Flag);
  put16(h, kDeflate);
  put16(h, dosTime());
  put16(h, dosDate());
  put32(h, crc);
  put32(h, static_cast<std::uint32_t>(compressedSize));
  put32(h, static_cast<std::uint32_t>(size));
  put16(h, static_cast<std::uint16_t>(name.size()));
  put16(h, 0);
  h += name;
  return h;
}

std::string centralDirectory(const std::vector<CentralRecord>& records, std::uint64_t cdOffset) {
  std::string cd;
  for (const CentralRecord& r : records) {
    const bool farOffset = r.offset >= 0xffffffffu;
    put32(cd, kCentralSig);
    put16(cd, farOffset ? 45 : 20);
    put16(cd, farOffset ? 45 : 20);
    put16(cd, kUtf8Flag);
    put16(cd, kDeflate);
    put16(cd, dosTime());
    put16(cd, dosDate());
    put32(cd, r.crc);
    put32(cd, static_cast<std::uint32_t>(r.compressedSize));
    put32(cd, static_cast<std::uint32_t>(r.size));
    put16(cd, static_cast<std::uint16_t>(r.name.size()));
    put16(cd, farOffset ? 12 : 0);
    put16(cd, 0);  // comment
    put16(cd, 0);  // disk
    put16(cd, 0);  // internal attributes
    put32(cd, 0);  // external attributes
    put32(cd, farOffset ? 0xffffffffu : static_cast<std::uint32_t>(r.offset));
    cd += r.name;
    if (farOffset) {
      put16(cd, 0x0001);
      put16(cd, 8);
      put64(cd, r.offset);
    }
  }
  const std::uint64_t cdSize = cd.size();
  const std::uint64_t count = records.size();
  const bool zip64 = count >= 0xffff || cdOffset >= 0xffffffffu || cdSize >= 0xffffffffu;
  if (zip64) {
    const std::uint64_t end64Offset = cdOffset + cdSize;
    put32(cd, kEnd64Sig);
    put64(cd, 44);
    put16(cd, 45);
    put16(cd, 45);
    put32(cd, 0);
    put32(cd, 0);
    put64(cd, count);
    put64(cd, count);
    put64(cd, cdSize);
    put64(cd, cdOffset);
    put32(cd, kEnd64LocatorSig);
    put32(cd, 0);
    put64(cd, end64Offset);
    put32(cd, 1);
  }
  put32(cd, kEndSig);
  put16(cd, 0);
  put16(cd, 0);
  put16(cd, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
  put16(cd, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
  put32(cd, zip64 ? 0xffffffffu : static_cast<std::uint32_t>(cdSize));
  put32(cd, zip64 ? 0xffffffffu : static_cast<std::uint32_t>(cdOffset));
  put16(cd, 0);
  return cd;
}

std::uint64_t getLE(std::string_view bytes, std::size_t at, int width) {
  if (at + static_cast<std::size_t>(width) > bytes.size()) throw std::runtime_error("ZIP record cut short");
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// The fields that a local header and a directory record must agree on.
struct WrittenFields {
  std::string name;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  bool operator==(const WrittenFields&) const = default;
};

WrittenFields readLocalHeader(std::string_view h, std::uint64_t offset) {
  if (getLE(h, 0, 4) != kLocalSig || getLE(h, 8, 2) != kDeflate) throw std::runtime_error("bad ZIP local header");
  const auto nameLength = static_cast<std::size_t>(getLE(h, 26, 2));
  if (30 + nameLength + getLE(h, 28, 2) != h.size()) throw std::runtime_error("bad ZIP local header");
  return {std::string(h.substr(30, nameLength)), static_cast<std::uint32_t>(getLE(h, 14, 4)), getLE(h, 18, 4),
          getLE(h, 22, 4), offset};
}

// The records of a directory as centralDirectory writes them, checked against its end
// records: their count and the directory's place.
std::vector<WrittenFields> readCentralDirectory(std::string_view cd, std::uint64_t cdOffset) {
  std::vector<WrittenFields> records;
  std::size_t at = 0;
  while (getLE(cd, at, 4) == kCentralSig) {
    if (getLE(cd, at + 10, 2) != kDeflate) throw std::runtime_error("bad ZIP directory record");
    const auto nameLength = static_cast<std::size_t>(getLE(cd, at + 28, 2));
    const auto extraLength = static_cast<std::size_t>(getLE(cd, at + 30, 2));
    const auto commentLength = static_cast<std::size_t>(getLE(cd, at + 32, 2));
    WrittenFields r{std::string(cd.substr(at + 46, nameLength)), static_cast<std::uint32_t>(getLE(cd, at + 16, 4)),
                    getLE(cd, at + 20, 4), getLE(cd, at + 24, 4), getLE(cd, at + 42, 4)};
    if (r.name.size() != nameLength) throw std::runtime_error("ZIP record cut short");
    // The ZIP64 extra field holds, in this order, each of the three that is saturated.
    std::size_t extra = at + 46 + nameLength;
    const std::size_t extraEnd = extra + extraLength;
    while (extra + 4 <= extraEnd) {
      const auto id = getLE(cd, extra, 2);
      const auto length = static_cast<std::size_t>(getLE(cd, extra + 2, 2));
      if (id == 0x0001) {
        std::size_t field = extra + 4;
        for (std::uint64_t* v : {&r.size, &r.compressedSize, &r.offset}) {
          if (*v == 0xffffffffu) {
            *v = getLE(cd, field, 8);
            field += 8;
          }
        }
      }
      extra += 4 + length;
    }
    records.push_back(std::move(r));
    at = extraEnd + commentLength;
  }
  std::uint64_t count = 0;
  std::uint64_t offset = 0;
  if (getLE(cd, at, 4) == kEnd64Sig) {
    count = getLE(cd, at + 32, 8);
    offset = getLE(cd, at + 48, 8);
    at += 56 + 20;
  } else {
    count = getLE(cd, at + 10, 2);
    offset = getLE(cd, at + 16, 4);
  }
  if (getLE(cd, at, 4) != kEndSig || at + 22 != cd.size() || count != records.size() || offset != cdOffset) {
    throw std::runtime_error("bad ZIP end of directory");
  }
  return records;
}

// ---- reading ----

std::string libzipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The archive is read through the file seam, so it may be renamed or removed while it is open.
ZipArchiveFile openArchiveFile(const fs::path& file) {
  try {
    return ZipArchiveFile(file);
  } catch (const fs::filesystem_error& e) {
    // A missing or unreadable file is a file-system error, not a damaged archive.
    const bool missing = e.code() == std::errc::no_such_file_or_directory;
    throw fs::filesystem_error("could not open the ZIP file: " + libzipErrorText(missing ? ZIP_ER_NOENT : ZIP_ER_OPEN),
                               file, e.code());
  }
}

zip_t* openZip(const ZipArchiveFile& archive) {
  zip_error_t error;
  zip_error_init(&error);
  // Not ZIP_CHECKCONS: it refuses repeated names outright, and the verification must name
  // each duplicate as a problem.
  zip_t* z = archive.open(ZIP_RDONLY, &error);
  if (z == nullptr) {
    const int code = zip_error_code_zip(&error);
    const int system = zip_error_code_system(&error);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    // The file is open, so libzip's "No such file" here is a record it looks for in the
    // archive and misses (an entry whose offset asks for ZIP64 data it lacks): a damaged
    // archive. A read the file system refuses is a file-system error.
    if (code == ZIP_ER_READ) {
      throw fs::filesystem_error("could not open the ZIP file: " + text, archive.path(),
                                 std::error_code(system != 0 ? system : EIO, std::generic_category()));
    }
    throw ZipError(text);
  }
  zip_error_fini(&error);
  return z;
}

// Streams one entry to `sink`, holding it to the declared size.
template <typename Sink>
void streamEntry(zip_t* z, std::size_t index, std::uint64_t declared, Sink&& sink) {
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (f == nullptr) throw ZipError(zip_strerror(z));
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, &zip_fclose);
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
    if (n < 0) throw ZipError(zip_file_strerror(f));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > declared) throw ZipError("entry content exceeds its declared size");
    sink(buffer.data(), static_cast<std::size_t>(n));
  }
  if (total != declared) throw ZipError("entry content is shorter than its declared size");
}

// Hashes an entry's content as it streams through buffers of a fixed size, so memory never
// follows the sizes an archive declares, and nothing is kept once the entry is done. Stored
// and Deflate entries are read raw and inflated here, and their CRC-32 is checked against the
// directory's besides the SHA-256 the caller compares: a checksum fault that every other ZIP
// reader refuses must not pass. Other methods go through libzip, which checks the CRC itself.
// One object hashes one entry.
class EntryHasher {
 public:
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  std::string hash(zip_t* z, std::size_t index, std::uint64_t declared) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0) throw ZipError(zip_strerror(z));
    const bool raw = (st.valid & ZIP_STAT_COMP_METHOD) && (st.valid & ZIP_STAT_COMP_SIZE) &&
                     (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE) &&
                     !((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE);
    if (!raw) {
      streamEntry(z, index, declared, [&](const char* d, std::size_t n) { sha_.update(d, n); });
      return sha_.finishHex();
    }
    zip_file_t* f = zip_fopen_index(z, index, ZIP_FL_COMPRESSED);
    if (f == nullptr) throw ZipError(zip_strerror(z));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, &zip_fclose);
    if (st.comp_method == ZIP_CM_STORE) {
      if (st.comp_size != declared) throw ZipError("entry content does not match its declared size");
      readRaw(f, st.comp_size, [&](const char* d, std::size_t n) { take(d, n, declared); });
    } else {
      inflateRaw(f, st.comp_size, declared);
    }
    if (produced_ != declared) throw ZipError("entry content is shorter than its declared size");
    if ((st.valid & ZIP_STAT_CRC) && crc_ != st.crc) throw ZipError("CRC error");
    return sha_.finishHex();
  }

 private:
  // Hands the entry's compressed bytes on in pieces of at most kBufferBytes.
  template <typename Sink>
  void readRaw(zip_file_t* f, std::uint64_t size, Sink&& sink) {
    std::uint64_t done = 0;
    while (done < size) {
      const auto want = static_cast<zip_uint64_t>(std::min<std::uint64_t>(kBufferBytes, size - done));
      const zip_int64_t n = zip_fread(f, in_.get(), want);
      if (n < 0) throw ZipError(zip_file_strerror(f));
      if (n == 0) throw ZipError("entry data is cut short");
      done += static_cast<std::uint64_t>(n);
      sink(in_.get(), static_cast<std::size_t>(n));
    }
  }

  void inflateRaw(zip_file_t* f, std::uint64_t compressedSize, std::uint64_t declared) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) throw std::bad_alloc();
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, &inflateEnd);
    bool ended = false;
    readRaw(f, compressedSize, [&](const char* data, std::size_t size) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
      stream.avail_in = static_cast<uInt>(size);
      // Bytes after the end of the Deflate stream take no part.
      while (!ended) {
        stream.next_out = reinterpret_cast<Bytef*>(out_.get());
        stream.avail_out = static_cast<uInt>(kBufferBytes);
        const int result = ::inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
          throw ZipError("Compression error: damaged compressed data");
        }
        take(out_.get(), kBufferBytes - stream.avail_out, declared);
        ended = result == Z_STREAM_END;
        if (stream.avail_out != 0) break;  // this piece is used up
      }
    });
    if (!ended) throw ZipError("Compression error: damaged compressed data");
  }

  void take(const char* data, std::size_t size, std::uint64_t declared) {
    produced_ += size;
    if (produced_ > declared) throw ZipError("entry content exceeds its declared size");
    sha_.update(data, size);
    crc_ = static_cast<std::uint32_t>(libdeflate_crc32(crc_, data, size));
  }

  // Not zero-filled: every byte is written before it is read.
  std::unique_ptr<char[]> in_{new char[kBufferBytes]};
  std::unique_ptr<char[]> out_{new char[kBufferBytes]};
  Sha256 sha_;
  std::uint32_t crc_ = 0;
  std::uint64_t produced_ = 0;
};

}  // namespace

void ByteBuffer::resize(std::size_t n) {
  if (n > capacity_) {
    const std::size_t room = std::max(n, capacity_ + capacity_ / 2);
    std::unique_ptr<char[]> grown(new char[room]);
    if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = room;
  }
  size_ = n;
}

ZipSourceDigest digestSourceFile(const fs::path& file, ByteBuffer& buffer) {
  readInto(file, buffer);
  return {buffer.size(), static_cast<std::uint32_t>(libdeflate_crc32(0, buffer.data(), buffer.size())),
          sha256Hex(buffer.view())};
}

std::optional<std::size_t> ZipContents::find(std::string_view name) const {
  const std::vector<ZipEntry>& all = entries();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == name) return i;
  }
  return std::nullopt;
}

std::string WrittenZip::read(std::size_t index) const {
  if (!contents_.at(index)) throw ZipError("the content of " + entries_[index].name + " was not kept");
  return *contents_[index];
}

std::vector<std::string> WrittenZip::hashEntries(const std::vector<std::size_t>& indices, unsigned) const {
  std::vector<std::string> hashes;
  hashes.reserve(indices.size());
  for (std::size_t i : indices) hashes.push_back(digests_.at(i));
  return hashes;
}

class ZipStreamer {
 public:
  // withDigests: the caller reads the result, so every entry's digest and kept content is taken.
  static WrittenZip write(const ZipSink& sink, const std::vector<ZipSource>& entries, unsigned threads,
                          bool withDigests) {
    threads =
        std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, entries.size()))));
    WrittenZip written;
    if (withDigests) {
      written.contents_.resize(entries.size());
      written.digests_.resize(entries.size());
    }

    // Each worker packs an entry and leaves it in its slot. Whoever leaves the entry that is
    // next in order hands it to the sink, and every one after it already waiting, while the
    // others pack on: no worker waits for its turn, and none has to be woken for it.
    struct Slot {
      bool ready = false;
      std::string header;
      ByteBuffer data;          // the compressed data, or the bytes read of a stored file
      std::string_view payload;  // the compressed data, or the bytes a stored stream frames
      bool stored = false;
    };
    std::vector<CentralRecord> records(entries.size());
    std::vector<WrittenFields> headers(entries.size());
    std::vector<Packer> packers(threads);
    std::vector<Slot> slots(entries.size());
    std::vector<ByteBuffer> spare;  // buffers of entries that went out, for the next ones
    std::mutex mutex;
    std::condition_variable drained;
    std::size_t nextToPlace = 0;
    bool emitting = false;
    std::uint64_t end = 0;
    bool failed = false;
    const std::size_t ahead = 4 * static_cast<std::size_t>(threads);  // entries packed but not yet out, at most

    auto emitReady = [&](std::unique_lock<std::mutex>& lock) {
      emitting = true;
      while (!failed && nextToPlace < slots.size() && slots[nextToPlace].ready) {
        Slot& slot = slots[nextToPlace];
        const std::size_t index = nextToPlace;
        lock.unlock();
        try {
          headers[index] = readLocalHeader(slot.header, end);
          records[index] = {entries[index].name, headers[index].crc, headers[index].compressedSize,
                            headers[index].size, end};
          sink(slot.header);
          std::uint64_t sent = 0;
          auto send = [&](std::string_view bytes) {
            sink(bytes);
            sent += bytes.size();
          };
          if (slot.stored) {
            emitStoredStream(slot.payload, send);
          } else {
            send(slot.payload);
          }
          // The directory's offsets follow the sizes the headers declare.
          if (sent != headers[index].compressedSize) {
            throw std::runtime_error("ZIP entry data does not match its header: " + entries[index].name);
          }
          end += slot.header.size() + sent;
        } catch (...) {
          lock.lock();
          emitting = false;
          throw;
        }
        lock.lock();
        spare.push_back(std::move(slot.data));
        slot = Slot{};
        ++nextToPlace;
        drained.notify_all();
      }
      emitting = false;
    };

    auto pack = [&](std::size_t index, unsigned worker) {
      Packer& packer = packers[worker];
      const ZipSource& source = entries[index];
      try {
        {
          std::unique_lock lock(mutex);
          drained.wait(lock, [&] { return failed || index < nextToPlace + ahead; });
          if (failed) return;
        }
        packer.pack(source, withDigests);
        if (packer.size >= 0xffffffffu || packer.compressedSize() >= 0xffffffffu) {
          throw std::runtime_error("ZIP entry too large: " + source.name);
        }
        if (withDigests) {
          written.digests_[index] = packer.digest;
          if (!source.file) {
            written.contents_[index] = packer.stored ? source.bytes : std::string(packer.inflated.view());
          }
        }
        std::unique_lock lock(mutex);
        Slot& slot = slots[index];
        slot.header = localHeader(source.name, packer.crc, packer.compressedSize(), packer.size);
        slot.stored = packer.stored;
        if (packer.stored && !source.file) {
          slot.payload = source.bytes;  // the caller's bytes outlive the write
        } else {
          // The slot takes the buffer that holds what goes out; the packer a spare one for the next entry.
          ByteBuffer& out = packer.stored ? packer.data : packer.compressed;
          std::swap(slot.data, out);
          slot.payload = slot.data.view();
          if (!spare.empty()) {
            out = std::move(spare.back());
            spare.pop_back();
          }
        }
        slot.ready = true;
        if (!emitting) emitReady(lock);
      } catch (...) {
        {
          std::lock_guard lock(mutex);
          failed = true;
        }
        drained.notify_all();
        throw;
      }
    };

    parallelFor(entries.size(), threads, pack);
    const std::string cd = centralDirectory(records, end);
    sink(cd);
    if (!withDigests) return written;

    // The directory as a reader finds it must name each entry as its local header does.
    const std::vector<WrittenFields> directory = readCentralDirectory(cd, end);
    if (directory != headers) throw std::runtime_error("the ZIP directory does not match its entries");
    written.entries_.reserve(directory.size());
    for (const WrittenFields& r : directory) {
      written.entries_.push_back({r.name, !r.name.empty() && r.name.back() == '/', r.size});
    }
    return written;
  }
};

WrittenZip writeDeflatedZip(const ZipSink& sink, const std::vector<ZipSource>& entries, unsigned threads) {
  return ZipStreamer::write(sink, entries, threads, true);
}

void writeDeflatedZip(const fs::path& file, const std::vector<ZipSource>& entries, unsigned threads) {
  std::unique_ptr<platform::File> out;
  try {
    out = platform::fileSystem().open(file, platform::OpenMode::replace, true);
  } catch (const fs::filesystem_error& e) {
    throw fs::filesystem_error("could not create the ZIP file", file, e.code());
  }
  try {
    ZipStreamer::write([&](std::string_view bytes) { out->write(bytes.data(), bytes.size()); }, entries, threads,
                       false);
    out->close();
  } catch (const fs::filesystem_error& e) {
    throw fs::filesystem_error("could not write the ZIP file", file, e.code());
  }
}

bool isSafeZipEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

ZipReader::ZipReader(const fs::path& file, ZipLimits limits) : archive_(openArchiveFile(file)), limits_(limits) {
  zip_ = openZip(archive_);
  try {
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    if (count < 0) throw ZipError(zip_strerror(zip_));
    if (static_cast<std::uint64_t>(count) > limits_.maxEntries) {
      throw ZipError("too many entries (" + std::to_string(count) + ")");
    }
    std::uint64_t total = 0;
    entries_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0) throw ZipError(zip_strerror(zip_));
      ZipEntry e;
      e.name = st.name != nullptr ? st.name : "";
      e.isDirectory = !e.name.empty() && e.name.back() == '/';
      e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
      if (e.size > limits_.maxEntryBytes) throw ZipError("entry too large: " + e.name);
      total += e.size;
      if (total > limits_.maxTotalBytes) throw ZipError("archive content too large");
      entries_.push_back(std::move(e));
    }
  } catch (...) {
    zip_discard(zip_);
    throw;
  }
}

ZipReader::~ZipReader() {
  if (zip_ != nullptr) zip_discard(zip_);
}

std::string ZipReader::read(std::size_t index) const {
  std::string out;
  out.reserve(static_cast<std::size_t>(entries_.at(index).size));
  streamEntry(zip_, index, entries_[index].size, [&](const char* data, std::size_t n) { out.append(data, n); });
  return out;
}

std::vector<std::string> ZipReader::hashEntries(const std::vector<std::size_t>& indices, unsigned threads) const {
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, indices.size() / 8))));
  // Worker 0 is the calling thread and reads through this reader's own handle; the others open
  // their own over the same open file, since libzip handles are not shared between threads.
  struct Worker {
    std::unique_ptr<zip_t, void (*)(zip_t*)> own{nullptr, &zip_discard};
  };
  std::vector<Worker> workers(threads);
  std::vector<std::string> hashes(indices.size());
  parallelFor(indices.size(), threads, [&](std::size_t k, unsigned w) {
    Worker& worker = workers[w];
    if (w != 0 && !worker.own) worker.own.reset(openZip(archive_));
    hashes[k] = EntryHasher().hash(w == 0 ? zip_ : worker.own.get(), indices[k], entries_.at(indices[k]).size);
  });
  return hashes;
}

}  // namespace sorvia
