/*
 * Builds ZIP archives in memory whose headers can disagree with their data. One pass over the
 * entries grows two buffers, the local records and the central directory; the directory and the
 * end record are then appended. Offsets are read from the growing buffer's size, so the order of
 * appends matters.
 */
#include "tests/package/zip_forge.h"

#include <stdexcept>

#include <zlib.h>

namespace sorvia::test {
namespace {

// Low byte first, as ZIP requires, whatever the host's byte order: 0x0800 is written as 00 08.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

std::string rawDeflate(std::string_view bytes) {
  z_stream z{};
  // Negative window bits ask zlib for raw Deflate, without header or checksum, which is the form
  // ZIP method 8 holds.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // Room for the worst case, so that a single Z_FINISH call can end the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Runs before the result is checked, so zlib's memory is freed even when this throws.
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string forgeZip(const std::vector<ForgedEntry>& entries) {
  if (entries.size() > 0xffff) throw std::invalid_argument("too many entries for a ZIP without ZIP64");
  std::string zip;
  std::string central;
  for (const ForgedEntry& e : entries) {
    const std::string data = e.deflate ? rawDeflate(e.content) : e.content;
    const auto realCrc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size())));
    const std::uint32_t crc = e.crc.value_or(realCrc);
    const std::uint32_t size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.content.size()));
    // Taken before the local header is appended, so it is where that header starts; 0 for the
    // first entry.
    const auto offset = static_cast<std::uint32_t>(zip.size());
    // Shared by both headers, so a false size or checksum appears in both. The compressed size has
    // no override and matches the data written.
    auto common = [&](std::string& out) {
      put16(out, 20);                  // version needed
      put16(out, 0x0800);              // UTF-8 names
      put16(out, e.deflate ? 8 : 0);   // method
      put16(out, 0);                   // time
      put16(out, 0x21);                // date: 1980-01-01
      put32(out, crc);
      put32(out, static_cast<std::uint32_t>(data.size()));
      put32(out, size);
      put16(out, static_cast<std::uint32_t>(e.name.size()));
      put16(out, 0);                   // extra field
    };
    put32(zip, 0x04034b50);
    common(zip);
    zip += e.name;
    zip += data;

    put32(central, 0x02014b50);
    put16(central, 20);                // made by
    common(central);
    put16(central, 0);                 // comment
    put16(central, 0);                 // disk
    put16(central, 0);                 // internal attributes
    put32(central, 0);                 // external attributes
    put32(central, e.declaredOffset.value_or(offset));
    central += e.name;
  }
  // Must be read before the directory is appended, or it would point at its end.
  const auto centralOffset = static_cast<std::uint32_t>(zip.size());
  zip += central;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<std::uint32_t>(entries.size()));
  put16(zip, static_cast<std::uint32_t>(entries.size()));
  put32(zip, static_cast<std::uint32_t>(central.size()));
  put32(zip, centralOffset);
  put16(zip, 0);
  return zip;
}

}  // namespace sorvia::test
