/*
 * Lets libzip read an archive through a shared platform::File, by way of a callback source. The
 * constructor opens the file and notes its size and time; open() then makes one Source per handle,
 * which libzip drives with open, stat, seek, read and close commands. Handles share only the file,
 * as position and error live in the Source, and ZIP_SOURCE_FREE ends that Source.
 */
#include "core/util/zip_archive_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <system_error>

namespace sorvia {

namespace {

// One libzip source: a read position of its own over the shared file.
struct Source {
  std::shared_ptr<platform::File> file;
  zip_stat_t stat;
  std::uint64_t position = 0;
  zip_error_t error;
};

zip_int64_t fail(Source& s, int code, int system = 0) {
  zip_error_set(&s.error, code, system);
  return -1;
}

// Repeats readAt until the request is met or it gives 0, so one short read is not taken for the
// end. The position moves only after success. Exceptions are turned into ZIP_ER_READ here because
// they must not travel through libzip's C code.
zip_int64_t readInto(Source& s, void* data, zip_uint64_t length) {
  auto* out = static_cast<char*>(data);
  // The count is returned as a signed number, with -1 for failure, so a request is cut to what
  // that type can hold.
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<zip_uint64_t>(length, static_cast<zip_uint64_t>(std::numeric_limits<zip_int64_t>::max())));
  std::size_t done = 0;
  try {
    while (done < wanted) {
      const std::size_t n = s.file->readAt(s.position + done, out + done, wanted - done);
      if (n == 0) break;
      done += n;
    }
  } catch (const std::system_error& e) {
    return fail(s, ZIP_ER_READ, e.code().value() != 0 ? e.code().value() : EIO);
  } catch (const std::exception&) {
    return fail(s, ZIP_ER_READ, EIO);
  }
  s.position += done;
  return static_cast<zip_int64_t>(done);
}

// Like fseeko, which libzip's own file source uses: any position at or after the start,
// past the end too (reads there give nothing).
zip_int64_t seek(Source& s, void* data, zip_uint64_t length) {
  const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &s.error);
  if (args == nullptr) return -1;
  std::int64_t base = 0;
  switch (args->whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(s.position); break;
    // Uses the size noted by the constructor: for a file of 100 bytes, an offset of -22 leads to
    // position 78.
    case SEEK_END: base = static_cast<std::int64_t>(s.stat.size); break;
    default: return fail(s, ZIP_ER_INVAL);
  }
  if ((args->offset < 0 && base < -args->offset) ||
      (args->offset > 0 && base > std::numeric_limits<std::int64_t>::max() - args->offset)) {
    return fail(s, ZIP_ER_INVAL);
  }
  s.position = static_cast<std::uint64_t>(base + args->offset);
  return 0;
}

zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  Source& s = *static_cast<Source*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      s.position = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return readInto(s, data, length);
    // Nothing to release: the file stays open for a later ZIP_SOURCE_OPEN, which starts again at
    // 0.
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s.error);
      if (st == nullptr) return -1;
      *st = s.stat;
      // A stat answer is the number of bytes filled in, not 0.
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s.error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&s.error);
      delete &s;
      return 0;
    case ZIP_SOURCE_SEEK:
      return seek(s, data, length);
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(s.position);
    // An empty file is no archive, as libzip's own file source answers when reading.
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;
    // libzip goes by these bits, so a newly handled command needs its bit here too. The seekable
    // set covers the other commands above.
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    default:
      return fail(s, ZIP_ER_OPNOTSUPP);
  }
}

}  // namespace

ZipArchiveFile::ZipArchiveFile(const std::filesystem::path& file)
    : path_(file), file_(platform::fileSystem().open(file, platform::OpenMode::read, true)) {
  const platform::FileStatus status = file_->status();
  size_ = status.size;
  modified_ = static_cast<time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(status.modified.time_since_epoch()).count());
}

zip_t* ZipArchiveFile::open(int flags, zip_error_t* error) const {
  auto* s = new Source{file_, {}, 0, {}};
  zip_error_init(&s->error);
  zip_stat_init(&s->stat);
  s->stat.size = size_;
  s->stat.mtime = modified_;
  // libzip looks only at the fields whose bits are set in valid.
  s->stat.valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
  zip_source_t* source = zip_source_function_create(&callback, s, error);
  // Without a source there will be no ZIP_SOURCE_FREE, so s is released by hand.
  if (source == nullptr) {
    zip_error_fini(&s->error);
    delete s;
    return nullptr;
  }
  // On success the handle takes over the source; on failure it still belongs to this function.
  zip_t* z = zip_open_from_source(source, flags, error);
  if (z == nullptr) zip_source_free(source);  // which frees s through ZIP_SOURCE_FREE
  return z;
}

}  // namespace sorvia
