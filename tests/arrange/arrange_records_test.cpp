/*
 * Checks the exact bytes and JSON shapes of what an arrangement run leaves on disk: pretty JSON,
 * the snapshot, plan, operation and arrangement records, the sheet index and the journal. The
 * record tests build a real plan from a test world, pass it to one builder and compare keys, order
 * and values, because key order is part of what they pin down. The journal tests work on real
 * files, since the point is how a reader and a second writer treat lines that an earlier writer
 * left unfinished.
 */
#include "core/arrange/arrange_records.h"

#include <gtest/gtest.h>

#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "platform/platform.h"
#include "tests/arrange/world.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

// Counts microseconds from the Unix epoch, so at(1'000) prints as 1970-01-01T00:00:00.001Z.
Timestamp at(std::int64_t micros) { return Timestamp(std::chrono::microseconds(micros)); }

class RecordsTest : public ::testing::Test {
 protected:
  // Runs the real preflight on each call. The world selects 6 photos, so pages of 3 give two
  // sheets, and the counts expected below follow from that.
  ArrangePlan plan() {
    return world.preflight().build(world.pagesOf(3), {}, pathToUtf8(world.outputFolder()), world.record,
                                   world.selection);
  }

  test::World world;
};

TEST(EncodeJsonTest, PrettyTwoSpacesInOrderWithFinalLineFeed) {
  Json j = Json::object();
  j["z"] = 1;
  j["a"] = Json::array();
  j["o"] = Json::object();
  j["s"] = std::string("q\"b\\/\x01\t\n\x1f\xc3\xa9");
  j["l"] = Json::array({true, nullptr});
  EXPECT_EQ(encodeJson(j),
            "{\n"
            "  \"z\": 1,\n"
            "  \"a\": [],\n"
            "  \"o\": {},\n"
            "  \"s\": \"q\\\"b\\\\/\\u0001\\t\\n\\u001f\xc3\xa9\",\n"
            "  \"l\": [\n"
            "    true,\n"
            "    null\n"
            "  ]\n"
            "}\n");
}

// The last four fields describe the original photo, and their keys are left out altogether when
// unset, not written as null. Times carry three decimals unless microseconds remain: 123'000 µs
// prints as .123, 123'456 µs as .123456, and a whole second as .000.
TEST(CreatedFileTest, SourceFieldsOnlyWhenSet) {
  const CreatedFile top{"sheet_index.csv", 10, std::string(64, 'a'), at(1'700'000'000'123'000), {}, {}, {}, {}};
  EXPECT_EQ(toCompactJson(top.toJson()),
            "{\"path\":\"sheet_index.csv\",\"size\":10,\"sha256\":\"" + std::string(64, 'a') +
                "\",\"modified\":\"2023-11-14T22:13:20.123Z\"}");
  const CreatedFile photo{"01/001.jpg", 5,       std::string(64, 'b'), at(1'700'000'000'123'456),
                          "p_1",        "a.jpg", 5,                    at(1'600'000'000'000'000)};
  const Json j = photo.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "size", "sha256", "modified", "photo_id", "source", "source_size",
                                            "source_modified"}));
  EXPECT_EQ(j["modified"], "2023-11-14T22:13:20.123456Z");
  EXPECT_EQ(j["source_modified"], "2020-09-13T12:26:40.000Z");
}

// Code unit order puts capitals first, hence A, B, a. The folder d/deep is listed as a second
// level entry, but d/deep/deeper lies on the third level and must not appear.
TEST_F(RecordsTest, SnapshotWalksTwoLevelsInCodeUnitOrder) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  const fs::path out = world.outputFolder();
  for (const char* name : {"B", "a", "A"}) test::writeFile(out / name, "x");
  fs::create_directories(out / "d" / "deep" / "deeper");
  test::writeFile(out / "d" / "f.txt", "12345");
  fs::create_symlink(out / "A", out / "link");
  const ArrangePlan p = plan();
  const Json s = buildSnapshot("arr_1", p, std::string(64, 'c'), world.environment->now());

  std::vector<std::string> paths;
  for (const auto& e : s["output_root"]["tree"]) paths.push_back(e["path"].get<std::string>());
  EXPECT_EQ(paths, (std::vector<std::string>{"A", "B", "a", "d", "d/deep", "d/f.txt", "link"}));
  const Json& tree = s["output_root"]["tree"];
  EXPECT_EQ(tree[3]["type"], "dir");
  EXPECT_EQ(tree[4]["type"], "dir");
  EXPECT_EQ(tree[5]["type"], "file");
  EXPECT_EQ(tree[5]["size"], 5);
  // The link is neither followed nor measured: its entry has exactly a path and a type, with no
  // size.
  EXPECT_EQ(tree[6], Json::object({{"path", "link"}, {"type", "other"}}));
  EXPECT_FALSE(s["output_root"]["tree_truncated"].get<bool>());

  EXPECT_EQ(s["taken_at"], "2026-03-14T13:31:00.000Z");
  EXPECT_EQ(s["output_root"]["path"], pathToUtf8(world.outputFolder()));
  EXPECT_EQ(s["output_root"]["real_path"], *p.outputRoot);
  EXPECT_EQ(s["output_root"]["volume_free_bytes"], *p.freeBytes);
  EXPECT_EQ(s["target"], Json::object({{"run_folder_name", p.runFolder}, {"exists_before", false}}));
  std::vector<std::string> identityKeys;
  for (const auto& [k, v] : s["identity"].items()) identityKeys.push_back(k);
  EXPECT_EQ(identityKeys, (std::vector<std::string>{"project_id", "package_id", "revision", "manifest_sha256",
                                                    "submission_id", "submission_sha256", "submission_mode"}));
  // Only the 6 selected photos are listed as sources; the 2 rejected ones are not.
  EXPECT_EQ(s["sources"]["files"].size(), 6u);
  const Json& first = s["sources"]["files"][0];
  EXPECT_EQ(first["photo_id"], world.photos[0].photoId);
  EXPECT_EQ(first["size"], world.photos[0].bytes.size());
  EXPECT_EQ(first["exists"], true);
}

TEST_F(RecordsTest, SnapshotTreeStopsAtTwentyThousandEntries) {
  const fs::path out = world.outputFolder();
  fs::create_directories(out / "many");
  // Writes one file fewer than the limit, because the folder "many" takes an entry itself. The
  // tree is then exactly full, which must not yet count as truncated.
  for (std::size_t i = 0; i + 1 < kSnapshotTreeLimit; ++i) test::writeFile(out / "many" / std::to_string(i), "");
  Json s = buildSnapshot("arr_1", plan(), "", world.environment->now());
  EXPECT_EQ(s["output_root"]["tree"].size(), kSnapshotTreeLimit);
  EXPECT_FALSE(s["output_root"]["tree_truncated"].get<bool>());

  // One entry beyond the limit: the size stays at the limit and only the flag tells that something
  // was left out.
  test::writeFile(out / "zz", "");
  s = buildSnapshot("arr_1", plan(), "", world.environment->now());
  EXPECT_EQ(s["output_root"]["tree"].size(), kSnapshotTreeLimit);
  EXPECT_TRUE(s["output_root"]["tree_truncated"].get<bool>());
}

TEST_F(RecordsTest, SheetIndexQuotesOnlyWhatNeedsIt) {
  ArrangePlan p = plan();
  p.sheets.resize(1);
  p.sheets[0].folder = "01";
  p.sheets[0].photos.resize(3);
  auto& photos = p.sheets[0].photos;
  photos[0].position = 1;
  photos[0].file = "001, a.jpg";
  photos[0].originalFilename = "IMG\"1\".JPG";
  photos[0].highlight = true;
  photos[1].position = 2;
  photos[1].file = "002.jpg";
  photos[1].originalFilename = "line\nbreak.jpg";
  photos[1].creation = true;
  // Position 10 after 2 shows that the number is written as given, neither padded nor recounted
  // from the row.
  photos[2].position = 10;
  photos[2].file = "010 plain.jpg";
  photos[2].originalFilename = "plain.jpg";
  EXPECT_EQ(buildSheetIndexCsv(p),
            "\xEF\xBB\xBFsheet,position,file,original_filename,highlight,creation\r\n"
            "01,1,\"001, a.jpg\",\"IMG\"\"1\"\".JPG\",yes,no\r\n"
            "01,2,002.jpg,\"line\nbreak.jpg\",no,yes\r\n"
            "01,10,010 plain.jpg,plain.jpg,no,no\r\n");
}

TEST_F(RecordsTest, ArrangementJsonTakesSizesFromTheCopies) {
  const ArrangePlan p = plan();
  const PlannedPhoto& copiedPhoto = p.sheets[0].photos[0];
  // Only one photo has an entry here. Size and hash come from this map, so the sheet's second
  // photo gets null for both, while the totals are still counted from the plan and stay at 6
  // selected and 2 rejected.
  std::map<std::string, CreatedFile> byId;
  byId[copiedPhoto.photoId] = CreatedFile{"01/x", 42, std::string(64, 'd'), at(0), copiedPhoto.photoId, "s", 42, {}};
  const Json j = buildArrangementJson("arr_1", byId, at(1'000), p);
  EXPECT_EQ(j["created_at"], "1970-01-01T00:00:00.001Z");
  EXPECT_EQ(j["submission_mode"], "photographer_finish");
  EXPECT_EQ(j["sheets"][0]["photos"][0]["size"], 42);
  EXPECT_EQ(j["sheets"][0]["photos"][0]["sha256"], std::string(64, 'd'));
  EXPECT_TRUE(j["sheets"][0]["photos"][1]["size"].is_null());
  EXPECT_TRUE(j["sheets"][0]["photos"][1]["sha256"].is_null());
  EXPECT_EQ(j["rejected"].size(), 2u);
  EXPECT_EQ(j["missing"], Json::array());
  EXPECT_EQ(j["totals"], Json::object({{"selected", 6}, {"rejected", 2}, {"highlights", 1}, {"creations", 1}}));
}

TEST_F(RecordsTest, PlanRecordEndsWithTheHashOfWhatPrecedesIt) {
  const ArrangePlan p = plan();
  Json record = buildPlanRecord(p);
  // The hash has to be the last key: with it removed, the record must equal the execution JSON of
  // the plan, key for key.
  EXPECT_EQ(record.back(), p.planSha256());
  record.erase("plan_sha256");
  EXPECT_EQ(record, p.toExecutionJson());
}

TEST_F(RecordsTest, OperationJsonListsCopiesSeparately) {
  OperationRecordFields f;
  f.arrangementId = "arr_1";
  f.directories = {"01", "02"};
  // The first file has a photo id and a source, the second is the marker and has neither. Both
  // belong under created, but only the first under copied.
  f.files = {CreatedFile{"01/001.jpg", 1, "h1", at(0), "p_1", "a.jpg", 1, at(0)},
             CreatedFile{".tervane_arrangement.json", 2, "h2", at(0), {}, {}, {}, {}}};
  f.identity = identityOf(plan());
  f.outcome = "committed";
  f.outputRoot = "/out";
  f.planSha256 = "ph";
  f.runFolder = "run";
  f.snapshotSha256 = "sh";
  f.warnings = {"namesShortened"};
  const Json j = buildOperationJson(f);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "arrangement_id", "outcome", "failure", "reconstructed",
                                            "started_at", "finished_at", "identity", "snapshot_sha256", "plan_sha256",
                                            "output", "created", "copied", "moved", "deleted", "replaced", "skipped",
                                            "warnings"}));
  EXPECT_TRUE(j["failure"].is_null());
  EXPECT_EQ(j["output"], Json::object({{"root_real_path", "/out"},
                                       {"run_folder", "run"},
                                       {"marker_file", ".tervane_arrangement.json"}}));
  EXPECT_EQ(j["created"]["files"].size(), 2u);
  ASSERT_EQ(j["copied"].size(), 1u);
  EXPECT_EQ(j["copied"][0]["path"], "01/001.jpg");
  EXPECT_EQ(j["warnings"], Json::array({"namesShortened"}));
}

// A record is never overwritten: the second write must fail with file_exists and leave the first
// bytes in place.
TEST(RecordFileTest, WrittenOnceAndMadeReadOnly) {
  test::TempDir temp;
  const fs::path file = temp.path() / "snapshot.json";
  writeRecordFile(file, "{}\n");
  EXPECT_EQ(readFileBytes(file), "{}\n");
  EXPECT_TRUE(platform::isReadOnly(file));
  // Caught by hand and not with EXPECT_THROW, because the error code matters and not just the
  // exception type.
  try {
    writeRecordFile(file, "other");
    FAIL() << "rewrote a record";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_exists);
  }
  EXPECT_EQ(readFileBytes(file), "{}\n");
  // A missing parent folder is an error and is not created on the way. The count below confirms
  // this, and also that no temporary file stays beside the record.
  EXPECT_THROW(writeRecordFile(temp.path() / "missing" / "plan.json", "{}"), fs::filesystem_error);
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

class JournalTest : public ::testing::Test {
 protected:
  // The fixture only names the path. Each test creates the file itself, through a writer or as raw
  // text.
  fs::path file() const { return temp_.path() / "journal.ndjson"; }
  test::TempDir temp_;
};

// The sequence number counts within one writer and not within the file. The sixth entry has 6, and
// the first one of the later writer has 1 again, so seq must not be used as a key across the
// journal.
TEST_F(JournalTest, EachWriterNumbersItsOwnEntries) {
  ArrangeJournal first(file());
  for (int i = 0; i < 6; ++i) first.append("copied", Json::object({{"path", "é/" + std::to_string(i)}}));
  ArrangeJournal later(file());
  later.append("rolled_back", Json::object({{"reason", "interrupted"}, {"by", "recovery"}}));
  const std::string text = readFileBytes(file());
  // An entry is one compact line with seq and type ahead of the caller's fields, and non-ASCII
  // text is stored unescaped.
  EXPECT_EQ(text.substr(0, text.find('\n')), "{\"seq\":1,\"type\":\"copied\",\"path\":\"é/0\"}");
  const auto contents = ArrangeJournal::read(file());
  ASSERT_EQ(contents.entries.size(), 7u);
  EXPECT_FALSE(contents.damaged);
  EXPECT_EQ(contents.entries[5]["seq"], 6);
  EXPECT_EQ(contents.entries[6]["seq"], 1);
  EXPECT_EQ(contents.all("copied").size(), 6u);
  EXPECT_TRUE(contents.has("rolled_back"));
  EXPECT_FALSE(contents.has("committed"));
  EXPECT_EQ((*contents.first("copied"))["path"], "é/0");
  EXPECT_FALSE(contents.first("begin"));
}

// An unusable line is always left out of the entries, but it means damage only when a good line
// follows it. At the end of the file it is taken for an append that was cut short. So {"seq":2}
// before a good entry is damage, while {"type":3} as the last line is not.
TEST_F(JournalTest, ReadingToleratesWhatACrashLeaves) {
  const std::string good1 = "{\"seq\":1,\"type\":\"begin\"}";
  const std::string good2 = "{\"seq\":2,\"type\":\"staging_created\"}";
  struct Case {
    const char* name;
    std::string text;
    std::size_t entries;
    bool damaged;
  };
  const std::vector<Case> cases = {
      {"torn last line", good1 + "\n" + "{\"seq\":2,\"ty", 1, false},
      {"bad line before a good one", good1 + "\n{\"seq\":2,\"ty\n" + good2 + "\n", 2, true},
      {"blank lines", "\n" + good1 + "\n  \n\t\n" + good2 + "\n\n", 2, false},
      {"no type", good1 + "\n{\"seq\":2}\n" + good2 + "\n", 2, true},
      {"type not a string", good1 + "\n{\"type\":3}\n", 1, false},
      {"not an object", "[1]\n" + good1 + "\n", 1, true},
      {"empty", "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    removeTree(file());
    test::writeFile(file(), c.text);
    const auto contents = ArrangeJournal::read(file());
    EXPECT_EQ(contents.entries.size(), c.entries);
    EXPECT_EQ(contents.damaged, c.damaged);
  }
  removeTree(file());
  // A journal that does not exist reads as empty and does not throw.
  EXPECT_TRUE(ArrangeJournal::read(file()).entries.empty());
  // Invalid UTF-8 fails the whole read, even in the last line, where malformed JSON would just be
  // dropped.
  test::writeFile(file(), good1 + "\n\xff\n");
  EXPECT_THROW(ArrangeJournal::read(file()), fs::filesystem_error);
}

TEST_F(JournalTest, AnAppendAfterATornLineDropsIt) {
  ArrangeJournal writer(file());
  writer.append("begin");
  {
    const std::string text = readFileBytes(file());
    removeTree(file());
    // Leaves half an entry without a line feed, as a crash in the middle of an append would.
    test::writeFile(file(), text + "{\"seq\":2,\"type\":\"cop");
  }
  ArrangeJournal recovery(file());
  // Appended straight behind the torn bytes, this entry would become part of one unreadable line
  // and be lost. The new writer cuts the fragment off first, and the exact bytes are compared
  // below.
  recovery.append("rolled_back", Json::object({{"by", "recovery"}}));
  const auto contents = ArrangeJournal::read(file());
  EXPECT_FALSE(contents.damaged);
  ASSERT_EQ(contents.entries.size(), 2u);
  EXPECT_EQ(contents.entries[1]["type"], "rolled_back");
  EXPECT_EQ(readFileBytes(file()), "{\"seq\":1,\"type\":\"begin\"}\n{\"seq\":1,\"type\":\"rolled_back\",\"by\":\"recovery\"}\n");
}

}  // namespace
}  // namespace sorvia
