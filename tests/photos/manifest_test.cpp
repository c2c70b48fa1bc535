/*
 * Pins the manifest's text on disk and how leniently it is read back. The writing tests call
 * writeManifest in a fresh TempDir and compare raw bytes or the entries readManifestEntries
 * returns. The reading tests bypass the writer and put hand-made JSON, mostly built by photoJson,
 * into manifest.json, so they can try shapes the writer does not produce. Damage to the document
 * as a whole gives an empty result, whereas a misshapen entry costs just that entry.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/photos/manifest.h"
#include "core/util/files.h"
#include "tests/support/nested_json.h"
#include "tests/support/temp_dir.h"

namespace sorvia::test {
namespace {

namespace fs = std::filesystem;

// The name serves as both file name and relative path, and the id is derived from it, so equal
// names give equal ids. The 64-letter strings only fill the hash members; nothing is hashed or
// written here.
ProcessedPhoto entry(const std::string& name, std::int64_t size = 10) {
  const auto id = photoIdForRelativePath(name);
  return {{id, name, name, size}, "previews/" + id + ".jpg", "thumbnails/" + id + ".jpg", std::string(64, 'a'),
          std::string(64, 'b')};
}

TEST(ManifestFile, IsPrettyTwoSpaceJsonWithoutFinalLineFeed) {
  TempDir dir;
  // The escapes are the UTF-8 bytes of an accented letter, which must reach the file unescaped. A
  // hex escape swallows every hex digit after it, so the character that follows one must not be
  // 0-9 or a-f; here it is t or a dot.
  ProcessedPhoto p{{"p_0011223344556677", "\xC3\xA9t\xC3\xA9.jpg", "Sommer/\xC3\xA9t\xC3\xA9.jpg", 1234},
                   "previews/p_0011223344556677.jpg", "thumbnails/p_0011223344556677.jpg", "aa", "bb"};
  // Neither new nor new/project exists yet, so the writer has to create both levels.
  const auto file = writeManifest({p}, dir / "new/project");
  EXPECT_EQ(file, dir / "new/project/manifest.json");
  EXPECT_EQ(readFileBytes(file),
            "{\n"
            "  \"schema_version\": 2,\n"
            "  \"photos\": [\n"
            "    {\n"
            "      \"photo_id\": \"p_0011223344556677\",\n"
            "      \"original_filename\": \"\xC3\xA9t\xC3\xA9.jpg\",\n"
            "      \"relative_source_path\": \"Sommer/\xC3\xA9t\xC3\xA9.jpg\",\n"
            "      \"file_size\": 1234,\n"
            "      \"preview_path\": \"previews/p_0011223344556677.jpg\",\n"
            "      \"thumbnail_path\": \"thumbnails/p_0011223344556677.jpg\",\n"
            "      \"preview_sha256\": \"aa\",\n"
            "      \"thumbnail_sha256\": \"bb\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // A successful write must leave no temporary file beside the manifest.
  EXPECT_FALSE(fs::exists(dir / "new/project/manifest.json.tmp"));
}

TEST(ManifestFile, EmptyListIsAnEmptyArray) {
  TempDir dir;
  writeManifest({}, dir.path());
  EXPECT_EQ(readFileBytes(dir / "manifest.json"), "{\n  \"schema_version\": 2,\n  \"photos\": []\n}");
  EXPECT_TRUE(readManifestEntries(dir.path()).empty());
}

TEST(ManifestFile, RoundTripKeepsOrder) {
  TempDir dir;
  // The names are deliberately unsorted, so a writer or reader that sorted them would fail. The
  // sizes cover zero and 2^40 = 1099511627776, which does not fit in 32 bits.
  const std::vector<ProcessedPhoto> photos{entry("z.jpg"), entry("a.jpg", 0), entry("m/b.png", 1LL << 40)};
  writeManifest(photos, dir.path());
  EXPECT_EQ(readManifestEntries(dir.path()).inOrder(), photos);
}

TEST(ManifestFile, SourceFolderIsKeptWhenGiven) {
  TempDir dir;
  writeManifest({entry("a.jpg")}, dir.path(), std::string("/photos/Hochzeit"));
  const auto entries = readManifestEntries(dir.path());
  EXPECT_EQ(entries.sourceFolder(), "/photos/Hochzeit");
  EXPECT_EQ(entries.size(), 1u);
  const std::string text = readFileBytes(dir / "manifest.json");
  const std::string tail = "  ],\n  \"source_folder\": \"/photos/Hochzeit\"\n}";
  // The min keeps the start offset from wrapping below zero: a text shorter than the tail is
  // compared from offset 0 and fails the check instead of making substr throw.
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail);

  // Files written before the folder was recorded, or with a member of another type, still load
  // and name no folder.
  const std::pair<const char*, std::string> cases[] = {
      {"no member", R"({"schema_version":2,"photos":[]})"},
      {"a number", R"({"schema_version":2,"photos":[],"source_folder":3})"},
      {"null", R"({"schema_version":2,"photos":[],"source_folder":null})"},
  };
  for (const auto& [name, text] : cases) {
    writeFile(dir / "manifest.json", text);
    EXPECT_EQ(readManifestEntries(dir.path()).sourceFolder(), std::nullopt) << name;
  }
}

// Declared ahead of its definition further down because the next test already calls it.
std::string photoJson(const std::string& id, const std::string& size);

TEST(ManifestFile, MissingPhotosOfAnUnfinishedRunAreKept) {
  TempDir dir;
  writeManifest({entry("a.jpg")}, dir.path(), std::string("/photos"), 55);
  EXPECT_EQ(readManifestEntries(dir.path()).missingFromRun(), std::optional<std::int64_t>(55));
  // Leaving out the count must also clear the 55 written just before, since the whole file is
  // replaced.
  writeManifest({entry("a.jpg")}, dir.path(), std::string("/photos"));
  EXPECT_EQ(readManifestEntries(dir.path()).missingFromRun(), std::nullopt);

  // Only a whole number of at least 0 counts; the photos load whatever it is.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"0", 0}, {"12", 12}, {"-1", std::nullopt}, {"2.5", std::nullopt}, {"\"3\"", std::nullopt}, {"null", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    writeFile(dir / "manifest.json", std::string(R"({"schema_version":2,"photos":[)") + photoJson("p_1", "1") +
                                         R"(],"photos_missing":)" + value + "}");
    const auto entries = readManifestEntries(dir.path());
    EXPECT_EQ(entries.missingFromRun(), expected) << value;
    EXPECT_EQ(entries.size(), 1u) << value;
  }
}

TEST(ManifestFile, FailedWriteLeavesThePreviousFile) {
  TempDir dir;
  writeManifest({entry("a.jpg")}, dir.path());
  const auto before = readFileBytes(dir / "manifest.json");
  // A folder that is not empty can neither be opened as the temporary file nor removed by a plain
  // remove, so the write fails before manifest.json is touched.
  fs::create_directories(dir / "manifest.json.tmp/in-the-way");
  EXPECT_THROW(writeManifest({entry("b.jpg")}, dir.path()), fs::filesystem_error);
  EXPECT_EQ(readFileBytes(dir / "manifest.json"), before);
}

// The size is pasted in as raw JSON, without quotes, so callers can pass 12.0, 1e400 or a quoted
// string to get a wrong type or range.
std::string photoJson(const std::string& id, const std::string& size) {
  return R"({"photo_id":")" + id + R"(","original_filename":"a.jpg","relative_source_path":"a.jpg","file_size":)" +
         size + R"(,"preview_path":"p","thumbnail_path":"t","preview_sha256":"x","thumbnail_sha256":"y"})";
}

TEST(ManifestReader, DamagedFilesReadAsEmpty) {
  // The valid document from which the damaged ones derive: cutting its last character drops the
  // closing brace, and joining two copies with a NUL checks that reading does not stop at the
  // first one.
  const std::string good = R"({"schema_version":2,"photos":[)" + photoJson("p_1", "1") + "]}";
  const std::pair<const char*, std::string> cases[] = {
      {"older version", R"({"schema_version":1,"photos":[)" + photoJson("p_1", "1") + "]}"},
      {"no version", R"({"photos":[)" + photoJson("p_1", "1") + "]}"},
      {"top-level array", "[" + photoJson("p_1", "1") + "]"},
      {"photos not an array", R"({"schema_version":2,"photos":{}})"},
      {"empty file", ""},
      {"invalid UTF-8", "{\"schema_version\":2,\"photos\":[],\"x\":\"\xC3\x28\"}"},
      {"syntax error", good.substr(0, good.size() - 1)},
      {"number beyond a double", R"({"schema_version":2,"photos":[)" + photoJson("p_1", "1e400") + "]}"},
      {"a second document after a NUL", good + std::string(1, '\0') + good},
      {"nested beyond the readers' limit",
       R"({"schema_version":2,"x":)" + nestedArraysText(100000) + R"(,"photos":[)" +
           photoJson("p_1", "1") + "]}"},
  };
  for (const auto& [name, text] : cases) {
    TempDir dir;
    writeFile(dir / "manifest.json", text);
    EXPECT_TRUE(readManifestEntries(dir.path()).empty()) << name;
  }
  TempDir dir;
  // A folder that does not exist reads as empty too, without an exception.
  EXPECT_TRUE(readManifestEntries(dir / "missing").empty());
  // The undamaged text has to load, or the empty results above would prove nothing about the
  // damage.
  writeFile(dir / "manifest.json", good);
  EXPECT_EQ(readManifestEntries(dir.path()).size(), 1u);
}

TEST(ManifestReader, SkipsMisshapenEntriesAndKeepsTheFirstPlaceOfARepeatedId) {
  TempDir dir;
  // Of these, p_2 has a fractional number, p_3 a string, p_4 a value of 2^64 - 1 that exceeds a
  // signed 64-bit integer, p_5 lacks members and 7 is no object. That leaves p_1, p_6 and the
  // repeated p_1, hence two entries.
  const std::string text = R"({"schema_version":2,"photos":[)" + photoJson("p_1", "1") + "," +
                           photoJson("p_2", "12.0") + "," + photoJson("p_3", R"("12")") + "," +
                           photoJson("p_4", "18446744073709551615") + "," + R"({"photo_id":"p_5"},7,)" +
                           photoJson("p_6", "6") + "," + photoJson("p_1", "99") + R"(],"extra":true})";
  writeFile(dir / "manifest.json", text);
  const auto entries = readManifestEntries(dir.path());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.inOrder()[0].photo.photoId, "p_1");
  EXPECT_EQ(entries.inOrder()[0].photo.fileSize, 99);  // the later value, at the first place
  EXPECT_EQ(entries.inOrder()[1].photo.photoId, "p_6");
  EXPECT_EQ(entries.find("p_1")->photo.fileSize, 99);
  EXPECT_EQ(entries.find("p_2"), nullptr);
}

TEST(ProcessedPhotoJson, MembersInOrderAndLenientReading) {
  const auto p = entry("x.jpg");
  const Json j = p.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // This order is not alphabetical, so a Json type that sorted its keys would fail here.
  EXPECT_EQ(keys, (std::vector<std::string>{"photo_id", "original_filename", "relative_source_path", "file_size",
                                            "preview_path", "thumbnail_path", "preview_sha256", "thumbnail_sha256"}));
  Json extra = j;
  extra["note"] = "ignored";
  EXPECT_EQ(ProcessedPhoto::fromJson(extra), p);
  EXPECT_EQ(ProcessedPhoto::fromJson(Json::array()), std::nullopt);
  Json wrongType = j;
  // Unlike an unknown member, a known one of the wrong type rejects the entry as a whole.
  wrongType["preview_sha256"] = 5;
  EXPECT_EQ(ProcessedPhoto::fromJson(wrongType), std::nullopt);
}

}  // namespace
}  // namespace sorvia::test
