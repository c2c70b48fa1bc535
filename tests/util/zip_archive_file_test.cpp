/*
 * Checks that libzip handles opened through ZipArchiveFile read stored entries correctly and that
 * unusable files are refused with the expected errors. Fixtures are written to a temporary folder,
 * opened as read-only handles and read back in pieces. The refusal test separates two stages: a
 * missing file fails in the constructor, while content that is no archive fails in open.
 */
#include "core/util/zip_archive_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

using Handle = std::unique_ptr<zip_t, void (*)(zip_t*)>;

// An archive of stored entries written by libzip itself, so the reader is checked against
// another writer than the core's.
fs::path writeArchive(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* z = zip_open(pathToUtf8(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (z == nullptr) throw std::runtime_error("libzip cannot create the fixture");
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves the bytes owned by entries. libzip reads them when zip_close writes the
    // archive, so entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(z, name.c_str(), source, 0);
    if (index < 0 || zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
      zip_source_free(source);
      zip_discard(z);
      throw std::runtime_error("libzip cannot add to the fixture");
    }
  }
  if (zip_close(z) != 0) throw std::runtime_error("libzip cannot write the fixture");
  return file;
}

// A failed open is recorded without ending the test and yields an empty handle, so callers must
// check it before use. The deleter discards rather than closes, as nothing is to be written back.
Handle openHandle(const ZipArchiveFile& archive) {
  zip_error_t error;
  zip_error_init(&error);
  Handle z(archive.open(ZIP_RDONLY, &error), &zip_discard);
  EXPECT_TRUE(z) << zip_error_strerror(&error);
  zip_error_fini(&error);
  return z;
}

// A read error gives an empty string, so it shows up as missing bytes when the caller compares the
// whole content.
std::string readSome(zip_file_t* f, std::size_t n) {
  std::string out(n, '\0');
  const zip_int64_t got = zip_fread(f, out.data(), n);
  out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return out;
}

// Each handle keeps its own place in the one open file, and outlives the object it came from.
TEST(ZipArchiveFile, HandlesReadTheOpenFileEachFromItsOwnPlace) {
  test::TempDir dir;
  const std::string first(5000, 'f');
  const std::string second(7000, 's');
  const fs::path file = writeArchive(dir / "a.zip", {{"first", first}, {"second", second}});
  auto archive = std::make_unique<ZipArchiveFile>(file);
  Handle one = openHandle(*archive);
  Handle two = openHandle(*archive);
  ASSERT_TRUE(one && two);
  // Both the object and the file's name are gone before any entry is read, so the reads below work
  // only if the handles themselves keep the file open.
  archive.reset();
  platform::fileSystem().removeFile(file);

  EXPECT_EQ(zip_get_num_entries(one.get(), 0), 2);
  zip_file_t* a = zip_fopen(one.get(), "first", 0);
  zip_file_t* b = zip_fopen(two.get(), "second", 0);
  ASSERT_TRUE(a && b);
  std::string readA;
  std::string readB;
  // Alternating the reads would mix up the content if the handles shared a position. Eight rounds
  // of 1000 exceed both sizes: the 5000 bytes end after five rounds, the 7000 after seven, and
  // later reads add nothing.
  for (int i = 0; i < 8; ++i) {
    readA += readSome(a, 1000);
    readB += readSome(b, 1000);
  }
  EXPECT_EQ(readA, first);
  EXPECT_EQ(readB, second);
  zip_fclose(a);
  zip_fclose(b);
}

TEST(ZipArchiveFile, WhatIsNoArchiveIsRefusedAsLibzipRefusesIt) {
  test::TempDir dir;
  const struct {
    const char* content;
    int code;
  } cases[] = {
      {"", ZIP_ER_NOZIP},
      {"plain text that ends in no directory", ZIP_ER_NOZIP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // Construction has to succeed even for an empty file; the refusal is expected from open.
    const ZipArchiveFile archive(test::writeFile(dir / "x.zip", c.content));
    zip_error_t error;
    zip_error_init(&error);
    EXPECT_EQ(archive.open(ZIP_RDONLY, &error), nullptr);
    EXPECT_EQ(zip_error_code_zip(&error), c.code);
    zip_error_fini(&error);
  }
  try {
    ZipArchiveFile missing(dir / "absent.zip");
    ADD_FAILURE() << "a missing file opened";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
}

}  // namespace
}  // namespace sorvia
