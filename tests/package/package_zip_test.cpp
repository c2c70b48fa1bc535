/*
 * Checks the ZIP writer and reader against each other, then the reader alone against altered or
 * unsuitable files. Most tests write an archive with writeDeflatedZip, to a path or to a callback
 * that receives the bytes, and open it with ZipReader to compare names, contents and digests.
 * Entries take their content from memory or from a source file. Thread counts vary between calls,
 * because the results must not depend on them. Two error types are kept apart: ZipError for bad
 * archive content, filesystem_error for files that can't be opened.
 */
#include "core/package/package_zip.h"

#include <random>

#include <gtest/gtest.h>

#include "core/util/files.h"
#include "core/util/hash.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Makes entries held in memory: the third field, the source file, stays empty. Entries read from a
// file are added by the tests themselves.
std::vector<ZipSource> sources(std::initializer_list<std::pair<std::string, std::string>> items) {
  std::vector<ZipSource> out;
  for (const auto& [name, bytes] : items) out.push_back({name, bytes, std::nullopt});
  return out;
}

TEST(PackageZip, WritesEntriesInOrderAndReadsThemBack) {
  TempDir dir;
  const std::string big(300 * 1024, 'a');  // compressible
  std::string noise(200 * 1024, '\0');
  // Cheap noise that is the same on every run: each byte is bits 13 to 20 of a product. For i = 1,
  // 2654435761 >> 13 is 324027, whose low byte is 0xbb.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const auto fromFile = test::writeFile(dir / "src.bin", noise);
  std::vector<ZipSource> entries = sources({{"b.json", "{\"x\":1}"}, {"a/big.txt", big}, {"empty", ""}});
  // With a source path set, the content comes from the file and the bytes field stays empty.
  entries.push_back({"previews/noise.jpg", {}, fromFile});
  writeDeflatedZip(dir / "out.zip", entries, 3);

  ZipReader zip(dir / "out.zip");
  ASSERT_EQ(zip.entries().size(), 4u);
  EXPECT_EQ(zip.entries()[0].name, "b.json");
  EXPECT_EQ(zip.entries()[1].name, "a/big.txt");
  EXPECT_EQ(zip.entries()[3].name, "previews/noise.jpg");
  EXPECT_EQ(zip.read(0), "{\"x\":1}");
  EXPECT_EQ(zip.read(1), big);
  EXPECT_EQ(zip.read(2), "");
  EXPECT_EQ(zip.read(3), noise);
  EXPECT_EQ(zip.find("a/big.txt"), 1u);
  EXPECT_EQ(zip.find("missing"), std::nullopt);
  // The contents come to more than 500 KiB, yet the archive must be smaller than the 300 KiB text
  // alone.
  EXPECT_LT(fs::file_size(dir / "out.zip"), big.size());  // the text did shrink
  // Digests come back in the order of the indices asked for, not in archive order, even with two
  // workers.
  EXPECT_EQ(zip.hashEntries({3, 1, 0}, 2),
            (std::vector<std::string>{sha256Hex(noise), sha256Hex(big), sha256Hex("{\"x\":1}")}));
}

// The stream's bytes are a ZIP that reads back as the writer's own account of it says; a
// digest known from an earlier read stands only while the file still has its size and CRC.
TEST(PackageZip, WhatTheStreamWroteReadsBackAsItsAccountSays) {
  TempDir dir;
  std::string noise(200 * 1024, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const auto unchanged = test::writeFile(dir / "unchanged.bin", noise);
  const auto changed = test::writeFile(dir / "changed.bin", noise);
  ByteBuffer buffer;
  const ZipSourceDigest read = digestSourceFile(unchanged, buffer);
  EXPECT_EQ(read.size, noise.size());
  EXPECT_EQ(read.sha256, sha256Hex(noise));
  // Dropping one byte and adding one keeps the length at 204,800, so the size can't reveal the
  // change and only the CRC can.
  test::writeFile(changed, noise.substr(1) + "!");  // same size, other bytes

  struct Case {
    std::vector<ZipSource> entries;
    unsigned threads;
  };
  const std::vector<Case> cases = {
      {sources({{"a.json", "{\"x\":1}"}, {"big.txt", std::string(300 * 1024, 'a')}, {"empty", ""}}), 1},
      {{{"manifest.json", "{}", std::nullopt},
        {"previews/same.jpg", {}, unchanged, read},
        {"previews/changed.jpg", {}, changed, read}},
       3},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // The callback may be called many times, so it appends each piece in turn.
    const WrittenZip written = writeDeflatedZip([&](std::string_view b) { bytes += b; }, c.entries, c.threads);
    test::writeFile(dir / "stream.zip", bytes);
    ZipReader reader(dir / "stream.zip");
    ASSERT_EQ(written.entries().size(), c.entries.size());
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      SCOPED_TRACE(c.entries[i].name);
      EXPECT_EQ(written.entries()[i].name, reader.entries()[i].name);
      EXPECT_EQ(written.entries()[i].size, reader.entries()[i].size);
      if (!c.entries[i].file) {
        // The writer's account can return the content of entries that came from memory. For
        // entries that came from a file, read throws.
        EXPECT_EQ(written.read(i), reader.read(i));
      } else {
        EXPECT_THROW(written.read(i), ZipError);
      }
      all.push_back(i);
    }
    // Catches a digest wrongly carried over: for changed.jpg the account would give the old file's
    // hash, while the reader hashes what was really written.
    EXPECT_EQ(written.hashEntries(all, 1), reader.hashEntries(all, 2));
  }
}

// Data that would not shrink goes out in stored blocks of at most 65535 bytes; data with
// skewed bytes or repeats is compressed. Sizes around the blocks' bounds read back whole.
TEST(PackageZip, IncompressibleEntriesReadBackAcrossStoredBlockBounds) {
  TempDir dir;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  auto noise = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  };
  std::string repeats;  // every byte value alike often, yet Deflate finds the repeats
  // Copies of this block lie 1,000 bytes apart, well within Deflate's 32 KiB window. The loop
  // stops at 205 copies, the first length of at least 204,800.
  const std::string block = noise(1000);
  while (repeats.size() < 200 * 1024) repeats += block;
  struct Case {
    std::string name;
    std::string bytes;
    bool shrinks;
  };
  // 65,536 bytes need a second block for the last byte, and 307,200 need at least five, four full
  // ones and 45,060 bytes more.
  const std::vector<Case> cases = {
      {"smallest sampled", noise(16 * 1024), false}, {"one full block", noise(65535), false},
      {"a block and a byte", noise(65536), false},   {"two full blocks", noise(2 * 65535), false},
      {"many blocks", noise(300 * 1024), false},     {"repeats", repeats, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = test::writeFile(dir / "source.bin", c.bytes);
    std::string bytes;
    writeDeflatedZip([&](std::string_view b) { bytes += b; }, {{"a.json", "{}", std::nullopt}, {"x.jpg", {}, source}}, 2);
    test::writeFile(dir / "out.zip", bytes);
    ZipReader zip(dir / "out.zip");
    ASSERT_EQ(zip.entries().size(), 2u);
    EXPECT_EQ(zip.read(1), c.bytes);
    EXPECT_EQ(zip.hashEntries({1}, 1), std::vector<std::string>{sha256Hex(c.bytes)});
    // Compares the whole archive with the one content. Headers and a.json count too, so an entry
    // that is only stored always makes the archive larger.
    EXPECT_EQ(bytes.size() < c.bytes.size(), c.shrinks);
  }
}

TEST(PackageZip, ManyEntriesUseZip64Records) {
  TempDir dir;
  std::vector<ZipSource> entries;
  // The plain end record counts entries in 16 bits, at most 65,535, so 70,000 can only be stated
  // in the ZIP64 records.
  for (int i = 0; i < 70000; ++i) entries.push_back({"e/" + std::to_string(i), std::to_string(i), std::nullopt});
  writeDeflatedZip(dir / "many.zip", entries, 4);
  ZipReader zip(dir / "many.zip");
  ASSERT_EQ(zip.entries().size(), 70000u);
  EXPECT_EQ(zip.entries()[69999].name, "e/69999");
  EXPECT_EQ(zip.read(69999), "69999");
}

TEST(PackageZip, LimitsAgainstHostileArchives) {
  TempDir dir;
  // The sizes are 10, 11 and 1 bytes, 22 in all. The limits below are given as entry count, bytes
  // per entry and total bytes.
  writeDeflatedZip(dir / "z.zip", sources({{"a", "0123456789"}, {"b", "0123456789A"}, {"c", "x"}}), 1);
  struct Case {
    ZipLimits limits;
    std::string error;
  };
  // Each case breaks one limit: 3 entries against 2, b's 11 bytes against 10 while a passes with
  // exactly 10, and 22 bytes in all against 20.
  const Case cases[] = {
      {{2, 1 << 20, 1 << 20}, "too many entries (3)"},
      {{10, 10, 1 << 20}, "entry too large: b"},
      {{10, 100, 20}, "archive content too large"},
  };
  for (const Case& c : cases) {
    try {
      ZipReader zip(dir / "z.zip", c.limits);
      ADD_FAILURE() << "opened";
    } catch (const ZipError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  // Limits are inclusive: an archive that meets all three exactly still opens.
  EXPECT_NO_THROW(ZipReader(dir / "z.zip", {3, 11, 22}));
}

TEST(PackageZip, ContentBeyondItsDeclaredSizeIsRefused) {
  TempDir dir;
  const std::string content(5000, 'q');
  writeDeflatedZip(dir / "z.zip", sources({{"bomb", content}}), 1);
  std::string bytes = readFileBytes(dir / "z.zip");
  // Declare 100 bytes in the local and the central header (uncompressed size fields).
  auto patch = [&](std::size_t at) {
    // The size fields are four bytes, lowest byte first, so 100 is 100, 0, 0, 0.
    bytes[at] = 100;
    bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
  };
  // The first local header starts at byte 0 and holds the uncompressed size at offset 22; the
  // central header has it at offset 24. Both are changed so that they agree and only the content
  // contradicts them.
  patch(22);
  const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  patch(central + 24);
  test::writeFile(dir / "z.zip", bytes);
  ZipReader zip(dir / "z.zip");
  EXPECT_EQ(zip.entries()[0].size, 100u);
  EXPECT_THROW(zip.read(0), ZipError);
  // Reading and hashing must each enforce the declared size.
  EXPECT_THROW(zip.hashEntries({0}, 1), ZipError);
}

TEST(PackageZip, SafeEntryNames) {
  // Dots are refused only when they make up a whole path component, so "..a" and "a..b/c" pass
  // while "a/../b" does not.
  for (const char* name : {"manifest.json", "previews/p_1.jpg", "a/b/c", "..a", "a..b/c"}) {
    EXPECT_TRUE(isSafeZipEntryName(name)) << name;
  }
  for (const char* name : {"", "/abs", "../x", "a/../b", "a/./b", ".", "a//b", "a/", "a\\b", "c:x", "x/.."}) {
    EXPECT_FALSE(isSafeZipEntryName(name)) << name;
  }
}

TEST(PackageZip, NotAZipAndMissingFiles) {
  TempDir dir;
  EXPECT_THROW(ZipReader(test::writeFile(dir / "t.zip", "plain text")), ZipError);
  EXPECT_THROW(ZipReader(dir / "absent.zip"), fs::filesystem_error);
}

TEST(PackageZip, AnEmptyFileIsNoArchiveAndAFolderNoFile) {
  TempDir dir;
  EXPECT_THROW(ZipReader(test::writeFile(dir / "empty.zip", "")), ZipError);
  fs::create_directories(dir / "folder.zip");
  try {
    ZipReader reader(dir / "folder.zip");
    ADD_FAILURE() << "a folder opened as an archive";
  } catch (const fs::filesystem_error& e) {
    // The error must name the folder, so that a caller can report which path was wrong.
    EXPECT_EQ(e.path1(), dir / "folder.zip");
  }
}

// The reader holds the file open, not its name: what happens to the name meanwhile (a
// package replaced, a work folder cleaned up) changes nothing it reads, on Windows too.
TEST(PackageZip, AnOpenArchiveReadsOnWhenItsNameIsRemovedOrTaken) {
  std::string noise(200 * 1024, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::vector<ZipSource> entries = sources({{"a.json", "{}"}, {"b.bin", noise}, {"c.txt", std::string(70000, 'c')}});
  const std::vector<std::string> hashes{sha256Hex("{}"), sha256Hex(noise), sha256Hex(std::string(70000, 'c'))};
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the actions capture nothing and get the path as their
    // argument.
    void (*act)(const fs::path& file);
  };
  const Case cases[] = {
      {"removed", [](const fs::path& file) { platform::fileSystem().removeFile(file); }},
      {"renamed", [](const fs::path& file) { platform::fileSystem().rename(file, file.parent_path() / "moved.zip"); }},
      {"removed and its name taken",
       [](const fs::path& file) {
         platform::fileSystem().removeFile(file);
         test::writeFile(file, "not the archive");
       }},
      {"its folder removed", [](const fs::path& file) { EXPECT_TRUE(removeTree(file.parent_path())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The extra "work" level lets a case rename the file or remove its folder while the TempDir
    // itself stays in place.
    const fs::path file = dir / "work" / "package.zip";
    fs::create_directories(file.parent_path());
    writeDeflatedZip(file, entries, 2);
    // Must be opened before the action runs, since the name may be gone afterwards.
    const ZipReader zip(file);
    c.act(file);
    EXPECT_EQ(zip.read(1), noise);
    // Enough entries for a second worker, which opens a handle of its own after the name is gone.
    std::vector<std::size_t> indices;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 16; ++i) {
      // Cycles through the three entries as 0, 1, 2, 0 and so on. Repeated indices are allowed,
      // and each gets its own digest in the result.
      indices.push_back(i % 3);
      expected.push_back(hashes[i % 3]);
    }
    EXPECT_EQ(zip.hashEntries(indices, 2), expected);
  }
}

TEST(PackageZip, UnreadableSourceFailsTheWrite) {
  TempDir dir;
  std::vector<ZipSource> entries = sources({{"a", "1"}});
  // This path is never created, so the write fails when it needs the content. The good entry
  // before it doesn't turn the failure into a partial success.
  entries.push_back({"b", {}, dir / "gone.jpg"});
  EXPECT_THROW(writeDeflatedZip(dir / "z.zip", entries, 2), fs::filesystem_error);
}

}  // namespace
}  // namespace sorvia
