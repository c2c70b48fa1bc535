/*
 * Writes ZIP files whose entries are deflated by worker threads, and reads ZIP files through
 * libzip under size limits. In writeDeflatedZip() the workers pack entries into slots while the
 * calling thread writes them out in the order given, then appends the central directory built from
 * the offsets it noted. Slots, errors, counters and the stop flag are shared under one mutex and
 * one condition variable. ZipReader checks the declared sizes when it opens the archive, and
 * streamEntry() holds the actual content to them for both read() and hashEntries().
 */
#include "core/package_zip.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <libdeflate.h>

#include "core/util/files.h"
#include "core/util/hash.h"

namespace sorvia {

namespace fs = std::filesystem;

namespace {

// ---- writing ----

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
// Bit 11 of the general purpose flags, which marks the entry name as UTF-8.
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint16_t kDeflate = 8;
constexpr int kDeflateLevel = 1;  // fast; what shrinks at all shrinks at this level too

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
// ZIP stores numbers low byte first, whatever the machine's own order: 0x04034b50 goes out as 50
// 4b 03 04, the familiar "PK" start.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

struct Packed {
  std::string compressed;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// True when a sample of the data does not shrink: JPEG previews and thumbnails are already
// entropy-coded, and searching them for matches costs far more than it saves.
bool looksIncompressible(const std::string& data, libdeflate_compressor* compressor) {
  constexpr std::size_t kSample = 8 * 1024;
  // This also keeps the sample inside the data. At the smallest size tested, 16384 bytes, it
  // covers bytes 4096 to 12287.
  if (data.size() < 2 * kSample) return false;
  std::string out(libdeflate_deflate_compress_bound(compressor, kSample), '\0');
  const size_t n = libdeflate_deflate_compress(compressor, data.data() + data.size() / 2 - kSample / 2, kSample,
                                               out.data(), out.size());
  // The limit is 8192 * 97 / 100 = 7946 bytes, so a sample must lose at least 246 bytes to count
  // as compressible. Zero means the result did not fit the output buffer.
  return n == 0 || n > kSample * 97 / 100;
}

// Size, CRC and compressed data all come from one read held in memory, so they agree with each
// other even if the file changes later. The whole entry is held at once, along with an output
// buffer of worst-case size.
Packed pack(const ZipSource& source, libdeflate_compressor* compressor, libdeflate_compressor* storer) {
  std::string owned;
  if (source.file) owned = readFileBytes(*source.file);
  const std::string& data = source.file ? owned : source.bytes;
  Packed p;
  p.size = data.size();
  p.crc = libdeflate_crc32(0, data.data(), data.size());
  // Incompressible data still goes out as a Deflate stream, in stored blocks.
  libdeflate_compressor* use = looksIncompressible(data, compressor) ? storer : compressor;
  p.compressed.resize(libdeflate_deflate_compress_bound(use, data.size()));
  const size_t n = libdeflate_deflate_compress(use, data.data(), data.size(), p.compressed.data(), p.compressed.size());
  if (n == 0) throw std::runtime_error("Deflate failed for " + source.name);
  p.compressed.resize(n);
  return p;
}

struct CentralRecord {
  std::string name;
  std::uint32_t crc;
  std::uint64_t compressedSize;
  std::uint64_t size;
  std::uint64_t offset;
};

std::uint16_t dosTime() { return 0; }            // 00:00:00
// The year is counted from 1980 in the bits from 9 up, the month starts at bit 5 and the day at
// bit 0, giving 33. A fixed date keeps the output independent of when it is written.
std::uint16_t dosDate() { return (0 << 9) | (1 << 5) | 1; }  // 1980-01-01: the archive carries no dates

// The CRC and sizes are known before writing, so they stand in the header and no data descriptor
// follows the data. The header takes 30 bytes plus the name: 43 for "manifest.json". The 32-bit
// casts rely on the size check in writeDeflatedZip().
std::string localHeader(const std::string& name, const Packed& p) {
  std::string h;
  put32(h, kLocalSig);
  put16(h, 20);
  put16(h, kUtf8Flag);
  put16(h, kDeflate);
  put16(h, dosTime());
  put16(h, dosDate());
  put32(h, p.crc);
  put32(h, static_cast<std::uint32_t>(p.compressed.size()));
  put32(h, static_cast<std::uint32_t>(p.size));
  put16(h, static_cast<std::uint16_t>(name.size()));
  put16(h, 0);
  h += name;
  return h;
}

std::string centralDirectory(const std::vector<CentralRecord>& records, std::uint64_t cdOffset) {
  std::string cd;
  for (const CentralRecord& r : records) {
    // 0xffffffff in the offset field means that the real value is in the ZIP64 extra field, so an
    // offset of exactly that value must go there too.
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
    // Two bytes of id, two of length and the 8-byte offset make 12. Only the offset can need this
    // field, as the writer refuses entries whose sizes reach the 32-bit marker.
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
  // Taken before the end records are appended to the same string, since the size must cover the
  // entry records only.
  const std::uint64_t cdSize = cd.size();
  const std::uint64_t count = records.size();
  // The largest value of each field is the ZIP64 marker: 65534 entries still fit the plain end
  // record, 65535 do not.
  const bool zip64 = count >= 0xffff || cdOffset >= 0xffffffffu || cdSize >= 0xffffffffu;
  if (zip64) {
    const std::uint64_t end64Offset = cdOffset + cdSize;
    put32(cd, kEnd64Sig);
    // The size of this record without its signature and this field itself: 2 + 2 + 4 + 4 + 4 * 8 =
    // 44.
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
  // Once the ZIP64 records are written, all these fields carry the marker, including those whose
  // value would have fitted.
  put16(cd, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
  put16(cd, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
  put32(cd, zip64 ? 0xffffffffu : static_cast<std::uint32_t>(cdSize));
  put32(cd, zip64 ? 0xffffffffu : static_cast<std::uint32_t>(cdOffset));
  put16(cd, 0);
  return cd;
}

// ---- reading ----

std::string libzipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a string first, because zip_error_fini() releases what the error object holds.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

zip_t* openZip(const fs::path& file) {
  int code = 0;
  // Not ZIP_CHECKCONS: it refuses repeated names outright, and the verification must name
  // each duplicate as a problem.
  zip_t* z = zip_open(pathToUtf8(file).c_str(), ZIP_RDONLY, &code);
  if (z == nullptr) {
    // A missing or unreadable file is a file-system error, not a damaged archive.
    if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ) {
      // errno is read before fs::exists(), which could change it. EIO stands in when no cause was
      // left there.
      std::error_code ec(errno != 0 ? errno : EIO, std::generic_category());
      if (!fs::exists(file)) ec = std::make_error_code(std::errc::no_such_file_or_directory);
      throw fs::filesystem_error("could not open the ZIP file: " + libzipErrorText(code), file, ec);
    }
    throw ZipError(libzipErrorText(code));
  }
  return z;
}

// Streams one entry to `sink`, holding it to the declared size.
template <typename Sink>
void streamEntry(zip_t* z, std::size_t index, std::uint64_t declared, Sink&& sink) {
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (f == nullptr) throw ZipError(zip_strerror(z));
  // Closes the entry on every way out, including an exception from the sink.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, &zip_fclose);
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  // Reads until libzip reports the end instead of stopping at the declared size, since surplus
  // content and libzip's CRC check show only there.
  for (;;) {
    const zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
    if (n < 0) throw ZipError(zip_file_strerror(f));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Tested before the sink is called, so the sink never receives more than the declared number
    // of bytes.
    if (total > declared) throw ZipError("entry content exceeds its declared size");
    sink(buffer.data(), static_cast<std::size_t>(n));
  }
  if (total != declared) throw ZipError("entry content is shorter than its declared size");
}

}  // namespace

void writeDeflatedZip(const fs::path& file, const std::vector<ZipSource>& entries, unsigned threads) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw fs::filesystem_error("could not create the ZIP file", file, std::error_code(errno, std::generic_category()));

  // At least one worker and no more than there are entries: 8 threads for 3 entries become 3, with
  // a window of 12. A thread count of 0 becomes 1.
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, entries.size()))));
  const std::size_t window = 4 * static_cast<std::size_t>(threads);

  // Workers pack entries ahead of the writer, at most `window` entries ahead.
  std::vector<std::optional<Packed>> slots(entries.size());
  std::vector<std::exception_ptr> errors(entries.size());
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextToPack = 0;
  std::size_t written = 0;
  bool stop = false;

  auto worker = [&] {
    // Each worker has its own pair, because a libdeflate compressor must not be used by two
    // threads at once.
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(kDeflateLevel));
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> storer(libdeflate_alloc_compressor(0));
    for (;;) {
      std::size_t index;
      {
        std::unique_lock lock(mutex);
        // With 2 threads the window is 8: entries 0 to 7 are taken at once, and entry 8 waits
        // until the writer has collected entry 0. This bounds the packed data held in memory when
        // the disk is slower than the workers.
        changed.wait(lock, [&] { return stop || nextToPack >= entries.size() || nextToPack < written + window; });
        if (stop || nextToPack >= entries.size()) return;
        index = nextToPack++;
      }
      std::optional<Packed> packed;
      std::exception_ptr error;
      try {
        // Thrown inside the try so that it reaches the writer as an error of this entry; an
        // exception leaving a thread function would end the program.
        if (!compressor || !storer) throw std::bad_alloc();
        packed = pack(entries[index], compressor.get(), storer.get());
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        slots[index] = std::move(packed);
        errors[index] = error;
      }
      // Workers and the writer wait on the same condition variable, so waking a single thread
      // could pick one that has nothing to do.
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
  // The threads must be joined before the locals they refer to go away, and destroying a thread
  // that is still joinable would end the program. A worker in the middle of an entry finishes it
  // first.
  auto stopPool = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (auto& t : pool) t.join();
    pool.clear();
  };

  std::vector<CentralRecord> records;
  records.reserve(entries.size());
  std::uint64_t offset = 0;
  try {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Packed packed;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return slots[i].has_value() || errors[i]; });
        // Errors surface when the writer reaches their entry, so the first failure in the given
        // order is the one thrown, whichever worker failed first.
        if (errors[i]) std::rethrow_exception(errors[i]);
        packed = std::move(*slots[i]);
        slots[i].reset();
        // Moves the window on before the bytes are written, so the workers go on packing during
        // the write. The entry being written is held in addition to the window.
        written = i + 1;
      }
      changed.notify_all();
      if (packed.size >= 0xffffffffu || packed.compressed.size() >= 0xffffffffu) {
        throw std::runtime_error("ZIP entry too large: " + entries[i].name);
      }
      const std::string header = localHeader(entries[i].name, packed);
      out.write(header.data(), static_cast<std::streamsize>(header.size()));
      out.write(packed.compressed.data(), static_cast<std::streamsize>(packed.compressed.size()));
      if (!out) throw fs::filesystem_error("could not write the ZIP file", file, std::error_code(errno, std::generic_category()));
      // The offset is that of the local header, noted before it is advanced. After a first entry
      // of 43 header and 100 data bytes, the second starts at 143.
      records.push_back({entries[i].name, packed.crc, packed.compressed.size(), packed.size, offset});
      offset += header.size() + packed.compressed.size();
    }
  } catch (...) {
    stopPool();
    throw;
  }
  stopPool();

  const std::string cd = centralDirectory(records, offset);
  out.write(cd.data(), static_cast<std::streamsize>(cd.size()));
  // Closing flushes the stream's buffer, so a full disk may show up only now; the state is
  // therefore tested after the close.
  out.close();
  if (!out) throw fs::filesystem_error("could not write the ZIP file", file, std::error_code(errno, std::generic_category()));
}

bool isSafeZipEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Compares whole parts, so "a/..b" passes while "a/../b" fails. A trailing slash leaves an empty
  // last part, which is refused, and so are names of directory entries.
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

ZipReader::ZipReader(const fs::path& file, ZipLimits limits) : file_(file), limits_(limits) {
  zip_ = openZip(file);
  // The destructor does not run when a constructor throws, so the handle has to be released here.
  try {
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    if (count < 0) throw ZipError(zip_strerror(zip_));
    // Checked before the reserve below, so the count an archive claims cannot drive the allocation
    // past the limit.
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
      // An entry without a known size counts as 0 bytes, and streamEntry() then refuses any
      // content it turns out to have.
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

std::optional<std::size_t> ZipReader::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name == name) return i;
  }
  return std::nullopt;
}

std::string ZipReader::read(std::size_t index) const {
  std::string out;
  // at() refuses an index out of range before libzip sees it. The reservation stays within
  // maxEntryBytes, which the constructor enforced.
  out.reserve(static_cast<std::size_t>(entries_.at(index).size));
  streamEntry(zip_, index, entries_[index].size, [&](const char* data, std::size_t n) { out.append(data, n); });
  return out;
}

std::vector<std::string> ZipReader::hashEntries(const std::vector<std::size_t>& indices, unsigned threads) const {
  std::vector<std::string> hashes(indices.size());
  std::vector<std::exception_ptr> errors(indices.size());
  // Catches everything and files it under the position k, so one bad entry does not stop the
  // others and no exception leaves a worker thread.
  auto hashOne = [&](zip_t* z, std::size_t k) {
    try {
      Sha256 sha;
      streamEntry(z, indices[k], entries_.at(indices[k]).size, [&](const char* d, std::size_t n) { sha.update(d, n); });
      hashes[k] = sha.finishHex();
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  // One thread for each 8 entries, up to the number asked for: 20 entries give 2 threads. Below 16
  // entries the calling thread does the work with the reader's own handle.
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, indices.size() / 8))));
  if (threads == 1) {
    for (std::size_t k = 0; k < indices.size(); ++k) hashOne(zip_, k);
  } else {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    std::vector<std::exception_ptr> openErrors(threads);
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        zip_t* own = nullptr;
        try {
          own = openZip(file_);  // libzip handles are not shared between threads
        } catch (...) {
          openErrors[t] = std::current_exception();
          return;
        }
        // The shared counter gives each position to exactly one worker, so the writes to hashes
        // and errors never meet and need no lock.
        for (std::size_t k; (k = next.fetch_add(1)) < indices.size();) hashOne(own, k);
        zip_discard(own);
      });
    }
    for (auto& th : pool) th.join();
    // A single worker that could not open the file fails the whole call, and its error comes
    // before those of entries.
    for (auto& e : openErrors) {
      if (e) std::rethrow_exception(e);
    }
  }
  // Walked in the order of indices, so the error thrown does not depend on how the threads were
  // scheduled.
  for (auto& e : errors) {
    if (e) std::rethrow_exception(e);
  }
  return hashes;
}

}  // namespace sorvia
