/*
 * Runs the executor on folders on disk, with a fixed clock and counted ids, and compares its
 * result with what it left in the output folder, the journal and the records. A test builds a plan
 * with preview(), and run() takes a digest of the photo folder before it hands the plan to the
 * executor. Step hooks reach into a run at a chosen point to cancel it, change files or throw
 * Crash. TearDown then compares the photo folder with the digest, so a hook or test that changes
 * originals itself must see that the digest is taken again or dropped.
 */
#include "core/arrange/arrange_executor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/arrange/arrange_records.h"
#include "core/arrange/original_access.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/working_file.h"
#include "platform/platform.h"
#include "tests/arrange/world.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

// Stands for the process being killed: nothing in the executor catches it.
struct Crash {
  // The step whose hook threw, so that the test can check that the run got exactly as far as
  // intended.
  ArrangeStep step;
};

using Step = ArrangeStep;

// Every path below the folder with its content hash and modification time; links by target.
std::map<std::string, std::string> digestOf(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // The iterator does not follow links to folders by default, so a link is recorded once and its
  // target is not walked. A missing folder makes it throw.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const std::string key = pathToUtf8(fs::relative(p, folder));
    const auto kind = entryKind(p);
    if (kind == EntryKind::file) {
      // Content, time to the millisecond and the read-only flag all go into the value, so a change
      // in just one of them makes two digests differ.
      out[key] = sha256OfFile(p) + " " + formatIsoMillis(*modificationTime(p)) + " " +
                 (platform::isReadOnly(p) ? "ro" : "rw");
    } else if (kind == EntryKind::link) {
      out[key] = "-> " + pathToUtf8(fs::read_symlink(p));
    } else {
      // A folder's own time is left out: creating and removing a file inside it leaves the digest
      // equal, which the rollback tests rely on.
      out[key] = "dir";
    }
  }
  return out;
}

// Gives the entry types in the order they were written. Without a journal the list is empty, which
// the first two crash cases expect.
std::vector<std::string> journalTypes(const fs::path& recordFolder) {
  std::vector<std::string> types;
  for (const auto& e : ArrangeJournal::read(recordFolder / "journal.ndjson").entries) types.push_back(e["type"]);
  return types;
}

class ExecutorTest : public ::testing::Test {
 public:
  explicit ExecutorTest(test::WorldOptions options = {}) : world(std::move(options)), executor(makeExecutor()) {}

  // The originals are never touched, whatever the scenario.
  void TearDown() override {
    // Empty until a run has taken the digest, and then there is nothing to compare. Tests that
    // loop over cases call TearDown themselves and reset the digest, so that each case is checked
    // against its own start.
    if (photosBefore) {
      EXPECT_EQ(digestOf(world.photoFolder()), *photosBefore) << "the photo folder changed";
    }
  }

  ArrangeExecutor makeExecutor() {
    // The id and clock functions are handed in to make ids, paths and times predictable. The id
    // function captures this, so the executor must not outlive the fixture.
    return ArrangeExecutor(world.projectDirectory(), world.project.projectName, world.project.sourceFolder,
                           world.environment, realArrangeFileOpsFactory(), [this] { return nextId(); },
                           [] { return test::worldTime() + std::chrono::milliseconds(1500); });
  }

  std::string nextId() {
    char id[40];
    // The first id ends in 1, since the counter is raised before use. The number is hexadecimal,
    // while the tests rebuild ids as 31 zeros and a decimal digit; the two agree for runs 1 to 9
    // only, as the tenth would end in "a".
    std::snprintf(id, sizeof id, "arr_%032x", ++ids);
    return id;
  }

  // Six photos in pages of three make two sheets. The last member is empty: no photo is binned.
  ArrangeRequest request() const {
    return ArrangeRequest{world.selection, world.record, pathToUtf8(world.outputFolder()), world.pagesOf(3), {}};
  }

  // Builds the plan anew from the disk at every call, so a test that wants an outdated plan must
  // call this before it changes anything.
  ArrangePlan preview() const { return world.preflight().build(request()); }

  ArrangeResult run(const ArrangePlan& plan, const ArrangeCancelToken* cancel = nullptr,
                    const ArrangeProgress& progress = {}) {
    // Taken after the plan was made and right before the run, so what a test changed in the photo
    // folder in between is not blamed on the executor.
    photosBefore = digestOf(world.photoFolder());
    return executor.execute(plan, request(), cancel, progress);
  }
  ArrangeResult run() { return run(preview()); }

  fs::path recordFolder(const ArrangeResult& r) const { return utf8ToPath(*r.recordFolder); }
  std::vector<std::string> outputEntries() const {
    std::vector<std::string> names;
    for (const auto& e : listDirectory(world.outputFolder())) names.push_back(e.name);
    // Sorted so that comparisons don't depend on the order in which the file system lists the
    // entries.
    std::sort(names.begin(), names.end());
    return names;
  }
  Json record(const ArrangeResult& r, const char* name) const {
    return parseJsonStrict(readFileBytes(recordFolder(r) / name));
  }

  // The order of these members matters: the executor's initializer reads world, so world must be
  // constructed first. A new fixture is made for every test, so ids starts at 0 each time.
  test::World world;
  unsigned ids = 0;
  ArrangeExecutor executor;
  std::optional<std::map<std::string, std::string>> photosBefore;
};

TEST_F(ExecutorTest, ACommittedRunCopiesEveryPhotoAndRecordsIt) {
  const ArrangePlan plan = preview();
  ASSERT_TRUE(plan.canExecute());
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const ArrangeResult r = run(plan, nullptr, [&](std::int64_t done, std::int64_t total) {
    progress.emplace_back(done, total);
  });

  // ASSERT and not EXPECT, because the lines below dereference fields that only a committed run is
  // sure to fill.
  ASSERT_EQ(r.outcome, ArrangeOutcome::committed) << r.detail.value_or("");
  EXPECT_EQ(r.message(), "The photos were arranged.");
  EXPECT_FALSE(r.failure);
  EXPECT_EQ(r.arrangementId, "arr_00000000000000000000000000000001");
  EXPECT_EQ(r.copiedCount, 6);
  EXPECT_EQ(r.finalPath, plan.finalPath);
  // Just the run folder may be left, so this also shows that the staging folder is gone.
  EXPECT_EQ(outputEntries(), std::vector<std::string>{plan.runFolder});
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));

  const fs::path final = utf8ToPath(*r.finalPath);
  for (const auto& sheet : plan.sheets) {
    for (const auto& photo : sheet.photos) {
      EXPECT_EQ(readFileBytes(final / sheet.folder / photo.file), readFileBytes(utf8ToPath(photo.sourcePath)));
    }
  }
  const Json marker = parseJsonStrict(readFileBytes(final / kMarkerFileName));
  EXPECT_EQ(marker["arrangement_id"], *r.arrangementId);
  EXPECT_EQ(readFileBytes(final / kSheetIndexName), buildSheetIndexCsv(plan));
  const Json description = parseJsonStrict(readFileBytes(final / kArrangementJsonName));
  // The fixture's clock is the world's time plus 1500 ms: 13:31:00.000 becomes 13:31:01.500.
  EXPECT_EQ(description["created_at"], "2026-03-14T13:31:01.500Z");
  EXPECT_EQ(description["sheets"][0]["photos"][0]["sha256"], sha256Hex(world.photos[0].bytes));

  // The order is the point. "begin" stands before anything is created in the output folder, and
  // "staging_complete" before the folder gets its final name, so the journal can explain whatever
  // an interrupted run left.
  EXPECT_EQ(journalTypes(recordFolder(r)),
            (std::vector<std::string>{"begin", "staging_created", "dirs_created", "copied", "copied", "copied", "copied",
                                      "copied", "copied", "staging_complete", "committed"}));
  const auto journal = ArrangeJournal::read(recordFolder(r) / "journal.ndjson");
  const Json begin = *journal.first("begin");
  // The hash covers the bytes of the file as written, so they are read raw and parsed only
  // afterwards.
  const std::string snapshotBytes = readFileBytes(recordFolder(r) / "snapshot.json");
  EXPECT_EQ(begin["snapshot_sha256"], sha256Hex(snapshotBytes));
  EXPECT_EQ(begin["plan_sha256"], plan.planSha256());
  EXPECT_EQ(begin["total_photos"], 6);
  // The staging folder lies in the same output root as the final folder, so the commit can be a
  // rename. The prefix is spelled out here, so a change of the constant shows up.
  EXPECT_EQ(begin["staging_path"],
            pathToUtf8(utf8ToPath(*plan.outputRoot) / utf8ToPath(".tervane_staging_" + *r.arrangementId)));
  // Nine files: the six photos at 0 to 5, the marker at 6, and the two descriptions, with the
  // sheet index last at 8.
  EXPECT_EQ(journal.first("staging_complete")->at("files").size(), 9u);
  EXPECT_EQ(journal.first("staging_complete")->at("files")[6]["path"], kMarkerFileName);
  EXPECT_EQ(parseJsonStrict(snapshotBytes)["identity"]["submission_sha256"], world.selection.record.sourceSha256);

  const Json operation = record(r, "operation.json");
  EXPECT_EQ(operation["outcome"], "committed");
  EXPECT_TRUE(operation["failure"].is_null());
  EXPECT_EQ(operation["started_at"], "2026-03-14T13:31:01.500Z");
  EXPECT_EQ(operation["snapshot_sha256"], begin["snapshot_sha256"]);
  EXPECT_EQ(operation["created"]["directories"], Json::array({plan.sheets[0].folder, plan.sheets[1].folder}));
  ASSERT_EQ(operation["created"]["files"].size(), 9u);
  EXPECT_EQ(operation["copied"].size(), 6u);
  EXPECT_EQ(operation["created"]["files"][8]["path"], kSheetIndexName);
  // Recorded paths are relative to the arranged folder, so they still hold after the staging
  // folder was renamed; the recorded time must be the one the file has on disk now.
  EXPECT_EQ(operation["created"]["files"][0]["modified"],
            formatIsoMillis(*modificationTime(final / operation["created"]["files"][0]["path"].get<std::string>())));
  EXPECT_EQ(operation["output"]["run_folder"], plan.runFolder);
  // The three finished records are write-protected. The journal is not among those checked.
  for (const char* name : {"snapshot.json", "plan.json", "operation.json"}) {
    EXPECT_TRUE(platform::isReadOnly(recordFolder(r) / name)) << name;
  }
  EXPECT_EQ(record(r, "plan.json")["plan_sha256"], plan.planSha256());
}

// Explorer shows what Linux hides by its dot name unless it carries the hidden attribute.
TEST_F(ExecutorTest, TheStagingFolderAndTheMarkerAreHiddenAndTheArrangedFolderIsNot) {
  const ArrangePlan plan = preview();
  // The path can be written down before the run because the fixture's first id is known.
  const fs::path staging =
      utf8ToPath(*plan.outputRoot) / utf8ToPath(".tervane_staging_arr_00000000000000000000000000000001");
  std::vector<bool> stagingHidden;
  const ArrangeResult r = run(plan, nullptr, [&](std::int64_t, std::int64_t) {
    // The callback runs while the photos are being copied, the only time this folder can be looked
    // at. value_or keeps a missing folder from being dereferenced.
    stagingHidden.push_back(fileStatus(staging).value_or(platform::FileStatus{}).hidden);
  });
  ASSERT_EQ(r.outcome, ArrangeOutcome::committed) << r.detail.value_or("");
  // One entry for each of the six progress calls, all true: the folder is hidden from the first
  // copy on.
  EXPECT_EQ(stagingHidden, std::vector<bool>(6, true));

  const fs::path final = utf8ToPath(*r.finalPath);
  // This is the folder that was hidden while it was staging, so the attribute must not survive the
  // commit.
  EXPECT_FALSE(fileStatus(final)->hidden);
  EXPECT_TRUE(fileStatus(final / kMarkerFileName)->hidden);
  for (const char* name : {kArrangementJsonName, kSheetIndexName}) {
    EXPECT_FALSE(fileStatus(final / name)->hidden) << name;
  }
  for (const auto& sheet : plan.sheets) {
    EXPECT_FALSE(fileStatus(final / sheet.folder)->hidden) << sheet.folder;
    EXPECT_FALSE(fileStatus(final / sheet.folder / sheet.photos[0].file)->hidden) << sheet.photos[0].file;
  }
}

// A refusal has no outcome, as no run began, and names its reason in failure. The scenarios share
// one world, and the checks at the end cover all four.
TEST_F(ExecutorTest, RefusalsCreateNothing) {
  {
    SCOPED_TRACE("a previewed plan with a blocker stays blocked after the disk was fixed");
    removeTree(world.outputFolder());
    // The missing output folder gives this plan its blocker. It is back before the run, so only
    // the plan handed over can cause the refusal.
    const ArrangePlan blocked = preview();
    fs::create_directories(world.outputFolder());
    const ArrangeResult r = run(blocked);
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(r.failure, ArrangeFailure::blocked);
    EXPECT_EQ(r.message(), "Arranging is not possible yet. Nothing was changed.");
  }
  {
    SCOPED_TRACE("a plan that differs from the fresh one");
    ArrangePlan changed = preview();
    // Any difference from a plan built at the start of the run counts, even a harmless new file
    // name.
    changed.sheets[0].photos[0].file = "renamed.jpg";
    const ArrangeResult r = run(changed);
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(r.failure, ArrangeFailure::planChanged);
  }
  {
    SCOPED_TRACE("an original one millisecond newer than in the preview");
    const ArrangePlan plan = preview();
    const fs::path original = world.originalOf(world.photos[1]);
    // The smallest change of time that a value in milliseconds can show, so the comparison may not
    // allow any tolerance.
    fs::last_write_time(original, fs::last_write_time(original) + std::chrono::milliseconds(1));
    const ArrangeResult r = run(plan);
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(r.failure, ArrangeFailure::sourceChanged);
    EXPECT_EQ(r.detail, "changed since the preview");
  }
  {
    SCOPED_TRACE("an original whose size changed, all else equal");
    const ArrangePlan plan = preview();
    const fs::path original = world.originalOf(world.photos[2]);
    const auto modified = fs::last_write_time(original);
    removeTree(original);
    test::writeFile(original, world.photos[2].bytes + "x");
    // Puts the old time back, so that the size alone gives the change away.
    fs::last_write_time(original, modified);
    const ArrangeResult r = run(plan);
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(r.failure, ArrangeFailure::sourceChanged);
    EXPECT_EQ(r.detail, "changed since the preview");
  }
  // The arrangements folder must be missing too: a refusal comes before the record folder is made,
  // so it leaves no trace in the project either.
  EXPECT_TRUE(outputEntries().empty());
  EXPECT_FALSE(fs::exists(world.projectDirectory() / "arrangements"));
}

TEST_F(ExecutorTest, FailuresDuringTheRunRollBack) {
  struct Case {
    const char* name;
    ArrangeStep step;  // the hook acts after this step (photoCopied: after the first copy)
    // What goes wrong, run inside the hook while the executor waits for it to return.
    std::function<void(ExecutorTest&, ArrangeCancelToken&)> act;
    ArrangeFailure failure;
    std::string detail;
    // Only the end of the journal is compared, so a case need not say how many photos were copied
    // before it failed.
    std::vector<std::string> journalTail;
  };
  const auto staging = [](ExecutorTest& t) {
    // Reads the counter at the time of the call. It must be called during the run, when ids
    // already holds that run's number.
    return fs::canonical(t.world.outputFolder()) /
           (std::string(kStagingPrefix) + "arr_" + std::string(31, '0') + std::to_string(t.ids));
  };
  // The steps run from before the first copy to after the last cancel check, so the rollback meets
  // an empty staging folder, a partly filled one and a complete one.
  const std::vector<Case> cases = {
      {"cancelled before the first photo", Step::sheetFoldersJournaled,
       [](ExecutorTest&, ArrangeCancelToken& c) { c.cancel(); },
       ArrangeFailure::cancelled, "cancelled", {"begin", "staging_created", "dirs_created", "rollback_started", "rolled_back"}},
      {"an original changed after the run began", Step::sheetFoldersJournaled,
       [](ExecutorTest& t, ArrangeCancelToken&) {
         // The hook acts before the first copy, yet a "copied" entry is expected ahead of the
         // rollback: the change is noticed while the photos are being copied, not up front.
         const fs::path original = t.world.originalOf(t.world.photos[4]);
         fs::last_write_time(original, fs::last_write_time(original) + std::chrono::seconds(2));
       },
       ArrangeFailure::sourceChanged, "an original changed since the preview", {"copied", "rollback_started", "rolled_back"}},
      {"an original gone after the run began", Step::photoCopied,
       [](ExecutorTest& t, ArrangeCancelToken&) { removeTree(t.world.originalOf(t.world.photos[3])); },
       ArrangeFailure::sourceChanged, "an original is no longer there", {"copied", "rollback_started", "rolled_back"}},
      {"a stray file in the staging folder", Step::photoCopied,
       [staging](ExecutorTest& t, ArrangeCancelToken&) { test::writeFile(staging(t) / "stray.txt", "x"); },
       ArrangeFailure::verification, "the folder does not hold exactly the planned files",
       {"copied", "rollback_started", "rolled_back"}},
      {"cancelled before the commit", Step::stagingCompleteJournaled,
       [](ExecutorTest&, ArrangeCancelToken& c) { c.cancel(); },
       ArrangeFailure::cancelled, "cancelled", {"staging_complete", "rollback_started", "rolled_back"}},
      {"the final folder taken meanwhile", Step::lastCancelPassed,
       [](ExecutorTest& t, ArrangeCancelToken&) {
         // Made after the last cancel check, right before the commit. On POSIX a rename may
         // replace an empty folder without an error, so an empty one is the hard case here.
         fs::create_directory(t.world.outputFolder() / t.preview().runFolder);
       },
       ArrangeFailure::destinationExists, "the final folder already exists",
       {"staging_complete", "rollback_started", "rolled_back"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorTest& t = *this;
    ArrangeCancelToken cancel;
    // photoCopied comes once per photo; without this flag the damage would be done again after
    // every later copy.
    bool acted = false;
    const ArrangePlan plan = preview();
    const auto outputBefore = digestOf(world.outputFolder());
    photosBefore = digestOf(world.photoFolder());
    executor.setStepHook([&](ArrangeStep step, std::int64_t) {
      if (step == c.step && !acted) {
        acted = true;
        c.act(t, cancel);
        // What the test itself changed in the photo folder is not the executor's doing.
        t.photosBefore = digestOf(t.world.photoFolder());
      }
    });
    const ArrangeResult r = executor.execute(plan, request(), &cancel);
    // The hook refers to variables of this loop pass, so it must not stay set beyond it.
    executor.setStepHook({});
    EXPECT_EQ(r.outcome, ArrangeOutcome::rolledBack);
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.detail, c.detail);
    // Photos were copied in several cases, but the count tells what remains, and after a rollback
    // that is nothing.
    EXPECT_EQ(r.copiedCount, 0);
    EXPECT_FALSE(r.finalPath);
    EXPECT_TRUE(r.message().ends_with("Nothing was changed."));
    auto types = journalTypes(recordFolder(r));
    // Must stop the test here: with a shorter journal the subtraction below would point before its
    // beginning.
    ASSERT_GE(types.size(), c.journalTail.size());
    EXPECT_EQ(std::vector<std::string>(types.end() - static_cast<std::ptrdiff_t>(c.journalTail.size()), types.end()),
              c.journalTail);
    const Json operation = record(r, "operation.json");
    EXPECT_EQ(operation["outcome"], "rolled_back");
    EXPECT_EQ(operation["failure"], arrangeFailureName(c.failure));
    // The record lists what exists at the end of the run, so after the rollback both lists are
    // empty, although files had been created.
    EXPECT_EQ(operation["created"], Json::object({{"directories", Json::array()}, {"files", Json::array()}}));
    EXPECT_EQ(operation["copied"], Json::array());
    EXPECT_EQ(operation["warnings"], Json::array());
    // In that case the final folder made by the hook is still there, as the rollback may not
    // remove what the run did not create.
    if (c.failure != ArrangeFailure::destinationExists) {
      EXPECT_EQ(digestOf(world.outputFolder()), outputBefore);
    }
    // Leave the next case a clean output folder and an untouched photo folder.
    removeTree(world.outputFolder());
    fs::create_directories(world.outputFolder());
    // Called by hand before the missing originals are written back, since that would change the
    // digest.
    TearDown();
    // Restores only missing originals. One whose time was changed keeps the new time, which does
    // no harm because the next case makes its own preview.
    for (const auto& photo : world.photos) {
      if (!fs::exists(world.originalOf(photo))) test::writeFile(world.originalOf(photo), photo.bytes);
    }
    photosBefore.reset();
  }
}

TEST_F(ExecutorTest, ARollbackThatCannotRecogniseTheStagingFolderLeavesItAlone) {
  // A readable marker that names another arrangement, and one that can't be parsed. Either way the
  // folder can't be shown to belong to this run.
  for (const std::string& marker : {std::string("{\"arrangement_id\":\"arr_other\"}"), std::string("not json")}) {
    SCOPED_TRACE(marker);
    ArrangeCancelToken cancel;
    fs::path staging;
    executor.setStepHook([&](ArrangeStep step, std::int64_t copied) {
      // Acts once, after the first copy, so that the folder holds a photo which a careless
      // rollback would delete.
      if (step != Step::photoCopied || copied != 1) return;
      staging = fs::canonical(world.outputFolder()) / (std::string(kStagingPrefix) + "arr_" + std::string(31, '0') +
                                                      std::to_string(ids));
      removeTree(staging / kMarkerFileName);
      test::writeFile(staging / kMarkerFileName, marker);
      cancel.cancel();
    });
    const ArrangeResult r = run(preview(), &cancel);
    // Not rolledBack: the rollback began but did not finish. The journal therefore ends at
    // "rollback_started" and no operation.json is written, which leaves the case open on disk.
    EXPECT_EQ(r.outcome, ArrangeOutcome::interrupted);
    EXPECT_EQ(r.failure, ArrangeFailure::cancelled);
    EXPECT_EQ(r.message(), "Cancelled. Nothing was changed.");
    EXPECT_EQ(readFileBytes(staging / kMarkerFileName), marker);
    EXPECT_TRUE(fs::exists(staging / preview().sheets[0].folder));
    EXPECT_EQ(journalTypes(recordFolder(r)).back(), "rollback_started");
    EXPECT_FALSE(fs::exists(recordFolder(r) / "operation.json"));
    removeTree(staging);
  }
}

TEST_F(ExecutorTest, AfterTheCommitNothingTurnsTheRunIntoAFailure) {
  {
    SCOPED_TRACE("cancelled after the commit rename");
    ArrangeCancelToken cancel;
    executor.setStepHook([&](ArrangeStep step, std::int64_t) {
      // The hook runs right after the folder got its final name. From there on the cancel token
      // must no longer have any effect.
      if (step == Step::committed) cancel.cancel();
    });
    const ArrangeResult r = run(preview(), &cancel);
    EXPECT_EQ(r.outcome, ArrangeOutcome::committed);
    EXPECT_EQ(record(r, "operation.json")["outcome"], "committed");
    removeTree(utf8ToPath(*r.finalPath));
  }
  {
    SCOPED_TRACE("operation.json cannot be written");
    executor.setStepHook([&](ArrangeStep step, std::int64_t) {
      if (step == Step::committed) {
        // A folder in the place of the file makes the write fail for every user, which taking away
        // permissions would not do for root.
        fs::create_directory(world.projectDirectory() / "arrangements" /
                             ("arr_" + std::string(31, '0') + std::to_string(ids)) / "operation.json");
      }
    });
    // The first run is an earlier arrangement of this submission now; the plan only warns.
    const ArrangePlan plan = preview();
    ASSERT_TRUE(plan.canExecute());
    const ArrangeResult r = run(plan);
    EXPECT_EQ(r.outcome, ArrangeOutcome::committed);
    EXPECT_EQ(r.copiedCount, 6);
    EXPECT_TRUE(fs::is_directory(utf8ToPath(*r.finalPath)));
    // The hook ran before this entry was written, so the journal still records the commit although
    // the operation file could not be made.
    EXPECT_EQ(journalTypes(recordFolder(r)).back(), "committed");
  }
}

TEST_F(ExecutorTest, ATakenRecordFolderIsLeftUntouched) {
  // The id that the first run in this fixture will get, so the executor finds its record folder
  // taken.
  const fs::path taken = world.projectDirectory() / "arrangements" / ("arr_" + std::string(31, '0') + "1");
  test::writeFile(taken / "journal.ndjson", "kept\n");
  const auto before = digestOf(taken);
  const ArrangeResult r = run();
  // Unlike a refusal this has an outcome: the run had started. It must back out without removing
  // the folder or adding to its journal, as the digest shows.
  EXPECT_EQ(r.outcome, ArrangeOutcome::rolledBack);
  EXPECT_EQ(r.failure, ArrangeFailure::destinationExists);
  EXPECT_EQ(r.detail, "the arrangement folder already exists");
  EXPECT_EQ(digestOf(taken), before);
  EXPECT_TRUE(outputEntries().empty());
}

TEST_F(ExecutorTest, ACrashLeavesTheDiskAsItWas) {
  struct Case {
    ArrangeStep step;
    // Used twice: the hook throws only at this count, and the journal must then hold just as many
    // "copied" entries.
    std::int64_t copied;
    std::string lastEntry;  // "" when there is no journal
    bool staging;
    bool final;
    bool operation;
  };
  // The rows follow the run's order and show the gaps a recovery must bridge. At markerWritten the
  // staging folder exists but the journal still ends with "begin"; at committed the folder has its
  // final name but the journal still ends with "staging_complete".
  const std::vector<Case> cases = {
      {Step::recordFolderCreated, 0, "", false, false, false},
      {Step::planWritten, 0, "", false, false, false},
      {Step::beginJournaled, 0, "begin", false, false, false},
      {Step::markerWritten, 0, "begin", true, false, false},
      {Step::photoCopied, 2, "copied", true, false, false},
      {Step::stagingChecked, 6, "copied", true, false, false},
      {Step::stagingCompleteJournaled, 6, "staging_complete", true, false, false},
      {Step::committed, 6, "staging_complete", false, true, false},
      {Step::commitRecorded, 6, "committed", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("after ") + arrangeStepName(c.step));
    executor.setStepHook([&](ArrangeStep step, std::int64_t copied) {
      // Both must match: photoCopied comes after every photo, and the case wants the crash after
      // the second.
      if (step == c.step && copied == c.copied) throw Crash{step};
    });
    const ArrangePlan plan = preview();
    try {
      run(plan);
      // Reached only when the hook never threw, for example because a step is no longer reported
      // with this count.
      FAIL() << "no crash";
    } catch (const Crash& crash) {
      EXPECT_EQ(crash.step, c.step);
    }
    const std::string id = "arr_" + std::string(31, '0') + std::to_string(ids);
    const fs::path folder = world.projectDirectory() / "arrangements" / id;
    const fs::path staging = fs::canonical(world.outputFolder()) / (std::string(kStagingPrefix) + id);
    EXPECT_TRUE(fs::is_directory(folder));
    const auto types = journalTypes(folder);
    EXPECT_EQ(types.empty() ? "" : types.back(), c.lastEntry);
    EXPECT_EQ(static_cast<std::int64_t>(std::count(types.begin(), types.end(), "copied")), c.copied);
    EXPECT_EQ(fs::exists(staging), c.staging);
    EXPECT_EQ(fs::exists(utf8ToPath(*plan.finalPath)), c.final);
    EXPECT_EQ(fs::exists(folder / "operation.json"), c.operation);
    if (c.staging && c.copied == 2) {
      // Two of the first sheet's three photos. A working file left by the copy of the third would
      // make it three entries.
      EXPECT_EQ(listDirectory(staging / plan.sheets[0].folder).size(), 2u);
    }
    TearDown();
    photosBefore.reset();
    // Start the next case from an empty output folder and no earlier arrangement.
    removeTree(world.outputFolder());
    fs::create_directories(world.outputFolder());
    // Otherwise the next preview would find this case's record as an earlier arrangement of the
    // same submission.
    removeTree(world.projectDirectory() / "arrangements");
  }
}

// Each photo's journal line is flushed while the next original is copied. Whenever a photo's
// step completes, its line and those before it are on disk, it has been reported, and the
// staging folder holds the photos copied so far under their names: the next copy shows at most
// as its part file.
TEST_F(ExecutorTest, EachCopiedStepCompletesBeforeTheNextCopyTakesItsName) {
  const ArrangePlan plan = preview();
  // The planned order of the copies, as sheet folder and file name, so the first n entries are
  // what must exist after n photos.
  std::vector<std::string> order;
  for (const auto& sheet : plan.sheets) {
    for (const auto& photo : sheet.photos) order.push_back(sheet.folder + "/" + photo.file);
  }
  std::int64_t reported = 0;
  std::vector<std::int64_t> checked;
  executor.setStepHook([&](ArrangeStep step, std::int64_t copied) {
    if (step != Step::photoCopied) return;
    checked.push_back(copied);
    // The progress callback sets reported, so this holds only if progress is called before the
    // step hook for the same photo.
    EXPECT_EQ(reported, copied);
    const std::string id = "arr_" + std::string(31, '0') + std::to_string(ids);
    const auto types = journalTypes(world.projectDirectory() / "arrangements" / id);
    EXPECT_EQ(std::count(types.begin(), types.end(), "copied"), copied);
    EXPECT_EQ(types.back(), "copied");
    const fs::path staging = fs::canonical(world.outputFolder()) / (std::string(kStagingPrefix) + id);
    std::set<std::string> allowed(order.begin(), order.begin() + copied);
    // After the last photo there is no next one, and the index would run past the end.
    if (copied < static_cast<std::int64_t>(order.size())) {
      // The next copy may already be under way, but under its working name only. After two photos
      // the allowed names are the first two and the third with its part name.
      const fs::path next = workingFilePath(utf8ToPath(order[static_cast<std::size_t>(copied)]), ".part");
      allowed.insert(pathToUtf8(next));
    }
    std::set<std::string> photos;
    // All sheets are listed, because the next copy may belong to another one: after three photos
    // the fourth opens the second sheet.
    for (const auto& sheet : plan.sheets) {
      for (const auto& entry : listDirectory(staging / sheet.folder)) photos.insert(sheet.folder + "/" + entry.name);
    }
    // Nothing may be there beyond the allowed names, and below every finished photo must be there.
    // The part file is allowed but not demanded, since it depends on timing whether it exists yet.
    for (const auto& photo : photos) EXPECT_EQ(allowed.count(photo), 1u) << photo << " after " << copied;
    for (std::int64_t i = 0; i < copied; ++i) {
      EXPECT_EQ(photos.count(order[static_cast<std::size_t>(i)]), 1u) << order[static_cast<std::size_t>(i)];
    }
  });
  const ArrangeResult r = run(plan, nullptr, [&](std::int64_t done, std::int64_t) { reported = done; });
  executor.setStepHook({});
  EXPECT_TRUE(r.committed());
  // Shows that the hook ran once for each photo, in order. Without this the checks inside it could
  // pass by never running.
  EXPECT_EQ(checked, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

// "a" * ascii, then "写" (three bytes) * cjk, then ".JPG".
std::string nameOf(int ascii, int cjk) {
  // The length in bytes is ascii + 3 * cjk + 4. For nameOf(2, 80) that is 2 + 240 + 4 = 246, or
  // 250 with the prefix.
  std::string name(static_cast<std::size_t>(ascii), 'a');
  for (int i = 0; i < cjk; ++i) name += "\xE5\x86\x99";
  return name + ".JPG";
}

// Originals whose arranged names, after the position prefix of four bytes, land at 250 to 255
// bytes as they are, or after the preflight shortened them to the 255 bytes a name may have.
struct NearTheLimit {
  std::string original;
  std::string arranged;  // after the prefix
};

const std::vector<NearTheLimit>& namesNearTheLimit() {
  // Shortening drops whole characters before the extension. nameOf(2, 83) has 259 bytes with its
  // prefix; one character less leaves 256, still too long, so two go and 253 remain. Three entries
  // end up with the same name and differ only by their prefix.
  static const std::vector<NearTheLimit> names = {
      {nameOf(2, 80), nameOf(2, 80)}, {nameOf(0, 81), nameOf(0, 81)}, {nameOf(1, 81), nameOf(1, 81)},
      {nameOf(2, 81), nameOf(2, 81)}, {nameOf(0, 82), nameOf(0, 82)}, {nameOf(1, 82), nameOf(1, 82)},
      {nameOf(2, 82), nameOf(2, 81)}, {nameOf(0, 83), nameOf(0, 82)}, {nameOf(1, 83), nameOf(1, 82)},
      {nameOf(2, 83), nameOf(2, 81)},
  };
  return names;
}

class NamesNearTheLimitTest : public ExecutorTest {
 public:
  // options() is static because it is called before the base class, and so the world, is
  // constructed.
  NamesNearTheLimitTest() : ExecutorTest(options()) {}

  static test::WorldOptions options() {
    test::WorldOptions o;
    // One selected photo for each name, so that the index in the table is also the index in
    // world.photos.
    o.selectedCount = static_cast<int>(namesNearTheLimit().size());
    for (const auto& name : namesNearTheLimit()) o.originalNames.push_back(name.original);
    return o;
  }
};

// The copies and records are written through working files with longer names; a name the
// preflight accepts must still be written, exactly as planned.
TEST_F(NamesNearTheLimitTest, AreArrangedUnderTheirPlannedNames) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows counts a name's 255 in UTF-16 code units, not bytes: none of these names is shortened there";
#endif
  const ArrangePlan plan = preview();
  ASSERT_TRUE(plan.canExecute());
  std::map<std::string, const NearTheLimit*> byPhotoId;
  for (std::size_t i = 0; i < namesNearTheLimit().size(); ++i) {
    // The plan identifies photos by id, so the expected name is looked up by id and not by the
    // place in a sheet.
    byPhotoId[world.photos[i].photoId] = &namesNearTheLimit()[i];
  }
  std::set<std::size_t> lengths;
  for (const auto& sheet : plan.sheets) {
    for (const auto& photo : sheet.photos) {
      char prefix[16];
      // Three digits and an underscore, the four bytes that the table leaves out.
      std::snprintf(prefix, sizeof prefix, "%03d_", static_cast<int>(photo.position));
      EXPECT_EQ(photo.file, prefix + byPhotoId.at(photo.photoId)->arranged);
      lengths.insert(photo.file.size());
    }
  }
  // Guards the table itself: every length up to the limit must occur, or the run below would no
  // longer try the names that leave least room for a working file's longer name.
  EXPECT_EQ(lengths, (std::set<std::size_t>{250, 251, 252, 253, 254, 255}));

  const ArrangeResult r = run(plan);
  ASSERT_EQ(r.outcome, ArrangeOutcome::committed) << r.detail.value_or("");
  EXPECT_EQ(r.copiedCount, static_cast<std::int64_t>(namesNearTheLimit().size()));
  const fs::path final = utf8ToPath(*r.finalPath);
  for (const auto& sheet : plan.sheets) {
    std::set<std::string> planned;
    for (const auto& photo : sheet.photos) {
      planned.insert(photo.file);
      EXPECT_EQ(readFileBytes(final / sheet.folder / utf8ToPath(photo.file)),
                readFileBytes(utf8ToPath(photo.sourcePath)));
    }
    std::set<std::string> present;
    for (const auto& entry : listDirectory(final / sheet.folder)) present.insert(entry.name);
    // Equal sets mean that no photo is missing, none has a name other than planned and no working
    // file was left behind.
    EXPECT_EQ(present, planned) << sheet.folder;
  }
  EXPECT_EQ(record(r, "operation.json")["copied"].size(), namesNearTheLimit().size());
}

}  // namespace
}  // namespace sorvia
