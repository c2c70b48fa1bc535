/*
 * Stops real runs and undos at chosen steps, starts the recovery and checks what it reports, what
 * the catalog lists and what is left on disk. The pattern is the same throughout: note the next
 * id, crash through a step hook, optionally tamper with the staging folder or the journal,
 * recover, then check the shared invariants. The decision under test is whether a run is finished,
 * rolled back or left for a person, and it depends on how far the journal got and whether the
 * folders agree with it. The settings store and the catalog are tested here as well.
 */
#include "core/arrange/startup_recovery.h"

#include <gtest/gtest.h>

#include "core/arrange/arrange_records.h"
#include "core/arrange/arrange_settings.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "tests/arrange/arrange_recovery_support.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::Crash;
using test::RecoveryWorld;

using Step = ArrangeStep;

// Both values must match exactly. The copied count stays at 6 once all the photos are copied, so a
// crash at a later step has to be asked for with 6; with the default 0 it would never fire, and
// expectCrash would report that.
ArrangeStepHook crashAt(ArrangeStep atStep, std::int64_t atCopied = 0) {
  return [=](ArrangeStep step, std::int64_t copied) {
    if (step == atStep && copied == atCopied) throw Crash{};
  };
}

UndoStepHook crashAt(UndoStep atStep) {
  return [=](UndoStep step) {
    if (step == atStep) throw Crash{};
  };
}

// Only Crash is swallowed. Any other exception passes through and fails the test, so a real error
// is not mistaken for the planned stop.
template <typename F>
void expectCrash(F&& f) {
  try {
    f();
    ADD_FAILURE() << "no crash";
  } catch (const Crash&) {
  }
}

// Runs a second recovery as part of the checks, so tests call it after they have looked at the
// first report. Each violation becomes a failure of its own.
void expectInvariants(RecoveryWorld& w, const std::map<std::string, std::string>& photos,
                      const ArrangeStartupReport& report) {
  for (const auto& v : test::checkAfterRecovery(w, photos, report).violations) ADD_FAILURE() << v;
}

// Turns literals or c_str() pointers into owned strings, for comparison with the lists of a
// report; ids({}) is the empty list.
std::vector<std::string> ids(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

TEST(ArrangeSettings, KeepsTheLastOutputFolder) {
  test::TempDir dir;
  const fs::path project = dir / "prj";
  ArrangeSettingsStore store(project);
  EXPECT_FALSE(store.outputFolder());
  // A temporary file left by an earlier crash must neither block the next save nor survive it.
  test::writeFile(project / "arrange_settings.json.tmp", "left by a crash");
  store.saveOutputFolder(" D:\\Albums ");
  // The spaces around the path are kept. The raw string shows the JSON text, where the single
  // backslash of the path is escaped to two.
  EXPECT_EQ(readFileBytes(project / "arrange_settings.json"), R"({"schema_version":1,"output_folder":" D:\\Albums "})");
  EXPECT_FALSE(fs::exists(project / "arrange_settings.json.tmp"));
  EXPECT_EQ(store.outputFolder(), " D:\\Albums ");

  // Reading is lenient: a higher schema version is accepted as long as the folder is usable, while
  // a blank, mistyped or missing folder and unparsable text all count as nothing saved.
  const std::vector<std::pair<std::string, std::optional<std::string>>> files = {
      {R"({"schema_version":2,"output_folder":"/out"})", "/out"},
      {R"({"schema_version":1,"output_folder":"  "})", std::nullopt},
      {R"({"schema_version":1,"output_folder":7})", std::nullopt},
      {R"({"schema_version":1})", std::nullopt},
      {R"(["/out"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [bytes, expected] : files) {
    SCOPED_TRACE(bytes);
    test::writeFile(project / "arrange_settings.json", bytes);
    EXPECT_EQ(store.outputFolder(), expected);
  }
  fs::remove(project / "arrange_settings.json");
  // A directory in place of the settings file: reading still just gives nothing, but saving must
  // not fail silently.
  fs::create_directory(project / "arrange_settings.json");
  EXPECT_FALSE(store.outputFolder());
  EXPECT_THROW(store.saveOutputFolder("/out"), fs::filesystem_error);
}

class RecoveryTest : public ::testing::Test {
 public:
  RecoveryWorld w;
  // Taken before any run and after w is built, which the order of the two members guarantees. It
  // is the reference for the rule that photos are never touched.
  std::map<std::string, std::string> photos = test::treeDigest(w.world.photoFolder());
};

// The run stopped after each of its steps in turn, then a start-up: the outcome the journal
// allows, and the invariants.
TEST_F(RecoveryTest, EveryCrashPointOfARunIsSettled) {
  struct Case {
    ArrangeStep step;
    std::int64_t copied;
    const char* action;  // what the report lists it under, "" for nothing
    ArrangementState state;
  };
  // Until the begin entry is journaled the recovery has nothing to report. The first two steps
  // leave no record folder, so the catalog is empty and their state is not checked. From
  // recordFolderCreated on, the folder alone is listed as rolled back.
  std::vector<Case> cases = {{Step::arrangementsFolderReady, 0, "", ArrangementState::rolledBack},
                             {Step::recordFolderFree, 0, "", ArrangementState::rolledBack},
                             {Step::recordFolderCreated, 0, "", ArrangementState::rolledBack},
                             {Step::snapshotWritten, 0, "", ArrangementState::rolledBack},
                             {Step::planWritten, 0, "", ArrangementState::rolledBack}};
  for (const Step step : {Step::beginJournaled, Step::stagingCreated, Step::markerWritten, Step::stagingJournaled,
                          Step::sheetFoldersCreated, Step::sheetFoldersJournaled}) {
    cases.push_back({step, 0, "rolledBack", ArrangementState::rolledBack});
  }
  // Copying is the long part of a run, so it is stopped after each of the 6 photos and not just
  // once.
  for (std::int64_t copied = 1; copied <= 6; ++copied) {
    cases.push_back({Step::photoCopied, copied, "rolledBack", ArrangementState::rolledBack});
  }
  for (const Step step : {Step::copiesVerified, Step::arrangementJsonWritten, Step::sheetIndexWritten,
                          Step::stagingChecked}) {
    cases.push_back({step, 6, "rolledBack", ArrangementState::rolledBack});
  }
  // The staging_complete entry is the turning point: before it an interrupted run is removed,
  // after it the run is finished. Once the folder has its final name only the record is completed,
  // and after commitRecorded nothing is left to do.
  cases.push_back({Step::stagingCompleteJournaled, 6, "resumed", ArrangementState::active});
  cases.push_back({Step::lastCancelPassed, 6, "resumed", ArrangementState::active});
  cases.push_back({Step::committed, 6, "completedRecord", ArrangementState::active});
  cases.push_back({Step::commitRecorded, 6, "", ArrangementState::active});

  int tried = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("after ") + arrangeStepName(c.step) + ", copied " + std::to_string(c.copied));
    // Read before the run, because a crashed run returns nothing. An early crash may come before
    // the executor draws the id, and the next case then simply gets the same one.
    const std::string id = w.nextId();
    expectCrash([&] { w.arrange(crashAt(c.step, c.copied)); });
    ++tried;
    const ArrangeStartupReport report = w.recover();
    const std::string action = c.action;
    EXPECT_EQ(report.rolledBack, action == "rolledBack" ? ids({id.c_str()}) : ids({}));
    EXPECT_EQ(report.resumed, action == "resumed" ? ids({id.c_str()}) : ids({}));
    EXPECT_EQ(report.completedRecord, action == "completedRecord" ? ids({id.c_str()}) : ids({}));
    const auto infos = w.catalog();
    // These comparisons rely on the steps being declared in the order in which a run passes them.
    if (c.step >= Step::recordFolderCreated) {
      ASSERT_EQ(infos.size(), 1u);
      EXPECT_EQ(infos[0].state, c.state);
    } else {
      EXPECT_TRUE(infos.empty());
    }
    if (c.step >= Step::beginJournaled) {
      const Json operation = parseJsonStrict(readFileBytes(w.recordFolder(id) / "operation.json"));
      // True when the recovery wrote the record from the journal. Only a run that got as far as
      // commitRecorded wrote its own.
      EXPECT_EQ(operation["reconstructed"], c.step < Step::commitRecorded);
      EXPECT_EQ(operation["outcome"], c.state == ArrangementState::active ? "committed" : "rolled_back");
      if (c.state == ArrangementState::active && c.step < Step::commitRecorded) {
        EXPECT_EQ(w.journalTypes(id).back(), "committed");
        // The 6 copies plus the marker, arrangement.json and the sheet index; the copied list
        // holds the photos alone.
        EXPECT_EQ(operation["created"]["files"].size(), 9u);
        EXPECT_EQ(operation["copied"].size(), 6u);
        EXPECT_EQ(operation["copied"][0]["photo_id"], w.world.photos[0].photoId);
        EXPECT_EQ(operation["created"]["directories"], Json::array({"Sheet_01", "Sheet_02"}));
      } else if (c.step < Step::commitRecorded) {
        EXPECT_EQ(operation["failure"], "interrupted");
        EXPECT_EQ(w.journalTypes(id).back(), "rolled_back");
      }
    }
    expectInvariants(w, photos, report);
    // The next case starts from an empty output folder and no earlier arrangement.
    removeTree(w.world.outputFolder());
    fs::create_directories(w.world.outputFolder());
    removeTree(w.world.projectDirectory() / "arrangements");
  }
  std::printf("run crash points tried: %d\n", tried);
}

TEST_F(RecoveryTest, ARunThatHadBegunToRollBackIsNeverCommitted) {
  // Cancelled after staging_complete: the journal says the rollback started, the staging
  // folder is still whole. Then the rollback itself stopped after removing part of it.
  for (const bool partlyRemoved : {false, true}) {
    SCOPED_TRACE(partlyRemoved ? "partly removed" : "not yet removed");
    const std::string id = w.nextId();
    expectCrash([&] { w.arrange(crashAt(Step::stagingCompleteJournaled, 6)); });
    // Without this entry the same crash would be resumed, as the table of the run's crash points
    // shows. A rollback that has started must win over an earlier staging_complete, because the
    // folder may already be missing parts.
    ArrangeJournal(w.recordFolder(id) / "journal.ndjson").append("rollback_started", Json::object({{"reason", "cancelled"}}));
    if (partlyRemoved) removeTree(w.stagingOf(id) / "Sheet_01");
    const auto report = w.recover();
    EXPECT_EQ(report.rolledBack, ids({id.c_str()}));
    EXPECT_TRUE(report.resumed.empty());
    EXPECT_FALSE(fs::exists(w.stagingOf(id)));
    // The recovery has to remove the rest whether the earlier rollback removed a part of it or
    // nothing.
    EXPECT_EQ(listDirectory(w.world.outputFolder()).size(), 0u);
    expectInvariants(w, photos, report);
    removeTree(w.world.projectDirectory() / "arrangements");
  }
}

TEST_F(RecoveryTest, AMarkerCreatedButNeverWrittenStillMarksTheFolderAsTheRuns) {
  const std::string id = w.nextId();
  expectCrash([&] { w.arrange(crashAt(Step::stagingCreated)); });
  // The crash comes after the folder is created and before its marker is written, so the test puts
  // an empty marker there. Empty still counts as the run's own, whereas a marker naming another
  // arrangement makes the recovery leave the folder alone.
  test::writeFile(w.stagingOf(id) / kMarkerFileName, "");
  const auto report = w.recover();
  EXPECT_EQ(report.rolledBack, ids({id.c_str()}));
  EXPECT_FALSE(fs::exists(w.stagingOf(id)));
  expectInvariants(w, photos, report);
}

// The real operations, except that removing the staging folder fails as a locked file would.
class UndeletableStaging final : public ArrangeFileOps {
 public:
  explicit UndeletableStaging(std::shared_ptr<ArrangeFileOps> real) : real_(std::move(real)) {}
  void createDirectory(const fs::path& p) override { real_->createDirectory(p); }
  CopiedFile writeNewFile(const fs::path& p, std::string_view b) override { return real_->writeNewFile(p, b); }
  CopiedFile copyFile(const CopyRequest& r) override { return real_->copyFile(r); }
  std::vector<std::string> listFiles(const fs::path& root) override { return real_->listFiles(root); }
  void renameDirectory(const fs::path& from, const fs::path& to) override { real_->renameDirectory(from, to); }
  // Nothing is removed before the throw, so the staging folder is still complete when the recovery
  // finds it.
  void deleteStagingTree(const fs::path&) override {
    throw ArrangeException(ArrangeExceptionKind::storage, "could not remove the staging folder: busy");
  }
  void flushStaging() override { real_->flushStaging(); }

 private:
  std::shared_ptr<ArrangeFileOps> real_;
};

TEST_F(RecoveryTest, ACancelledRunWhoseCleanUpFailedIsRolledBackNotCommitted) {
  const std::string id = w.nextId();
  ArrangeCancelToken cancel;
  const auto real = realArrangeFileOpsFactory();
  // Built here and not through w.arrange(), because the file operations have to be wrapped. The
  // wrapper affects this run only: w.recover() deletes with the real ones.
  ArrangeExecutor executor(
      w.world.projectDirectory(), w.world.project.projectName, w.world.project.sourceFolder, w.world.environment,
      [&](const std::optional<std::string>& root, const std::string& staging) {
        return std::make_shared<UndeletableStaging>(real(root, staging));
      },
      [&] { return id; }, [] { return test::worldTime(); });
  // Cancelling inside the hook puts the request after staging_complete is journaled but before the
  // last check for a cancel, the latest moment at which a run can still be stopped.
  executor.setStepHook([&](ArrangeStep step, std::int64_t) {
    if (step == Step::stagingCompleteJournaled) cancel.cancel();
  });
  const ArrangeResult r = executor.execute(w.preview(), w.request(), &cancel);
  EXPECT_EQ(r.outcome, ArrangeOutcome::interrupted);
  EXPECT_EQ(r.message(), "Cancelled. Nothing was changed.");
  ASSERT_TRUE(fs::is_directory(w.stagingOf(id)));

  const auto report = w.recover();
  // The staging folder is whole and the journal contains staging_complete, yet the run must not be
  // resumed, since the user was told that it was cancelled.
  EXPECT_EQ(report.rolledBack, ids({id.c_str()}));
  EXPECT_TRUE(report.resumed.empty());
  EXPECT_EQ(listDirectory(w.world.outputFolder()).size(), 0u);
  expectInvariants(w, photos, report);
}

TEST_F(RecoveryTest, AStagingFolderThatIsNotWholeIsRolledBack) {
  // Each damage is done after staging_complete was journaled. The entry alone is therefore not
  // enough to resume: a changed size, an additional file and a missing file must each lead to a
  // rollback.
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> damages = {
      {"a copy shorter than recorded", [](const fs::path& s) { fs::resize_file(s / "Sheet_01" / listDirectory(s / "Sheet_01")[0].name, 3); }},
      {"an extra file", [](const fs::path& s) { test::writeFile(s / "Sheet_02" / "extra.jpg", "x"); }},
      {"a missing file", [](const fs::path& s) { fs::remove(s / kSheetIndexName); }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    const std::string id = w.nextId();
    expectCrash([&] { w.arrange(crashAt(Step::stagingCompleteJournaled, 6)); });
    damage(w.stagingOf(id));
    const auto report = w.recover();
    EXPECT_EQ(report.rolledBack, ids({id.c_str()}));
    const Json operation = parseJsonStrict(readFileBytes(w.recordFolder(id) / "operation.json"));
    EXPECT_EQ(operation["outcome"], "rolled_back");
    EXPECT_EQ(operation["failure"], "interrupted");
    EXPECT_TRUE(operation["reconstructed"]);
    expectInvariants(w, photos, report);
    removeTree(w.world.projectDirectory() / "arrangements");
  }
}

TEST_F(RecoveryTest, WhatCannotBeSettledSafelyIsListedAndLeftAlone) {
  const std::string project = w.world.project.projectId;
  {
    SCOPED_TRACE("a staging folder naming another arrangement");
    const std::string id = w.nextId();
    expectCrash([&] { w.arrange(crashAt(Step::photoCopied, 2)); });
    // The marker is replaced by one with a different id. The recovery may then not delete the
    // folder, even though its name carries the id of this run.
    removeTree(w.stagingOf(id) / kMarkerFileName);
    test::writeFile(w.stagingOf(id) / kMarkerFileName, R"({"arrangement_id":"arr_other"})");
    const auto before = test::treeDigest(w.world.outputFolder());
    const auto report = w.recover();
    ASSERT_EQ(report.attention.size(), 1u);
    EXPECT_EQ(report.attention[0].text(),
              project + "/" + id + ": ArrangeException(safety: the staging folder is not recognisably ours)");
    EXPECT_EQ(test::treeDigest(w.world.outputFolder()), before);
    // An unsettled case is reported in the same words at every start and not just the first time.
    EXPECT_EQ(w.recover(), report);
    removeTree(w.stagingOf(id));
    removeTree(w.world.projectDirectory() / "arrangements");
  }
  {
    SCOPED_TRACE("committed, then the folder moved away before the record");
    const std::string id = w.nextId();
    expectCrash([&] { w.arrange(crashAt(Step::committed, 6)); });
    const ArrangePlan plan = w.preview();
    fs::rename(utf8ToPath(*plan.finalPath), w.world.root() / "moved");
    // Adds the entry that the crash prevented, after the folder is gone. The journal now says
    // committed while there is neither an arranged folder nor an operation.json, and the recovery
    // must not make up a record for it.
    ArrangeJournal(w.recordFolder(id) / "journal.ndjson").append("committed", Json::object({{"final_path", *plan.finalPath}}));
    const auto report = w.recover();
    ASSERT_EQ(report.attention.size(), 1u);
    EXPECT_EQ(report.attention[0].detail, "committed, but the arranged folder was moved away");
    EXPECT_FALSE(fs::exists(w.recordFolder(id) / "operation.json"));
    EXPECT_EQ(w.recover(), report);
    removeTree(w.world.projectDirectory() / "arrangements");
  }
  {
    SCOPED_TRACE("a damaged journal, and a begin entry of the wrong shape");
    const std::string id = w.nextId();
    expectCrash([&] { w.arrange(crashAt(Step::photoCopied, 2)); });
    const fs::path journal = w.recordFolder(id) / "journal.ndjson";
    const std::string good = readFileBytes(journal);
    // The bad line stands before good ones, so it cannot be a torn last append, and the journal
    // counts as damaged.
    test::writeFile(journal, "garbage\n" + good);
    auto report = w.recover();
    ASSERT_EQ(report.attention.size(), 1u);
    EXPECT_EQ(report.attention[0].detail, "the journal is damaged");

    Json begin = parseJsonStrict(good.substr(0, good.find('\n')));
    begin["staging_path"] = 5;
    test::writeFile(journal, toCompactJson(begin) + "\n");
    report = w.recover();
    ASSERT_EQ(report.attention.size(), 1u);
    EXPECT_EQ(report.attention[0].text(), project + "/*: recovery could not run: ArrangeRecordError");
    removeTree(w.stagingOf(id));
  }
}

TEST_F(RecoveryTest, OnlyProjectFoldersAreVisited) {
  // A missing projects folder is not an error. The lock is a temporary that is released at the end
  // of the statement, so w.recover() can take it later.
  EXPECT_EQ(recoverArrangementsOnStartup(w.world.root() / "missing",
                                         *platform::InstanceLock::tryAcquire(w.dataFolder)),
            ArrangeStartupReport{});
  // A copy of a crashed project under names the start-up must not touch.
  const std::string id = w.nextId();
  expectCrash([&] { w.arrange(crashAt(Step::photoCopied, 2)); });
  const fs::path project = w.world.projectDirectory();
  // One name with a space and one of 65 characters, neither accepted as a project folder. The
  // copies contain the same crashed run, so a visit to one of them would add the id to the report
  // a second time.
  for (const std::string& name : {std::string("has space"), std::string(65, 'a')}) {
    fs::copy(project, w.world.projectsRoot() / name, fs::copy_options::recursive);
  }
  // The name is fine here, but without local_project.json the folder is not taken for a project.
  fs::copy(project, w.world.projectsRoot() / "no_record", fs::copy_options::recursive);
  fs::remove(w.world.projectsRoot() / "no_record" / "local_project.json");
  const auto report = w.recover();
  EXPECT_EQ(report.rolledBack, ids({id.c_str()}));
  EXPECT_TRUE(report.attention.empty());
  EXPECT_TRUE(fs::exists(w.world.projectsRoot() / "has space" / "arrangements" / id / "journal.ndjson"));
  EXPECT_FALSE(fs::exists(w.world.projectsRoot() / "no_record" / "arrangements" / id / "operation.json"));
}

// The undo stopped after each of its steps, then a start-up.
TEST_F(RecoveryTest, EveryCrashPointOfAnUndoIsSettled) {
  struct Case {
    UndoStep step;
    const char* action;
    ArrangementState state;
  };
  // The move decides. While the folder is still in its place the undo is given up and the run
  // stays active. Once it has been moved, the undo is completed, and after completeJournaled there
  // is nothing left to do.
  const std::vector<Case> cases = {{UndoStep::beginJournaled, "abandoned", ArrangementState::active},
                                   {UndoStep::undoneFolderReady, "abandoned", ArrangementState::active},
                                   {UndoStep::movedAside, "completed", ArrangementState::undone},
                                   {UndoStep::moveJournaled, "completed", ArrangementState::undone},
                                   {UndoStep::recordWritten, "completed", ArrangementState::undone},
                                   {UndoStep::completeJournaled, "", ArrangementState::undone}};
  int tried = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("undo after ") + undoStepName(c.step));
    const ArrangeResult arranged = w.arrange();
    ASSERT_TRUE(arranged.committed());
    const std::string id = *arranged.arrangementId;
    expectCrash([&] { w.undo(id, crashAt(c.step)); });
    ++tried;
    // From recordWritten on, undo.json exists, so the catalog already shows the arrangement as
    // undone before any recovery, although the journal still lacks its last entry.
    const bool recorded = c.step >= UndoStep::recordWritten;
    ASSERT_EQ(w.catalog()[0].state, recorded ? ArrangementState::undone : ArrangementState::undoInterrupted);
    // A second undo is refused until a start-up has settled the first one, so two attempts never
    // work on the same folder.
    EXPECT_EQ(w.undo(id).refusal, recorded ? UndoRefusal::alreadyUndone : UndoRefusal::undoInterrupted);
    const auto report = w.recover();
    const std::string action = c.action;
    EXPECT_EQ(report.undoAbandoned, action == "abandoned" ? ids({id.c_str()}) : ids({}));
    EXPECT_EQ(report.undoCompleted, action == "completed" ? ids({id.c_str()}) : ids({}));
    EXPECT_TRUE(report.rolledBack.empty() && report.resumed.empty() && report.completedRecord.empty());
    ASSERT_EQ(w.catalog().size(), 1u);
    EXPECT_EQ(w.catalog()[0].state, c.state);
    if (action == "completed") {
      const Json undo = parseJsonStrict(readFileBytes(w.recordFolder(id) / "undo.json"));
      EXPECT_EQ(undo["reconstructed"], !recorded);
      // The time of the undo itself, one hour after the world's 13:31, and not the time of the
      // recovery, also where the recovery wrote the record. The retention of 7 days counts from
      // there, which gives March 21.
      EXPECT_EQ(undo["undone_at"], "2026-03-14T14:31:00.000Z");
      EXPECT_EQ(undo["retention"]["keep_until"], "2026-03-21T14:31:00.000Z");
      EXPECT_EQ(w.journalTypes(id, "undo_journal.ndjson").back(), "undo_completed");
    }
    expectInvariants(w, photos, report);
    if (c.state == ArrangementState::active) {
      // Abandoned: the arrangement can be undone anew, its journal numbering starting again.
      const UndoResult again = w.undo(id);
      EXPECT_EQ(again.outcome, UndoOutcome::undone) << again.message();
      // The last undo_begin is the one of the new attempt. Its number is 1 because a new journal
      // writer starts counting afresh.
      const auto lines = ArrangeJournal::read(w.recordFolder(id) / "undo_journal.ndjson").all("undo_begin");
      EXPECT_EQ(lines.back()["seq"], 1);
    }
    removeTree(w.world.outputFolder());
    fs::create_directories(w.world.outputFolder());
    removeTree(w.world.projectDirectory() / "arrangements");
  }
  std::printf("undo crash points tried: %d\n", tried);
}

TEST_F(RecoveryTest, AnUndoWhoseFolderIsInBothPlacesNeedsAttention) {
  const ArrangeResult arranged = w.arrange();
  const std::string id = *arranged.arrangementId;
  expectCrash([&] { w.undo(id, crashAt(UndoStep::movedAside)); });
  // Copies the moved folder back to its old place, so that it exists twice. Neither giving up nor
  // completing the undo fits that, and the recovery leaves the state as it is.
  fs::copy(w.world.outputFolder() / kUndoneFolderName / id, utf8ToPath(*arranged.finalPath), fs::copy_options::recursive);
  const auto report = w.recover();
  ASSERT_EQ(report.attention.size(), 1u);
  EXPECT_EQ(report.attention[0].detail, "the arranged folder is not where the journal says");
  EXPECT_EQ(w.catalog()[0].state, ArrangementState::undoInterrupted);
}

// Every state of the catalog, each from a fixture that a crash or a finished operation left.
TEST_F(RecoveryTest, TheCatalogNamesEveryState) {
  // Each row makes its arrangement in a new world, and the catalog is read without a recovery in
  // between, so interrupted states are visible here.
  struct Row {
    const char* name;
    std::function<std::string(RecoveryWorld&)> make;  // returns the arrangement id
    ArrangementState state;
    // Not simply whether the folder exists: an undo stopped right after undo_begin has not moved
    // anything yet and is still expected as not present. Only the first row, an active run in its
    // place, has true.
    bool present;
    bool base;  // the fields of operation.json are filled
    bool undoFields;
    std::optional<std::string> detail;
    bool fromBegin = false;  // selection and folders from the journal's begin entry, no finish time
  };
  const auto committed = [](RecoveryWorld& w) { return *w.arrange().arrangementId; };
  const std::vector<Row> rows = {
      {"committed", committed, ArrangementState::active, true, true, false, std::nullopt},
      {"committed, then the photographer deleted it",
       [&](RecoveryWorld& w) {
         const auto r = w.arrange();
         removeTree(utf8ToPath(*r.finalPath));
         return *r.arrangementId;
       },
       ArrangementState::active, false, true, false, std::nullopt},
      {"undone",
       [&](RecoveryWorld& w) {
         const auto id = committed(w);
         w.undo(id);
         return id;
       },
       ArrangementState::undone, false, true, true, std::nullopt},
      {"cancelled",
       [](RecoveryWorld& w) {
         ArrangeCancelToken cancel;
         // The hook cancels before the first copy. The executor then rolls back by itself and
         // writes operation.json, which is why the base fields are filled, unlike after a crash.
         const auto cancelBeforeTheCopies = [&](ArrangeStep step, std::int64_t) {
           if (step == Step::sheetFoldersJournaled) cancel.cancel();
         };
         return *w.arrange(cancelBeforeTheCopies, &cancel).arrangementId;
       },
       ArrangementState::rolledBack, false, true, false, std::nullopt},
      {"stopped before its begin entry",
       [](RecoveryWorld& w) {
         const std::string id = w.nextId();
         expectCrash([&] { w.arrange(crashAt(Step::planWritten)); });
         return id;
       },
       ArrangementState::rolledBack, false, false, false, std::nullopt},
      {"stopped while copying",
       [](RecoveryWorld& w) {
         const std::string id = w.nextId();
         // Without a recovery there is no operation.json yet, so the catalog can take the names
         // only from the begin entry and has no finish time.
         expectCrash([&] { w.arrange(crashAt(Step::photoCopied, 3)); });
         return id;
       },
       ArrangementState::interrupted, false, false, false, std::nullopt, true},
      {"undo stopped after undo_begin",
       [&](RecoveryWorld& w) {
         const auto id = committed(w);
         expectCrash([&] { w.undo(id, crashAt(UndoStep::beginJournaled)); });
         return id;
       },
       ArrangementState::undoInterrupted, false, true, false, std::nullopt},
      {"undone copy deleted",
       [&](RecoveryWorld& w) {
         const auto id = committed(w);
         // undo.json is intact, so the path and the date are still shown although the copy they
         // refer to is gone.
         removeTree(utf8ToPath(*w.undo(id).undonePath));
         return id;
       },
       ArrangementState::needsAttention, false, true, true, "the undone copy is missing"},
      {"undo.json with a keep_until that is not a time",
       [&](RecoveryWorld& w) {
         const auto id = committed(w);
         w.undo(id);
         const fs::path file = w.recordFolder(id) / "undo.json";
         Json undo = parseJsonStrict(readFileBytes(file));
         // One unreadable field makes the whole undo.json count as damaged. The undo fields stay
         // empty, while those from operation.json are still filled.
         undo["retention"]["keep_until"] = "next week";
         removeTree(file);
         test::writeFile(file, encodeJson(undo));
         return id;
       },
       ArrangementState::needsAttention, false, true, false, "undo.json is damaged"},
      {"a damaged journal line",
       [&](RecoveryWorld& w) {
         const auto id = committed(w);
         const fs::path file = w.recordFolder(id) / "journal.ndjson";
         // Here operation.json is intact, but a damaged journal is enough for the catalog to leave
         // its fields empty.
         test::writeFile(file, "{broken\n" + readFileBytes(file));
         return id;
       },
       ArrangementState::needsAttention, false, false, false, "a journal is damaged"},
      {"operation.json not an object",
       [&](RecoveryWorld& w) {
         const auto id = committed(w);
         const fs::path file = w.recordFolder(id) / "operation.json";
         removeTree(file);
         test::writeFile(file, "[1]");
         return id;
       },
       ArrangementState::needsAttention, false, false, false, "operation.json is damaged"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh world for each row, because the check below expects exactly one arrangement.
    RecoveryWorld world;
    const std::string id = row.make(world);
    const auto infos = world.catalog();
    ASSERT_EQ(infos.size(), 1u);
    const ArrangementInfo& info = infos[0];
    EXPECT_EQ(info.id, id);
    EXPECT_EQ(info.state, row.state) << arrangementStateName(info.state);
    EXPECT_EQ(info.present, row.present);
    EXPECT_EQ(info.detail, row.detail);
    const ArrangePlan plan = world.preview();
    EXPECT_EQ(info.runFolder.has_value(), row.base || row.fromBegin);
    if (row.base || row.fromBegin) {
      EXPECT_EQ(info.runFolder, plan.runFolder);
      EXPECT_EQ(info.arrangedPath, plan.finalPath);
      EXPECT_EQ(info.submissionId, world.world.selection.submission.submissionId);
    }
    // The fixed clock of RecoveryWorld::arrange, 1.5 seconds after the world's time. It holds for
    // the cancelled run too.
    if (row.base) EXPECT_EQ(info.finishedAt, test::worldTime() + std::chrono::milliseconds(1500));
    if (row.fromBegin) EXPECT_FALSE(info.finishedAt);
    EXPECT_EQ(info.undonePath.has_value(), row.undoFields);
    EXPECT_EQ(info.keepUntil.has_value(), row.undoFields);
    if (row.undoFields) {
      EXPECT_EQ(info.undonePath, pathToUtf8(fs::canonical(world.world.outputFolder()) / kUndoneFolderName / id));
      EXPECT_EQ(info.keepUntil, test::worldTime() + std::chrono::hours(1) + kUndoRetention);
    }
  }
}

// A project without an arrangements folder gives an empty list. Folders are listed by code unit,
// so C comes before a, and a plain file among them is skipped.
TEST(ArrangementCatalog, ListsRecordFoldersInPathOrderAndFailsOnRecordsOfTheWrongShape) {
  test::TempDir dir;
  ArrangementCatalog catalog(dir.path(), systemNow);
  EXPECT_TRUE(catalog.list().empty());
  for (const char* name : {"b", "a", "C"}) fs::create_directories(dir / "arrangements" / name);
  test::writeFile(dir / "arrangements" / "file", "");
  std::vector<std::string> names;
  for (const auto& info : catalog.list()) names.push_back(info.id);
  EXPECT_EQ(names, ids({"C", "a", "b"}));
  // Valid JSON with a number where the folder name belongs. Unlike unparsable content, this is not
  // shown as needing attention but makes the whole listing throw.
  test::writeFile(dir / "arrangements" / "a" / "operation.json", R"({"outcome":"committed","output":{"run_folder":1}})");
  EXPECT_THROW(catalog.list(), ArrangeRecordError);
  removeTree(dir / "arrangements" / "a" / "operation.json");
  test::writeFile(dir / "arrangements" / "a" / "operation.json", R"({"outcome":"committed"})");
  // Index 1 is "a" in the order C, a, b. The outcome alone is enough for the active state; the
  // absent output and finish time just leave their fields unset.
  const auto info = catalog.list()[1];
  EXPECT_EQ(info.state, ArrangementState::active);
  EXPECT_FALSE(info.present);
  EXPECT_FALSE(info.finishedAt);
}

// The photographer removes the output folder while photos are copied: the run rolls back, and
// neither the catalog nor the next start has anything left to settle.
TEST_F(RecoveryTest, AnOutputFolderRemovedMidCopyLeavesNothingToSettle) {
  const auto removeOutput = [&](ArrangeStep step, std::int64_t n) {
    // Removes the folder after the first of the 6 copies, so the run fails later by itself, with a
    // storage error and not through a crash.
    if (step == Step::photoCopied && n == 1) fs::remove_all(w.world.outputFolder());
  };
  const ArrangeResult result = w.arrange(removeOutput);
  EXPECT_EQ(result.outcome, ArrangeOutcome::rolledBack);
  EXPECT_EQ(result.failure, ArrangeFailure::storage);
  ASSERT_EQ(w.catalog().size(), 1u);
  EXPECT_EQ(w.catalog()[0].state, ArrangementState::rolledBack);
  // The executor has already recorded the rollback, so the start-up must not report it a second
  // time.
  const ArrangeStartupReport report = w.recover();
  EXPECT_TRUE(report.attention.empty());
  EXPECT_TRUE(report.rolledBack.empty());
}

}  // namespace
}  // namespace sorvia
