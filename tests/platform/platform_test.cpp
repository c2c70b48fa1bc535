/*
 * Checks the platform layer against the running system: the file system contract, read-only and
 * hidden flags, volumes, processors, memory, child processes and the instance lock. The file
 * system tests call the native implementation and look at the outcome through a second route, such
 * as std::filesystem or a fresh handle, and compare failures as error codes so that one
 * expectation serves each system. Choices that depend on a registry or a mount table are tested on
 * made-up data passed in as arguments. Where a system lacks a feature, the test is skipped with
 * its reason or built on the other system only.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <malloc.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "core/util/files.h"
#include "platform/child_process.h"
#ifndef _WIN32
#include "platform/posix/mount_table.h"
#endif
#include "platform/file_system.h"
#include "platform/system_theme.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

using platform::EntryKind;
using platform::OpenMode;
using test::TempDir;
using test::writeFile;

#ifdef _WIN32
// Where this is true a leading dot alone does not make an entry hidden; where it is false the dot
// is all that counts.
constexpr bool kHiddenByAttribute = true;
#else
constexpr bool kHiddenByAttribute = false;
#endif

// The platform's own file system, whatever a test elsewhere has put in place.
class FileSystemContract : public ::testing::Test {
 protected:
  platform::FileSystem& files = platform::nativeFileSystem();
  TempDir dir;

  std::string contentOf(const fs::path& file) {
    auto handle = files.open(file, OpenMode::read);
    std::string out(handle->status().size, '\0');
    // Cut to what was really read, so that a short read shows up as a shorter text and not as
    // trailing zeros.
    out.resize(handle->readAt(0, out.data(), out.size()));
    return out;
  }
};

// The generic code a call fails with; "none" when it does not fail.
std::error_code failureOf(const std::function<void()>& call) {
  // Only filesystem_error is turned into a code. Another exception passes through and fails the
  // test, which also pins down the type that the file calls throw.
  try {
    call();
  } catch (const fs::filesystem_error& e) {
    return e.code();
  }
  return {};
}

TEST_F(FileSystemContract, MissingEntriesGiveNoSuchFileOrNothing) {
  writeFile(dir / "file", "x");
  // The last path goes through a plain file, which systems report as "not a directory". For status
  // that counts as missing too: an empty answer and no exception.
  for (const fs::path& missing : {dir / "missing", dir / "missing" / "child", dir / "file" / "child"}) {
    EXPECT_FALSE(files.status(missing)) << missing;
    EXPECT_FALSE(files.status(missing, true)) << missing;
  }
  // Held as an error_code, so the comparison below needs the generic category as well as the
  // value. Comparing with a bare std::errc, as other tests do, also accepts a system code that
  // maps to it.
  const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
  const struct {
    const char* call;
    std::function<void()> run;
  } cases[] = {
      {"open for reading", [&] { files.open(dir / "missing", OpenMode::read); }},
      {"open for reading and writing", [&] { files.open(dir / "missing", OpenMode::readWrite); }},
      {"create in a missing folder", [&] { files.open(dir / "missing" / "new", OpenMode::createNew); }},
      {"list", [&] { files.list(dir / "missing"); }},
      {"create a folder in a missing one", [&] { files.createDirectory(dir / "missing" / "sub"); }},
      {"remove a file", [&] { files.removeFile(dir / "missing"); }},
      {"remove a folder", [&] { files.removeDirectory(dir / "missing"); }},
      {"rename", [&] { files.rename(dir / "missing", dir / "other"); }},
      {"rename without replacing", [&] { files.renameNoReplace(dir / "missing", dir / "other"); }},
      {"resolve", [&] { files.canonical(dir / "missing"); }},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.run), missing) << c.call;
  // A file in place of the folder has to be told apart from a missing one.
  EXPECT_EQ(failureOf([&] { files.list(dir / "file"); }), std::errc::not_a_directory);
}

TEST_F(FileSystemContract, CreateNewRefusesEveryTakenName) {
  writeFile(dir / "file", "kept");
  fs::create_directory(dir / "folder");
  std::vector<const char*> names = {"file", "folder"};
  // Without symbolic links only the dangling case is dropped; the file and the folder are still
  // checked.
  const bool links = !test::noSymbolicLinksHere();
  if (links) {
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    names.push_back("dangling");
  }
  for (const char* name : names) {
    EXPECT_EQ(failureOf([&] { files.open(dir / name, OpenMode::createNew); }), std::errc::file_exists) << name;
  }
  EXPECT_EQ(contentOf(dir / "file"), "kept");
  // Creating through the dangling link would have made its target, so the absence of "nowhere"
  // shows that the link itself counted as the taken name.
  EXPECT_FALSE(fs::exists(dir / "nowhere")) << "the link was followed";
  EXPECT_EQ(failureOf([&] { files.createDirectory(dir / "file"); }), std::errc::file_exists);
  EXPECT_EQ(failureOf([&] { files.createDirectory(dir / "folder"); }), std::errc::file_exists);
}

TEST_F(FileSystemContract, RenameNoReplaceNeverReplacesAFileOrAFolder) {
  const struct {
    const char* from;
    // The plain POSIX rename would succeed for a file onto a file and for a folder onto an empty
    // folder, and would fail with other codes for the two mixed pairs. Here each of the four has
    // to give file_exists.
    const char* to;
  } cases[] = {{"file", "other-file"}, {"file", "empty-folder"}, {"folder", "empty-folder"}, {"folder", "other-file"}};
  for (const auto& c : cases) {
    // A fresh tree for each pair, so that a rename that wrongly succeeds cannot disturb the next
    // one.
    TempDir here;
    writeFile(here / "file", "moved");
    writeFile(here / "folder" / "inside", "x");
    writeFile(here / "other-file", "kept");
    fs::create_directory(here / "empty-folder");
    EXPECT_EQ(failureOf([&] { files.renameNoReplace(here / c.from, here / c.to); }), std::errc::file_exists)
        << c.from << " onto " << c.to;
    EXPECT_TRUE(fs::exists(here / c.from)) << c.from << " onto " << c.to;
    EXPECT_EQ(contentOf(here / "other-file"), "kept");
    EXPECT_TRUE(fs::is_empty(here / "empty-folder"));
  }
  writeFile(dir / "file", "moved");
  files.renameNoReplace(dir / "file", dir / "free");
  EXPECT_EQ(contentOf(dir / "free"), "moved");
  // The old name has to be gone, or a copy would pass for a rename.
  EXPECT_FALSE(files.status(dir / "file"));
  // The plain rename replaces a file.
  writeFile(dir / "target", "old");
  files.rename(dir / "free", dir / "target");
  EXPECT_EQ(contentOf(dir / "target"), "moved");
}

TEST_F(FileSystemContract, LinksAreNotFollowedUnlessAsked) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  writeFile(dir / "folder" / "inside", "x");
  writeFile(dir / "file", "content");
  fs::create_symlink(dir / "file", dir / "file-link");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  EXPECT_EQ(failureOf([&] { files.open(dir / "file-link", OpenMode::read); }), std::errc::too_many_symbolic_link_levels);
  // Replace empties what it opens, so the link must be refused before anything is truncated; the
  // content check that follows would catch a late refusal.
  EXPECT_EQ(failureOf([&] { files.open(dir / "file-link", OpenMode::replace); }), std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(contentOf(dir / "file"), "content") << "opening the link emptied its target";
  // POSIX lets a folder be opened for reading, so the refusal has to be made on purpose and not
  // left to the open call.
  EXPECT_EQ(failureOf([&] { files.open(dir / "folder", OpenMode::read); }), std::errc::is_a_directory);
  {
    auto followed = files.open(dir / "file-link", OpenMode::read, /*followLinks=*/true);
    EXPECT_EQ(followed->status().kind, EntryKind::file);
  }

  const struct {
    const char* name;
    EntryKind itself;
    // Empty when following the link leads nowhere, which status reports in the same way as a
    // missing entry.
    std::optional<EntryKind> followed;
  } cases[] = {
      {"file-link", EntryKind::link, EntryKind::file},
      {"folder-link", EntryKind::link, EntryKind::directory},
      {"dangling", EntryKind::link, std::nullopt},
  };
  std::map<std::string, EntryKind> listed;
  // The listing has to name a link as a link, just as status does when not told to follow it.
  // Otherwise a walk down the tree could leave it through a folder link.
  for (const auto& entry : files.list(dir.path())) listed[entry.name] = entry.kind;
  for (const auto& c : cases) {
    EXPECT_EQ(files.status(dir / c.name)->kind, c.itself) << c.name;
    const auto followed = files.status(dir / c.name, true);
    EXPECT_EQ(followed ? std::optional(followed->kind) : std::nullopt, c.followed) << c.name;
    EXPECT_EQ(listed.at(c.name), c.itself) << c.name;
  }
  // A folder reached through a link lists what the folder holds.
  ASSERT_EQ(files.list(dir / "folder-link").size(), 1u);

  // Removing a link leaves what it leads to.
  files.removeFile(dir / "folder-link");
  files.removeFile(dir / "file-link");
  // Had the removal followed the links, the folder or the file behind them would be gone.
  EXPECT_TRUE(fs::exists(dir / "folder" / "inside"));
  EXPECT_EQ(contentOf(dir / "file"), "content");
}

TEST_F(FileSystemContract, PositionalReadsAndWritesLeaveThePositionAlone) {
  auto file = files.open(dir / "data", OpenMode::createNew);
  file->write("abc", 3);
  file->writeAt(6, "xyz", 3);  // the gap reads as zeros
  file->write("def", 3);       // goes on from the position, which writeAt left at 3
  file->close();
  // Bytes 0 to 2 come from the first write, 3 to 5 from the second, which fills the gap, and 6 to
  // 8 from writeAt.
  EXPECT_EQ(contentOf(dir / "data"), std::string("abcdefxyz"));

  auto reader = files.open(dir / "data", OpenMode::readWrite);
  char buffer[16] = {};
  EXPECT_EQ(reader->readAt(3, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "def");
  EXPECT_EQ(reader->read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ab") << "readAt moved the position";
  // The file is 9 bytes long, so reading at 9 gives 0 and reading at 7 gives the 2 bytes that are
  // left. Neither is an error.
  EXPECT_EQ(reader->readAt(9, buffer, sizeof buffer), 0u);
  EXPECT_EQ(reader->readAt(7, buffer, sizeof buffer), 2u);
  // Writing at 12 leaves bytes 9 to 11 unwritten; they read as zeros and the size becomes 13.
  reader->writeAt(12, "!", 1);
  EXPECT_EQ(reader->status().size, 13u);
  EXPECT_EQ(reader->readAt(9, buffer, 4), 4u);
  // The length is given because a literal read as a C string would end at its first zero byte.
  EXPECT_EQ(std::string(buffer, 4), std::string("\0\0\0!", 4));
  reader->truncate(2);
  EXPECT_EQ(reader->status().size, 2u);
}

TEST_F(FileSystemContract, AppendCreatesAndAlwaysWritesAtTheEnd) {
  {
    auto journal = files.open(dir / "journal", OpenMode::append);
    journal->write("one\n", 4);
    char first = 0;
    // An append handle can be read as well, and the read must not move the place where the next
    // line lands.
    EXPECT_EQ(journal->readAt(0, &first, 1), 1u);
    journal->write("two\n", 4);
    journal->sync();
  }
  // A second opening has to start behind the 8 bytes already there and not at 0.
  auto again = files.open(dir / "journal", OpenMode::append);
  again->write("three\n", 6);
  again->close();
  EXPECT_EQ(contentOf(dir / "journal"), "one\ntwo\nthree\n");

  // Replace empties what was there.
  auto replaced = files.open(dir / "journal", OpenMode::replace);
  replaced->write("new", 3);
  replaced->close();
  EXPECT_EQ(contentOf(dir / "journal"), "new");
}

TEST_F(FileSystemContract, IdentityIsTheFileNotTheName) {
  writeFile(dir / "original", "same bytes");
  fs::create_hard_link(dir / "original", dir / "hard-link");
  // The copy has the same bytes and still must differ, so identity cannot be drawn from size or
  // content.
  fs::copy_file(dir / "original", dir / "copy");
  fs::create_directory(dir / "folder");

  // Dereferences the status without a check, so it may only be asked about names that exist.
  const auto identity = [&](const char* name, bool follow = false) { return files.status(dir / name, follow)->identity; };
  EXPECT_EQ(identity("hard-link"), identity("original"));
  EXPECT_NE(identity("copy"), identity("original"));
  if (!test::noSymbolicLinksHere()) {
    fs::create_directory_symlink(dir / "folder", dir / "folder-link");
    EXPECT_EQ(identity("folder-link", true), identity("folder"));
    EXPECT_NE(identity("folder-link"), identity("folder"));
  }
  // An open handle and a path have to give the same identity, so that a caller can tell whether a
  // name still leads to the file it holds.
  EXPECT_EQ(files.open(dir / "hard-link", OpenMode::read)->status().identity, identity("original"));
}

TEST_F(FileSystemContract, FoldersRemoveOnlyWhenEmpty) {
  writeFile(dir / "folder" / "inside", "x");
  // A folder with something in it must be refused and left whole, never emptied on the way.
  EXPECT_EQ(failureOf([&] { files.removeDirectory(dir / "folder"); }), std::errc::directory_not_empty);
  files.removeFile(dir / "folder" / "inside");
  files.syncDirectory(dir / "folder");
  files.removeDirectory(dir / "folder");
  EXPECT_FALSE(files.status(dir / "folder"));
}

// Windows keeps a removed file's name until its last handle closes unless told otherwise; the
// name would then still be listed and its folder could not be removed.
TEST_F(FileSystemContract, AFileStillOpenCanBeRenamedAndRemovedAndItsFolderWithIt) {
  writeFile(dir / "folder" / "held", "content");
  auto held = files.open(dir / "folder" / "held", OpenMode::read);
  auto writer = files.open(dir / "folder" / "held", OpenMode::readWrite);
  files.rename(dir / "folder" / "held", dir / "folder" / "moved");
  files.removeFile(dir / "folder" / "moved");
  EXPECT_FALSE(files.status(dir / "folder" / "moved"));
  EXPECT_TRUE(files.list(dir / "folder").empty());
  // Taking the name again while the old file is still held shows that it is really free, not
  // merely missing from the listing.
  files.open(dir / "folder" / "moved", OpenMode::createNew)->close();
  files.removeFile(dir / "folder" / "moved");
  files.removeDirectory(dir / "folder");
  EXPECT_FALSE(files.status(dir / "folder"));
  char buffer[16];
  // The string is built only after its arguments are evaluated, so buffer already holds the bytes
  // that readAt counted.
  EXPECT_EQ(std::string(buffer, held->readAt(0, buffer, sizeof buffer)), "content") << "the content went with the name";
  // Both handles still reach the same nameless file, so the reader sees the one changed letter.
  writer->writeAt(0, "C", 1);
  EXPECT_EQ(std::string(buffer, held->readAt(0, buffer, sizeof buffer)), "Content");
}

// A store's replace renames over a file that a reader may hold open (an archive being read, a
// record being checked); Windows refuses a plain rename over it unless told otherwise.
TEST_F(FileSystemContract, ARenameReplacesAFileStillOpenWhoseHoldersKeepTheOldContent) {
  const struct {
    const char* what;
    OpenMode mode;
    bool sourceHeld;
  } cases[] = {
      {"held for reading", OpenMode::read, false},
      {"held for writing", OpenMode::readWrite, false},
      {"held, and the source held too", OpenMode::read, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    writeFile(here / "folder" / "target", "old");
    writeFile(here / "folder" / "target.tmp", "new");
    auto held = files.open(here / "folder" / "target", c.mode);
    // The null handle stands for a source nobody holds. Otherwise the handle stays open across the
    // rename, which then has to move a file that is in use.
    auto source = c.sourceHeld ? files.open(here / "folder" / "target.tmp", OpenMode::read) : nullptr;
    files.rename(here / "folder" / "target.tmp", here / "folder" / "target");
    EXPECT_EQ(contentOf(here / "folder" / "target"), "new");
    ASSERT_EQ(files.list(here / "folder").size(), 1u);
    EXPECT_EQ(files.list(here / "folder")[0].name, "target");
    char buffer[16];
    // The holder keeps the old file, while contentOf, which opens the name anew, got the new one.
    EXPECT_EQ(std::string(buffer, held->readAt(0, buffer, sizeof buffer)), "old");
    // Nothing of the old file is left in the folder, which can go while the file is held.
    files.removeFile(here / "folder" / "target");
    files.removeDirectory(here / "folder");
    EXPECT_EQ(std::string(buffer, held->readAt(0, buffer, sizeof buffer)), "old");
  }
}

// Deeper than the 260 characters that Windows' file calls take in a path's usual form.
TEST_F(FileSystemContract, PathsBeyondTheOldWindowsLimitWork) {
  std::vector<fs::path> folders{dir.path()};
  // Each round adds 51 characters, a separator and a name of 50. From a start of 20 that is 71,
  // 122, 173, 224, 275 and 326, so six folders are made. Each name stays well within the limit for
  // a single one; only the whole path is too long.
  while (folders.back().native().size() <= 300) {
    folders.push_back(folders.back() / std::string(50, static_cast<char>('a' + folders.size())));
    files.createDirectory(folders.back());
  }
  const fs::path deep = folders.back();
  {
    // The steps by which a record is stored safely: write under a temporary name, sync, close,
    // then rename. Each of them has to cope with the long path, since one that does not would
    // break the chain.
    auto record = files.open(deep / "record.json.tmp", OpenMode::createNew);
    record->write("{}", 2);
    record->sync();
    record->close();
  }
  files.syncDirectory(deep);
  files.renameNoReplace(deep / "record.json.tmp", deep / "record.json");
  EXPECT_EQ(contentOf(deep / "record.json"), "{}");
  ASSERT_EQ(files.list(deep).size(), 1u);
  EXPECT_EQ(files.list(deep)[0].name, "record.json");
  files.setReadOnly(deep / "record.json", true);
  EXPECT_TRUE(files.status(deep / "record.json")->readOnly);
  // Cleared again because Windows' ordinary delete refuses a read-only file, and the record is
  // removed below.
  files.setReadOnly(deep / "record.json", false);
  EXPECT_TRUE(files.freeSpace(deep).has_value());
  EXPECT_EQ(files.canonical(deep / "record.json").filename(), "record.json");
  files.removeFile(deep / "record.json");
  // Goes from the deepest folder up, as only empty ones can be removed, and stops before the first
  // entry, which is the temporary directory itself.
  for (auto folder = folders.rbegin(); folder + 1 != folders.rend(); ++folder) files.removeDirectory(*folder);
  EXPECT_TRUE(files.list(dir.path()).empty());
}

// Entries the application hides are named with a leading dot; Windows hides them by an
// attribute as well, which a listing and a status read back.
TEST_F(FileSystemContract, HiddenFollowsTheAttributeWhereThereIsOneAndTheNameElsewhere) {
  const struct {
    const char* name;
    bool folder;
  } cases[] = {
      {".tervane_undone", true},
      {".tervane_arrangement.json", false},
      {"Album", true},
      {"sheet_index.csv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    if (c.folder) {
      files.createDirectory(path);
    } else {
      test::writeFile(path, "{}");
    }
    const bool dotted = c.name[0] == '.';
    // For a dotted name the three checks give true, true, true where the name decides, and false,
    // true, false where the attribute does. For "Album" they are false throughout.
    EXPECT_EQ(files.status(path)->hidden, dotted && !kHiddenByAttribute);
    files.setHidden(path, dotted);
    EXPECT_EQ(files.status(path)->hidden, dotted);
    files.setHidden(path, false);
    EXPECT_EQ(files.status(path)->hidden, dotted && !kHiddenByAttribute);
    // A file's other attributes stay as they were.
    if (!c.folder) {
      files.setReadOnly(path, true);
      // On Windows hidden and read-only are bits of one attribute value, so setting one by
      // overwriting the value would lose the other.
      files.setHidden(path, true);
      EXPECT_TRUE(files.status(path)->readOnly);
      files.setReadOnly(path, false);
    }
  }
  // A missing entry is an error even where hiding has no attribute to set.
  EXPECT_THROW(files.setHidden(dir / ".missing", true), fs::filesystem_error);
}

TEST(Platform, ReadOnlyRoundTrip) {
  TempDir dir;
  auto file = test::writeFile(dir / "r.json", "x");
  EXPECT_FALSE(platform::isReadOnly(file));
  platform::setReadOnly(file, true);
  EXPECT_TRUE(platform::isReadOnly(file));
  platform::setReadOnly(file, false);
  EXPECT_FALSE(platform::isReadOnly(file));
  EXPECT_THROW(platform::setReadOnly(dir / "missing", true), std::filesystem::filesystem_error);
}

// A fresh Windows account (and a fresh Wine prefix) has no Personalize key until the theme is
// first changed: the watch sits above it, or it would never see the key come (or go).
TEST(SystemTheme, TheWatchArmsTheNearestKeyAboveTheSettingsThatExists) {
  const std::string personalize = platform::kPersonalizeKey;
  // The expected answer even when the settings key exists, because its coming and going is seen
  // from the key above it.
  const std::string themes = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes";
  const std::string version = "Software\\Microsoft\\Windows\\CurrentVersion";
  const struct {
    const char* what;
    std::vector<std::string> existing;
    std::string expected;
  } cases[] = {
      {"the key exists", {personalize, themes, version, "Software"}, themes},
      {"only its parent", {themes, version, "Software"}, themes},
      {"two levels missing", {version, "Software"}, version},
      {"nothing below the root", {}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const std::string watched = platform::registryWatchKey(personalize, [&](const std::string& key) {
      // Records each key the search asks about, so that the check below can see where the walk
      // upwards stopped.
      asked.push_back(key);
      return std::find(c.existing.begin(), c.existing.end(), key) != c.existing.end();
    });
    EXPECT_EQ(watched, c.expected) << c.what;
    // The root is never asked: it always exists.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string()), 0) << c.what;
  }
}

TEST(Platform, FreeSpaceHostNameProcessorsEnvironment) {
  TempDir dir;
  auto free = platform::freeSpaceBytes(dir.path());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  // A file serves as well as a folder for finding the volume, but a missing path gives no value,
  // even when a folder above it exists.
  EXPECT_TRUE(platform::freeSpaceBytes(test::writeFile(dir / "file", "x")).has_value());
  EXPECT_FALSE(platform::freeSpaceBytes(dir / "missing").has_value());
  EXPECT_FALSE(platform::freeSpaceBytes(dir / "missing" / "deeper").has_value());
  EXPECT_FALSE(platform::hostName().empty());
  EXPECT_GE(platform::logicalProcessorCount(), 1u);
#ifdef _WIN32
  // The C runtime removes a variable set to the empty text, so only a value is checked here.
  _putenv_s("SORVIA_EMPTY_VAR", "set");
  EXPECT_EQ(platform::environmentVariable("SORVIA_EMPTY_VAR"), std::optional<std::string>("set"));
  _putenv_s("SORVIA_EMPTY_VAR", "");
#else
  setenv("SORVIA_EMPTY_VAR", "", 1);
  // Set to the empty text and not set at all are different answers; after unsetenv the value has
  // to be absent, not empty.
  EXPECT_EQ(platform::environmentVariable("SORVIA_EMPTY_VAR"), std::optional<std::string>(""));
  unsetenv("SORVIA_EMPTY_VAR");
#endif
  EXPECT_FALSE(platform::environmentVariable("SORVIA_EMPTY_VAR").has_value());
}

TEST(Platform, NetworkVolumesAreToldFromLocalOnes) {
  TempDir dir;
  EXPECT_FALSE(platform::isOnNetworkVolume(dir.path()));
  // The path need not exist to be judged. Both checks assume that the temporary directory lies on
  // a local disk.
  EXPECT_FALSE(platform::isOnNetworkVolume(dir / "missing" / "photo.jpg"));
#ifdef _WIN32
  // One share written in three ways: with backslashes, with forward slashes and with the long-path
  // prefix.
  for (const char* shared : {R"(\\server\share\a.jpg)", "//server/share/a.jpg", R"(\\?\UNC\server\share\a.jpg)"}) {
    EXPECT_TRUE(platform::isOnNetworkVolume(std::filesystem::path(shared))) << shared;
  }
#endif
}

#ifndef _WIN32
TEST(Platform, TheDeepestMountDecidesWhetherAPathIsOnTheNetwork) {
  // In the layout of /proc/self/mountinfo. The fields before the lone "-" vary in number (the
  // first line has "shared:1", the third none), so the file system type has to be found from the
  // dash. "\040" is an octal escape for a space in the mount point.
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 22 0:40 / /mnt/studio rw,relatime shared:9 - nfs4 nas:/photos rw,vers=4.2\n"
      "31 30 8:2 / /mnt/studio/local rw - ext4 /dev/sdb1 rw\n"
      "32 22 0:41 / /media/Ann\\040Share rw - cifs //nas/ann rw\n"
      "33 22 0:42 / /home/ann/remote rw - fuse.sshfs ann@host: rw\n"
      "34 22 0:43 / /srv rw - tmpfs tmpfs rw\n"
      "35 22 0:44 / /srv rw - nfs nas:/srv rw\n";
  const struct {
    const char* path;
    bool network;
  } cases[] = {
      {"/home/ann/a.jpg", false},
      {"/mnt/studio/2024/a.jpg", true},
      {"/mnt/studio", true},
      {"/mnt/studio/local/a.jpg", false},
      {"/mnt/studiolocal/a.jpg", false},
      {"/mnt/studio/../a.jpg", false},
      {"/media/Ann Share/a.jpg", true},
      {"/media/Ann/a.jpg", false},
      {"/home/ann/remote/a.jpg", true},
      {"/srv/a.jpg", true},  // mounted over the tmpfs
  };
  // The longest mount point that matches whole path parts decides: /mnt/studio/local is ext4
  // inside an nfs4 mount, and /mnt/studiolocal falls back to "/". The ".." is resolved first, so
  // that path ends up in /mnt. Of the two mounts on /srv the later line hides the earlier.
  for (const auto& c : cases) EXPECT_EQ(platform::onNetworkMount(table, c.path), c.network) << c.path;
}
#endif

#ifndef _WIN32
// Workers are sized from this count: pinned to one processor (as taskset or a container's CPU
// set does), the process must not count the machine's.
TEST(Platform, ProcessorCountFollowsAffinity) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // The processor the thread is running on is surely one it may use, which processor 0 need not be
  // inside a container.
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = platform::logicalProcessorCount();
  // The old mask is put back before the count is checked, so that later tests in this process do
  // not stay on one processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(platform::logicalProcessorCount(), static_cast<unsigned>(CPU_COUNT(&before)));
}

// A photo's blocks of megabytes come from the heap and stay there when freed, for the next
// photo to take without faulting every page in again.
TEST(Platform, FreedBlocksOfMegabytesStayWithTheProcess) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's allocator keeps a heap of its own";
#endif
  // Has to come before the block is taken. By default glibc's malloc may map a block this large on
  // its own and return it to the system as soon as it is freed.
  platform::retainFreedMemory();
  constexpr std::size_t kBlock = 8 << 20;
  const struct mallinfo2 before = mallinfo2();
  struct mallinfo2 during {};
  {
    // 8 MiB, taken and freed within this scope so that the snapshots show the heap before, during
    // and after.
    std::vector<char> block(kBlock, 1);
    during = mallinfo2();
  }
  const struct mallinfo2 after = mallinfo2();
  // hblkhd counts the bytes in separately mapped blocks, so an unchanged value means the block
  // came from the heap. The heap's size, arena, must not shrink once it is freed, and fordblks,
  // the free bytes kept, must cover its 8,388,608 bytes.
  EXPECT_EQ(during.hblkhd, before.hblkhd) << "mapped apart";
  EXPECT_EQ(after.arena, during.arena) << "handed back";
  EXPECT_GE(after.fordblks, kBlock);
}
#endif

// The system's shell, and its commands that print a line, exit with 3, and run until ended.
struct ShellCommands {
  // Has to be a full path, since starting a relative one is refused.
  fs::path shell;
  std::vector<std::string> printReady, exitThree, runForever, printBoth;
};

ShellCommands shellCommands() {
#ifdef _WIN32
  const fs::path cmd = utf8ToPath(platform::environmentVariable("ComSpec").value_or("C:\\windows\\system32\\cmd.exe"));
  // The loop counts from 0 to 1 in steps of 0 and so never ends.
  return {cmd, {"/c", "echo ready"}, {"/c", "exit 3"}, {"/c", "for /l %i in (0,0,1) do rem"},
          {"/c", "echo out& echo err 1>&2"}};
#else
  // With exec the sleep takes the shell's place, so a kill ends the sleep itself and leaves no
  // orphan behind.
  return {"/bin/sh", {"-c", "echo ready"}, {"-c", "exit 3"}, {"-c", "exec sleep 1000"},
          {"-c", "echo out; echo err >&2"}};
#endif
}

TEST(ChildProcess, GivesItsOutputAndExitCodeAndEndsWhenKilled) {
  const ShellCommands sh = shellCommands();
  auto printer = platform::ChildProcess::start(sh.shell, sh.printReady);
  std::string out;
  char buffer[64];
  // Reads until the output ends, which shows as 0 bytes, and only then waits. A child with more
  // output than the pipe holds would block if it were waited for first.
  for (std::size_t n; (n = printer->readOutput(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  // Only the word is compared, as the line ending differs between the systems.
  EXPECT_EQ(out.substr(0, 5), "ready");
  EXPECT_EQ(printer->wait(), 0);
  EXPECT_EQ(platform::ChildProcess::start(sh.shell, sh.exitThree)->wait(), 3);

  auto forever = platform::ChildProcess::start(sh.shell, sh.runForever, /*endsWithCaller=*/true);
  forever->kill();
  EXPECT_EQ(forever->wait(), platform::ChildProcess::kKilled);
  EXPECT_EQ(forever->wait(), platform::ChildProcess::kKilled) << "a second wait gives the same answer";
  // There is no search along PATH: a program that is not given by its full path is an exception,
  // not an exit code.
  EXPECT_THROW(platform::ChildProcess::start("relative/program", {}), std::runtime_error);
}

TEST(ChildProcess, StandardErrorJoinsTheOutputOnlyWhenAsked) {
  const ShellCommands sh = shellCommands();
  for (const bool withErrors : {false, true}) {
    SCOPED_TRACE(withErrors ? "with errors" : "output alone");
    auto child = platform::ChildProcess::start(sh.shell, sh.printBoth, /*endsWithCaller=*/false, withErrors);
    std::string out;
    char buffer[64];
    for (std::size_t n; (n = child->readOutput(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    EXPECT_EQ(child->wait(), 0);
    EXPECT_NE(out.find("out"), std::string::npos) << out;
    // Holds in both directions: the error text has to be there when asked for, and must not leak
    // into the output when it is not.
    EXPECT_EQ(out.find("err") != std::string::npos, withErrors) << out;
  }
}

#ifdef _WIN32
TEST(Platform, StartDetachedPassesArgumentsWithoutAShell) {
  GTEST_SKIP() << "drives /bin/sh; the Windows command line is checked by tests_platform_win32";
}
TEST(Platform, RunAndWaitGivesTheExitCode) { GTEST_SKIP() << "drives /bin/sh; tests_platform_win32 runs cmd.exe"; }
TEST(Platform, InstanceLockIsExclusiveAcrossProcesses) {
  GTEST_SKIP() << "forks the test process; tests_platform_win32 checks the lock between two handles";
}
#else

TEST(Platform, StartDetachedPassesArgumentsWithoutAShell) {
  TempDir dir;
  fs::path out = dir / "out.txt";
  // The argument would run a command if a shell saw it.
  std::string tricky = "a b; touch " + (dir / "pwned").string() + " $HOME";
  // The second file comes once the first is written whole.
  const fs::path written = dir / "written";
  // After the script, "sh" becomes $0 and the next three become $1 to $3. printf '%s' adds no
  // newline, so the file can be compared byte for byte, and "&&" creates the marker only once the
  // text was written.
  platform::startDetached("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\" && : > \"$3\"", "sh", tricky, out.string(),
                                      written.string()});
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // for a slow shared machine
  // A detached process leaves nothing to wait on, so the marker file is polled for. The loop ends
  // as soon as it appears, and the 60 seconds are spent only on failure.
  while (!fs::exists(written) && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(written)) << "the detached shell never wrote";
  // "$HOME" has to arrive unexpanded and the semicolon as plain text.
  EXPECT_EQ(readFileBytes(out), tricky);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_THROW(platform::startDetached("relative/program", {}), std::runtime_error);
  // A program that cannot be started has to be reported to the caller, even though nobody waits
  // for a detached process.
  EXPECT_THROW(platform::startDetached("/nonexistent/program", {}), std::runtime_error);
}

TEST(Platform, RunAndWaitGivesTheExitCode) {
  EXPECT_EQ(platform::runAndWait("/bin/sh", {"-c", "exit 3", "sh"}), 3);
  // The shell kills itself, so there is no exit code. The answer is -1, which cannot be mistaken
  // for one, as those run from 0 to 255.
  EXPECT_EQ(platform::runAndWait("/bin/sh", {"-c", "kill -9 $$"}), -1);
  EXPECT_THROW(platform::runAndWait("sh", {}), std::system_error);
  EXPECT_THROW(platform::runAndWait("/nonexistent/program", {}), std::system_error);
}

TEST(Platform, InstanceLockIsExclusiveAcrossProcesses) {
  TempDir dir;
  auto lock = platform::InstanceLock::tryAcquire(dir / "data");
  ASSERT_NE(lock, nullptr);
  pid_t child = fork();
  if (child == 0) {
    auto other = platform::InstanceLock::tryAcquire(dir / "data");
    // The verdict travels as the exit status, because a failed expectation in the child would not
    // reach the parent. _exit runs no destructors, so the child's copy of dir does not delete the
    // folder the parent is using.
    _exit(other == nullptr ? 0 : 1);
  }
  int status = 0;
  // Waiting first also makes sure that the child is gone, along with whatever it inherited at the
  // fork, before the lock is released and taken again.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process took the lock";
  lock.reset();
  EXPECT_NE(platform::InstanceLock::tryAcquire(dir / "data"), nullptr);
}
#endif

}  // namespace
}  // namespace sorvia
