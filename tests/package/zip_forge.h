#pragma once
// ZIP archives written byte by byte, declaring whatever sizes, checksums and methods a hostile
// sender would, for the tests and benches of the readers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvia::test {

struct ForgedEntry {
  ForgedEntry(std::string entryName, std::string entryContent)
      : name(std::move(entryName)), content(std::move(entryContent)) {}

  std::string name;
  std::string content;             // the uncompressed bytes
  bool deflate = true;             // method 8 (raw Deflate of content), else stored
  std::optional<std::uint32_t> declaredSize;  // the real size unless set
  std::optional<std::uint32_t> crc;           // the real CRC-32 unless set
  std::optional<std::uint32_t> declaredOffset;  // of the local header, in the central directory
};

// Local headers, data, central directory and end record; no ZIP64, so at most 65,535 entries.
std::string forgeZip(const std::vector<ForgedEntry>& entries);

// Raw Deflate (no zlib header) of the bytes at the best compression.
std::string rawDeflate(std::string_view bytes);

}  // namespace sorvia::test
