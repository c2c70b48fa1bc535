/*
 * Runs undo against arrangements committed to a real directory tree and checks what it leaves
 * behind: the moved folder, the undo journal, undo.json and digests of the trees. The fixture
 * tests start from a freshly committed arrangement and alter its records or its output folder
 * before calling undo. The same call serves as a dry check or as the real move, and both must
 * refuse on the same grounds. The last test calls the file operations directly, to pin the one
 * folder they create and the one move they make.
 */
#include "core/arrange/undo.h"

#include <gtest/gtest.h>

#include "core/arrange/arrange_records.h"
#include "core/util/files.h"
#include "tests/arrange/arrange_recovery_support.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::RecoveryWorld;

// A committed arrangement of a fresh world.
struct Arranged {
  // Members are initialised in the order they are declared below, so w has to stay ahead of
  // arranged, and arranged ahead of id and folder. The arrangement must have committed, since both
  // optionals are read here.
  Arranged() : arranged(w.arrange()), id(*arranged.arrangementId), folder(utf8ToPath(*arranged.finalPath)) {}

  fs::path records() const { return w.recordFolder(id); }
  // Replaces a read-only record file.
  void rewrite(const char* name, const std::string& bytes) {
    // The old file is deleted first, because a read-only one may not be open to overwriting. With
    // empty bytes nothing is written back, which leaves the record missing.
    removeTree(records() / name);
    if (!bytes.empty()) test::writeFile(records() / name, bytes);
  }

  RecoveryWorld w;
  ArrangeResult arranged;
  std::string id;
  fs::path folder;
};

// Arranged is a base of its own, so that the refusal table can build a fresh arrangement for each
// case inside one test.
class UndoTest : public ::testing::Test, public Arranged {};

TEST_F(UndoTest, MovesTheFolderAsideAndRecordsIt) {
  const auto before = test::treeDigest(folder);
  const UndoResult check = ArrangeUndo::forProject(w.world.projectDirectory()).undo(id, true);
  EXPECT_EQ(check.outcome, UndoOutcome::available);
  EXPECT_EQ(check.message(), "This arrangement can be undone.");
  EXPECT_FALSE(fs::exists(records() / "undo_journal.ndjson"));
  EXPECT_FALSE(fs::exists(w.world.outputFolder() / kUndoneFolderName));

  const UndoResult r = w.undo(id);
  ASSERT_EQ(r.outcome, UndoOutcome::undone) << r.message();
  EXPECT_EQ(r.message(), "The arrangement was undone. Its folder was moved aside, not deleted.");
  // Resolved first, because undonePath is compared as text and the temporary directory may be
  // reached through a symbolic link.
  const fs::path target = fs::canonical(w.world.outputFolder()) / kUndoneFolderName / id;
  EXPECT_EQ(r.undonePath, pathToUtf8(target));
  EXPECT_EQ(r.keepUntil, test::worldTime() + std::chrono::hours(1) + kUndoRetention);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(test::treeDigest(target), before);
  // The undo dialog promises a hidden folder; what was moved into it is not hidden itself.
  EXPECT_TRUE(fileStatus(target.parent_path())->hidden);
  EXPECT_FALSE(fileStatus(target)->hidden);
  // undo_begin is journalled ahead of the move, so an undo that stops halfway leaves a begin
  // without an end; the refusal table checks that such a journal blocks the next undo.
  EXPECT_EQ(w.journalTypes(id, "undo_journal.ndjson"),
            (std::vector<std::string>{"undo_begin", "undo_moved", "undo_completed"}));
  const Json begin = *ArrangeJournal::read(records() / "undo_journal.ndjson").first("undo_begin");
  EXPECT_EQ(begin["moved_from"], pathToUtf8(folder));
  EXPECT_EQ(begin["files"], 9);
  const Json undo = parseJsonStrict(readFileBytes(records() / "undo.json"));
  EXPECT_EQ(undo["reconstructed"], false);
  EXPECT_EQ(undo["moved_to"], pathToUtf8(target));
  EXPECT_EQ(undo["retention"]["purge"], "only after keep_until, and only when the photographer asks");
  EXPECT_EQ(w.undo(id).refusal, UndoRefusal::alreadyUndone);
}

TEST_F(UndoTest, AFolderRenamedInTheOutputRootIsFoundByItsMarker) {
  const fs::path renamed = folder.parent_path() / "Album for Anna";
  fs::rename(folder, renamed);
  const UndoResult r = w.undo(id);
  ASSERT_EQ(r.outcome, UndoOutcome::undone) << r.message();
  // The journal names the folder as it was found, not the path the arrangement was first given.
  EXPECT_EQ(ArrangeJournal::read(records() / "undo_journal.ndjson").first("undo_begin")->at("moved_from"),
            pathToUtf8(renamed));
}

TEST_F(UndoTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Arranged&)> prepare;
    std::string id;  // "" for the arrangement of the fixture
    UndoRefusal refusal;
    std::optional<std::string> detail;
  };
  const std::string upper = "arr_" + std::string(32, 'A');
  // The id cases go from form to existence: 32 upper-case characters, 31 digits, 31 digits and a
  // slash (32 characters again), then a well-formed id with no records behind it. All four give
  // unknownArrangement, so the result does not tell a malformed id from an absent one.
  const std::vector<Case> cases = {
      {"upper-case id", {}, upper, UndoRefusal::unknownArrangement, std::nullopt},
      {"31 digits", {}, "arr_" + std::string(31, '0'), UndoRefusal::unknownArrangement, std::nullopt},
      {"a separator", {}, "arr_" + std::string(31, '0') + "/", UndoRefusal::unknownArrangement, std::nullopt},
      {"no record folder", {}, "arr_" + std::string(32, 'f'), UndoRefusal::unknownArrangement, std::nullopt},
      {"operation.json missing", [](Arranged& t) { t.rewrite("operation.json", ""); }, "", UndoRefusal::notCommitted,
       std::nullopt},
      {"operation.json not JSON", [](Arranged& t) { t.rewrite("operation.json", "{"); }, "",
       UndoRefusal::recordsDamaged, "operation.json"},
      {"rolled back",
       [](Arranged& t) {
         Json op = parseJsonStrict(readFileBytes(t.records() / "operation.json"));
         op["outcome"] = "rolled_back";
         t.rewrite("operation.json", encodeJson(op));
       },
       "", UndoRefusal::notCommitted, std::nullopt},
      {"interrupted undo",
       [](Arranged& t) {
         ArrangeJournal(t.records() / "undo_journal.ndjson").append("undo_begin", Json::object({{"moved_from", "x"}}));
       },
       "", UndoRefusal::undoInterrupted, std::nullopt},
      {"damaged undo journal",
       [](Arranged& t) { test::writeFile(t.records() / "undo_journal.ndjson", "x\n{\"type\":\"undo_aborted\"}\n"); }, "",
       UndoRefusal::undoInterrupted, std::nullopt},
      {"snapshot changed by one byte",
       [](Arranged& t) {
         std::string s = readFileBytes(t.records() / "snapshot.json");
         s[s.size() - 2] = ' ';
         t.rewrite("snapshot.json", s);
       },
       "", UndoRefusal::recordsDamaged, "snapshot"},
      {"plan hash differs",
       [](Arranged& t) {
         Json plan = parseJsonStrict(readFileBytes(t.records() / "plan.json"));
         plan["plan_sha256"] = std::string(64, '0');
         t.rewrite("plan.json", encodeJson(plan));
       },
       "", UndoRefusal::recordsDamaged, "plan"},
      {"plan.json missing", [](Arranged& t) { t.rewrite("plan.json", ""); }, "", UndoRefusal::recordsDamaged,
       "missing records"},
      {"folder gone", [](Arranged& t) { fs::rename(t.folder, t.w.world.root() / "elsewhere"); }, "",
       UndoRefusal::folderMissing, std::nullopt},
      {"target taken", [](Arranged& t) { test::writeFile(t.w.world.outputFolder() / kUndoneFolderName / t.id, ""); }, "",
       UndoRefusal::targetExists, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Arranged t;
    if (c.prepare) c.prepare(t);
    // Taken after prepare, so that the damage made on purpose is part of the expected state.
    const auto recordsBefore = test::treeDigest(t.w.world.projectDirectory());
    const auto outputBefore = test::treeDigest(t.w.world.outputFolder());
    // The check comes first; as a refusal writes nothing, the real call then meets the same state
    // and must give the same answer.
    for (const bool checkOnly : {true, false}) {
      const UndoResult r = ArrangeUndo::forProject(t.w.world.projectDirectory()).undo(c.id.empty() ? t.id : c.id, checkOnly);
      EXPECT_EQ(r.outcome, UndoOutcome::refused);
      EXPECT_EQ(r.refusal, c.refusal);
      EXPECT_EQ(r.detail, c.detail);
      EXPECT_EQ(r.message(), undoRefusalMessage(c.refusal));
    }
    EXPECT_EQ(test::treeDigest(t.w.world.projectDirectory()), recordsBefore);
    EXPECT_EQ(test::treeDigest(t.w.world.outputFolder()), outputBefore);
  }
}

TEST_F(UndoTest, ChangesInTheArrangedFolderAreListedAsConflicts) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  const fs::path sheet1 = folder / "Sheet_01";
  const std::string first = listDirectory(sheet1)[0].name;
  std::vector<std::string> names;
  for (const auto& e : listDirectory(sheet1)) names.push_back(e.name);
  std::sort(names.begin(), names.end());

  // Opened and saved unchanged: only the time moved.
  fs::last_write_time(sheet1 / names[0], fs::last_write_time(sheet1 / names[0]) + std::chrono::hours(1));
  // A changed time with the same bytes is no conflict, so this undo goes through.
  EXPECT_EQ(w.undo(id, {}).outcome, UndoOutcome::undone);
  // Puts the folder back where it was. undo.json and the undo journal have to go too, or the next
  // undo would be refused before it looked for conflicts.
  fs::rename(fs::canonical(w.world.outputFolder()) / kUndoneFolderName / id, folder);
  removeTree(records() / "undo.json");
  removeTree(records() / "undo_journal.ndjson");

  std::string edited = readFileBytes(folder / "Sheet_02" / listDirectory(folder / "Sheet_02")[0].name);
  // Sets the first byte to a value it does not have, so the size stays equal and only the content
  // gives the edit away.
  edited[0] = edited[0] == 'x' ? 'y' : 'x';
  // Taken before extra.jpg is added, after which the first entry could be another file.
  const std::string editedName = "Sheet_02/" + listDirectory(folder / "Sheet_02")[0].name;
  removeTree(folder / editedName);
  test::writeFile(folder / editedName, edited);
  test::writeFile(folder / "Sheet_02" / "extra.jpg", "x");
  fs::create_directory(folder / "Notes");
  fs::create_symlink("/etc", folder / "Sheet_02" / "link");
  removeTree(sheet1);
  const UndoResult r = w.undo(id);
  EXPECT_EQ(r.refusal, UndoRefusal::externalChanges);
  std::vector<std::string> texts;
  for (const auto& c : r.conflicts) texts.push_back(c.text());
  // The order is by kind, not by path: Notes would sort ahead of Sheet_01, yet comes after the
  // missing, modified and extra files. A removed folder is listed as well as each file that was in
  // it, and the link appears under its own path with nothing from its target.
  std::vector<std::string> expected;
  for (const auto& n : names) expected.push_back("missingFile: Sheet_01/" + n);
  expected.push_back("missingFolder: Sheet_01");
  expected.push_back("modifiedFile: " + editedName);
  expected.push_back("extraFile: Sheet_02/extra.jpg");
  expected.push_back("extraFolder: Notes");
  expected.push_back("link: Sheet_02/link");
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(r.conflicts[0].toJson(), Json::object({{"kind", "missingFile"}, {"path", "Sheet_01/" + names[0]}}));
  EXPECT_FALSE(fs::exists(records() / "undo_journal.ndjson"));
  (void)first;
}

TEST_F(UndoTest, AFailedMoveIsAbortedAndCanBeTriedAgain) {
  // A file under the name of the undone folder lets undo pass its checks and begin, then fail when
  // it needs the folder.
  test::writeFile(w.world.outputFolder() / kUndoneFolderName, "a file");
  const UndoResult r = w.undo(id);
  EXPECT_EQ(r.outcome, UndoOutcome::failed);
  EXPECT_EQ(r.detail, "the undone folder is not a folder");
  EXPECT_EQ(r.message(), "The arrangement could not be undone. Nothing was changed.");
  EXPECT_TRUE(fs::is_directory(folder));
  // undo_aborted closes the attempt, which is why the retry below is not refused as interrupted.
  EXPECT_EQ(w.journalTypes(id, "undo_journal.ndjson"), (std::vector<std::string>{"undo_begin", "undo_aborted"}));
  fs::remove(w.world.outputFolder() / kUndoneFolderName);
  EXPECT_EQ(w.undo(id).outcome, UndoOutcome::undone);
  const auto begins = ArrangeJournal::read(records() / "undo_journal.ndjson").all("undo_begin");
  ASSERT_EQ(begins.size(), 2u);
  // The retry adds to the same journal, but seq counts afresh: this begin is the third entry and
  // still carries 1.
  EXPECT_EQ(begins[1]["seq"], 1);
}

TEST(UndoFileOps, RefuseEverythingButTheirOneFolderAndMove) {
  test::TempDir dir;
  const fs::path root = dir / "out";
  fs::create_directories(root / "run");
  fs::create_directories(dir / "photos");
  RealUndoFileOps ops(pathToUtf8(root), "arr_1", pathToUtf8(dir / "photos"));
  // Turns an ArrangeException into its text; any other exception passes through and fails the
  // test.
  const auto kindOf = [](const std::function<void()>& f) -> std::string {
    try {
      f();
      return "ok";
    } catch (const ArrangeException& e) {
      return e.what();
    }
  };
  EXPECT_EQ(kindOf([&] { ops.ensureUndoneDirectory(root / "other"); }),
            "ArrangeException(safety: unexpected folder: " + pathToUtf8(root / "other") + ")");
  // arr_2 is not the id given to ops. The fixed text is 42 characters long, so 44 keeps the first
  // two of the path.
  EXPECT_EQ(kindOf([&] { ops.moveAside(root / "run", root / kUndoneFolderName / "arr_2"); }).substr(0, 44),
            "ArrangeException(safety: unexpected move: " + pathToUtf8(root).substr(0, 2));
  EXPECT_EQ(kindOf([&] { ops.moveAside(dir / "photos", root / kUndoneFolderName / "arr_1"); }).substr(0, 42),
            "ArrangeException(safety: unexpected move: ");
  EXPECT_EQ(kindOf([&] { ops.ensureUndoneDirectory(root / kUndoneFolderName); }), "ok");
  EXPECT_EQ(kindOf([&] { ops.ensureUndoneDirectory(root / kUndoneFolderName); }), "ok");
  fs::create_directory(root / kUndoneFolderName / "arr_1");
  // The existing target is an empty directory, which a POSIX rename would replace without an
  // error, so moveAside has to look before it moves.
  EXPECT_EQ(kindOf([&] { ops.moveAside(root / "run", root / kUndoneFolderName / "arr_1"); }),
            "ArrangeException(destinationExists: the undone copy already exists)");
  fs::remove(root / kUndoneFolderName / "arr_1");
  EXPECT_EQ(kindOf([&] { ops.moveAside(root / "run", root / kUndoneFolderName / "arr_1"); }), "ok");
  EXPECT_TRUE(fs::is_directory(root / kUndoneFolderName / "arr_1"));
}

}  // namespace
}  // namespace sorvia
