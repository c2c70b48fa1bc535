/*
 * Exercises saving, loading and start-up recovery of finish drafts on real files. A save keeps a
 * valid draft.json as draft.prev.json and writes the new one; load judges the current file first
 * and may fall back to the previous one. The start-up pass clears temporaries, restores from the
 * previous copy or reports damage. Several tests write the files by hand, past the store, to set
 * up broken, foreign or half-finished states.
 */
#include "core/arrange/finish_draft_store.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/util/files.h"
#include "tests/arrange/world.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::World;

Timestamp at(std::int64_t seconds) { return Timestamp(std::chrono::seconds(seconds)); }

class FinishDraftStoreTest : public ::testing::Test {
 protected:
  // The clock reads now at each call, so a test moves time by assigning to it. store is declared
  // last, since it is built from world.
  FinishDraftStoreTest() : store(world.projectDirectory(), [this] { return now; }) {}

  fs::path folder() const { return store.directoryFor(world.selection.submission.submissionId); }
  fs::path file(const char* name) const { return folder() / name; }
  FinishDraftPtr draft() const { return FinishDraft::fromCustomerPages(world.selection)->addPage(); }
  // A selection of the same project with another submission id.
  ImportedSelection otherSelection() const {
    ImportedSelection other = world.selection;
    other.submission.submissionId = "sub_ffffffffffffffffffffffffffffffff";
    return other;
  }

  World world;
  Timestamp now = at(1773495060);
  FinishDraftStore store;
};

TEST_F(FinishDraftStoreTest, SavesAndKeepsThePreviousCopy) {
  auto first = store.save(world.selection, *draft());
  EXPECT_EQ(first->updatedAt(), now);
  // The one edit is the addPage in draft(); saving sets the time and counts no edit.
  EXPECT_EQ(first->edits(), 1);
  EXPECT_TRUE(fs::exists(file("draft.json")));
  EXPECT_FALSE(fs::exists(file("draft.prev.json")));
  EXPECT_FALSE(fs::exists(file("draft.json.tmp")));

  now = at(1773495999);
  auto second = store.save(world.selection, *first->addPage());
  EXPECT_EQ(readFileBytes(file("draft.prev.json")), first->toFileBytes());
  EXPECT_EQ(readFileBytes(file("draft.json")), second->toFileBytes());

  auto loaded = store.load(world.selection);
  EXPECT_EQ(loaded.status, DraftLoadStatus::loaded);
  ASSERT_NE(loaded.draft, nullptr);
  EXPECT_EQ(*loaded.draft, *second);
}

TEST_F(FinishDraftStoreTest, RefusesADraftOfAnotherSelection) {
  auto foreign = FinishDraft::empty(world.selection);
  ImportedSelection edited = world.selection;
  // The submission id stays the same here; a different source hash alone makes the draft foreign.
  edited.record.sourceSha256 = std::string(64, 'e');
  try {
    store.save(edited, *foreign);
    FAIL() << "saved a foreign draft";
  } catch (const FinishDraftStateError& e) {
    EXPECT_STREQ(e.what(), "That draft belongs to a different selection.");
  }
  EXPECT_FALSE(fs::exists(world.projectDirectory() / "finish_drafts"));
}

TEST_F(FinishDraftStoreTest, AnIdThatNamesNoFolderIsRefused) {
  // Saving under such an id throws, while loading only answers none.
  for (const std::string bad : {"../escape", "..", "", "a/b", "a\\b"}) {
    ImportedSelection odd = world.selection;
    odd.submission.submissionId = bad;
    EXPECT_THROW(store.save(odd, *FinishDraft::empty(odd)), std::invalid_argument) << bad;
    EXPECT_EQ(store.load(odd).status, DraftLoadStatus::none) << bad;
  }
  EXPECT_FALSE(fs::exists(world.projectDirectory() / "finish_drafts"));
  // Where ../escape would land if it were joined to finish_drafts.
  EXPECT_FALSE(fs::exists(world.projectDirectory() / "escape"));
}

TEST_F(FinishDraftStoreTest, LoadTellsWhatItFound) {
  const std::string valid = store.save(world.selection, *draft())->toFileBytes();
  const std::string foreign = FinishDraft::empty(otherSelection())->toFileBytes();
  const std::string broken = "{\"schema_version\": 1";
  // nullopt stands for an absent file. The mixed cases show the order of judgement: a valid
  // current draft is loaded even beside a broken previous, a foreign one is not passed over for a
  // matching previous, and a broken or absent one gives way to the previous copy.
  struct Case {
    const char* name;
    std::optional<std::string> current;
    std::optional<std::string> previous;
    DraftLoadStatus expected;
  } cases[] = {
      {"nothing", std::nullopt, std::nullopt, DraftLoadStatus::none},
      {"valid draft", valid, broken, DraftLoadStatus::loaded},
      {"invalid draft, valid previous", broken, valid, DraftLoadStatus::recoveredFromPrevious},
      {"missing draft, valid previous", std::nullopt, valid, DraftLoadStatus::recoveredFromPrevious},
      {"invalid draft, previous of another selection", broken, foreign, DraftLoadStatus::incompatible},
      {"draft of another selection beats a matching previous", foreign, valid, DraftLoadStatus::incompatible},
      {"only an invalid previous", std::nullopt, broken, DraftLoadStatus::damaged},
      {"both invalid", "", broken, DraftLoadStatus::damaged},
  };
  for (const auto& c : cases) {
    removeTree(folder());
    if (c.current || c.previous) fs::create_directories(folder());
    if (c.current) writeFileDirect(file("draft.json"), *c.current);
    if (c.previous) writeFileDirect(file("draft.prev.json"), *c.previous);
    const DraftLoad load = store.load(world.selection);
    EXPECT_EQ(load.status, c.expected) << c.name;
    const bool hasDraft =
        c.expected == DraftLoadStatus::loaded || c.expected == DraftLoadStatus::recoveredFromPrevious;
    EXPECT_EQ(load.draft != nullptr, hasDraft) << c.name;
    if (hasDraft) {
      EXPECT_EQ(load.draft->toFileBytes(), valid) << c.name;
    }
  }
}

TEST_F(FinishDraftStoreTest, UnreadableFilesCountAsInvalid) {
  store.save(world.selection, *draft());
  // Leaves the one good draft as the previous copy, the only thing load can fall back on.
  fs::rename(file("draft.json"), file("draft.prev.json"));
  fs::create_directory(file("draft.json"));  // a folder where the draft should be
  EXPECT_EQ(store.load(world.selection).status, DraftLoadStatus::recoveredFromPrevious);
}

TEST_F(FinishDraftStoreTest, SavingOverAnInvalidDraftKeepsThePrevious) {
  auto first = store.save(world.selection, *draft());
  auto second = store.save(world.selection, *first->addPage());
  writeFileDirect(file("draft.json"), "garbage");
  auto third = store.save(world.selection, *second->addPage());
  // The garbage was not kept as the previous copy, or it would have replaced the last good one.
  // That leaves first here, not second, whose file was overwritten.
  EXPECT_EQ(readFileBytes(file("draft.prev.json")), first->toFileBytes());
  EXPECT_EQ(readFileBytes(file("draft.json")), third->toFileBytes());
}

TEST_F(FinishDraftStoreTest, ConcurrentSavesOfOneSelectionNeverInterleave) {
  auto base = draft();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Thread t adds t + 1 pages to the shared base, so the four threads save four different
    // drafts, 20 saves in all. t is captured by value because the loop changes it.
    threads.emplace_back([&, t] {
      // Each thread has a store of its own, so the saves have to be kept apart by something other
      // than a member of one store object.
      FinishDraftStore own(world.projectDirectory(), [] { return at(1773495060); });
      FinishDraftPtr d = base;
      for (int i = 0; i <= t; ++i) d = d->addPage();
      for (int i = 0; i < 5; ++i) own.save(world.selection, *d);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(store.load(world.selection).status, DraftLoadStatus::loaded);
  // Which draft ends up in either file depends on timing; the test asks only that both are whole.
  EXPECT_NE(FinishDraft::tryParse(readFileBytes(file("draft.prev.json"))), nullptr);
  EXPECT_FALSE(fs::exists(file("draft.json.tmp")));
}

// --- start-up pass ---

class DraftRecoveryTest : public FinishDraftStoreTest {
 protected:
  std::string label() const {
    return world.project.projectId + "/" + world.selection.submission.submissionId;
  }
};

TEST_F(DraftRecoveryTest, DeletesLeftoversOfAValidDraft) {
  store.save(world.selection, *draft());
  writeFileDirect(file("draft.json.tmp"), "partial");
  // The draft itself is valid, so the temporaries are simply deleted and the folder is reported
  // neither as restored nor as damaged.
  writeFileDirect(file("draft.json.restore.tmp"), "partial");
  const auto report = recoverFinishDraftsOnStartup(world.projectsRoot());
  EXPECT_TRUE(report.restored.empty());
  EXPECT_TRUE(report.damaged.empty());
  EXPECT_FALSE(fs::exists(file("draft.json.tmp")));
  EXPECT_FALSE(fs::exists(file("draft.json.restore.tmp")));
}

TEST_F(DraftRecoveryTest, RestoresFromThePreviousCopy) {
  auto first = store.save(world.selection, *draft());
  store.save(world.selection, *first->addPage());
  // Readable JSON but no valid draft, so this too is repaired from the previous copy.
  writeFileDirect(file("draft.json"), "{}");
  const auto report = recoverFinishDraftsOnStartup(world.projectsRoot());
  EXPECT_EQ(report.restored, std::vector<std::string>{label()});
  EXPECT_TRUE(report.damaged.empty());
  // The previous copy is copied, not moved, so a second good file remains.
  EXPECT_EQ(readFileBytes(file("draft.json")), readFileBytes(file("draft.prev.json")));
  EXPECT_FALSE(fs::exists(file("draft.json.restore.tmp")));
  EXPECT_EQ(store.load(world.selection).status, DraftLoadStatus::loaded);
}

TEST_F(DraftRecoveryTest, ReportsDamageAndChangesNothing) {
  fs::create_directories(folder());
  writeFileDirect(file("draft.json"), "bad");
  writeFileDirect(file("draft.prev.json"), "worse");
  const auto report = recoverFinishDraftsOnStartup(world.projectsRoot());
  EXPECT_EQ(report.damaged, std::vector<std::string>{label()});
  EXPECT_EQ(readFileBytes(file("draft.json")), "bad");
  EXPECT_EQ(readFileBytes(file("draft.prev.json")), "worse");
}

TEST_F(DraftRecoveryTest, PassesOverWhatIsNoDraftFolder) {
  // None of these four holds a draft file, and none may show up as damage. A projects root that
  // does not exist restores nothing and does not throw.
  fs::create_directories(world.projectDirectory() / "finish_drafts" / "empty_folder");
  test::writeFile(world.projectDirectory() / "finish_drafts" / "stray.json", "x");
  fs::create_directories(world.projectsRoot() / "prj_without_drafts");
  test::writeFile(world.projectsRoot() / "loose_file", "x");
  const auto report = recoverFinishDraftsOnStartup(world.projectsRoot());
  EXPECT_TRUE(report.restored.empty());
  EXPECT_TRUE(report.damaged.empty());
  EXPECT_TRUE(recoverFinishDraftsOnStartup(world.root() / "missing").restored.empty());
}

TEST_F(DraftRecoveryTest, AFolderThatCannotBeRepairedIsDamaged) {
  fs::create_directories(folder());
  fs::create_directory(file("draft.json.tmp"));  // not deletable as a file
  // fs::remove deletes a directory only when it is empty, so the inner file makes the leftover
  // impossible to clear that way. The failure ends up in the report instead of escaping the pass.
  test::writeFile(file("draft.json.tmp") / "inner", "x");
  const auto report = recoverFinishDraftsOnStartup(world.projectsRoot());
  EXPECT_EQ(report.damaged, std::vector<std::string>{label()});
}

}  // namespace
}  // namespace sorvia
