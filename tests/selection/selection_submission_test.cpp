/*
 * Pins the submission document from both sides: the bytes and hashes the writer produces, and what
 * the parser accepts or refuses. A golden document fixes the exact form, and the other tests start
 * from a sample in one of the two modes, turn it into JSON, change it and parse it again. The
 * refusal table also fixes the order of the parser's rules, since a document with two faults must
 * report the earlier one. A wrong content hash is not a format fault: parsing succeeds and
 * isIntact() reports the mismatch.
 */
#include "core/selection/selection_submission.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/util/canonical_json.h"
#include "core/util/hash.h"
#include "tests/selection/submission_fixtures.h"
#include "tests/support/nested_json.h"

namespace sorvia {
namespace {

using namespace std::chrono;
using test::goldenSubmission;
using test::sampleSubmission;

// The contract with the customer's application: these exact bytes, this content hash.
constexpr std::string_view kGoldenBytes =
    R"({"integrity":{"algorithm":"sha-256","canonicalization":"tervane-jcs-1","content_hash":)"
    R"("4355ec9c9a34e4d2a1415f05b627897577114403d444defd27d61b8d3aa23b00"},)"
    R"("manifest_sha256":"5d41402abc4b2a76b9719d911017c5925d41402abc4b2a76b9719d911017c592",)"
    R"("package_id":"pkg_ffeeddccbbaa99887766554433221100",)"
    R"("pages":[{"page_id":1,"page_number":1,"photo_ids":["p_0000000000000001","p_0000000000000003"]}],)"
    R"("photo_count":3,"photos":[)"
    R"({"caption":"Unser Tag )" "\xC3\xA9" R"( \"eins\"","classification":"selected","creation":false,)"
    R"("highlight":true,"original_filename":"IMG_0001.JPG","page_id":1,"page_number":1,)"
    R"("photo_id":"p_0000000000000001","position":1},)"
    R"({"classification":"rejected","creation":false,"highlight":false,)"
    R"("original_filename":"Strand/)" "\xC3\x98 \xF0\x9F\x98\x80" R"(.jpg","page_id":null,"page_number":null,)"
    R"("photo_id":"p_0000000000000002","position":null},)"
    R"({"classification":"selected","creation":true,"highlight":false,"original_filename":"DSC 3.jpg",)"
    R"("page_id":1,"page_number":1,"photo_id":"p_0000000000000003","position":2}],)"
    R"("project_id":"prj_00112233445566778899aabbccddeeff","revision":3,"schema_version":2,)"
    R"("submission_id":"sub_0123456789abcdef0123456789abcdef","submission_mode":"complete_it_myself",)"
    R"("submitted_at":"2025-03-09T13:05:07Z"})"
    "\n";
// This is the same value that stands inside the golden bytes as content_hash. It covers the
// document without its integrity member, as a hash cannot cover itself.
constexpr std::string_view kGoldenContentHash = "4355ec9c9a34e4d2a1415f05b627897577114403d444defd27d61b8d3aa23b00";
// This hash covers the whole file, integrity member and final line feed included, so it differs
// from the content hash.
constexpr std::string_view kGoldenFileSha256 = "e51e847a8db47a2fc0e6c27bd148fc64bdb75e9b1b4da0ebacc9c0cc7041e94a";

// If one of these fails after a change to the writer, the document format has changed for the
// customer's application as well, so updating the constants alone is not enough.
TEST(SelectionDocumentGolden, WriterProducesThePinnedBytesAndHash) {
  SelectionSubmissionV2 doc = goldenSubmission();
  EXPECT_EQ(doc.contentHash(), kGoldenContentHash);
  // The golden document has a photo_count of 3 although one photo is rejected, since the count
  // covers all photos; the page lists just the two selected ones, at positions 1 and 2.
  EXPECT_EQ(doc.toFileBytes(), kGoldenBytes);
  EXPECT_EQ(sha256Hex(kGoldenBytes), kGoldenFileSha256);
}

TEST(SelectionDocumentGolden, ParserReadsThePinnedBytesBackToTheModel) {
  ParsedSubmission parsed = SelectionSubmissionV2::parseText(kGoldenBytes);
  EXPECT_EQ(parsed.submission, goldenSubmission());
  // The declared hash is taken from the text as it stands; isIntact() is what holds it against the
  // content.
  EXPECT_EQ(parsed.declaredHash, kGoldenContentHash);
  EXPECT_TRUE(parsed.isIntact());
}

// The texts are matched exactly: a capital letter or a trailing line feed gives nullopt instead of
// a mode, with no trimming or case folding.
TEST(SelectionDocument, ModesAndTheirWireTexts) {
  EXPECT_EQ(wireValue(SubmissionMode::completeItMyself), "complete_it_myself");
  EXPECT_EQ(wireValue(SubmissionMode::photographerFinish), "photographer_finish");
  EXPECT_EQ(parseSubmissionMode("photographer_finish"), SubmissionMode::photographerFinish);
  EXPECT_EQ(parseSubmissionMode("complete_it_myself"), SubmissionMode::completeItMyself);
  EXPECT_EQ(parseSubmissionMode("Photographer_finish"), std::nullopt);
  EXPECT_EQ(parseSubmissionMode("photographer_finish\n"), std::nullopt);
}

TEST(SelectionDocument, TimestampFormDropsTheFractionAndPadsTheYear) {
  // 9 March 2025, 14:05:07.900 at UTC+1.
  Timestamp local = sys_days{2025y / March / 9} + 14h + 5min + 7s + 900ms;
  // Taking off one hour gives 13:05:07.900 UTC, and the fraction is cut, not rounded, so the
  // second stays 07 and does not become 08.
  EXPECT_EQ(formatSubmittedAt(local - 1h), "2025-03-09T13:05:07Z");
  // The form has a fixed width, so the year 987 needs a leading zero to fill its four digits.
  EXPECT_EQ(formatSubmittedAt(sys_days{year{987} / January / 2} + 3h), "0987-01-02T03:00:00Z");
  // This time lies one microsecond before the epoch. Cutting toward zero would give
  // 1970-01-01T00:00:00Z; rounding down to the second keeps 23:59:59 of the day before.
  EXPECT_EQ(formatSubmittedAt(sys_days{1969y / December / 31} + 23h + 59min + 59s + 999999us),
            "1969-12-31T23:59:59Z");
}

TEST(SelectionDocument, SubmissionIdsAreFreshAndWellFormed) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string id = generateSubmissionId();
    // Four characters of prefix and 32 hex digits make 36. The assertion is fatal because the
    // substring and search below rely on the length.
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_EQ(id.substr(0, 4), "sub_");
    // The search starts at index 4, past the prefix, whose letters s and u and underscore are not
    // hex digits.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos) << id;
    seen.insert(id);
  }
  // A set drops repeats, so 50 entries after 50 rounds means no id came twice.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(SelectionDocument, CreateSortsByUtf16CodeUnitsAndCutsTheTime) {
  // Builds the least a photo needs here; the id alone decides the sort order.
  auto photo = [](std::string id) {
    SubmissionPhotoV2 p;
    p.photoId = std::move(id);
    p.originalFilename = "x.jpg";
    p.classification = "selected";
    return p;
  };
  // U+FF01 sorts after U+1F600 in UTF-16 (its surrogates come first), before it by code point.
  std::vector<SubmissionPhotoV2> photos = {photo("p_b"), photo("\xEF\xBC\x81"), photo("\xF0\x9F\x98\x80"),
                                           photo("p_a")};
  // The fraction of 456789 microseconds is there to be cut: create() must store whole seconds, or
  // a document would not equal itself after being written and read back.
  Timestamp at = sys_days{2025y / May / 1} + 10h + 20min + 30s + 456789us;
  SelectionSubmissionV2 doc = SelectionSubmissionV2::create({.manifestSha256 = std::string(64, 'a'),
                                                             .packageId = "pkg_x",
                                                             .photos = photos,
                                                             .projectId = "prj_y",
                                                             .revision = 4,
                                                             .submissionId = "sub_z",
                                                             .submittedAt = at});
  std::vector<std::string> ids;
  for (const auto& p : doc.photos) ids.push_back(p.photoId);
  // U+1F600 begins with the code unit D83D, which is below FF01, so it comes first. Sorting
  // std::string by bytes would reverse the two, because their UTF-8 forms begin with F0 and EF.
  EXPECT_EQ(ids, (std::vector<std::string>{"p_a", "p_b", "\xF0\x9F\x98\x80", "\xEF\xBC\x81"}));
  EXPECT_EQ(doc.submittedAt, sys_days{2025y / May / 1} + 10h + 20min + 30s);
  // No mode and no pages were passed in, so these two lines pin the defaults of create().
  EXPECT_EQ(doc.submissionMode, SubmissionMode::photographerFinish);
  EXPECT_TRUE(doc.pages.empty());
  EXPECT_EQ(doc.revision, 4);
  EXPECT_EQ(doc.packageId, "pkg_x");
  EXPECT_EQ(doc.projectId, "prj_y");
  EXPECT_EQ(doc.submissionId, "sub_z");
}

// The two modes treat absent page data differently: photographer_finish has no page keys at all,
// while complete_it_myself writes them as null for a rejected photo. The parser refuses a document
// that mixes the two forms.
TEST(SelectionDocument, WriterLeavesOutWhatTheModeDoesNotCarry) {
  SelectionSubmissionV2 finish = sampleSubmission(SubmissionMode::photographerFinish);
  finish.photos[0].caption = "";  // an empty caption is not written
  Json hashed = finish.toHashedJson();
  EXPECT_FALSE(hashed.contains("pages"));
  EXPECT_FALSE(hashed.contains("integrity"));
  EXPECT_FALSE(hashed["photos"][0].contains("caption"));
  EXPECT_FALSE(hashed["photos"][0].contains("page_id"));
  std::vector<std::string> keys;
  for (const auto& [k, _] : hashed.items()) keys.push_back(k);
  // Json keeps insertion order, so this is the order in which the writer adds its keys. The
  // canonical text is sorted instead, which is why the golden bytes begin with integrity.
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "submission_id", "project_id", "package_id", "revision",
                                            "manifest_sha256", "submission_mode", "submitted_at", "photo_count",
                                            "photos"}));
  Json full = finish.toJson();
  // The content hash is taken over the canonical form of the document without integrity, so adding
  // that member afterwards does not disturb it.
  EXPECT_EQ(full["integrity"], (Json{{"algorithm", "sha-256"},
                                     {"canonicalization", "tervane-jcs-1"},
                                     {"content_hash", canonicalSha256(hashed)}}));
  // The file is the canonical text of the full document followed by one line feed, which is not
  // part of the content hash.
  EXPECT_EQ(finish.toFileBytes(), canonicalJson(full) + "\n");

  SelectionSubmissionV2 own = sampleSubmission(SubmissionMode::completeItMyself);
  // Index 3 is the sample's rejected photo, which is on no page. Its three page fields must be
  // present and null, because the parser demands the keys in this mode.
  Json rejected = own.toHashedJson()["photos"][3];
  EXPECT_TRUE(rejected["page_id"].is_null());
  EXPECT_TRUE(rejected["page_number"].is_null());
  EXPECT_TRUE(rejected["position"].is_null());
}

// Equality covers the whole model, so a field that is written but not read back, or the reverse,
// fails here in the mode that carries it.
TEST(SelectionDocument, RoundTripsBothModes) {
  for (SubmissionMode mode : {SubmissionMode::photographerFinish, SubmissionMode::completeItMyself}) {
    SelectionSubmissionV2 doc = sampleSubmission(mode);
    ParsedSubmission parsed = SelectionSubmissionV2::parseText(doc.toFileBytes());
    EXPECT_EQ(parsed.submission, doc) << wireValue(mode);
    EXPECT_TRUE(parsed.isIntact()) << wireValue(mode);
  }
}

// One mutation of a valid document and the refusal it must give; the rows follow the order
// of the parser's rules.
struct Refusal {
  const char* name;
  SubmissionMode mode;
  // Edits a complete valid document in place, integrity member included, and does not renew the
  // hash. That does no harm, since a stale hash is not a reason for refusal.
  std::function<void(Json&)> mutate;
  SubmissionFormatKind kind;
  std::string message;            // "" means: bad or missing "<path>"
  // Empty for faults of the document as a whole, such as a wrong version. A row with an empty
  // message must set it, because the test dereferences it to build the expected text.
  std::optional<std::string> path;
};

const SubmissionFormatKind kMalformed = SubmissionFormatKind::malformed;
const SubmissionMode kFinish = SubmissionMode::photographerFinish;
const SubmissionMode kOwn = SubmissionMode::completeItMyself;

// Returns a reference into the document, so assigning through it changes the document itself, not
// a copy.
Json& photo0(Json& d) { return d["photos"][0]; }

// Gives every photo the same fault, so the expected path photos[0] also shows that checking starts
// with the first one.
void setAll(Json& d, const char* key, const Json& value) {
  for (auto& p : d["photos"]) p[key] = value;
}

// Rows with one fault pin a rule; rows with two pin which rule runs first, so moving a check in
// the parser can break them. Some values sit just past a limit: 1 << 63 is 9223372036854775808,
// one more than int64 holds, and 119 letters plus an emoji make 121 UTF-16 units, one over the
// caption's 120.
std::vector<Refusal> refusals() {
  return {
      // 1. not an object
      {"array", kFinish, [](Json& d) { d = Json::array({d}); }, SubmissionFormatKind::notAnObject, "not a JSON object",
       std::nullopt},
      {"string", kFinish, [](Json& d) { d = "{}"; }, SubmissionFormatKind::notAnObject, "not a JSON object",
       std::nullopt},
      // 2. schema version
      {"schema_version missing", kFinish, [](Json& d) { d.erase("schema_version"); },
       SubmissionFormatKind::unsupportedVersion, "schema_version is not 2", std::nullopt},
      {"schema_version text", kFinish, [](Json& d) { d["schema_version"] = "2"; },
       SubmissionFormatKind::unsupportedVersion, "schema_version is not 2", std::nullopt},
      {"schema_version 1 before everything else", kFinish,
       [](Json& d) {
         // Both the version and the mode are wrong here, and the version must win: the other rules
         // describe version 2 alone, so they say nothing about a document of another version.
         d["schema_version"] = 1;
         d["submission_mode"] = "other";
       },
       SubmissionFormatKind::unsupportedVersion, "schema_version is not 2", std::nullopt},
      // 3. mode
      {"mode missing", kFinish, [](Json& d) { d.erase("submission_mode"); }, kMalformed, "", "submission_mode"},
      {"mode not text", kFinish, [](Json& d) { d["submission_mode"] = 1; }, kMalformed, "", "submission_mode"},
      {"bad mode before unknown key", kFinish,
       [](Json& d) {
         // The mode decides which keys are allowed, so it has to be settled before a key can be
         // called unknown.
         d["submission_mode"] = "Photographer_Finish";
         d["extra"] = 1;
       },
       kMalformed, "", "submission_mode"},
      // 4. document keys
      {"unknown key before missing key", kFinish,
       [](Json& d) {
         // One key is missing and one is too many. The extra key is reported, so the search for
         // unknown keys runs before the search for missing ones.
         d.erase("revision");
         d["extra"] = 1;
       },
       kMalformed, "unknown key in document", "document.extra"},
      {"first unknown key in document order", kFinish,
       [](Json& d) {
         // zeta is added first and is the one reported, although alpha sorts before it: unknown
         // keys are met in the order of the document.
         d["zeta"] = 1;
         d["alpha"] = 1;
       },
       kMalformed, "unknown key in document", "document.zeta"},
      {"pages in photographer_finish", kFinish, [](Json& d) { d["pages"] = Json::array(); }, kMalformed,
       "unknown key in document", "document.pages"},
      {"first missing key in rule order", kFinish,
       [](Json& d) {
         // Both keys are gone and photo_count is named, so the order of the parser's own key list
         // decides, not the order of removal.
         d.erase("integrity");
         d.erase("photo_count");
       },
       kMalformed, "", "document.photo_count"},
      {"pages missing in complete_it_myself", kOwn, [](Json& d) { d.erase("pages"); }, kMalformed, "",
       "document.pages"},
      // 5. identifiers
      {"submission_id upper case", kFinish, [](Json& d) { d["submission_id"] = "sub_" + std::string(32, 'A'); },
       kMalformed, "", "submission_id"},
      {"submission_id with line feed", kFinish,
       [](Json& d) { d["submission_id"] = d["submission_id"].get<std::string>() + "\n"; }, kMalformed, "",
       "submission_id"},
      {"submission_id before revision", kFinish,
       [](Json& d) {
         // Two bad values, with the identifiers checked before the revision; the number 5 also
         // shows that an id of the wrong type gives the same message as one of the wrong form.
         d["revision"] = 0;
         d["submission_id"] = 5;
       },
       kMalformed, "", "submission_id"},
      {"project_id prefix", kFinish, [](Json& d) { d["project_id"] = "prx_" + std::string(32, 'a'); }, kMalformed, "",
       "project_id"},
      {"package_id short", kFinish, [](Json& d) { d["package_id"] = "pkg_" + std::string(31, 'a'); }, kMalformed, "",
       "package_id"},
      {"manifest_sha256 upper case", kFinish, [](Json& d) { d["manifest_sha256"] = std::string(64, 'F'); },
       kMalformed, "", "manifest_sha256"},
      // 6. revision
      {"revision 0", kFinish, [](Json& d) { d["revision"] = 0; }, kMalformed, "", "revision"},
      {"revision 1.0", kFinish, [](Json& d) { d["revision"] = 1.0; }, kMalformed, "", "revision"},
      {"revision text", kFinish, [](Json& d) { d["revision"] = "1"; }, kMalformed, "", "revision"},
      {"revision beyond int64", kFinish, [](Json& d) { d["revision"] = std::uint64_t{1} << 63; }, kMalformed, "",
       "revision"},
      // 7. submitted_at
      {"30 February", kFinish, [](Json& d) { d["submitted_at"] = "2025-02-30T10:00:00Z"; }, kMalformed, "",
       "submitted_at"},
      {"fraction", kFinish, [](Json& d) { d["submitted_at"] = "2025-03-09T13:05:07.5Z"; }, kMalformed, "",
       "submitted_at"},
      {"month 13", kFinish, [](Json& d) { d["submitted_at"] = "2025-13-01T10:00:00Z"; }, kMalformed, "",
       "submitted_at"},
      {"hour 24", kFinish, [](Json& d) { d["submitted_at"] = "2025-03-09T24:00:00Z"; }, kMalformed, "",
       "submitted_at"},
      {"second 60", kFinish, [](Json& d) { d["submitted_at"] = "2025-03-09T23:59:60Z"; }, kMalformed, "",
       "submitted_at"},
      {"offset", kFinish, [](Json& d) { d["submitted_at"] = "2025-03-09T13:05:07+00:00"; }, kMalformed, "",
       "submitted_at"},
      {"non-ASCII digit", kFinish, [](Json& d) { d["submitted_at"] = "2025-03-09T13:05:0\xD9\xA7Z"; }, kMalformed, "",
       "submitted_at"},
      // 8, 9. photos and their count
      {"photos not an array", kFinish, [](Json& d) { d["photos"] = Json::object(); }, kMalformed, "", "photos"},
      {"photo_count as 3.0", kFinish, [](Json& d) { d["photo_count"] = 3.0; }, kMalformed, "", "photo_count"},
      {"photo_count off by one", kFinish, [](Json& d) { d["photo_count"] = 4; }, kMalformed, "", "photo_count"},
      // 10. photo rules
      {"photo not an object", kFinish, [](Json& d) { d["photos"][1] = "p_1"; }, kMalformed, "", "photos[1]"},
      {"photo unknown key", kFinish, [](Json& d) { d["photos"][2]["rating"] = 5; }, kMalformed,
       "unknown key in photos[2]", "photos[2].rating"},
      {"page key in photographer_finish", kFinish, [](Json& d) { d["photos"][1]["page_id"] = 1; }, kMalformed,
       "unknown key in photos[1]", "photos[1].page_id"},
      {"photo missing name", kFinish, [](Json& d) { photo0(d).erase("original_filename"); }, kMalformed, "",
       "photos[0].original_filename"},
      {"photo missing page_number", kOwn, [](Json& d) { d["photos"][1].erase("page_number"); }, kMalformed, "",
       "photos[1].page_number"},
      {"caption 121 units", kFinish, [](Json& d) { photo0(d)["caption"] = std::string(121, 'c'); }, kMalformed, "",
       "photos[0].caption"},
      {"caption 119 units and a pair", kFinish,
       [](Json& d) { photo0(d)["caption"] = std::string(119, 'c') + "\xF0\x9F\x98\x80"; }, kMalformed, "",
       "photos[0].caption"},
      {"caption empty", kFinish, [](Json& d) { photo0(d)["caption"] = ""; }, kMalformed, "", "photos[0].caption"},
      {"caption with tab", kFinish, [](Json& d) { photo0(d)["caption"] = "a\tb"; }, kMalformed, "",
       "photos[0].caption"},
      {"caption with DEL", kFinish, [](Json& d) { photo0(d)["caption"] = "a\x7f"; }, kMalformed, "",
       "photos[0].caption"},
      {"caption null", kFinish, [](Json& d) { photo0(d)["caption"] = nullptr; }, kMalformed, "", "photos[0].caption"},
      {"caption before photo_id", kFinish,
       [](Json& d) {
         // Within a photo the caption is checked before the id, so the caption is named although
         // both are bad.
         photo0(d)["caption"] = 3;
         photo0(d)["photo_id"] = "";
       },
       kMalformed, "", "photos[0].caption"},
      {"photo_id with slash", kFinish, [](Json& d) { photo0(d)["photo_id"] = "p/1"; }, kMalformed, "",
       "photos[0].photo_id"},
      {"photo_id 65 characters", kFinish, [](Json& d) { photo0(d)["photo_id"] = std::string(65, 'p'); }, kMalformed,
       "", "photos[0].photo_id"},
      {"original_filename empty", kFinish, [](Json& d) { photo0(d)["original_filename"] = ""; }, kMalformed, "",
       "photos[0].original_filename"},
      {"original_filename 1025 units", kFinish,
       [](Json& d) { photo0(d)["original_filename"] = std::string(1025, 'n'); }, kMalformed, "",
       "photos[0].original_filename"},
      {"classification maybe", kFinish, [](Json& d) { d["photos"][1]["classification"] = "maybe"; }, kMalformed, "",
       "photos[1].classification"},
      {"classification before marks", kFinish,
       [](Json& d) {
         // The capital S makes the classification invalid, and it must be reported ahead of the
         // highlight that is a number.
         photo0(d)["classification"] = "Selected";
         photo0(d)["highlight"] = 1;
       },
       kMalformed, "", "photos[0].classification"},
      {"both marks", kFinish,
       [](Json& d) {
         // Each mark is allowed alone, as the golden document shows, but not both on one photo.
         // The fault belongs to the pair, hence the combined path, which a mark of the wrong type
         // shares.
         photo0(d)["highlight"] = true;
         photo0(d)["creation"] = true;
       },
       kMalformed, "", "photos[0].highlight/creation"},
      {"highlight as a number", kFinish, [](Json& d) { photo0(d)["highlight"] = 1; }, kMalformed, "",
       "photos[0].highlight/creation"},
      {"page_id 0", kOwn, [](Json& d) { photo0(d)["page_id"] = 0; }, kMalformed, "", "photos[0].page_id"},
      {"page_number as 1.0", kOwn, [](Json& d) { photo0(d)["page_number"] = 1.0; }, kMalformed, "",
       "photos[0].page_number"},
      {"position as text", kOwn, [](Json& d) { photo0(d)["position"] = "1"; }, kMalformed, "", "photos[0].position"},
      {"first faulty photo wins", kOwn,
       [](Json& d) {
         // Each photo is checked in full before the next. A pass per field over all photos would
         // meet the bad photo_id of photo 2 before the bad position of photo 1.
         d["photos"][2]["photo_id"] = "";
         d["photos"][1]["position"] = -1;
       },
       kMalformed, "", "photos[1].position"},
      // 11. pages
      {"pages not an array", kOwn, [](Json& d) { d["pages"] = nullptr; }, kMalformed, "", "pages"},
      {"photo faults before page faults", kOwn,
       [](Json& d) {
         // The page list is broken as well, yet the first photo is named, because all photos are
         // checked before the pages are looked at.
         d["pages"] = nullptr;
         setAll(d, "creation", "no");
       },
       kMalformed, "", "photos[0].highlight/creation"},
      {"page not an object", kOwn, [](Json& d) { d["pages"][0] = 1; }, kMalformed, "", "pages[0]"},
      {"page unknown key", kOwn, [](Json& d) { d["pages"][1]["title"] = "x"; }, kMalformed, "unknown key in pages[1]",
       "pages[1].title"},
      {"page missing photo_ids", kOwn, [](Json& d) { d["pages"][0].erase("photo_ids"); }, kMalformed, "",
       "pages[0].photo_ids"},
      {"page_id 0 on a page", kOwn, [](Json& d) { d["pages"][0]["page_id"] = 0; }, kMalformed, "", "pages[0].page_id"},
      {"page_number null on a page", kOwn, [](Json& d) { d["pages"][0]["page_number"] = nullptr; }, kMalformed, "",
       "pages[0].page_number"},
      {"photo_ids not an array", kOwn, [](Json& d) { d["pages"][0]["photo_ids"] = "p_1"; }, kMalformed, "",
       "pages[0].photo_ids"},
      {"photo_ids with a bad entry", kOwn, [](Json& d) { d["pages"][0]["photo_ids"].push_back("a b"); }, kMalformed,
       "", "pages[0].photo_ids"},
      // 12 to 16. integrity
      {"integrity not an object", kFinish, [](Json& d) { d["integrity"] = "sha-256"; }, kMalformed, "", "integrity"},
      {"integrity extra key", kFinish, [](Json& d) { d["integrity"]["signature"] = "x"; }, kMalformed,
       "unknown key in integrity", "integrity.signature"},
      {"integrity missing content_hash", kFinish, [](Json& d) { d["integrity"].erase("content_hash"); }, kMalformed,
       "", "integrity.content_hash"},
      {"algorithm in capitals", kFinish, [](Json& d) { d["integrity"]["algorithm"] = "SHA-256"; }, kMalformed, "",
       "integrity.algorithm"},
      {"canonicalization in capitals", kFinish,
       [](Json& d) { d["integrity"]["canonicalization"] = "TERVANE-JCS-1"; }, kMalformed, "",
       "integrity.canonicalization"},
      {"content_hash upper case", kFinish, [](Json& d) { d["integrity"]["content_hash"] = std::string(64, 'A'); },
       kMalformed, "", "integrity.content_hash"},
      {"content_hash short", kFinish, [](Json& d) { d["integrity"]["content_hash"] = std::string(63, 'a'); },
       kMalformed, "", "integrity.content_hash"},
  };
}

TEST(SelectionDocumentParser, RefusesEachFaultWithItsKindMessageAndPath) {
  for (const Refusal& r : refusals()) {
    // Each row starts from a fresh sample, so mutations do not add up from row to row.
    Json doc = sampleSubmission(r.mode).toJson();
    r.mutate(doc);
    try {
      SelectionSubmissionV2::parse(doc);
      // Reached just when parse() did not throw. It records the failure without leaving the test,
      // so the remaining rows still run.
      ADD_FAILURE() << r.name << ": accepted";
    } catch (const SubmissionFormatException& e) {
      // Most rows give only a path, and the text is built from it: for photos[0].caption the
      // message is: bad or missing "photos[0].caption".
      std::string message = r.message.empty() ? "bad or missing \"" + *r.path + "\"" : r.message;
      EXPECT_EQ(e.kind(), r.kind) << r.name;
      EXPECT_EQ(e.message(), message) << r.name;
      EXPECT_EQ(e.path(), r.path) << r.name;
      // what() wraps the kind's name and the message in a fixed form, so a change to either shows
      // up here too.
      EXPECT_EQ(std::string(e.what()),
                std::string("SubmissionFormatException(") + submissionFormatKindName(r.kind) + ": " + message + ")")
          << r.name;
    }
  }
}

TEST(SelectionDocumentParser, UnsupportedVersionCarriesTheValueFound) {
  // The value found is carried with its type: the text "2" stays a text. 2.5 is refused, whereas
  // 2.0 passes, as the accepted cases below show.
  for (const Json& found : {Json("2"), Json(1), Json(nullptr), Json(2.5)}) {
    Json doc = sampleSubmission(kFinish).toJson();
    doc["schema_version"] = found;
    try {
      SelectionSubmissionV2::parse(doc);
      ADD_FAILURE() << found.dump();
    } catch (const SubmissionFormatException& e) {
      EXPECT_EQ(e.schemaVersion(), found);
    }
  }
  Json doc = sampleSubmission(kFinish).toJson();
  doc.erase("schema_version");
  try {
    SelectionSubmissionV2::parse(doc);
    ADD_FAILURE();
  } catch (const SubmissionFormatException& e) {
    // A missing version gives an empty optional, while an explicit null above is carried as a JSON
    // null. Callers can therefore tell the two apart.
    EXPECT_FALSE(e.schemaVersion().has_value());
    EXPECT_FALSE(e.path().has_value());
  }
}

TEST(SelectionDocumentParser, AValueBuiltDeeperThanTheReadersAllowIsMalformed) {
  using test::nestedArrays;
  Json doc = sampleSubmission(kFinish).toJson();
  // The value is built in memory, so no text reader has had a chance to refuse it. The parser must
  // check the depth itself before the version rule, which would otherwise copy the value into its
  // exception.
  doc["schema_version"] = nestedArrays(100000);
  try {
    SelectionSubmissionV2::parse(doc);
    ADD_FAILURE();
  } catch (const SubmissionFormatException& e) {
    EXPECT_EQ(e.kind(), kMalformed);
    // The limit is 512 levels, and the version rule has not run, so neither a path nor a version
    // comes with the refusal.
    EXPECT_EQ(e.message(), "nested deeper than 512 levels");
    EXPECT_FALSE(e.path().has_value());
    EXPECT_FALSE(e.schemaVersion().has_value());
  }
  // Within the limit the value found is carried as before.
  doc["schema_version"] = nestedArrays(100);
  try {
    SelectionSubmissionV2::parse(doc);
    ADD_FAILURE();
  } catch (const SubmissionFormatException& e) {
    // At 100 levels the depth check passes and the ordinary version rule answers.
    EXPECT_EQ(e.kind(), SubmissionFormatKind::unsupportedVersion);
    EXPECT_EQ(e.schemaVersion(), nestedArrays(100));
  }
}

// Mutations the parser must let through, and what the model then holds.
TEST(SelectionDocumentParser, AcceptsTheLimitsOfEachRule) {
  struct Accepted {
    const char* name;
    SubmissionMode mode;
    std::function<void(Json&)> mutate;
    // Gets the parsed model, to show that the value was kept and not cut or replaced. Rows with an
    // empty check ask only that parsing succeeds.
    std::function<void(const SelectionSubmissionV2&)> check;
  };
  // ASCII letters take one UTF-16 unit each, so this name is exactly at the limit; the refusal
  // table has the same name with 1025.
  const std::string longName(1024, 'n');
  const std::string longCaption = std::string(118, 'c') + "\xF0\x9F\x98\x80";  // 120 units
  // The version may be written as 2.0, although revision and photo_count refuse a float spelling.
  // Control characters are likewise allowed in a file name but not in a caption. Keep such
  // differences when sharing code between the rules.
  const Accepted cases[] = {
      {"schema_version 2.0", kFinish, [](Json& d) { d["schema_version"] = 2.0; }, [](const auto&) {}},
      {"caption absent", kFinish, [](Json& d) { photo0(d).erase("caption"); },
       [](const auto& s) { EXPECT_FALSE(s.photos[0].caption.has_value()); }},
      {"caption of 120 units", kFinish, [&](Json& d) { photo0(d)["caption"] = longCaption; },
       [&](const auto& s) { EXPECT_EQ(s.photos[0].caption, longCaption); }},
      {"original_filename of 1024 units", kFinish, [&](Json& d) { photo0(d)["original_filename"] = longName; },
       [&](const auto& s) { EXPECT_EQ(s.photos[0].originalFilename, longName); }},
      {"original_filename with control characters", kFinish,
       [](Json& d) { photo0(d)["original_filename"] = "a\tb\x7f"; }, [](const auto&) {}},
      {"photo_id of 64 characters", kFinish, [](Json& d) { photo0(d)["photo_id"] = std::string(64, '.'); },
       [](const auto&) {}},
      {"page fields null", kOwn,
       [](Json& d) {
         // In this mode the keys must be there but may be null, even for a photo that stays
         // selected: the parser does not tie the page fields to the classification.
         photo0(d)["page_id"] = nullptr;
         photo0(d)["page_number"] = nullptr;
         photo0(d)["position"] = nullptr;
       },
       [](const auto& s) {
         EXPECT_FALSE(s.photos[0].pageId.has_value());
         EXPECT_FALSE(s.photos[0].position.has_value());
       }},
      {"empty pages", kOwn, [](Json& d) { d["pages"] = Json::array(); },
       [](const auto& s) { EXPECT_TRUE(s.pages.empty()); }},
      {"empty photo_ids", kOwn, [](Json& d) { d["pages"][0]["photo_ids"] = Json::array(); },
       [](const auto& s) { EXPECT_TRUE(s.pages[0].photoIds.empty()); }},
      {"no photos at all", kFinish,
       [](Json& d) {
         // The count has to follow the array down to 0; otherwise the count rule would refuse the
         // document before the check ran.
         d["photos"] = Json::array();
         d["photo_count"] = 0;
       },
       [](const auto& s) { EXPECT_TRUE(s.photos.empty()); }},
      {"revision at int64 maximum", kFinish, [](Json& d) { d["revision"] = INT64_MAX; },
       [](const auto& s) { EXPECT_EQ(s.revision, INT64_MAX); }},
      {"keys in another order", kFinish,
       [](Json& d) {
         // Rebuilds the document with its keys from last to first. Since Json keeps insertion
         // order, this really changes what the parser walks through, and it must not matter.
         Json reordered = Json::object();
         std::vector<std::string> keys;
         for (const auto& [k, _] : d.items()) keys.push_back(k);
         for (auto it = keys.rbegin(); it != keys.rend(); ++it) reordered[*it] = d[*it];
         d = reordered;
       },
       [](const auto&) {}},
  };
  for (const Accepted& c : cases) {
    Json doc = sampleSubmission(c.mode).toJson();
    c.mutate(doc);
    // The hash is stale after the mutations, so the test looks at the model and does not ask for
    // isIntact().
    try {
      ParsedSubmission parsed = SelectionSubmissionV2::parse(doc);
      c.check(parsed.submission);
    } catch (const SubmissionFormatException& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(SelectionDocumentParser, NullPageFieldsAreWrittenBackAsNull) {
  Json doc = sampleSubmission(kOwn).toJson();
  // Only the position is cleared, so the test also shows that the three page fields are kept one
  // by one: page_id must come back unchanged beside the null.
  photo0(doc)["position"] = nullptr;
  ParsedSubmission parsed = SelectionSubmissionV2::parse(doc);
  Json rebuilt = parsed.submission.toHashedJson();
  EXPECT_TRUE(rebuilt["photos"][0]["position"].is_null());
  EXPECT_EQ(rebuilt["photos"][0]["page_id"], doc["photos"][0]["page_id"]);
}

TEST(SelectionDocumentParser, TextThatTheStrictReaderRefusesIsNotValidJson) {
  const std::string valid = sampleSubmission(kFinish).toFileBytes();
  std::string duplicate = valid;
  // Index 1 is just after the opening brace, so the document now has revision twice. Quietly
  // keeping one of the two would leave the meaning open, so the reader must refuse.
  duplicate.insert(1, "\"revision\":1,");
  std::string loneSurrogate = valid;
  loneSurrogate.replace(loneSurrogate.find("\"x.jpg\""), 7, R"("x\ud800.jpg")");
  // The number is 2 to the power of 64, one past uint64. C3 opens a two-byte UTF-8 sequence that
  // 28 cannot continue. The length 14 is given explicitly because a plain C string would end at
  // its leading NUL and the junk after it would be lost.
  const std::string cases[] = {
      "",
      "{",
      valid + "x",
      "\xEF\xBB\xBF" + valid,
      duplicate,
      loneSurrogate,
      R"({"revision":18446744073709551616})",
      "{\"a\":\"\xC3\x28\"}",
      valid + std::string("\0{\"junk\":true}", 14),
      "{\"schema_version\":" + test::nestedArraysText(100000) + ",\"x\":1}",
  };
  for (const std::string& text : cases) {
    try {
      SelectionSubmissionV2::parseText(text);
      ADD_FAILURE() << text;
    } catch (const SubmissionFormatException& e) {
      EXPECT_EQ(e.kind(), kMalformed) << text;
      // The text reader's refusals share one message and have no path. Even the deeply nested
      // version ends here, and not at the parser's own depth message, because the text is refused
      // before there is a value to check.
      EXPECT_EQ(e.message(), "not valid JSON") << text;
      EXPECT_FALSE(e.path().has_value()) << text;
    }
  }
}

// The hash is computed from the canonical form of the values, so spacing and key order in the text
// are free, while a change to a value or to the order of an array is not.
TEST(SelectionDocumentIntegrity, DependsOnValuesNotOnSpelling) {
  const SelectionSubmissionV2 doc = sampleSubmission(kOwn);
  const Json json = doc.toJson();

  // Pretty text with the keys in writer order reads as intact.
  EXPECT_TRUE(SelectionSubmissionV2::parseText(toPrettyJson(json, true)).isIntact());

  struct Edit {
    const char* name;
    std::function<void(Json&)> apply;
  };
  // These edits keep the document well formed, so the parser lets them through and the hash alone
  // gives them away. Even the rejected photo turned to selected with null page fields parses.
  const Edit edits[] = {
      {"revision", [](Json& d) { d["revision"] = 8; }},
      {"caption", [](Json& d) { photo0(d)["caption"] = "changed"; }},
      {"caption removed", [](Json& d) { photo0(d).erase("caption"); }},
      {"classification", [](Json& d) { d["photos"][3]["classification"] = "selected"; }},
      {"photos reordered", [](Json& d) { std::swap(d["photos"][0], d["photos"][1]); }},
      {"page photos reordered", [](Json& d) { std::swap(d["pages"][0]["photo_ids"][0], d["pages"][0]["photo_ids"][1]); }},
      {"time", [](Json& d) { d["submitted_at"] = "2025-03-09T13:05:08Z"; }},
      {"declared hash", [](Json& d) { d["integrity"]["content_hash"] = std::string(64, '0'); }},
  };
  for (const Edit& e : edits) {
    // Works on a copy, so each edit is measured alone against the untouched document.
    Json edited = json;
    e.apply(edited);
    // An exception here would fail the test: a mismatch has to come back as a parsed document that
    // is not intact, which leaves the decision to the caller.
    ParsedSubmission parsed = SelectionSubmissionV2::parse(edited);
    EXPECT_FALSE(parsed.isIntact()) << e.name;
  }
}

}  // namespace
}  // namespace sorvia
