/*
 * Runs the file helpers against real temporary folders and checks what is left on disk: contents,
 * leftover temporaries, link targets and read-only flags. The write tests cover replacing,
 * creating once, renaming without replacing and appending to a journal, including after an
 * interrupted write and on a full disk. The listing and removal tests then check that links are
 * handled as entries of their own and that what they point to stays untouched.
 */
#include "core/util/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/platform.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

using test::TempDir;
using test::writeFile;

TEST(DurableFiles, ReplaceGoesThroughTmpAndLeavesNoTemporary) {
  TempDir dir;
  fs::path file = dir / "record.json";
  writeFileReplacing(file, "one");
  writeFileReplacing(file, "two");
  EXPECT_EQ(readFileBytes(file), "two");
  EXPECT_FALSE(fs::exists(dir / "record.json.tmp"));
}

TEST(DurableFiles, ReadingGivesTheWholeContentWhateverSizeTheFileClaimed) {
  TempDir dir;
  // The size, 196625 bytes, is no multiple of 64 KiB, so reading in such blocks ends with a short
  // one.
  std::string big(3 * 65536 + 17, '\0');
  // i * 7 alone repeats every 256 bytes and would make all 64 KiB blocks alike. Adding i / 65536
  // shifts each block by one, so byte 65536 is 1 where byte 0 is 0, and a repeated or swapped
  // block is noticed.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 65536);
  for (const std::string& content : {std::string(), std::string("x"), big}) {
    writeFile(dir / "photo.jpg", content);
    // Compared inside EXPECT_TRUE so that a failure reports the size and not some 200 kB of
    // content.
    EXPECT_TRUE(readFileBytes(dir / "photo.jpg") == content) << content.size() << " bytes";
  }
#ifndef _WIN32
  // A size of 0 that has content behind it, as a file that grows after it is opened has.
  EXPECT_NE(readFileBytes("/proc/self/status").find("Pid:"), std::string::npos);
#endif
}

TEST(DurableFiles, ReplaceOverwritesAStaleTemporary) {
  TempDir dir;
  writeFile(dir / "record.json", "old");
  // The stale temporary is longer than the new content, so writing over it without truncating
  // would leave "newf writ" in the record.
  writeFile(dir / "record.json.tmp", "half writ");
  writeFileReplacing(dir / "record.json", "new");
  EXPECT_EQ(readFileBytes(dir / "record.json"), "new");
}

TEST(DurableFiles, AReplaceOnAFullDiskKeepsTheFileAndLeavesNoTemporary) {
  TempDir dir;
  writeFile(dir / "record.json", "old");
  {
    // The scope closes before the checks, so they run after the substitute file system's guard is
    // destroyed.
    test::FullDiskUnder full(dir.path());
    platform::ScopedFileSystem scoped(full);
    EXPECT_THROW(writeFileReplacing(dir / "record.json", "new"), fs::filesystem_error);
  }
  EXPECT_EQ(readFileBytes(dir / "record.json"), "old");
  EXPECT_FALSE(fs::exists(dir / "record.json.tmp"));
}

TEST(DurableFiles, CreateOnceNeverReplaces) {
  TempDir dir;
  fs::path file = dir / "issued.json";
  EXPECT_TRUE(createFileOnce(file, "first"));
  EXPECT_FALSE(createFileOnce(file, "second"));
  EXPECT_EQ(readFileBytes(file), "first");
  fs::create_directory(dir / "taken");
  // A folder holding the name also counts as taken: the answer is false, not an exception.
  EXPECT_FALSE(createFileOnce(dir / "taken", "x"));
  // Nothing but the records is left behind.
  std::vector<std::string> names;
  for (const auto& e : listDirectory(dir.path())) names.push_back(e.name);
  // Sorted so that the comparison does not depend on the order in which the folder is listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"issued.json", "taken"}));
}

// A plain POSIX rename silently replaces an existing file, and a folder may replace an empty
// folder, so those rows fail if the helper falls back to it.
TEST(DurableFiles, RenameNoReplaceRefusesEveryKindOfTarget) {
  struct Case {
    const char* name;
    bool sourceIsFolder;
    int target;  // 0 none, 1 file, 2 empty folder
    bool moved;
  };
  const Case cases[] = {
      {"file to free name", false, 0, true},
      {"folder to free name", true, 0, true},
      {"file over file", false, 1, false},
      {"folder over empty folder", true, 2, false},
      {"file over empty folder", false, 2, false},
      {"folder over file", true, 1, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::path from = dir / "from";
    fs::path to = dir / "to";
    if (c.sourceIsFolder) {
      fs::create_directory(from);
      // The file inside makes the source a non-empty folder, while the target folder stays empty.
      writeFile(from / "inside", "x");
    } else {
      writeFile(from, "x");
    }
    if (c.target == 1) writeFile(to, "keep");
    if (c.target == 2) fs::create_directory(to);
    if (c.moved) {
      EXPECT_NO_THROW(renameNoReplace(from, to)) << c.name;
      EXPECT_FALSE(fs::exists(from)) << c.name;
    } else {
      // Caught by hand because the error code matters too: callers can tell a taken name from
      // other failures by file_exists.
      try {
        renameNoReplace(from, to);
        ADD_FAILURE() << c.name << ": replaced its target";
      } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_exists) << c.name;
      }
      EXPECT_TRUE(fs::exists(from)) << c.name;
    }
  }
}

TEST(Journal, AppendsLinesAndNeverMergesWithATornTail) {
  TempDir dir;
  fs::path journal = dir / "journal.jsonl";
  // A journal that does not exist yet reads as empty, without an error.
  EXPECT_TRUE(readJournalLines(journal).lines.empty());
  appendJournalLine(journal, R"({"step":1})");
  appendJournalLine(journal, R"({"step":2})");
  {
    auto read = readJournalLines(journal);
    EXPECT_EQ(read.lines, (std::vector<std::string>{R"({"step":1})", R"({"step":2})"}));
    EXPECT_FALSE(read.tornTail);
  }
  // A crash in the middle of a write leaves a partial line.
  std::string content = readFileBytes(journal) + R"({"st)";
  writeFileReplacing(journal, content);
  EXPECT_EQ(readJournalLines(journal).tornTail, R"({"st)");
  // The append first has to end the partial line. Otherwise the file would hold {"st{"step":3} as
  // one line and the new step would be lost with the torn one.
  appendJournalLine(journal, R"({"step":3})");
  auto read = readJournalLines(journal);
  // The torn text now counts as an ordinary line of its own, so a reader of the journal must
  // expect lines that are not valid JSON.
  EXPECT_EQ(read.lines,
            (std::vector<std::string>{R"({"step":1})", R"({"step":2})", R"({"st)", R"({"step":3})"}));
  EXPECT_FALSE(read.tornTail);
}

TEST(Listing, ReportsLinksAsLinksWithoutFollowing) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  TempDir dir;
  fs::create_directory(dir / "folder");
  writeFile(dir / "file.txt", "x");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  fs::create_symlink(dir / "file.txt", dir / "file-link");
  // The target does not exist, so a listing that followed links could not classify this entry.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  std::map<std::string, EntryKind> kinds;
  for (const auto& e : listDirectory(dir.path())) kinds[e.name] = e.kind;
  EXPECT_EQ(kinds.at("folder"), EntryKind::directory);
  EXPECT_EQ(kinds.at("file.txt"), EntryKind::file);
  EXPECT_EQ(kinds.at("folder-link"), EntryKind::link);
  EXPECT_EQ(kinds.at("file-link"), EntryKind::link);
  EXPECT_EQ(kinds.at("dangling"), EntryKind::link);
  EXPECT_THROW(listDirectory(dir / "missing"), fs::filesystem_error);
}

TEST(RemoveTree, ClearsReadOnlyAndNeverFollowsLinks) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  TempDir dir;
  fs::path keep = dir / "photos";
  writeFile(keep / "a.jpg", "original");
  // Read-only as well, so that following a link would show either as a lost file or as a cleared
  // flag, which is checked after the removal.
  platform::setReadOnly(keep / "a.jpg", true);

  fs::path victim = dir / "project";
  writeFile(victim / "sel" / "record.json", "r");
  platform::setReadOnly(victim / "sel" / "record.json", true);
  // On POSIX it is the folder's write permission that governs deleting its entries, on Windows the
  // file's own flag; both are set so that each platform meets its obstacle.
  platform::setReadOnly(victim / "sel", true);
  fs::create_directory_symlink(keep, victim / "photos-link");
  fs::create_symlink(keep / "a.jpg", victim / "a-link.jpg");

  EXPECT_TRUE(removeTree(victim));
  EXPECT_FALSE(fs::exists(victim));
  EXPECT_EQ(readFileBytes(keep / "a.jpg"), "original");
  EXPECT_TRUE(platform::isReadOnly(keep / "a.jpg"));
  // Removing what is already gone returns false and does not throw.
  EXPECT_FALSE(removeTree(victim));

  // A link given directly is removed itself.
  fs::create_directory_symlink(keep, dir / "link-to-photos");
  EXPECT_TRUE(removeTree(dir / "link-to-photos"));
  EXPECT_TRUE(fs::exists(keep / "a.jpg"));
  // Made writable again so that cleaning up the temporary folder does not meet a read-only file.
  platform::setReadOnly(keep / "a.jpg", false);
}

TEST(Paths, Utf8RoundTrip) {
  // Holds two-byte and four-byte UTF-8 sequences; the latter need a surrogate pair where paths are
  // UTF-16.
  const std::string name = "Fotos \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80";
  EXPECT_EQ(pathToUtf8(utf8ToPath(name)), name);
  TempDir dir;
  writeFile(dir.path() / utf8ToPath(name), "x");
  EXPECT_EQ(listDirectory(dir.path()).at(0).name, name);
}

}  // namespace
}  // namespace sorvia
