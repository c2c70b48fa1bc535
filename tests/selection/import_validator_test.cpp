/*
 * Checks the rules that decide whether the bytes of a selection file are accepted, and above all
 * their order, since the first rule that fails determines the answer. A long table supplies
 * documents that each break something, together with the failure and detail expected, and every
 * row runs against its own in-memory project. The helpers edit either the typed document or its
 * JSON, and they can compute the content hash again, so that a row fails for the intended reason
 * and not as tampered. The last group repeats a few checks with project folders on disk, where ids
 * also have to be kept from becoming paths.
 */
#include "core/selection/import_validator.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "platform/platform.h"
#include "tests/selection/memory_import_context.h"
#include "tests/support/nested_json.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

using F = SelectionImportFailure;
using test::MemoryImportContext;
using test::sampleSubmission;
using test::samplePhotoId;
const SubmissionMode kFinish = SubmissionMode::photographerFinish;
const SubmissionMode kOwn = SubmissionMode::completeItMyself;

// Edits the typed document before it is written, and writing computes the hash, so these bytes
// pass the integrity rule. Use jsonBytes for shapes that the type cannot hold, such as a wrong
// value type or an unknown key.
std::string docBytes(SubmissionMode mode, const std::function<void(SelectionSubmissionV2&)>& edit = {}) {
  SelectionSubmissionV2 doc = sampleSubmission(mode);
  if (edit) edit(doc);
  return doc.toFileBytes();
}

// Edits the wire form; with reseal the content hash is computed again over the result, so
// that only the edit itself can fail.
std::string jsonBytes(SubmissionMode mode, const std::function<void(Json&)>& edit, bool reseal) {
  Json doc = sampleSubmission(mode).toJson();
  edit(doc);
  // An edit may have removed the integrity member or changed the document into something other
  // than an object, in which case there is nothing to seal.
  if (reseal && doc.is_object() && doc.contains("integrity")) {
    Json hashed = doc;
    // The hash covers the document without its integrity member, since it could not include
    // itself.
    hashed.erase("integrity");
    doc["integrity"]["content_hash"] = canonicalSha256(hashed);
  }
  return toCompactJson(doc);
}

// Counts photos from 1, like the sample photo ids, so photo(d, 7) is d.photos[6]. An edit made
// directly on d.photos counts from 0.
SubmissionPhotoV2& photo(SelectionSubmissionV2& doc, int n) { return doc.photos.at(n - 1); }

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // Replaces the first occurrence. The searched text must be present, because replace throws when
  // find reports no position.
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The sound document with one value replaced by 100,000 nested arrays; in canonical key
// order other members follow it, the shape that once made the reader copy it.
std::string withDeepValue(const std::function<Json&(Json&)>& at) {
  Json doc = sampleSubmission(kFinish).toJson();
  // The marker is put in as an ordinary string and exchanged in the finished text, quotes
  // included. The deep value therefore never exists as a JSON object here, where building or
  // writing it could itself exhaust the stack.
  at(doc) = "@deep@";
  return replaced(canonicalJson(doc), "\"@deep@\"", test::nestedArraysText(100000));
}

// The leading zero keeps text order equal to number order, so p_x08 comes before p_x10. Photos
// must be listed in id order, and without it p_x8 would sort after p_x10.
std::string extraId(int n) { return "p_x" + std::string(n < 10 ? "0" : "") + std::to_string(n); }

// One row of the table. An absent detail is an expectation too: the result must then carry none.
struct Case {
  const char* name;
  std::function<std::string(MemoryImportContext&)> make;  // the bytes; may change the context
  std::optional<F> failure;                                // none: the document is accepted
  std::optional<std::string> detail;
};

std::vector<Case> cases() {
  const std::string project = test::sampleRecord().projectId;
  const std::string package = test::sampleRecord().packageId;
  // Wraps bytes that do not depend on the context, so that these rows can stand beside those that
  // change the project first.
  auto onlyBytes = [](std::string bytes) { return [bytes](MemoryImportContext&) { return bytes; }; };
  // The reference in the return type matters: without it the lambda would return a copy, and the
  // rows would change that copy instead of the record the validator reads.
  auto record = [](MemoryImportContext& c) -> IssuedPackageRecord& { return c.records.at(0).record; };
  // The rows follow the order of the rules, and several break two rules at once to fix which one
  // is reported. The size rows pad a sound document with spaces, which JSON allows at the end, so
  // exactly 16,777,216 bytes are accepted and one more is too large. In the sample, photos 1 to 3
  // are on page 1, photo 4 is rejected and photos 5 to 7 are on page 2.
  return {
      // 1. size
      {"exactly at the size limit", onlyBytes(docBytes(kFinish) + std::string(16'777'216 - docBytes(kFinish).size(), ' ')),
       std::nullopt, std::nullopt},
      {"one byte over the size limit",
       onlyBytes(docBytes(kFinish) + std::string(16'777'217 - docBytes(kFinish).size(), ' ')), F::tooLarge,
       "16777217 bytes"},
      // 2, 3. encoding and syntax
      {"invalid UTF-8", onlyBytes("{\"a\":\"\xFF\"}"), F::notUtf8, std::nullopt},
      {"encoded surrogate", onlyBytes("\"\xED\xA0\x80\""), F::notUtf8, std::nullopt},
      {"not JSON", onlyBytes("selection"), F::malformedJson, std::nullopt},
      {"byte-order mark", onlyBytes("\xEF\xBB\xBF" + docBytes(kFinish)), F::malformedJson, std::nullopt},
      {"repeated key", onlyBytes("{\"schema_version\":2," + docBytes(kFinish).substr(1)), F::malformedJson,
       std::nullopt},
      {"lone surrogate escape", onlyBytes(replaced(docBytes(kFinish), "Our day", R"(Our\ud800day)")),
       F::malformedJson, std::nullopt},
      {"a NUL and more after the document", onlyBytes(docBytes(kFinish) + std::string("\0{\"junk\":true}", 14)),
       F::malformedJson, std::nullopt},
      {"deep schema_version", onlyBytes(withDeepValue([](Json& d) -> Json& { return d["schema_version"]; })),
       F::malformedJson, std::nullopt},
      {"deep integrity", onlyBytes(withDeepValue([](Json& d) -> Json& { return d["integrity"]; })),
       F::malformedJson, std::nullopt},
      {"deep caption", onlyBytes(withDeepValue([](Json& d) -> Json& { return d["photos"][0]["caption"]; })),
       F::malformedJson, std::nullopt},
      // 4. structure, by kind and path
      {"array", onlyBytes("[]"), F::invalidStructure, "not a JSON object"},
      {"schema version 1", onlyBytes(jsonBytes(kFinish, [](Json& d) { d["schema_version"] = 1; }, true)),
       F::unsupportedVersion, "schema_version is not 2"},
      {"classification maybe",
       onlyBytes(jsonBytes(kFinish, [](Json& d) { d["photos"][1]["classification"] = "maybe"; }, true)),
       F::unclassifiedPhoto, "bad or missing \"photos[1].classification\""},
      {"both marks", onlyBytes(jsonBytes(kOwn, [](Json& d) { d["photos"][1]["creation"] = true; }, true)),
       F::invalidMarks, "bad or missing \"photos[1].highlight/creation\""},
      {"pages in photographer_finish",
       onlyBytes(jsonBytes(kFinish, [](Json& d) { d["pages"] = Json::array(); }, true)),
       F::pagesInPhotographerFinish, "unknown key in document"},
      {"photo position in photographer_finish",
       onlyBytes(jsonBytes(kFinish, [](Json& d) { d["photos"][2]["position"] = 1; }, true)),
       F::pagesInPhotographerFinish, "unknown key in photos[2]"},
      {"bad pages in complete_it_myself", onlyBytes(jsonBytes(kOwn, [](Json& d) { d["pages"] = 1; }, true)),
       F::invalidStructure, "bad or missing \"pages\""},
      {"bad page_id in complete_it_myself",
       onlyBytes(jsonBytes(kOwn, [](Json& d) { d["photos"][0]["page_id"] = 0; }, true)), F::invalidStructure,
       "bad or missing \"photos[0].page_id\""},
      {"unknown key", onlyBytes(jsonBytes(kFinish, [](Json& d) { d["note"] = "hi"; }, true)), F::invalidStructure,
       "unknown key in document"},
      // 5. integrity
      {"edited without a new hash", onlyBytes(jsonBytes(kFinish, [](Json& d) { d["revision"] = 2; }, false)),
       F::tampered, std::nullopt},
      {"edited classification without a new hash, every other rule passing",
       onlyBytes(jsonBytes(kFinish, [](Json& d) { d["photos"][3]["classification"] = "selected"; }, false)),
       F::tampered, std::nullopt},
      // 6. project
      {"project unknown here",
       [](MemoryImportContext& c) {
         // The record is still in the context, but the project is looked up first, so its absence
         // decides the result.
         c.projects.clear();
         return docBytes(kFinish);
       },
       F::wrongProject, "project " + project},
      // 7. package
      {"damaged record",
       [package](MemoryImportContext& c) {
         // The record itself is still present. Being marked as damaged takes precedence and gives
         // a failure of its own, not the one for an unknown package.
         c.damagedPackages.insert(package);
         return docBytes(kFinish);
       },
       F::localRecordDamaged, "package " + package},
      {"no record", [](MemoryImportContext& c) {
         c.records.clear();
         return docBytes(kFinish);
       },
       F::wrongPackage, "package " + package},
      {"record of another project filed here",
       [record](MemoryImportContext& c) {
         // The record is found under the right package id but names another project. This is
         // reported exactly as if there were no record.
         record(c).projectId = "prj_" + std::string(32, 'e');
         return docBytes(kFinish);
       },
       F::wrongPackage, "package " + package},
      // 8, 9. revisions
      {"declared lower than issued",
       [record](MemoryImportContext& c) {
         // The document declares revision 1 and the record now says 2, so the customer worked from
         // something older than what was issued.
         record(c).revision = 2;
         return docBytes(kFinish);
       },
       F::oldRevision, "declared 1, issued 2"},
      {"declared higher than issued",
       [record](MemoryImportContext& c) {
         record(c).revision = 2;
         // A revision above the issued one cannot be explained by an old package, so 3 against 2
         // is a mismatch and not an old revision.
         return docBytes(kFinish, [](auto& d) { d.revision = 3; });
       },
       F::revisionMismatch, "declared 3, issued 2"},
      {"a later package exists",
       [](MemoryImportContext& c) {
         // The submission agrees with its own package, both at revision 1. It is refused because
         // another package of the same project has revision 2, which the detail gives as the
         // latest.
         IssuedPackageRecord later = test::sampleRecord();
         later.packageId = "pkg_" + std::string(32, '9');
         later.revision = 2;
         c.add(later);
         return docBytes(kFinish);
       },
       F::oldRevision, "package revision 1, latest 2"},
      // 10. manifest
      {"other manifest", onlyBytes(docBytes(kFinish, [](auto& d) { d.manifestSha256 = std::string(64, 'd'); })),
       F::manifestMismatch, std::nullopt},
      // 11. photos, one pass after another
      {"duplicate found before an earlier unknown photo",
       onlyBytes(docBytes(kFinish,
                          [](auto& d) {
                            // Photo 1 becomes unknown and photo 5 is added again at the end. The
                            // search for duplicates goes through the whole list before ids are
                            // looked up, so photo 5 is reported although the unknown photo comes
                            // first.
                            photo(d, 1).photoId = "p_zzz";
                            d.photos.push_back(d.photos[4]);
                          })),
       F::duplicatePhoto, samplePhotoId(5)},
      {"unknown photo", onlyBytes(docBytes(kFinish, [](auto& d) { photo(d, 7).photoId = "p_zzz"; })),
       F::unknownPhoto, "p_zzz"},
      {"one photo fewer", onlyBytes(docBytes(kFinish, [](auto& d) { d.photos.erase(d.photos.begin() + 2); })),
       F::missingPhoto, "6 of 7"},
      {"name differs", onlyBytes(docBytes(kFinish, [](auto& d) { photo(d, 3).originalFilename = "IMG_3.JPG"; })),
       F::filenameMismatch, samplePhotoId(3)},
      {"name checked before order",
       onlyBytes(docBytes(kFinish,
                          [](auto& d) {
                            // The first two photos are out of order and the last one has a wrong
                            // name. The names of all photos are compared before the order is
                            // checked, so photo 7 is reported.
                            std::swap(d.photos[0], d.photos[1]);
                            photo(d, 7).originalFilename = "other.jpg";
                          })),
       F::filenameMismatch, samplePhotoId(7)},
      {"out of id order", onlyBytes(docBytes(kFinish, [](auto& d) { std::swap(d.photos[5], d.photos[6]); })),
       F::invalidStructure, "photos are not in photo id order"},
      {"mark on a rejected photo", onlyBytes(docBytes(kFinish, [](auto& d) { photo(d, 4).creation = true; })),
       F::invalidMarks, "mark on a rejected photo " + samplePhotoId(4)},
      // 12. page check of complete_it_myself
      {"no pages",
       onlyBytes(docBytes(kOwn, [](auto& d) { d.pages.clear(); })), F::invalidPages, "no pages"},
      {"page id repeated", onlyBytes(docBytes(kOwn, [](auto& d) { d.pages[1].pageId = d.pages[0].pageId; })),
       F::invalidPages, "page id repeated"},
      {"page numbers out of order",
       onlyBytes(docBytes(kOwn, [](auto& d) { std::swap(d.pages[0], d.pages[1]); })), F::invalidPages,
       "page numbers are not 1..N in order"},
      {"page lists an unknown photo",
       onlyBytes(docBytes(kOwn, [](auto& d) { d.pages[1].photoIds.push_back("p_zzz"); })), F::invalidPages,
       "page lists an unknown photo"},
      {"rejected photo on a page",
       onlyBytes(docBytes(kOwn, [](auto& d) { d.pages[0].photoIds.push_back(samplePhotoId(4)); })),
       F::invalidPages, "a rejected photo is on a page"},
      {"photo on two pages",
       onlyBytes(docBytes(kOwn, [](auto& d) { d.pages[1].photoIds.push_back(samplePhotoId(1)); })),
       F::invalidPages, "a photo is on two pages"},
      {"photo and page disagree on the position",
       onlyBytes(docBytes(kOwn, [](auto& d) { std::swap(d.pages[0].photoIds[0], d.pages[0].photoIds[1]); })),
       F::invalidPages, "photo and page disagree"},
      {"photo and page disagree on the page number",
       onlyBytes(docBytes(kOwn, [](auto& d) { photo(d, 5).pageNumber = 1; })), F::invalidPages,
       "photo and page disagree"},
      {"selected photo on no page",
       onlyBytes(docBytes(kOwn, [](auto& d) { d.pages[1].photoIds.pop_back(); })), F::invalidPages,
       "a selected photo is on no page"},
      {"rejected photo with page data", onlyBytes(docBytes(kOwn, [](auto& d) { photo(d, 4).position = 9; })),
       F::invalidPages, "a rejected photo carries page data"},
      {"page structure before page size",
       [record](MemoryImportContext& c) {
         // With a minimum of 4, page 1 and its three photos would fail on size. Photo 7 also
         // claims a position that its page does not give it, and the structure of all pages is
         // checked before the size of the first.
         record(c).sheetMin = 4;
         record(c).sheetMax = 15;
         return docBytes(kOwn, [](auto& d) { photo(d, 7).position = 1; });
       },
       F::invalidPages, "photo and page disagree"},
      {"page below the record's minimum",
       [record](MemoryImportContext& c) {
         // Page 1 has three photos, one below the minimum set here. The detail shows that the
         // limits come from the record and not from the usual 3..15.
         record(c).sheetMin = 4;
         record(c).sheetMax = 15;
         return docBytes(kOwn);
       },
       F::invalidSheetSize, "page 1: 3 photos, allowed 4..15"},
      {"size of page 1 before marks of page 2",
       [record](MemoryImportContext& c) {
         // Two faults on different pages: page 1 has three photos where two are allowed, and page
         // 2 gets a second creation where one is allowed. Pages are checked one after another, so
         // page 1 is reported.
         record(c).sheetMin = 1;
         record(c).sheetMax = 2;
         record(c).creationMax = 1;
         return docBytes(kOwn, [](auto& d) { photo(d, 7).creation = true; });
       },
       F::invalidSheetSize, "page 1: 3 photos, allowed 1..2"},
      {"marks of page 1 before size of page 2",
       [record](MemoryImportContext& c) {
         // The reverse of the row before. Page 1 has the right size but two highlights, on photos
         // 2 and 3, and page 2 is left with two photos where three are needed. Size and marks are
         // both checked on page 1 before page 2 is looked at.
         record(c).sheetMin = 3;
         record(c).sheetMax = 3;
         record(c).highlightMax = 1;
         return docBytes(kOwn, [](auto& d) {
           photo(d, 3).highlight = true;
           d.pages[1].photoIds.pop_back();
           // Photo 7 was taken off its page, so it must become rejected and lose its page data.
           // Otherwise the structure check would fail first and the row would not reach the
           // limits.
           photo(d, 7).classification = "rejected";
           photo(d, 7).pageId = photo(d, 7).pageNumber = photo(d, 7).position = std::nullopt;
         });
       },
       F::invalidMarks, "page 1: more marks than allowed"},
      {"inverted record limits fall back to 3..15",
       [record](MemoryImportContext& c) {
         // A minimum above the maximum would allow no page at all, so such a pair is ignored. The
         // document then needs a page that 3..15 accepts and a minimum of 6 would not, which is
         // one page of exactly three photos.
         record(c).sheetMin = 6;
         record(c).sheetMax = 4;
         return docBytes(kOwn, [](auto& d) {
           // Turns photos 1 to 3 into plain rejected photos without page data, caption or
           // highlight, since a mark or page data on a rejected photo is refused by an earlier
           // rule.
           for (int n : {1, 2, 3}) photo(d, n).pageId = photo(d, n).pageNumber = photo(d, n).position = std::nullopt;
           for (int n : {1, 2, 3}) photo(d, n).classification = "rejected";
           photo(d, 1).caption.reset();
           photo(d, 2).highlight = false;
           d.pages.erase(d.pages.begin());
           // Pages must be numbered 1 to N in order, so the remaining page takes number 1, and its
           // photos have to say the same.
           d.pages[0].pageNumber = 1;
           for (int n : {5, 6, 7}) photo(d, n).pageNumber = 1;
         });
       },
       std::nullopt, std::nullopt},
      {"a page of 16 photos without record limits",
       [record](MemoryImportContext& c) {
         // Adds photos 8 to 20 to the record first, because a document that lists a photo missing
         // from the record would fail long before the page size is checked.
         for (int n = 8; n <= 20; ++n) record(c).photos.push_back({extraId(n), "f.jpg", "f.jpg", 1});
         return docBytes(kOwn, [](auto& d) {
           for (int n = 8; n <= 20; ++n) {
             // The position is taken from the page before the photo is added to it. The page
             // starts with three photos, so the first new one gets position 4 and the last one 16,
             // which is one more than the default maximum of 15.
             SubmissionPhotoV2 p{extraId(n), "f.jpg", std::nullopt, "selected", false, false, 20, 2,
                                 std::int64_t(d.pages[1].photoIds.size() + 1)};
             d.photos.push_back(p);
             d.pages[1].photoIds.push_back(p.photoId);
           }
         });
       },
       F::invalidSheetSize, "page 2: 16 photos, allowed 3..15"},
      {"three highlights with no highlight limit",
       onlyBytes(docBytes(kOwn, [](auto& d) { photo(d, 1).highlight = photo(d, 3).highlight = true; })),
       F::invalidMarks, "page 1: more marks than allowed"},
      {"creations over the record's limit",
       [record](MemoryImportContext& c) {
         // Page 2 already has one creation in the sample, so marking photo 7 makes two, against
         // the limit of one.
         record(c).creationMax = 1;
         return docBytes(kOwn, [](auto& d) { photo(d, 7).creation = true; });
       },
       F::invalidMarks, "page 2: more marks than allowed"},
      // 13. accepted
      {"photographer_finish", onlyBytes(docBytes(kFinish)), std::nullopt, std::nullopt},
      {"complete_it_myself", onlyBytes(docBytes(kOwn)), std::nullopt, std::nullopt},
  };
}

TEST(SelectionImportValidator, AppliesItsRulesInOrder) {
  for (const Case& c : cases()) {
    // Each row gets its own context, because making the bytes may remove projects or change the
    // record.
    auto context = test::sampleContext();
    // This must come before the validation: the validator shares this context and has to see the
    // changes the row makes.
    std::string bytes = c.make(*context);
    SelectionImportValidator validator(context);
    SelectionImportResult result = validator.validate(bytes);
    EXPECT_EQ(result.failure, c.failure) << c.name << ": " << (result.failure ? importFailureName(*result.failure) : "ok")
                                         << " " << result.detail.value_or("");
    EXPECT_EQ(result.detail, c.detail) << c.name;
    // The document and the record are handed out together and just on success, so a caller never
    // receives part of a result beside a failure.
    EXPECT_EQ(result.submission.has_value(), !c.failure.has_value()) << c.name;
    EXPECT_EQ(result.record.has_value(), !c.failure.has_value()) << c.name;
  }
}

TEST(SelectionImportValidator, SuccessCarriesTheDocumentAndTheRecord) {
  auto context = test::sampleContext();
  SelectionImportResult result = SelectionImportValidator(context).validate(docBytes(kOwn));
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(*result.submission, sampleSubmission(kOwn));
  // The record comes back with the document, so the caller can use the package it was checked
  // against without looking it up again.
  EXPECT_EQ(result.record->packageId, test::sampleRecord().packageId);
  EXPECT_FALSE(result.detail.has_value());
}

TEST(SelectionImportValidator, TheSizeLimitIsAField) {
  // A limit of ten makes the boundary easy to see: ten bytes pass the size rule and then fail as
  // JSON, because a number may not start with 0, while eleven are refused for their size.
  SelectionImportValidator small(test::sampleContext(), 10);
  EXPECT_EQ(small.validate("0123456789").failure, F::malformedJson);
  SelectionImportResult over = small.validate("01234567890");
  EXPECT_EQ(over.failure, F::tooLarge);
  EXPECT_EQ(over.detail, "11 bytes");
}

// A context that throws at the first question put to it. The document is sound, so the rules on
// the bytes pass and the error does come from looking up the project.
TEST(SelectionImportValidator, AnEscapingErrorBecomesInvalidStructure) {
  class Failing final : public SelectionImportContext {
   public:
    bool hasProject(const std::string&) const override { throw std::runtime_error("disk gone"); }
    std::optional<IssuedPackageRecord> issuedPackage(const std::string&, const std::string&) const override {
      return std::nullopt;
    }
    std::vector<IssuedPackageRecord> issuedPackages(const std::string&) const override { return {}; }
  };
  SelectionImportResult result = SelectionImportValidator(std::make_shared<Failing>()).validate(docBytes(kFinish));
  EXPECT_EQ(result.failure, F::invalidStructure);
  // The detail names the type of the exception and leaves out its message, so "disk gone" does not
  // appear. The error must not leave validate.
  EXPECT_EQ(result.detail, "unexpected: std::runtime_error");
}

TEST(SelectionImportValidator, FailuresCarryTheirUserMessages) {
  // Several failures share a message on purpose, for instance the three kinds of unreadable file,
  // so a message cannot be turned back into its failure. Code that needs the cause has to use the
  // failure value.
  const std::pair<F, const char*> table[] = {
      {F::tooLarge, "This file is too large to be a selection file."},
      {F::notUtf8, "This file isn't a valid selection file."},
      {F::malformedJson, "This file isn't a valid selection file."},
      {F::unsupportedVersion,
       "This selection was made with a different version of the app. Update the app and try again."},
      {F::invalidStructure, "This file isn't a valid selection file."},
      {F::tampered,
       "This selection file was changed after it was exported and can't be trusted. Ask the customer to send it "
       "again."},
      {F::wrongProject, "This selection belongs to a different project."},
      {F::wrongPackage, "This selection was made from a package that this project didn't issue."},
      {F::localRecordDamaged, "This computer's record of the package sent to the customer is damaged."},
      {F::oldRevision,
       "This selection was made from an older version of the project. Ask the customer to import the latest package "
       "and send their selection again."},
      {F::revisionMismatch, "This selection doesn't match the package that was sent to the customer."},
      {F::manifestMismatch, "This selection doesn't match the package that was sent to the customer."},
      {F::unknownPhoto, "The selection refers to photos that aren't in this project."},
      {F::duplicatePhoto, "The selection lists the same photo more than once."},
      {F::missingPhoto, "The selection doesn't include every photo in the package."},
      {F::filenameMismatch, "The photo names in this selection don't match this project's photos."},
      {F::unclassifiedPhoto, "Some photos in this selection haven't been marked Selected or Rejected."},
      {F::invalidMarks, "The Highlight or Creation marks in this selection aren't valid."},
      {F::invalidPages, "The page arrangement in this selection isn't valid."},
      {F::invalidSheetSize, "A page in this selection has too few or too many photos."},
      {F::pagesInPhotographerFinish, "The page arrangement in this selection isn't valid."},
  };
  for (const auto& [failure, message] : table) EXPECT_EQ(importFailureMessage(failure), message) << importFailureName(failure);
  // The name is the enumerator's own spelling, meant for diagnostics, and is separate from the
  // message shown to the user.
  EXPECT_STREQ(importFailureName(F::pagesInPhotographerFinish), "pagesInPhotographerFinish");
}

// The same project on disk: its record file, a damaged record, and ids that must never
// become paths.
class LocalProjectsContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(projectFolder() / "local_project.json", "{}");
    IssuedPackageStore(projectFolder()).create(test::sampleRecord());
  }
  std::filesystem::path root() const { return temp_ / "projects"; }
  std::filesystem::path projectFolder() const { return root() / test::sampleRecord().projectId; }
  // Makes a new context for each call, so a change on disk between two calls is seen by the second
  // one.
  SelectionImportResult validate(std::string_view bytes) const {
    return SelectionImportValidator(std::make_shared<LocalProjectsImportContext>(root())).validate(bytes);
  }

  test::TempDir temp_;
};

TEST_F(LocalProjectsContextTest, ValidatesAgainstTheRecordOnDisk) {
  SelectionImportResult result = validate(docBytes(kOwn));
  ASSERT_TRUE(result.succeeded()) << result.detail.value_or("");
  // The whole record is compared, so it must come back from the file without loss.
  EXPECT_EQ(*result.record, test::sampleRecord());
}

TEST_F(LocalProjectsContextTest, MissingProjectFileAndDamagedRecord) {
  // The folder and its issued record are still there. Without this file the folder does not count
  // as a project.
  std::filesystem::remove(projectFolder() / "local_project.json");
  EXPECT_EQ(validate(docBytes(kFinish)).failure, F::wrongProject);
  // Put back so that the next failure can come from the record alone.
  test::writeFile(projectFolder() / "local_project.json", "{}");

  std::filesystem::path file = IssuedPackageStore(projectFolder()).fileFor(test::sampleRecord().packageId);
  std::string text = readFileBytes(file);
  // The new text has the same length and leaves the JSON well formed, so a check of the syntax
  // alone would not notice the change. The record has to be found damaged by its content.
  text.replace(text.find("x.jpg"), 5, "y.jpg");
  // The read-only mark is lifted before the changed text is written over the record.
  platform::setReadOnly(file, false);
  writeFileReplacing(file, text);
  SelectionImportResult damaged = validate(docBytes(kFinish));
  EXPECT_EQ(damaged.failure, F::localRecordDamaged);
  EXPECT_EQ(damaged.detail, "package " + test::sampleRecord().packageId);
}

TEST_F(LocalProjectsContextTest, ProjectIdsOutsideThePatternNeverReachTheDisk) {
  // A project folder beside the root that "../" would reach.
  test::writeFile(temp_ / "outside" / "local_project.json", "{}");
  IssuedPackageRecord outside = test::sampleRecord();
  outside.projectId = "outside";
  // The outside project is complete, with its marker file and a record. If an id such as
  // ../outside were joined to the root, the lookups below would succeed and the test would notice.
  IssuedPackageStore(temp_ / "outside").create(outside);

  LocalProjectsImportContext context(root());
  // The sample project is found first, which shows that the refusals below come from the ids and
  // not from a wrong root.
  EXPECT_TRUE(context.hasProject(test::sampleRecord().projectId));
  // Covers a step upwards, the parent itself, the empty name, both kinds of separator, and a name
  // of 65 characters, one over the longest that is accepted.
  for (const std::string& id : std::vector<std::string>{"../outside", "..", "", "a/b", std::string(65, 'a'), "prj\\x"}) {
    EXPECT_FALSE(context.hasProject(id)) << id;
    // A refused id looks the same as a project without packages: the answer is empty and nothing
    // is thrown, so callers need no separate case for it.
    EXPECT_EQ(context.issuedPackage(id, outside.packageId), std::nullopt) << id;
    EXPECT_TRUE(context.issuedPackages(id).empty()) << id;
  }
  // The upper bound itself is accepted. The pattern asks for safe characters and a limited length,
  // not for the prj_ form, so a folder with an older style of name still works.
  EXPECT_TRUE(isSafeProjectFolderName(std::string(64, '_')));
  EXPECT_TRUE(isSafeProjectFolderName("Old-project_1"));
}

}  // namespace
}  // namespace sorvia
