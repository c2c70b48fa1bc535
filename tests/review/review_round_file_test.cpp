/*
 * Checks how a correction round is built and written. create tidies its arguments by trimming the
 * note, cutting the time and sorting photos and pages; toHashedJson gives the part covered by the
 * hash, and toFileBytes writes it with an integrity block and a final newline. The hash is taken
 * over the canonical text, so equal values must give equal bytes. Most tests start from sampleArgs
 * and change what they are about.
 */
#include "core/review/review_round_file.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/util/canonical_json.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/json.h"

namespace sorvia {
namespace {

using namespace std::chrono;

// The text must be a valid strict ISO time, since the result is used unchecked.
Timestamp at(const char* iso) { return *parseIsoStrict(iso); }

// Untidy on purpose: milliseconds in the time, blanks around the note, photos and pages out of
// order, one caption empty and one absent. create or the writer has to settle each of these. Tests
// that change a photo or page by index mean the order given here, not the sorted one.
ReviewRoundFile::CreateArgs sampleArgs() {
  ReviewRoundFile::CreateArgs args;
  args.basedOnSubmissionId = "sub_00112233445566778899aabbccddeeff";
  args.createdAt = at("2025-06-01T10:15:42.999Z");
  args.manifestSha256 = std::string(64, 'a');
  args.note = "  Please check page 2.  ";
  args.packageId = "pkg_0123456789abcdef0123456789abcdef";
  args.projectId = "prj_0123456789abcdef0123456789abcdef";
  args.revision = 2;
  args.round = 3;
  args.roundId = "rnd_ffeeddccbbaa99887766554433221100";
  args.photos = {
      {"p9", true, true, false, std::string("Sunset")},
      {"p10", false, false, false, std::string("")},
      {"p1", true, false, true, std::nullopt},
  };
  args.pages = {{2, {"p9"}}, {1, {"p1"}}};
  return args;
}

TEST(ReviewRoundFile, WritesTheWholeDocumentInCanonicalForm) {
  const ReviewRoundFile round = ReviewRoundFile::create(sampleArgs());
  // Keys are sorted and no blanks stand between them. Neither the empty caption of p10 nor the
  // absent one of p1 is written.
  const std::string hashed =
      R"({"based_on_submission_id":"sub_00112233445566778899aabbccddeeff","created_at":"2025-06-01T10:15:42Z",)"
      R"("kind":"review_round","manifest_sha256":")" + std::string(64, 'a') +
      R"(","note":"Please check page 2.","package_id":"pkg_0123456789abcdef0123456789abcdef",)"
      R"("pages":[{"page_number":1,"photo_ids":["p1"]},{"page_number":2,"photo_ids":["p9"]}],"photo_count":3,)"
      R"("photos":[{"classification":"selected","creation":true,"highlight":false,"photo_id":"p1"},)"
      R"({"classification":"rejected","creation":false,"highlight":false,"photo_id":"p10"},)"
      R"({"caption":"Sunset","classification":"selected","creation":false,"highlight":true,"photo_id":"p9"}],)"
      R"("project_id":"prj_0123456789abcdef0123456789abcdef","revision":2,"round":3,)"
      R"("round_id":"rnd_ffeeddccbbaa99887766554433221100","schema_version":1})";
  EXPECT_EQ(canonicalJson(round.toHashedJson()), hashed);
  // The hash covers this canonical text, not the bytes of the file.
  EXPECT_EQ(round.contentHash(), sha256Hex(hashed));

  const std::string bytes = round.toFileBytes();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  // The final newline is not part of the document and is cut off before parsing.
  const Json doc = parseJsonStrict(bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(doc["integrity"],
            (Json{{"algorithm", "sha-256"}, {"canonicalization", "tervane-jcs-1"}, {"content_hash", sha256Hex(hashed)}}));
  // The way a reader can check a file: take out integrity, write the rest in canonical form and
  // hash that.
  Json withoutIntegrity = doc;
  withoutIntegrity.erase("integrity");
  EXPECT_EQ(canonicalJson(withoutIntegrity), hashed);
}

// toHashedJson keeps its keys in the order they were added; sorting them is left to canonicalJson.
// The two orders differ, so both are pinned.
TEST(ReviewRoundFile, HashedPartKeepsTheWireOrder) {
  Json hashed = ReviewRoundFile::create(sampleArgs()).toHashedJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : hashed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "kind", "round_id", "round", "project_id", "package_id",
                                            "revision", "manifest_sha256", "created_at", "based_on_submission_id",
                                            "note", "photo_count", "photos", "pages"}));
}

TEST(ReviewRoundFile, SortsPhotosByTextAndPagesByNumber) {
  const ReviewRoundFile round = ReviewRoundFile::create(sampleArgs());
  ASSERT_EQ(round.photos().size(), 3u);
  // Compared as text, "p10" comes before "p9" because 1 is less than 9, and "p1" comes first as
  // the beginning of "p10".
  EXPECT_EQ(round.photos()[0].photoId, "p1");
  EXPECT_EQ(round.photos()[1].photoId, "p10");
  EXPECT_EQ(round.photos()[2].photoId, "p9");
  EXPECT_EQ(round.pages()[0].pageNumber, 1);
  EXPECT_EQ(round.pages()[1].pageNumber, 2);
}

TEST(ReviewRoundFile, SortsPhotoIdsByUtf16CodeUnits) {
  auto args = sampleArgs();
  // U+FF21 sorts after U+1F600 by code point but before it by UTF-16 code unit.
  args.photos = {{"\xF0\x9F\x98\x80", false, false, false, {}}, {"\xEF\xBC\xA1", false, false, false, {}}};
  const ReviewRoundFile round = ReviewRoundFile::create(args);
  // The emoji is the pair D83D DE00, and D83D is less than FF21, so it comes first. Comparing the
  // UTF-8 bytes would turn this round, as F0 is greater than EF.
  EXPECT_EQ(round.photos()[0].photoId, "\xF0\x9F\x98\x80");
}

TEST(ReviewRoundFile, CutsCreationTimeToWholeSecondsInUtc) {
  const ReviewRoundFile round = ReviewRoundFile::create(sampleArgs());
  // The .999 is dropped, not rounded up to 43 seconds.
  EXPECT_EQ(round.createdAt(), at("2025-06-01T10:15:42Z"));
  EXPECT_EQ(round.toHashedJson()["created_at"], "2025-06-01T10:15:42Z");
}

// An absent stored value means that the note key is left out of the document altogether.
struct NoteCase {
  const char* name;
  std::optional<std::string> given;
  std::optional<std::string> stored;
};

TEST(ReviewRoundFile, NormalisesTheNote) {
  const std::string u200(200, 'x');
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 code units
  // The limit is 200 UTF-16 code units, counted after trimming, and trimming also removes the em
  // space U+2003. With 199 letters the emoji would take units 200 and 201, so it goes as a whole
  // and 199 remain. With 198 letters it ends exactly at 200 and stays, and only the tail is lost.
  const NoteCase cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"empty", std::string(""), std::nullopt},
      {"blanks only", std::string(" \t\n\xE2\x80\x83 "), std::nullopt},
      {"trimmed", std::string("\n  hello  \t"), std::string("hello")},
      {"250 cut to 200", std::string(250, 'y'), std::string(200, 'y')},
      {"trim before length", "   " + u200 + "   ", u200},
      {"pair across the cut is dropped", std::string(199, 'z') + emoji, std::string(199, 'z')},
      {"pair before the cut is kept", std::string(198, 'z') + emoji + "tail", std::string(198, 'z') + emoji},
  };
  for (const NoteCase& c : cases) {
    auto args = sampleArgs();
    args.note = c.given;
    const ReviewRoundFile round = ReviewRoundFile::create(args);
    EXPECT_EQ(round.note(), c.stored) << c.name;
    const Json hashed = round.toHashedJson();
    EXPECT_EQ(hashed.contains("note"), c.stored.has_value()) << c.name;
    // Half a pair left by the cut would make the writer throw, as the lone surrogate test shows.
    EXPECT_NO_THROW(round.toFileBytes()) << c.name;
  }
}

TEST(ReviewRoundFile, RoundWithoutPagesIsStillComplete) {
  auto args = sampleArgs();
  args.pages.clear();
  for (auto& p : args.photos) p.selected = false;
  const Json doc = ReviewRoundFile::create(args).toJson();
  // Without pages the key stays, with an empty array, so a reader need not handle its absence.
  ASSERT_TRUE(doc["pages"].is_array());
  EXPECT_TRUE(doc["pages"].empty());
  EXPECT_TRUE(doc.contains("integrity"));
  for (const Json& p : doc["photos"]) {
    EXPECT_EQ(p["classification"], "rejected");
    EXPECT_FALSE(p.contains("page_number"));
  }
}

TEST(ReviewRoundFile, SameValuesSameBytesAndEveryHashedValueCounts) {
  const ReviewRoundFile base = ReviewRoundFile::create(sampleArgs());
  EXPECT_EQ(base.toFileBytes(), ReviewRoundFile::create(sampleArgs()).toFileBytes());
  EXPECT_EQ(base.toFileBytes(), base.toFileBytes());

  using Change = void (*)(ReviewRoundFile::CreateArgs&);
  // Each entry changes one value in fresh arguments, so an equal hash points to the one value that
  // was left out. The lambdas capture nothing, which lets them convert to plain function pointers.
  // The time moves by a whole second because a smaller step could vanish when it is cut.
  const std::pair<const char*, Change> changes[] = {
      {"round id", [](auto& a) { a.roundId = "rnd_ffeeddccbbaa99887766554433221101"; }},
      {"round", [](auto& a) { a.round = 4; }},
      {"project", [](auto& a) { a.projectId += "0"; }},
      {"package", [](auto& a) { a.packageId += "0"; }},
      {"revision", [](auto& a) { a.revision = 3; }},
      {"manifest", [](auto& a) { a.manifestSha256 = std::string(64, 'b'); }},
      {"created", [](auto& a) { a.createdAt += seconds(1); }},
      {"based on", [](auto& a) { a.basedOnSubmissionId += "0"; }},
      {"note", [](auto& a) { a.note = "other"; }},
      {"no note", [](auto& a) { a.note.reset(); }},
      {"selected", [](auto& a) { a.photos[1].selected = true; }},
      {"highlight", [](auto& a) { a.photos[0].highlight = false; }},
      {"creation", [](auto& a) { a.photos[2].creation = false; }},
      {"caption", [](auto& a) { a.photos[0].caption = "Sunrise"; }},
      {"photo removed", [](auto& a) { a.photos.pop_back(); }},
      {"page order", [](auto& a) { a.pages[0].photoIds = {"p9", "p1"}; }},
      {"page removed", [](auto& a) { a.pages.pop_back(); }},
  };
  for (const auto& [name, change] : changes) {
    auto args = sampleArgs();
    change(args);
    EXPECT_NE(ReviewRoundFile::create(args).contentHash(), base.contentHash()) << name;
  }
}

TEST(ReviewRoundFile, LoneSurrogateFailsTheWriter) {
  auto args = sampleArgs();
  args.photos[0].caption = std::string("bad \xED\xA0\x80 half");  // a high surrogate on its own
  // create accepts the broken caption; the error comes only when canonical text is needed, for the
  // hash as well as for the file.
  const ReviewRoundFile round = ReviewRoundFile::create(args);
  EXPECT_THROW(round.toFileBytes(), std::invalid_argument);
  EXPECT_THROW(round.contentHash(), std::invalid_argument);
}

TEST(ReviewRoundFile, GeneratedIdsAreRandomRoundIds) {
  const std::string a = generateReviewRoundId();
  EXPECT_TRUE(isPrefixedId(a, "rnd_")) << a;
  EXPECT_NE(a, generateReviewRoundId());
}

TEST(ReviewRoundFile, FileNameFromProjectName) {
  // Each run of characters other than ASCII letters and digits becomes one underscore, and none
  // stay at the ends. A name with nothing left becomes Sorvia. A letter of two bytes still gives
  // one underscore, as in F_te. The literal starting with C3 9C is split because the b and e after
  // it would be read as more hex digits.
  const std::tuple<std::string, std::int64_t, std::string> cases[] = {
      {"Beach & Garden 2025", 3, "Beach_Garden_2025_correction_3.qver"},
      {"F\xC3\xAAte", 1, "F_te_correction_1.qver"},
      {"***", 2, "Sorvia_correction_2.qver"},
      {"", 1, "Sorvia_correction_1.qver"},
      {"__Anna__und__Ben__", 12, "Anna_und_Ben_correction_12.qver"},
      {"\xC3\x9C" "ber \xE6\x97\xA5\xE6\x9C\xAC x", 1, "ber_x_correction_1.qver"},
      {"a/b\\c:d", 4, "a_b_c_d_correction_4.qver"},
  };
  for (const auto& [name, round, expected] : cases) EXPECT_EQ(reviewRoundFileName(name, round), expected) << name;
}

}  // namespace
}  // namespace sorvia
