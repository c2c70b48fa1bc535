/*
 * Checks a file system double that plays out a power loss, and the sweeps built on it. The
 * table-driven cases start from a small disk of known files and folders, change it through the
 * double or the toolkit, cut the power and compare the whole tree left on disk with the expected
 * one. The rule they pin down: a file's content survives up to its last sync, while a name
 * survives once the folder holding it was synced. The later tests let a sweep crash a scenario at
 * its mutating operations and look for broken invariants, in one go or split into parts.
 */
#include "tests/support/power_loss_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using platform::OpenMode;
using test::PowerLossCrash;
using test::PowerLossFileSystem;
using Tree = std::map<std::string, std::string>;
using Changes = std::map<std::string, std::optional<std::string>>;

// Every entry below the folder: a file by its content, a folder as "/".
Tree treeOf(const fs::path& folder) {
  Tree out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).generic_string();
    out[name] = it->is_directory() ? "/" : readFileBytes(it->path());
  }
  return out;
}

// The sync covers the content alone: the name of a file created here is lost in a power loss until
// syncDirectory is called on its folder.
void writeThrough(platform::FileSystem& files, const fs::path& file, std::string_view bytes, OpenMode mode,
                  bool sync) {
  auto handle = files.open(file, mode);
  handle->write(bytes.data(), bytes.size());
  if (sync) handle->sync();
  handle->close();
}

// A small disk: two files and three folders, all durable, under the double.
struct Disk {
  Disk() {
    test::writeFile(root / "old.txt", "old");
    test::writeFile(root / "other.txt", "other");
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::create_directories(root / "empty");
    // Built last, since the entries above must already be on disk when the double takes over the
    // root: they are the durable state that an unsynced change falls back to.
    files = std::make_unique<PowerLossFileSystem>(root);
  }
  fs::path at(const char* name) const { return root / name; }

  // After a power loss: the fixture with the changed entries (nothing: gone).
  void expectAfterPowerLoss(const Changes& changed) const {
    files->powerLoss();
    Tree expected = {{"old.txt", "old"}, {"other.txt", "other"}, {"a", "/"}, {"b", "/"}, {"empty", "/"}};
    for (const auto& [name, value] : changed) {
      if (value) {
        expected[name] = *value;
      } else {
        expected.erase(name);
      }
    }
    // Whole trees are compared, so a leftover entry fails as well as a missing one.
    EXPECT_EQ(treeOf(root), expected);
  }

  test::TempDir dir;
  fs::path root = dir / "disk";
  std::unique_ptr<PowerLossFileSystem> files;
};

struct Case {
  const char* name;
  std::function<void(platform::FileSystem&, const Disk&)> act;
  // Differences from the fixture: an empty map means that the power loss undid all that act did.
  Changes changed;
};

// Each case on a disk of its own, with the double in place for the toolkit too.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    {
      platform::ScopedFileSystem use(*disk.files);
      c.act(*disk.files, disk);
    }
    disk.expectAfterPowerLoss(c.changed);
  }
}

TEST(PowerLossFileSystemTest, FileContentGoesBackToItsLastSync) {
  runCases({
      {"written after its sync",
       [](auto& files, auto& d) {
         // The name is made durable first, then "abc" by the sync. Before the power loss the file
         // reads "Xbcdef"; the later append and the overwrite at offset 0 both fall away.
         auto f = files.open(d.at("new.txt"), OpenMode::createNew);
         files.syncDirectory(d.at(""));
         f->write("abc", 3);
         f->sync();
         f->write("def", 3);
         f->writeAt(0, "X", 1);
       },
       {{"new.txt", "abc"}}},
      {"never synced, its name durable",
       [](auto& files, auto& d) {
         writeThrough(files, d.at("new.txt"), "abc", OpenMode::createNew, false);
         files.syncDirectory(d.at(""));
       },
       {{"new.txt", ""}}},
      {"replaced without a sync",
       [](auto& files, auto& d) { writeThrough(files, d.at("old.txt"), "new", OpenMode::replace, false); },
       {}},
      {"appended and synced",
       [](auto& files, auto& d) { writeThrough(files, d.at("old.txt"), "+", OpenMode::append, true); },
       {{"old.txt", "old+"}}},
      {"cut short without a sync",
       [](auto& files, auto& d) { files.open(d.at("old.txt"), OpenMode::readWrite)->truncate(1); },
       {}},
      {"synced, then cut short",
       [](auto& files, auto& d) {
         // Writing at offset 3, the end of "old", extends it to "old!". That is the synced state,
         // and the truncation after it is undone.
         auto f = files.open(d.at("old.txt"), OpenMode::readWrite);
         f->writeAt(3, "!", 1);
         f->sync();
         f->truncate(0);
       },
       {{"old.txt", "old!"}}},
  });
}

TEST(PowerLossFileSystemTest, NamesGoBackUnlessTheirFoldersWereSynced) {
  runCases({
      {"created",
       [](auto& files, auto& d) { writeThrough(files, d.at("new.txt"), "n", OpenMode::createNew, true); },
       {}},
      {"created, folder synced",
       [](auto& files, auto& d) {
         writeThrough(files, d.at("new.txt"), "n", OpenMode::createNew, true);
         files.syncDirectory(d.at(""));
       },
       {{"new.txt", "n"}}},
      {"folder created, only its own content synced",
       [](auto& files, auto& d) {
         // Syncing d keeps the entry x within it, but d's own name belongs to the root, which is
         // not synced, so the whole folder goes.
         files.createDirectory(d.at("d"));
         writeThrough(files, d.at("d/x"), "x", OpenMode::createNew, true);
         files.syncDirectory(d.at("d"));
       },
       {}},
      {"renamed", [](auto& files, auto& d) { files.rename(d.at("old.txt"), d.at("new.txt")); }, {}},
      {"renamed over another file", [](auto& files, auto& d) { files.rename(d.at("old.txt"), d.at("other.txt")); }, {}},
      {"renamed, folder synced",
       [](auto& files, auto& d) {
         files.rename(d.at("old.txt"), d.at("other.txt"));
         files.syncDirectory(d.at(""));
       },
       {{"old.txt", std::nullopt}, {"other.txt", "old"}}},
      {"moved to another folder, only the target synced",
       [](auto& files, auto& d) {
         // The root, where the old name lived, is not synced, so the move is undone as a whole:
         // the file is back as old.txt and not in a as well.
         files.renameNoReplace(d.at("old.txt"), d.at("a/old.txt"));
         files.syncDirectory(d.at("a"));
       },
       {}},
      {"moved to another folder, both synced",
       [](auto& files, auto& d) {
         files.renameNoReplace(d.at("old.txt"), d.at("a/old.txt"));
         files.syncDirectory(d.at("a"));
         files.syncDirectory(d.at(""));
       },
       {{"old.txt", std::nullopt}, {"a/old.txt", "old"}}},
      {"file removed", [](auto& files, auto& d) { files.removeFile(d.at("old.txt")); }, {}},
      {"folder removed", [](auto& files, auto& d) { files.removeDirectory(d.at("empty")); }, {}},
      {"file removed, folder synced",
       [](auto& files, auto& d) {
         files.removeFile(d.at("old.txt"));
         files.syncDirectory(d.at(""));
       },
       {{"old.txt", std::nullopt}}},
      {"removed, then created again",
       [](auto& files, auto& d) {
         // The synced "again" belongs to a new file whose name was not made durable; after the
         // power loss the name leads to the old file with "old".
         files.removeFile(d.at("old.txt"));
         writeThrough(files, d.at("old.txt"), "again", OpenMode::createNew, true);
       },
       {}},
      // A folder keeps its identity under a new name: its sync there covers what was made in it.
      {"filled, renamed, synced under the new name",
       [](auto& files, auto& d) {
         // The first root sync makes stage durable while still empty. x is then made in it, its
         // content synced but not its name; the second root sync keeps the rename, and syncing
         // final keeps x.
         files.createDirectory(d.at("stage"));
         files.syncDirectory(d.at(""));
         writeThrough(files, d.at("stage/x"), "x", OpenMode::createNew, true);
         files.renameNoReplace(d.at("stage"), d.at("final"));
         files.syncDirectory(d.at(""));
         files.syncDirectory(d.at("final"));
       },
       {{"final", "/"}, {"final/x", "x"}}},
  });
}

TEST(PowerLossFileSystemTest, CrashesAtTheNthMutatingOperationAndStaysDead) {
  Disk disk;
  PowerLossFileSystem& files = *disk.files;
  test::TempDir outside;
  // The count up to the crash: createDirectory is operation 1, the creating open is 2, and the
  // write to d/x is 3.
  files.crashAt(3);
  files.status(disk.at("old.txt"));  // reads are not counted
  files.createDirectory(disk.at("d"));
  auto file = files.open(disk.at("d/x"), OpenMode::createNew);
  files.createDirectory(outside / "elsewhere");  // nor is anything outside the root
  EXPECT_EQ(files.operations(), 2u);
  try {
    file->write("x", 1);
    FAIL() << "no crash";
  } catch (const PowerLossCrash& crash) {
    EXPECT_EQ(crash.operation(), 3u);
  }
  EXPECT_TRUE(files.crashed());
  EXPECT_EQ(fs::file_size(disk.at("d/x")), 0u);  // the crashing operation did not happen
  // Even a read of no bytes through a handle opened before the crash throws, and so does a listing
  // outside the root, although neither kind of call was counted.
  EXPECT_THROW(file->readAt(0, nullptr, 0), PowerLossCrash);
  EXPECT_THROW(files.status(disk.at("old.txt")), PowerLossCrash);
  EXPECT_THROW(files.list(outside.path()), PowerLossCrash);

  // The power loss starts afresh: no crash, and what survived counts as durable.
  disk.expectAfterPowerLoss({});
  EXPECT_FALSE(files.crashed());
  EXPECT_EQ(files.operations(), 0u);
  // A second round after the restart. new.txt has to outlive two power losses, the one here and
  // the one inside expectAfterPowerLoss, so what the first leaves must be the durable base for the
  // second.
  writeThrough(files, disk.at("new.txt"), "n", OpenMode::createNew, true);
  files.syncDirectory(disk.root);
  files.powerLoss();
  disk.expectAfterPowerLoss({{"new.txt", "n"}});
}

// What the toolkit makes durable survives a power loss right after it returns.
TEST(PowerLossFileSystemTest, TheToolkitsDurableWritesSurviveAPowerLossAfterTheyReturn) {
  // The acts ignore the double they are handed and call the toolkit, which runCases has pointed at
  // it. The plain createDirectories at the end is the counterpart: its folders vanish, so the
  // durable cases do not pass merely because the double forgets nothing.
  runCases({
      {"replaced", [](auto&, auto& d) { writeFileReplacing(d.at("old.txt"), "new"); }, {{"old.txt", "new"}}},
      {"created once", [](auto&, auto& d) { createFileOnce(d.at("new.txt"), "n"); }, {{"new.txt", "n"}}},
      {"journal started", [](auto&, auto& d) { appendJournalLine(d.at("a/journal"), "one"); }, {{"a/journal", "one\n"}}},
      {"journal continued",
       [](auto&, auto& d) {
         appendJournalLine(d.at("a/journal"), "one");
         appendJournalLine(d.at("a/journal"), "two");
       },
       {{"a/journal", "one\ntwo\n"}}},
      {"folders made durably",
       [](auto&, auto& d) { createDirectoriesDurably(d.at("a/x/y")); },
       {{"a/x", "/"}, {"a/x/y", "/"}}},
      {"folders made plainly", [](auto&, auto& d) { createDirectories(d.at("a/x/y")); }, {}},
  });
}

// Replaces old.txt with "new" in the scenario's way; the invariant: old or new, and new once
// the write has returned.
class ReplaceScenario : public test::PowerLossScenario {
 public:
  explicit ReplaceScenario(std::function<void(const fs::path&)> write) : write_(std::move(write)) {
    test::writeFile(dir_ / "old.txt", "old");
  }
  fs::path root() const override { return dir_.path(); }
  void run() override { write_(dir_ / "old.txt"); }
  // Returns one message for a breach and none if the invariant holds. After a crash both "old" and
  // "new" pass; with completed set, "old" is a breach too. Other content, such as an empty or
  // half-written file, is a breach either way.
  std::vector<std::string> check(bool completed) override {
    const auto content = readFileIfExists(dir_ / "old.txt");
    if (!content) return {"the file is gone"};
    if (*content != "new" && (completed || *content != "old")) return {"the file holds \"" + *content + "\""};
    return {};
  }

 private:
  test::TempDir dir_;
  std::function<void(const fs::path&)> write_;
};

TEST(PowerLossSweepTest, FindsTheUnsafeWaysToReplaceAFile) {
  struct Writer {
    const char* name;
    std::function<void(const fs::path&)> write;
    bool safe;
  };
  const Writer writers[] = {
      {"the toolkit's replace", [](const fs::path& f) { writeFileReplacing(f, "new"); }, true},
      {"straight over the file", [](const fs::path& f) { writeFileDirect(f, "new"); }, false},
      {"renamed without a folder sync",
       [](const fs::path& f) {
         const fs::path tmp = fs::path(f).concat(".tmp");
         writeThrough(platform::fileSystem(), tmp, "new", OpenMode::createNew, true);
         // The content is synced but the rename is not, so once run has returned a power loss can
         // still bring back "old", which check rejects for a completed run.
         renameReplacing(tmp, f);
       },
       false},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    const auto sweep = test::sweepPowerLoss([&] { return std::make_unique<ReplaceScenario>(w.write); });
    // Without crash points, the zero violations expected of a safe writer would prove nothing.
    EXPECT_GT(sweep.crashPoints, 0);
    if (w.safe) {
      EXPECT_EQ(sweep.violations, 0);
      for (const auto& m : sweep.messages) ADD_FAILURE() << m;
    } else {
      EXPECT_GT(sweep.violations, 0);
    }
  }
}

// The parts of a sweep together crash at every point of the whole sweep once and find what it
// finds there, and each ends with the completed run: the windows build runs the long sweeps in
// parts side by side.
TEST(PowerLossSweepTest, ItsPartsTogetherTryEveryCrashPointOnce) {
  // An unsafe writer on purpose: a sweep without violations would leave no crash messages to
  // compare.
  const auto overTheFile = [] {
    return std::make_unique<ReplaceScenario>([](const fs::path& f) { writeFileDirect(f, "new"); });
  };
  using Messages = std::vector<std::string>;
  // The messages of the crash points, sorted, and those of the completed run.
  const auto split = [](const Messages& messages) {
    std::pair<Messages, Messages> out;
    for (const auto& m : messages) (m.starts_with("completed: ") ? out.second : out.first).push_back(m);
    // Sorted because the parts are gathered one after another and may give the messages in another
    // order than the whole sweep.
    std::sort(out.first.begin(), out.first.end());
    return out;
  };
  const auto whole = test::sweepPowerLoss(overTheFile);
  const auto [wholeCrashes, wholeCompleted] = split(whole.messages);
  ASSERT_FALSE(wholeCrashes.empty());
  EXPECT_EQ(whole.tried, whole.crashPoints);
  // With two more parts than crash points, some parts have no point to try; they must still make
  // the completed run.
  for (const int count : {2, 3, whole.crashPoints + 2}) {
    SCOPED_TRACE(std::to_string(count) + " parts");
    int tried = 0;
    Messages crashes;
    for (int index = 0; index < count; ++index) {
      const auto part = test::sweepPowerLoss(overTheFile, test::TestShard{index, count});
      EXPECT_EQ(part.crashPoints, whole.crashPoints);
      tried += part.tried;
      const auto [partCrashes, partCompleted] = split(part.messages);
      crashes.insert(crashes.end(), partCrashes.begin(), partCrashes.end());
      EXPECT_EQ(partCompleted, wholeCompleted);
    }
    // The sum alone would miss a point tried twice while another is skipped; comparing the
    // messages below also checks what was found.
    EXPECT_EQ(tried, whole.tried);
    std::sort(crashes.begin(), crashes.end());
    EXPECT_EQ(crashes, wholeCrashes);
  }
}

TEST(PowerLossSweepTest, APartIsNamedAsIndexOverCount) {
  // The text counts parts from 0, describe from 1: "2/3" is the last of three.
  const test::TestShard third = test::TestShard::parse("2/3");
  EXPECT_EQ(third.index, 2);
  EXPECT_EQ(third.count, 3);
  EXPECT_EQ(third.describe(), "part 3 of 3");
  EXPECT_TRUE(test::TestShard::parse("0/1").whole());
  // The index must be at least 0 and below the count, both numbers must be there, and nothing may
  // follow them, not even a space.
  for (const char* wrong : {"3/3", "-1/2", "1/0", "1", "/2", "1/", "a/b", "1/2 ", ""}) {
    EXPECT_THROW(test::TestShard::parse(wrong), std::invalid_argument) << wrong;
  }
}

}  // namespace
}  // namespace sorvia
