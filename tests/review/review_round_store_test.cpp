/*
 * Runs ReviewRoundStore against a real temporary project folder. Sending a round writes a .qver
 * file and an entry in rounds.json, and the tests compare the returned record, the bytes on disk
 * and what later reads give. The fixture builds a new store object for each call, so what one call
 * leaves for the next has to come from disk. A round starts open and ends as answered through
 * matchAnswer or as cancelled through cancelOpen, and a send is refused while one is open. Other
 * tests feed damaged index and own-choice files, and the last one fills a shared id set from
 * several threads.
 */
#include "core/review/review_round_store.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

using namespace std::chrono;
using test::TempDir;
using test::writeFile;

constexpr const char* kProject = "prj_0123456789abcdef0123456789abcdef";
constexpr const char* kPackage = "pkg_0123456789abcdef0123456789abcdef";

// The parse result is dereferenced unchecked, so pass only literals that parse.
Timestamp at(const char* iso) { return *parseIsoStrict(iso); }

// An empty roundId gets a generated id, so two calls with the same number still differ in their
// id. Project, package and manifest hash agree with those of answer(), which lets the two match by
// default.
ReviewRoundFile makeRound(std::int64_t number, Timestamp createdAt = at("2025-06-01T10:00:00Z"),
                          std::string roundId = "") {
  ReviewRoundFile::CreateArgs args;
  args.basedOnSubmissionId = "sub_00000000000000000000000000000001";
  args.createdAt = createdAt;
  args.manifestSha256 = std::string(64, 'c');
  args.note = "Have a look";
  args.packageId = kPackage;
  args.projectId = kProject;
  args.round = number;
  args.roundId = roundId.empty() ? generateReviewRoundId() : std::move(roundId);
  args.photos = {{"a", true, false, false, {}}, {"b", false, false, false, {}}};
  args.pages = {{1, {"a"}}};
  return ReviewRoundFile::create(std::move(args));
}

// Fits a round from makeRound unless the caller changes the package, the project or the time. The
// submission id is fixed because the match test compares it with the stored record.
SelectionSubmissionV2 answer(Timestamp submittedAt, std::string packageId = kPackage) {
  SelectionSubmissionV2::CreateArgs args;
  args.submissionId = "sub_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  args.projectId = kProject;
  args.packageId = std::move(packageId);
  args.manifestSha256 = std::string(64, 'c');
  args.submittedAt = submittedAt;
  return SelectionSubmissionV2::create(std::move(args));
}

// Holds the project folder and a clock that stands still, so expected times can be written as
// literals.
class ReviewRoundStoreTest : public ::testing::Test {
 protected:
  fs::path projectDir() const { return dir_ / "project"; }
  fs::path index() const { return projectDir() / "review_rounds" / "rounds.json"; }
  // The clock lambda captures this and reads now_ when it is called, so a store must not outlive
  // its fixture.
  ReviewRoundStore store() const {
    return ReviewRoundStore(projectDir(), [this] { return now_; });
  }
  // Goes around the store, so a test can set up index text that send would refuse or never
  // produce.
  void writeIndex(const std::string& text) const { writeFile(index(), text); }

  TempDir dir_;
  // The 750 ms are deliberate input: times the store stamps itself are expected as 08:30:15Z, with
  // the fraction dropped.
  Timestamp now_ = at("2025-06-02T08:30:15.750Z");
};

TEST_F(ReviewRoundStoreTest, EmptyWithoutFolderAndFirstSendCreatesIt) {
  EXPECT_EQ(store().directory(), projectDir() / "review_rounds");
  EXPECT_TRUE(store().list().empty());
  EXPECT_FALSE(store().openRound());
  EXPECT_EQ(store().nextRoundNumber(), 1);
  EXPECT_TRUE(store().ownChoiceIds().empty());
  // The reads above must leave the disk untouched; the folder appears only with the first send.
  EXPECT_FALSE(fs::exists(store().directory()));

  const ReviewRoundFile round = makeRound(1);
  const ReviewRoundRecord record = store().send(round, "Beach & Garden 2025");
  // The run of space, ampersand and space in the project name becomes a single underscore, and the
  // round number ends the name.
  const fs::path file = store().directory() / "Beach_Garden_2025_correction_1.qver";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(readFileBytes(file), round.toFileBytes());
  // No working file may stay beside the round file or the index after a successful send.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  EXPECT_FALSE(fs::exists(index().string() + ".tmp"));

  EXPECT_EQ(record.round, 1);
  EXPECT_EQ(record.roundId, round.roundId());
  EXPECT_EQ(record.fileName, "Beach_Garden_2025_correction_1.qver");
  EXPECT_EQ(record.fileSha256, sha256Hex(round.toFileBytes()));
  EXPECT_EQ(record.status, ReviewRoundStatus::open);
  EXPECT_EQ(record.basedOnSubmissionId, round.basedOnSubmissionId());
  EXPECT_EQ(record.note, "Have a look");
  EXPECT_FALSE(record.answeredAt);
  // A new store reads back a record equal to the one send returned, so no field is lost on the way
  // through the index.
  EXPECT_EQ(store().list(), std::vector<ReviewRoundRecord>{record});
  EXPECT_EQ(store().openRound(), record);
  EXPECT_EQ(store().nextRoundNumber(), 2);
}

// Pins the index text byte for byte: key order, two-space indentation and no line feed after the
// last brace. An open round has no answered_submission_id or answered_at key at all, not even a
// null one.
TEST_F(ReviewRoundStoreTest, IndexIsIndentedWithoutFinalLineFeed) {
  const ReviewRoundFile round = makeRound(1, at("2025-06-01T10:00:00Z"), "rnd_11111111111111111111111111111111");
  store().send(round, "P");
  const std::string expected = "{\n"
                               "  \"schema_version\": 1,\n"
                               "  \"rounds\": [\n"
                               "    {\n"
                               "      \"round\": 1,\n"
                               "      \"round_id\": \"rnd_11111111111111111111111111111111\",\n"
                               "      \"project_id\": \"" + std::string(kProject) + "\",\n"
                               "      \"package_id\": \"" + std::string(kPackage) + "\",\n"
                               "      \"file_name\": \"P_correction_1.qver\",\n"
                               "      \"file_sha256\": \"" + sha256Hex(round.toFileBytes()) + "\",\n"
                               "      \"created_at\": \"2025-06-01T10:00:00Z\",\n"
                               "      \"status\": \"open\",\n"
                               "      \"based_on_submission_id\": \"sub_00000000000000000000000000000001\",\n"
                               "      \"note\": \"Have a look\"\n"
                               "    }\n"
                               "  ]\n"
                               "}";
  EXPECT_EQ(readFileBytes(index()), expected);
}

TEST_F(ReviewRoundStoreTest, DamagedIndexReadsAsEmpty) {
  // In turn: an empty file, text that is no JSON, an array as root, no rounds key, rounds as an
  // object, bytes that are not UTF-8, and a duplicate key. Each must read as no rounds without
  // throwing, and numbering then starts at 1.
  const char* cases[] = {
      "",
      "not json",
      "[]",
      R"({"schema_version":1})",
      R"({"schema_version":1,"rounds":{"0":{}}})",
      "\xFF\xFE{}",
      R"({"rounds":[],"rounds":[]})",
  };
  for (const char* text : cases) {
    writeIndex(text);
    EXPECT_TRUE(store().list().empty()) << text;
    EXPECT_EQ(store().nextRoundNumber(), 1) << text;
    EXPECT_FALSE(store().openRound()) << text;
  }
}

TEST_F(ReviewRoundStoreTest, InvalidEntriesAreSkippedAndRoundsSorted) {
  // The fields a valid entry needs besides round and status, shared so that each bad entry below
  // fails for its own reason.
  const std::string good = R"("round_id":"rnd_x","project_id":"prj","package_id":"pkg","file_name":"f.qver",)"
                           R"("file_sha256":"abc","created_at":"2025-06-01T10:00:00Z")";
  // Only the first and the last of the nine entries are kept. The others fail in turn by a round
  // given as text, a status in the wrong case, no file_sha256, an unreadable created_at, a note
  // that is a number, a round written as 2.0, and an entry that is no object. The schema_version
  // of 7, the null note and the unknown key do no harm.
  writeIndex(R"({"schema_version":7,"rounds":[)"
             R"({"round":5,"status":"cancelled",)" + good + R"(},)"
             R"({"round":"3","status":"open",)" + good + R"(},)"
             R"({"round":4,"status":"Open",)" + good + R"(},)"
             R"({"round":6,"status":"open","round_id":"r","project_id":"p","package_id":"k","file_name":"f","created_at":"2025-06-01T10:00:00Z"},)"
             R"({"round":7,"status":"open","created_at":"yesterday","round_id":"r","project_id":"p","package_id":"k","file_name":"f","file_sha256":"s"},)"
             R"({"round":8,"status":"open","note":7,)" + good + R"(},)"
             R"({"round":2.0,"status":"open",)" + good + R"(},)"
             R"(17,)"
             R"({"round":2,"status":"answered","answered_submission_id":"sub_q","answered_at":"2025-06-03 09:00:00.5+02:00",)"
             R"("note":null,"extra":true,)" + good + R"(})"
             R"(]})");
  const auto records = store().list();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].round, 2);
  EXPECT_EQ(records[0].status, ReviewRoundStatus::answered);
  EXPECT_EQ(records[0].answeredSubmissionId, "sub_q");
  // A space may stand in place of the T, and the offset is applied: 09:00:00.5 at +02:00 is
  // 07:00:00.5Z.
  EXPECT_EQ(records[0].answeredAt, at("2025-06-03T07:00:00.5Z"));
  EXPECT_FALSE(records[0].note);
  EXPECT_EQ(records[1].round, 5);
  // The highest kept round is 5, so 6 comes next; the skipped entries with 6, 7 and 8 do not
  // count, nor do their open states.
  EXPECT_EQ(store().nextRoundNumber(), 6);
  EXPECT_FALSE(store().openRound());
}

// An unreadable answered_at costs only that field, whereas an unreadable created_at costs the
// whole entry.
TEST_F(ReviewRoundStoreTest, AnswerTimeThatDoesNotReadIsDropped) {
  writeIndex(R"({"rounds":[{"round":1,"round_id":"r","project_id":"p","package_id":"k","file_name":"f",)"
             R"("file_sha256":"s","created_at":"2025-06-01T10:00:00.250+01:00","status":"answered","answered_at":"soon"}]})");
  const auto records = store().list();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].answeredAt);
  // 10:00:00.250 at +01:00 is 09:00:00.250Z; reading keeps the milliseconds.
  EXPECT_EQ(records[0].createdAt, at("2025-06-01T09:00:00.250Z"));
}

TEST_F(ReviewRoundStoreTest, SendRefusesWhileOpenAndAfterCancelTakesTheNextNumber) {
  store().send(makeRound(1), "P");
  store().cancelOpen();
  store().send(makeRound(2), "P");
  const std::string before = readFileBytes(index());

  try {
    store().send(makeRound(3), "P");
    FAIL() << "send while a round is open";
  } catch (const ReviewRoundStateError& e) {
    EXPECT_STREQ(e.what(), "A round is still waiting for the customer.");
  }
  // A refused send must change neither the index nor the folder, so the check for an open round
  // has to come before any lasting write.
  EXPECT_EQ(readFileBytes(index()), before);
  EXPECT_FALSE(fs::exists(store().directory() / "P_correction_3.qver"));

  ASSERT_TRUE(store().cancelOpen());
  // Cancelled rounds keep their numbers: 1 and 2 are both cancelled, and the next is still 3.
  EXPECT_EQ(store().nextRoundNumber(), 3);
  store().send(makeRound(3), "P");
  const auto records = store().list();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].status, ReviewRoundStatus::cancelled);
  EXPECT_EQ(records[2].status, ReviewRoundStatus::open);
}

TEST_F(ReviewRoundStoreTest, SendRefusesAUsedNumberOrId) {
  const ReviewRoundFile first = makeRound(2);
  store().send(first, "P");
  // With no round open, the refusals below can only come from the reused number or id.
  store().cancelOpen();
  const std::string before = readFileBytes(index());
  // The first reuses number 2 under a new id, the second reuses the id under the unused number 5.
  // Both give the same message.
  for (const ReviewRoundFile& again : {makeRound(2), makeRound(5, at("2025-06-01T10:00:00Z"), first.roundId())}) {
    try {
      store().send(again, "Q");
      FAIL() << "round " << again.round();
    } catch (const ReviewRoundStateError& e) {
      EXPECT_STREQ(e.what(), "This round number was already used.");
    }
  }
  EXPECT_EQ(readFileBytes(index()), before);
  // Sending under the name Q tells a file from a refused send apart from the P file of the first
  // round.
  EXPECT_FALSE(fs::exists(store().directory() / "Q_correction_2.qver"));
  EXPECT_FALSE(fs::exists(store().directory() / "Q_correction_5.qver"));
}

TEST_F(ReviewRoundStoreTest, WriterFailureLeavesNothingBehind) {
  ReviewRoundFile::CreateArgs args;
  args.roundId = generateReviewRoundId();
  // ED A0 80 would encode the surrogate U+D800, which is not valid UTF-8. Creating the round
  // accepts the note, and the error comes only from send.
  args.note = "bad \xED\xA0\x80";
  const ReviewRoundFile round = ReviewRoundFile::create(args);
  EXPECT_THROW(store().send(round, "P"), std::invalid_argument);
  EXPECT_FALSE(fs::exists(index()));
  EXPECT_FALSE(fs::exists(store().directory() / "P_correction_1.qver"));
}

// The index alone decides whether a number is taken. A .qver file without an entry does not block
// round 1, and its content is overwritten.
TEST_F(ReviewRoundStoreTest, FileWithoutRecordIsReplacedByTheNextSend) {
  writeFile(store().directory() / "P_correction_1.qver", "left over");
  const ReviewRoundFile round = makeRound(1);
  store().send(round, "P");
  EXPECT_EQ(readFileBytes(store().directory() / "P_correction_1.qver"), round.toFileBytes());
}

TEST_F(ReviewRoundStoreTest, MatchAnswerNeedsSameProjectPackageAndNoEarlierSubmission) {
  const Timestamp created = at("2025-06-01T10:00:00Z");
  store().send(makeRound(1, created), "P");
  const std::string before = readFileBytes(index());

  // One second before the round was created is too early; the same instant is accepted further
  // down, so the limit is inclusive.
  EXPECT_FALSE(store().matchAnswer(answer(created - seconds(1))));
  EXPECT_FALSE(store().matchAnswer(answer(created, "pkg_ffffffffffffffffffffffffffffffff")));
  SelectionSubmissionV2 otherProject = answer(created);
  otherProject.projectId = "prj_ffffffffffffffffffffffffffffffff";
  EXPECT_FALSE(store().matchAnswer(otherProject));
  EXPECT_EQ(readFileBytes(index()), before);

  const auto changed = store().matchAnswer(answer(created));
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, ReviewRoundStatus::answered);
  EXPECT_EQ(changed->answeredSubmissionId, "sub_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  // The time comes from the store's clock, cut to whole seconds, and not from submittedAt, which
  // is a day earlier.
  EXPECT_EQ(changed->answeredAt, at("2025-06-02T08:30:15Z"));
  EXPECT_EQ(store().list(), std::vector<ReviewRoundRecord>{*changed});
  EXPECT_NE(readFileBytes(index()).find("\"answered_at\": \"2025-06-02T08:30:15Z\""), std::string::npos);
  EXPECT_TRUE(fs::exists(store().directory() / "P_correction_1.qver"));
  // Answered is final.
  EXPECT_FALSE(store().matchAnswer(answer(created + hours(1))));
  EXPECT_FALSE(store().cancelOpen());
}

TEST_F(ReviewRoundStoreTest, CancelOpenWithoutOpenRoundWritesNothing) {
  EXPECT_FALSE(store().cancelOpen());
  EXPECT_FALSE(fs::exists(store().directory()));
  store().send(makeRound(1), "P");
  ASSERT_TRUE(store().cancelOpen());
  // Equal bytes alone would not show a rewrite with the same content, so the modification time is
  // compared as well.
  const auto modified = fs::last_write_time(index());
  const std::string before = readFileBytes(index());
  EXPECT_FALSE(store().cancelOpen());
  EXPECT_EQ(readFileBytes(index()), before);
  EXPECT_EQ(fs::last_write_time(index()), modified);
}

TEST_F(ReviewRoundStoreTest, CancelOpenCancelsEveryOpenRoundAndReturnsTheLast) {
  const std::string rec = R"("project_id":"p","package_id":"k","file_name":"f","file_sha256":"s",)"
                          R"("created_at":"2025-06-01T10:00:00Z")";
  // Two open rounds at once cannot come from send, so the index is written by hand, and out of
  // order. Cancelling must close both, leave the answered round 2 alone and return round 3,
  // although it stands first in the file.
  writeIndex(R"({"rounds":[{"round":3,"round_id":"c","status":"open",)" + rec + R"(},)"
             R"({"round":1,"round_id":"a","status":"open",)" + rec + R"(},)"
             R"({"round":2,"round_id":"b","status":"answered","answered_submission_id":"sub_z",)" + rec + R"(}]})");
  const auto last = store().cancelOpen();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->round, 3);
  const auto records = store().list();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].status, ReviewRoundStatus::cancelled);
  EXPECT_EQ(records[1].status, ReviewRoundStatus::answered);
  EXPECT_EQ(records[1].answeredSubmissionId, "sub_z");
  EXPECT_EQ(records[2].status, ReviewRoundStatus::cancelled);
  // The rewritten index keeps round order.
  const Json saved = parseJsonStrict(readFileBytes(index()));
  EXPECT_EQ(saved["rounds"][0]["round"], 1);
  EXPECT_EQ(saved["rounds"][2]["round"], 3);
}

TEST_F(ReviewRoundStoreTest, OwnChoiceList) {
  const fs::path file = store().directory() / "own_choice.json";
  store().markOwnChoice("sub_1");
  store().markOwnChoice("sub_2");
  store().markOwnChoice("sub_1");
  // Marking sub_1 twice keeps one entry. Unlike the round index, this file is written without
  // indentation.
  EXPECT_EQ(readFileBytes(file), R"({"schema_version":1,"submission_ids":["sub_1","sub_2"]})");
  EXPECT_EQ(store().ownChoiceIds(), (std::set<std::string>{"sub_1", "sub_2"}));

  // Entries that are not strings are skipped one by one, and a file without schema_version is
  // still read.
  writeFile(file, R"({"submission_ids":["sub_1",5,null,"sub_3"]})");
  EXPECT_EQ(store().ownChoiceIds(), (std::set<std::string>{"sub_1", "sub_3"}));

  // A damaged list reads as empty, and the next mark replaces it with a fresh list. C0 AF is an
  // overlong form and so not valid UTF-8.
  for (const char* damaged : {"{", "[\"sub_1\"]", R"({"submission_ids":"sub_1"})", "\xC0\xAF"}) {
    writeFile(file, damaged);
    EXPECT_TRUE(store().ownChoiceIds().empty()) << damaged;
    store().markOwnChoice("sub_9");
    EXPECT_EQ(readFileBytes(file), R"({"schema_version":1,"submission_ids":["sub_9"]})") << damaged;
  }
}

TEST_F(ReviewRoundStoreTest, OwnChoiceSubmissionChoosesEveryPhoto) {
  IssuedPackageRecord record;
  record.projectId = kProject;
  record.packageId = kPackage;
  record.revision = 4;
  record.manifestSha256 = std::string(64, 'd');
  // The ids are out of order on purpose: the submission must list the photos sorted by id, as a,
  // b, c.
  for (const char* id : {"b", "a", "c"}) {
    IssuedPhoto photo;
    photo.photoId = id;
    photo.originalFilename = std::string("IMG_") + id + ".jpg";
    record.photos.push_back(photo);
  }
  const SelectionSubmissionV2 doc = store().buildOwnChoiceSubmission(record);
  // The id is generated on each call, so only its form can be checked.
  EXPECT_TRUE(isPrefixedId(doc.submissionId, "sub_"));
  EXPECT_EQ(doc.projectId, kProject);
  EXPECT_EQ(doc.packageId, kPackage);
  EXPECT_EQ(doc.revision, 4);
  EXPECT_EQ(doc.manifestSha256, std::string(64, 'd'));
  EXPECT_EQ(doc.submissionMode, SubmissionMode::photographerFinish);
  EXPECT_EQ(doc.submittedAt, at("2025-06-02T08:30:15Z"));
  EXPECT_TRUE(doc.pages.empty());
  ASSERT_EQ(doc.photos.size(), 3u);
  const char* order[] = {"a", "b", "c"};
  for (std::size_t i = 0; i < 3; ++i) {
    const SubmissionPhotoV2& p = doc.photos[i];
    EXPECT_EQ(p.photoId, order[i]);
    EXPECT_EQ(p.originalFilename, std::string("IMG_") + order[i] + ".jpg");
    EXPECT_EQ(p.classification, "selected");
    EXPECT_FALSE(p.highlight);
    EXPECT_FALSE(p.creation);
    EXPECT_FALSE(p.caption);
    EXPECT_FALSE(p.pageNumber);
  }
  // Its bytes parse back as an intact document.
  const ParsedSubmission parsed = SelectionSubmissionV2::parseText(doc.toFileBytes());
  EXPECT_TRUE(parsed.isIntact());
  EXPECT_EQ(parsed.submission, doc);
}

// Eight threads add 500 different ids each, so a lost insert would show as fewer than 4000. The
// set is shared, so the count also relies on nothing else in this process having added other ids
// to it.
TEST(SubmissionIdSets, SafeFromManyThreads) {
  SubmissionIdSet& set = reviewAnswerSubmissionIds();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &set] {
      for (int i = 0; i < 500; ++i) {
        set.add("sub_t" + std::to_string(t) + "_" + std::to_string(i));
        (void)set.contains("sub_t0_0");
      }
    });
  }
  // All threads must have ended before the snapshot, or it could miss late inserts.
  for (auto& thread : threads) thread.join();
  const auto ids = set.snapshot();
  EXPECT_EQ(ids.size(), 8u * 500u);
  EXPECT_TRUE(set.contains("sub_t7_499"));
  // Round answers and own choices are kept in separate sets, so an id added to one must not appear
  // in the other.
  EXPECT_FALSE(ownChoiceSubmissionIds().contains("sub_t7_499"));
  EXPECT_NE(&reviewAnswerSubmissionIds(), &ownChoiceSubmissionIds());
}

}  // namespace
}  // namespace sorvia
