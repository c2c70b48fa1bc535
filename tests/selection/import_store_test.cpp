/*
 * Exercises the store that turns the bytes of a customer's selection file into a folder on disk,
 * along with its listing, its import record and its helpers. The main fixture builds a projects
 * root in a temporary directory, and each call makes a new store over it, so state passes between
 * calls through the disk and through the fixture's clock. Most cases import some bytes, check the
 * status, failure and detail, then compare the selections folder with what it held before. The
 * clock hook lets a test act in the middle of an import, which is how the races are staged. A
 * derived fixture adds a project that has old package archives but no issued record, so that an
 * import must first find and verify the matching archive.
 */
#include "core/selection/import_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/photos/manifest.h"
#include "core/package/package.h"
#include "core/package/package_verification.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "platform/platform.h"
#include "tests/package/package_fixture.h"
#include "tests/selection/legacy_package_fixture.h"
#include "tests/selection/memory_import_context.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using S = SelectionImportStatus;
using test::sampleSubmission;
const SubmissionMode kFinish = SubmissionMode::photographerFinish;
const SubmissionMode kOwn = SubmissionMode::completeItMyself;

// The 250 ms part is deliberate: it makes the expected record text show how fractions are written,
// here 08:15:30.250Z.
const Timestamp kT0 = sys_days{2025y / April / 2} + 8h + 15min + 30s + 250ms;

// A projects root with the sample project, its issued record, and a store with a clock the
// test can step or hook.
class ImportStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    addProject(test::sampleRecord());
  }

  fs::path root() const { return temp_ / "projects"; }
  const std::string& projectId() const { return project_; }
  fs::path selections() const { return root() / project_ / "selections"; }

  // Makes a project the importer will recognise. The local_project.json file is what marks the
  // folder as a project, so its content can be an empty object, and the issued record is what a
  // submission's package is checked against.
  void addProject(const IssuedPackageRecord& record) {
    test::writeFile(root() / record.projectId / "local_project.json", "{}");
    IssuedPackageStore(root() / record.projectId).create(record);
  }

  // Builds a new store for each call, so nothing can be remembered in memory between two imports.
  // The clock refers back to the fixture, so a test can set the time or the hook between calls.
  SelectionImportStore store() {
    auto clock = [this] {
      // The hook runs before the time is read, so it can change the disk, or even the time, at the
      // moment the import asks for its timestamp.
      if (onClock) onClock();
      Timestamp t = now;
      // Each reading moves the clock on by one second, so a later import gets a different time
      // unless the test sets it back.
      now += 1s;
      return t;
    };
    return SelectionImportStore(
        root(), SelectionImportValidator(std::make_shared<LocalProjectsImportContext>(root())), clock);
  }

  // Imports into the project that is currently open, which is the fixture's project_ and may
  // differ from the project named inside the document.
  SelectionImportStoreResult import(std::string_view bytes, const std::string& name = "selection.json") {
    return store().import(bytes, project_, name);
  }

  // Every entry below the folder, as relative paths, for "nothing changed" checks.
  std::vector<std::string> tree(const fs::path& folder) const {
    std::vector<std::string> out;
    // A missing folder gives the same empty list as an empty one, so a test that needs to tell
    // them apart checks for existence itself.
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      std::string line = fs::relative(e.path(), folder).string();
      // Files carry the hash of their content, so a changed byte shows up as well as an added,
      // removed or renamed entry. Folders are listed by path alone, and read-only marks are not
      // compared.
      if (e.is_regular_file()) line += " " + sha256OfFile(e.path());
      out.push_back(line);
    }
    // Directory iteration has no fixed order, so two listings can be compared only after sorting.
    std::sort(out.begin(), out.end());
    return out;
  }

  test::TempDir temp_;
  // Not constant, because the legacy fixture points it at another project after the base setup has
  // run.
  std::string project_ = test::sampleRecord().projectId;
  Timestamp now = kT0;
  std::function<void()> onClock;
};

TEST_F(ImportStoreTest, StoresTheBytesAndTheRecordReadOnly) {
  const std::string bytes = sampleSubmission(kOwn).toFileBytes();
  // A whole Windows path is passed as the source name, so that the record below must show
  // answer.json without the folders, on whichever platform the test runs.
  SelectionImportStoreResult result = import(bytes, "C:\\Users\\ana\\Downloads\\answer.json");
  ASSERT_EQ(result.status, S::imported) << result.detail.value_or("");
  EXPECT_FALSE(result.failure.has_value());
  EXPECT_FALSE(result.detail.has_value());
  ASSERT_TRUE(result.selection.has_value());
  EXPECT_TRUE(result.selection->intact);
  EXPECT_EQ(result.selection->submission, sampleSubmission(kOwn));

  const fs::path folder = store().directoryFor(project_, sampleSubmission(kOwn).submissionId);
  EXPECT_EQ(folder, selections() / sampleSubmission(kOwn).submissionId);
  // The file is kept byte for byte, not parsed and written again, so the hash and size in the
  // record go on describing the stored copy.
  EXPECT_EQ(readFileBytes(folder / "submission.json"), bytes);
  // Compares the record as text and not as parsed JSON, which also fixes the key order, the
  // two-space indentation and the absence of a final line break. A change to any of these fails
  // here even if the values are right.
  EXPECT_EQ(readFileBytes(folder / "import_record.json"),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"submission_id\": \"" + sampleSubmission(kOwn).submissionId + "\",\n"
            "  \"imported_at\": \"2025-04-02T08:15:30.250Z\",\n"
            "  \"source_filename\": \"answer.json\",\n"
            "  \"source_sha256\": \"" + sha256Hex(bytes) + "\",\n"
            "  \"source_bytes\": " + std::to_string(bytes.size()) + ",\n"
            "  \"project_id\": \"" + project_ + "\",\n"
            "  \"package_id\": \"" + test::sampleRecord().packageId + "\",\n"
            "  \"revision\": 1,\n"
            "  \"package_origin\": \"created\",\n"
            "  \"validator_version\": 1\n"
            "}");
  // Both stored files carry the read-only mark, which is why other tests here call
  // makeTreeWritable before they alter or delete an import.
  EXPECT_TRUE(platform::isReadOnly(folder / "submission.json"));
  EXPECT_TRUE(platform::isReadOnly(folder / "import_record.json"));
  // Nothing is left in the staging area, which itself stays.
  EXPECT_TRUE(fs::is_directory(selections() / ".staging"));
  EXPECT_TRUE(fs::is_empty(selections() / ".staging"));
}

TEST_F(ImportStoreTest, TheSameBytesAgainAreAlreadyImportedWithoutValidation) {
  const std::string bytes = sampleSubmission(kFinish).toFileBytes();
  SelectionImportStoreResult first = import(bytes);
  ASSERT_EQ(first.status, S::imported);

  // A validation now would fail (damaged record); the known submission short cut skips it.
  fs::path record = IssuedPackageStore(root() / project_).fileFor(test::sampleRecord().packageId);
  // The mark is lifted before the issued record is overwritten with an empty object.
  platform::setReadOnly(record, false);
  writeFileReplacing(record, "{}");
  const auto before = tree(selections());

  SelectionImportStoreResult second = import(bytes);
  EXPECT_EQ(second.status, S::alreadyImported);
  ASSERT_TRUE(second.selection.has_value());
  // The clock has already moved past the first import's time, so an equal record means the stored
  // one was returned and no new one was made.
  EXPECT_EQ(second.selection->record, first.selection->record);
  EXPECT_EQ(second.selection->submission, first.selection->submission);
  EXPECT_EQ(tree(selections()), before);
}

// A sample document under its own submission id, optionally edited.
std::string docWithId(char digit, const std::function<void(SelectionSubmissionV2&)>& edit = {}) {
  SelectionSubmissionV2 d = sampleSubmission(kFinish);
  // The id is sub_ followed by one digit 32 times, so '3' gives sub_ and thirty-two 3s. Tests can
  // then name the folder from the digit alone.
  d.submissionId = "sub_" + std::string(32, digit);
  // Runs before the bytes are made, and toFileBytes computes the content hash from the edited
  // document, so an edit does not count as tampering.
  if (edit) edit(d);
  return d.toFileBytes();
}

// Outcomes of importing over an existing folder of the same submission id, each leaving the
// stored files exactly as they were.
TEST_F(ImportStoreTest, ExistingImportOutcomes) {
  // One row of the table: store a document, apply the damage if there is some, import what again
  // makes from the stored bytes, then compare the result with the last three fields.
  struct Scenario {
    const char* name;
    std::function<void(const fs::path& folder)> damage;  // applied to the stored folder first
    std::function<std::string(const std::string& stored)> again;
    S status;
    std::optional<std::string> detail;
    // Kept apart from the status, because alreadyImported can come without a selection when the
    // stored copy no longer loads.
    bool withSelection;
  };
  auto same = [](const std::string& stored) { return stored; };
  // The rows separate three questions: whether the bytes are identical, whether the new bytes are
  // a valid document, and whether the stored copy can be read. Reformatting the same document
  // counts as different bytes and gives a conflict, while an empty array has no submission id to
  // compare and is rejected by validation.
  const Scenario scenarios[] = {
      {"same bytes", {}, same, S::alreadyImported, std::nullopt, true},
      {"same document, other spelling", {},
       [](const std::string& stored) { return toPrettyJson(parseJsonStrict(stored), true); }, S::conflict,
       "same submission id, different bytes", false},
      {"other content, same id", {},
       [](const std::string& stored) {
         // Changes a caption but keeps the submission id, and the new bytes get a matching hash.
         // The document is valid by itself, so what stops it is the import already stored under
         // that id.
         SelectionSubmissionV2 d = SelectionSubmissionV2::parseText(stored).submission;
         d.photos[0].caption = "Changed";
         return d.toFileBytes();
       },
       S::conflict, "same submission id, different bytes", false},
      {"other content, not even valid", {}, [](const std::string&) { return std::string("[]"); }, S::rejected,
       "not a JSON object", false},
      {"stored bytes unreadable",
       [](const fs::path& folder) {
         SelectionImportStore::makeTreeWritable(folder);
         fs::remove(folder / "submission.json");
         // A folder in place of the file makes reading the bytes fail without relying on
         // permissions, which work differently between platforms and users. With nothing to
         // compare, the store reports a conflict, although the incoming bytes equal the original
         // ones.
         fs::create_directory(folder / "submission.json");
       },
       same, S::conflict, "an existing import is unreadable; it was left untouched", false},
      {"stored record damaged",
       [](const fs::path& folder) {
         SelectionImportStore::makeTreeWritable(folder);
         // The submission file is still identical, so the import counts as known. The record
         // cannot be loaded, so no selection is returned, and the store does not repair it.
         writeFileReplacing(folder / "import_record.json", "{}");
       },
       same, S::alreadyImported, std::nullopt, false},
  };
  char digit = '0';
  for (const Scenario& s : scenarios) {
    // The digit is raised before use, so the six rows take ids 1 to 6 and never meet each other's
    // folders. A tenth row would step past '9' to a character that is no digit.
    const std::string stored = docWithId(++digit);
    ASSERT_EQ(import(stored).status, S::imported) << s.name;
    const fs::path folder = selections() / ("sub_" + std::string(32, digit));
    if (s.damage) s.damage(folder);
    // Taken after the damage and not before, so that the comparison covers what the second import
    // does and nothing else.
    const auto before = tree(selections());

    SelectionImportStoreResult result = import(s.again(stored));
    EXPECT_EQ(result.status, s.status) << s.name;
    EXPECT_EQ(result.detail, s.detail) << s.name;
    EXPECT_EQ(result.selection.has_value(), s.withSelection) << s.name;
    EXPECT_EQ(tree(selections()), before) << s.name;
  }
}

// Each input is refused at a different stage, and the check after the loop shows that none of them
// gets as far as creating the selections folder.
TEST_F(ImportStoreTest, RefusalsStoreNothing) {
  IssuedPackageRecord other = test::sampleRecord();
  other.projectId = "prj_" + std::string(32, 'f');
  // A second real project, so that a document for it is refused for not being the open one, with a
  // detail that differs from the one for a project that does not exist here.
  addProject(other);
  const std::string absentProject = "prj_" + std::string(32, '0');

  struct Scenario {
    const char* name;
    std::string bytes;
    SelectionImportFailure failure;
    std::optional<std::string> detail;
  };
  auto docOf = [](const std::string& project) {
    SelectionSubmissionV2 d = sampleSubmission(kFinish);
    // The hash is computed after this change, so the document is sound in itself and is refused
    // for its project, not as tampered.
    d.projectId = project;
    return d.toFileBytes();
  };
  std::string tampered = sampleSubmission(kFinish).toFileBytes();
  // The searched text is exactly 12 characters long, which matches the replaced length. It relies
  // on the compact form without a space after the colon. The stored hash stays as it was, so it no
  // longer fits the content.
  tampered.replace(tampered.find("\"revision\":1"), 12, "\"revision\":2");
  // The first row is one byte over 16 MiB (16,777,216). Here the refusal carries no detail, while
  // the validator used directly reports the byte count.
  const Scenario scenarios[] = {
      {"too large", std::string(16'777'217, ' '), SelectionImportFailure::tooLarge, std::nullopt},
      {"not a document", "[]", SelectionImportFailure::invalidStructure, "not a JSON object"},
      {"tampered", tampered, SelectionImportFailure::tampered, std::nullopt},
      {"another local project", docOf(other.projectId), SelectionImportFailure::wrongProject,
       "belongs to another project than the open one"},
      {"a project not on this computer", docOf(absentProject), SelectionImportFailure::wrongProject,
       "project " + absentProject},
      {"unknown package, no old packages",
       [] {
         SelectionSubmissionV2 d = sampleSubmission(kFinish);
         d.packageId = "pkg_" + std::string(32, '7');
         return d.toFileBytes();
       }(),
       SelectionImportFailure::wrongPackage, "package pkg_" + std::string(32, '7')},
  };
  for (const Scenario& s : scenarios) {
    SelectionImportStoreResult result = import(s.bytes);
    EXPECT_EQ(result.status, S::rejected) << s.name;
    EXPECT_EQ(result.failure, s.failure) << s.name;
    EXPECT_EQ(result.detail, s.detail) << s.name;
    EXPECT_FALSE(result.selection.has_value()) << s.name;
  }
  // Checked once after all rows, because a folder left by one of them would still be there.
  EXPECT_FALSE(fs::exists(selections()));
  // The other project is named by a document in the table, but an import into the open project
  // must not write there either.
  EXPECT_FALSE(fs::exists(root() / other.projectId / "selections"));
}

TEST_F(ImportStoreTest, AFolderThatAppearsBeforeTheRenameIsNeverReplaced) {
  // Linux would rename the staging folder over an empty folder of the final name.
  const std::string bytes = sampleSubmission(kFinish).toFileBytes();
  const fs::path finalFolder = selections() / sampleSubmission(kFinish).submissionId;
  // The clock is read after the store has looked for an existing import and before the rename, so
  // the folder appears exactly between those two steps.
  onClock = [&] { fs::create_directories(finalFolder); };
  SelectionImportStoreResult result = import(bytes);
  EXPECT_EQ(result.status, S::conflict);
  EXPECT_EQ(result.detail, "an existing import is unreadable; it was left untouched");
  // Still empty, so the staged files were neither moved into the folder nor put in its place.
  EXPECT_TRUE(fs::is_empty(finalFolder));
  EXPECT_TRUE(fs::is_empty(selections() / ".staging"));

  // Another import that won the race with the same bytes.
  fs::remove(finalFolder);
  // The nested import runs to its end while the outer one is asking for the time. The outer import
  // then finds a complete folder with the same bytes, so it answers alreadyImported instead of the
  // conflict that the empty folder gave.
  onClock = [&] {
    onClock = nullptr;
    ASSERT_EQ(import(bytes).status, S::imported);
  };
  SelectionImportStoreResult raced = import(bytes);
  EXPECT_EQ(raced.status, S::alreadyImported);
  ASSERT_TRUE(raced.selection.has_value());
  // The winner's files are complete and match their record, so losing the race did not damage
  // them.
  EXPECT_TRUE(raced.selection->intact);
  EXPECT_TRUE(fs::is_empty(selections() / ".staging"));
}

TEST_F(ImportStoreTest, AWriteFailureIsStorageFailedAndLeavesNoStaging) {
  // The staging area cannot be created: a file stands where its folder belongs.
  test::writeFile(selections() / ".staging", "not a folder");
  SelectionImportStoreResult result = import(sampleSubmission(kFinish).toFileBytes());
  EXPECT_EQ(result.status, S::storageFailed);
  ASSERT_TRUE(result.detail.has_value());
  // The detail has to contain the path that failed, so that the message helps to find the cause.
  // The rest of the text comes from the system and is not compared.
  EXPECT_NE(result.detail->find(".staging"), std::string::npos) << *result.detail;
  EXPECT_FALSE(result.selection.has_value());
  EXPECT_FALSE(fs::exists(selections() / sampleSubmission(kFinish).submissionId));
}

TEST(CleanedSourceFilename, KeepsTheLastComponentWithoutControlCharacters) {
  // The name ends at 200 UTF-16 units. In the row with 199 letters and an emoji the total would be
  // 201, so the whole emoji is dropped and 199 letters remain. Both kinds of slash separate
  // components on every platform, and a name with nothing left becomes selection.json. An invalid
  // byte is replaced by U+FFFD, written as EF BF BD.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Users\\ana\\Downloads\\answer.json", "answer.json"},
      {"/home/ana/answer.json", "answer.json"},
      {"mixed/slashes\\in\\name.json", "name.json"},
      {"tab\there\x7f.json", "tabhere.json"},
      {"", "selection.json"},
      {"\x01\x02\x1f", "selection.json"},
      {"C:\\folder\\", "selection.json"},
      {std::string(300, 'n'), std::string(200, 'n')},
      // A character outside the BMP takes two units and is never split.
      {std::string(199, 'n') + "\xF0\x9F\x98\x80", std::string(199, 'n')},
      {"relay-inbox", "relay-inbox"},
      // Names from the file system need not be UTF-8; the record is.
      {"bad\xFFname\xC3.json", "bad\xEF\xBF\xBDname\xEF\xBF\xBD.json"},
      {"ok\xC3\xA9.json", "ok\xC3\xA9.json"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanedSourceFilename(in), out) << in;
}

TEST_F(ImportStoreTest, ListsWhatLoadsInImportOrder) {
  // Creating symbolic links needs a privilege on some systems, and one of the entries below is a
  // link.
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  EXPECT_TRUE(store().list(project_).empty());  // no selections folder yet

  // Imported at t0+2 (id 3), t0 (id 2) and t0 (id 1): ties go by submission id.
  now = kT0 + 2s;
  ASSERT_EQ(import(docWithId('3')).status, S::imported);
  now = kT0;
  ASSERT_EQ(import(docWithId('2')).status, S::imported);
  now = kT0;
  ASSERT_EQ(import(docWithId('1')).status, S::imported);
  // The clock is not set back from here on, so id 4 is stored at t0+1, between the two imports at
  // t0 and the one at t0+2.
  ASSERT_EQ(import(docWithId('4')).status, S::imported);
  ASSERT_EQ(import(docWithId('5')).status, S::imported);
  ASSERT_EQ(import(docWithId('6')).status, S::imported);

  // Altered bytes that still parse as the same submission: kept, not intact.
  const fs::path altered = selections() / ("sub_" + std::string(32, '4'));
  SelectionImportStore::makeTreeWritable(altered);
  std::string text = readFileBytes(altered / "submission.json");
  // The replacement has the same length and leaves the JSON well formed, so the document still
  // loads, but its bytes no longer match the hash in the import record.
  text.replace(text.find("Our day"), 7, "Our dax");
  writeFileReplacing(altered / "submission.json", text);
  // A record naming another submission than its folder: not listed.
  const fs::path misnamed = selections() / ("sub_" + std::string(32, '5'));
  SelectionImportStore::makeTreeWritable(misnamed);
  std::string record = readFileBytes(misnamed / "import_record.json");
  // The first run of 32 fives in the record is its submission id. Afterwards the record names
  // submission 6 while lying in folder 5.
  record.replace(record.find(std::string(32, '5')), 32, std::string(32, '6'));
  writeFileReplacing(misnamed / "import_record.json", record);
  // A stored document that no longer parses: not listed.
  const fs::path broken = selections() / ("sub_" + std::string(32, '6'));
  SelectionImportStore::makeTreeWritable(broken);
  writeFileReplacing(broken / "submission.json", "{}");
  // Entries that are not selections at all.
  fs::copy(selections() / ("sub_" + std::string(32, '1')), selections() / ".staging" / "sub_leftover_1a",
           fs::copy_options::recursive);
  // Copies a good import under a name with capital letters, so the folder has valid content but
  // its name is not a valid submission id.
  fs::copy(selections() / ("sub_" + std::string(32, '1')), selections() / ("sub_" + std::string(32, 'A')),
           fs::copy_options::recursive);
  fs::copy(selections() / ("sub_" + std::string(32, '1')), selections() / "old", fs::copy_options::recursive);
  // This name would be a valid submission id, but the entry is a file and not a folder.
  test::writeFile(selections() / ("sub_" + std::string(32, '9')), "a file");
  // The link also has a valid name and leads to a good import, so following it would bring in a
  // stored selection a second time.
  fs::create_directory_symlink(selections() / ("sub_" + std::string(32, '1')),
                               selections() / ("sub_" + std::string(32, '8')));

  std::vector<ImportedSelection> listed = store().list(project_);
  std::vector<std::pair<std::string, bool>> seen;
  // Takes the first character after sub_ from the record, which is enough to tell the imports
  // apart because each id repeats one digit.
  for (const auto& s : listed) seen.emplace_back(s.record.submissionId.substr(4, 1), s.intact);
  // By time the order is t0 for 1 and 2, t0+1 for 4 and t0+2 for 3. Ids 5 and 6 are absent because
  // they do not load, while the altered 4 is kept and marked as not intact.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"1", true}, {"2", true}, {"4", false}, {"3", true}}));
  EXPECT_EQ(listed.back().record.importedAt, kT0 + 2s);
}

TEST_F(ImportStoreTest, ListAndDirectoryRefuseIdsThatCannotNameAFolder) {
  // Listing answers a bad project id with an empty result, whereas directoryFor throws, since it
  // has no path it could return.
  EXPECT_TRUE(store().list("../" + project_).empty());
  EXPECT_THROW(store().directoryFor("../x", "sub_" + std::string(32, '1')), std::invalid_argument);
  EXPECT_THROW(store().directoryFor(project_, "../sub"), std::invalid_argument);
}

TEST(ImportStoreTools, MakeTreeWritableClearsEveryMarkBelow) {
  test::TempDir temp;
  const fs::path a = test::writeFile(temp / "t" / "a.json", "a");
  const fs::path b = test::writeFile(temp / "t" / "sub" / "b.json", "b");
  platform::setReadOnly(a, true);
  platform::setReadOnly(b, true);
  // The subfolder is marked last, after the file inside it has been written and marked.
  platform::setReadOnly(temp / "t" / "sub", true);
  SelectionImportStore::makeTreeWritable(temp / "t");
  EXPECT_FALSE(platform::isReadOnly(a));
  EXPECT_FALSE(platform::isReadOnly(b));
  EXPECT_FALSE(platform::isReadOnly(temp / "t" / "sub"));
  SelectionImportStore::makeTreeWritable(temp / "missing");  // ignored
}

TEST(ImportRecordJson, StrictRead) {
  ImportRecord r;
  r.submissionId = "sub_" + std::string(32, '1');
  // Adds microseconds to a time that already has milliseconds, so 250 ms and 7 us are written as
  // .250007. A time with whole milliseconds gets three digits instead, as in the stored record
  // checked further up.
  r.importedAt = kT0 + 7us;
  r.sourceFilename = "a.json";
  r.sourceSha256 = std::string(64, 'e');
  r.sourceBytes = 10;
  r.projectId = "prj_x";
  r.packageId = "pkg_y";
  r.revision = 2;
  r.packageOrigin = IssuedPackageOrigin::backfilledLegacy;
  const Json good = r.toJson();
  EXPECT_EQ(good["imported_at"], "2025-04-02T08:15:30.250007Z");
  EXPECT_EQ(good["package_origin"], "backfilled_legacy");
  // Writing and reading again must give an equal record, so no field may be lost or rounded on the
  // way.
  EXPECT_EQ(ImportRecord::fromJson(good), r);

  struct Edit {
    const char* name;
    std::function<void(Json&)> apply;
    bool valid;
  };
  // The rows marked true show what is tolerated: an empty name, a size of zero and a time with an
  // offset. The others show that types are strict: 1.0 is not accepted for the integer 1, nor is a
  // key missing or added.
  const Edit edits[] = {
      {"empty source name", [](Json& j) { j["source_filename"] = ""; }, true},
      {"zero bytes", [](Json& j) { j["source_bytes"] = 0; }, true},
      {"time with an offset", [](Json& j) { j["imported_at"] = "2025-04-02T10:15:30+02:00"; }, true},
      {"missing key", [](Json& j) { j.erase("revision"); }, false},
      {"extra key", [](Json& j) { j["note"] = 1; }, false},
      {"schema 2", [](Json& j) { j["schema_version"] = 2; }, false},
      {"schema 1.0", [](Json& j) { j["schema_version"] = 1.0; }, false},
      {"submission id", [](Json& j) { j["submission_id"] = "sub_1"; }, false},
      {"time", [](Json& j) { j["imported_at"] = "yesterday"; }, false},
      {"source name null", [](Json& j) { j["source_filename"] = nullptr; }, false},
      {"hash upper case", [](Json& j) { j["source_sha256"] = std::string(64, 'E'); }, false},
      {"negative bytes", [](Json& j) { j["source_bytes"] = -1; }, false},
      {"project id number", [](Json& j) { j["project_id"] = 1; }, false},
      {"revision float", [](Json& j) { j["revision"] = 2.0; }, false},
      {"validator version text", [](Json& j) { j["validator_version"] = "1"; }, false},
      {"unknown origin", [](Json& j) { j["package_origin"] = "imported"; }, false},
      {"not an object", [](Json& j) { j = Json::array(); }, false},
  };
  for (const Edit& e : edits) {
    // Each edit starts from a new copy of the good record, so a failure can come from that edit
    // alone.
    Json j = good;
    e.apply(j);
    EXPECT_EQ(ImportRecord::fromJson(j).has_value(), e.valid) << e.name;
  }
}

TEST(SelectionImportStatusText, MessagesOfEveryStatus) {
  // These texts are shown to the user, so they are compared word for word, and a change of wording
  // has to be made here too.
  EXPECT_EQ(importStatusMessage(S::imported), "The selection was imported.");
  EXPECT_EQ(importStatusMessage(S::alreadyImported), "This selection was already imported.");
  EXPECT_EQ(importStatusMessage(S::conflict),
            "A different selection with the same identifier was already imported. The earlier one has been kept.");
  EXPECT_EQ(importStatusMessage(S::rejected), "The selection was not imported.");
  EXPECT_EQ(importStatusMessage(S::packageNotMatchable),
            "This computer can't match the selection to the package that was sent, because the project has changed "
            "since. The selection was not imported.");
  EXPECT_EQ(importStatusMessage(S::storageFailed),
            "The selection couldn't be saved on this computer. Nothing was imported.");
  EXPECT_STREQ(importStatusName(S::packageNotMatchable), "packageNotMatchable");
}

// A project whose only package is an old plain ZIP without an issued record.
class LegacyImportTest : public ImportStoreTest {
 public:
  void SetUp() override {
    // The base setup runs first and builds the sample project with its record. The open project is
    // then switched to a new one, for which no issued record is created.
    ImportStoreTest::SetUp();
    project_ = "prj_" + std::string(32, 'c');
    test::writeFile(root() / project_ / "local_project.json", "{}");
    parts_ = test::samplePackage(project_, 3);
    // These names match the three photos of the package. The importer compares the two lists
    // before it accepts an old archive, so they must agree unless a scenario changes them.
    writeLocalPhotos({"IMG_0.jpg", "IMG_1.jpg", "IMG_2.jpg"});
    fs::create_directories(packagesDirectory(root(), project_));
  }

  void writeLocalPhotos(const std::vector<std::string>& names) { test::writeLegacyLocalPhotos(root() / project_, names); }

  fs::path zip(const std::string& name) const { return packagesDirectory(root(), project_) / name; }

  std::string answer() const { return test::legacyAnswer(parts_); }

  // Public, like the helpers above, because the scenario functions reach it through a
  // LegacyImportTest reference. Protected access from the derived test class would not allow that.
  test::PackageParts parts_;
};

TEST_F(LegacyImportTest, AMatchingOldPackageIsRecordedThenTheSelectionImported) {
  test::writePackage(zip(project_ + "_r1.zip"), parts_);
  SelectionImportStoreResult result = import(answer());
  ASSERT_EQ(result.status, S::imported) << result.detail.value_or("");
  EXPECT_EQ(result.selection->record.packageOrigin, IssuedPackageOrigin::backfilledLegacy);
  // Reading the record back from disk shows that the package is now recorded under its own id,
  // with an origin that tells it apart from one recorded when the package was created.
  auto record = IssuedPackageStore(root() / project_).read(parts_.project["package_id"].get<std::string>());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->origin, IssuedPackageOrigin::backfilledLegacy);
}

TEST_F(LegacyImportTest, OldPackageScenarios) {
  struct Scenario {
    const char* name;
    std::function<void(LegacyImportTest&)> arrange;
    S status;
    std::optional<SelectionImportFailure> failure;
    // A predicate and not a text, because one detail ends in a reason that varies. Left empty, the
    // detail is not checked.
    std::function<bool(const std::string&)> detailOk;
    bool recorded;
  };
  auto is = [](std::string expected) { return [expected](const std::string& d) { return d == expected; }; };
  auto otherPackage = [](LegacyImportTest& t) {
    test::PackageParts other = t.parts_;
    // The id is changed in both places, so the package still agrees with itself and differs only
    // in which package it is.
    other.project["package_id"] = other.manifest["package_id"] = "pkg_" + std::string(32, 'e');
    return other;
  };
  auto unsigned_ = [](LegacyImportTest& t) {
    test::PackageParts bad = t.parts_;
    bad.signatureOverride = "not a signature";
    return bad;
  };
  // The rows turn on one distinction. If an archive carries the wanted package id but cannot be
  // confirmed, the result is packageNotMatchable. If no usable archive carries that id, the import
  // is rejected as wrongPackage.
  const Scenario scenarios[] = {
      {"the project gained a photo",
       [](LegacyImportTest& t) {
         test::writePackage(t.zip("old.zip"), t.parts_);
         // Four names against the three in the package: the count alone is enough to refuse the
         // match.
         t.writeLocalPhotos({"IMG_0.jpg", "IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"});
       },
       S::packageNotMatchable, std::nullopt, is("local project data lists 4 photos, the package has 3"), false},
      {"a photo was renamed",
       [](LegacyImportTest& t) {
         test::writePackage(t.zip("old.zip"), t.parts_);
         // The count still agrees here, so the difference is found by comparing the names.
         t.writeLocalPhotos({"IMG_0.jpg", "renamed.jpg", "IMG_2.jpg"});
       },
       S::packageNotMatchable, std::nullopt, is("a packaged photo has a different file name locally"), false},
      {"the only candidate does not verify",
       [=](LegacyImportTest& t) { test::writePackage(t.zip("old.zip"), unsigned_(t)); }, S::packageNotMatchable,
       std::nullopt,
       [](const std::string& d) { return d.starts_with("the package does not verify: "); }, false},
      {"a bad candidate, then a good one",
       [=](LegacyImportTest& t) {
         // Both archives carry the wanted id. The one with the bad signature must not end the
         // search, or the good one would never be used.
         test::writePackage(t.zip("a.zip"), unsigned_(t));
         test::writePackage(t.zip("b.zip"), t.parts_);
       },
       S::imported, std::nullopt, {}, true},
      {"only another package's zip",
       [=](LegacyImportTest& t) { test::writePackage(t.zip("old.zip"), otherPackage(t)); }, S::rejected,
       SelectionImportFailure::wrongPackage, is("package pkg_" + std::string(32, 'a')), false},
      {"not a plain .zip file",
       [](LegacyImportTest& t) {
         test::writePackage(t.zip("old.ZIP"), t.parts_);
         test::writePackage(t.zip("old.zip.bak"), t.parts_);
         // A folder can end in .zip too, so the name alone does not make an entry a candidate.
         fs::create_directories(t.zip("folder.zip"));
       },
       S::rejected, SelectionImportFailure::wrongPackage, {}, false},
      {"a zip without project.json",
       [](LegacyImportTest& t) {
         test::PackageParts bare = t.parts_;
         bare.withProjectJson = false;
         test::writePackage(t.zip("old.zip"), bare);
       },
       S::rejected, SelectionImportFailure::wrongPackage, {}, false},
      {"a project.json larger than any package holds",  // not even read whole to find its id
       [](LegacyImportTest& t) {
         test::PackageParts padded = t.parts_;
         // The padding alone is as long as the limit, so with the other keys the file is certainly
         // above it.
         padded.project["padding"] = std::string(kMaxPackageProjectJsonBytes, ' ');
         test::writePackage(t.zip("old.zip"), padded);
       },
       S::rejected, SelectionImportFailure::wrongPackage, {}, false},
      {"a file that is no zip", [](LegacyImportTest& t) { test::writeFile(t.zip("old.zip"), "PK?"); }, S::rejected,
       SelectionImportFailure::wrongPackage, {}, false},
  };
  for (const Scenario& s : scenarios) {
    fs::remove_all(packagesDirectory(root(), project_));
    fs::create_directories(packagesDirectory(root(), project_));
    writeLocalPhotos({"IMG_0.jpg", "IMG_1.jpg", "IMG_2.jpg"});
    // Removes a record that an earlier successful scenario added. If it stayed, the package would
    // already be known and the archives would not be searched.
    IssuedPackageStore(root() / project_).rollback(parts_.project["package_id"].get<std::string>());
    s.arrange(*this);

    SelectionImportStoreResult result = import(answer());
    EXPECT_EQ(result.status, s.status) << s.name << ": " << result.detail.value_or("");
    EXPECT_EQ(result.failure, s.failure) << s.name;
    if (s.detailOk) {
      EXPECT_TRUE(s.detailOk(result.detail.value_or(""))) << s.name << ": " << result.detail.value_or("");
    }
    // Counting the records shows that a refused archive leaves none behind, not even for a package
    // that was examined.
    EXPECT_EQ(IssuedPackageStore(root() / project_).list().size(), s.recorded ? 1u : 0u) << s.name;
    if (s.status != S::imported) {
      EXPECT_FALSE(fs::exists(selections())) << s.name;
    } else {
      // The stored files are read-only, which can prevent their deletion, so the marks are cleared
      // first. Without this cleanup the next scenario would start with an import already in place.
      SelectionImportStore::makeTreeWritable(selections());
      fs::remove_all(selections());
    }
  }
}

}  // namespace
}  // namespace sorvia
