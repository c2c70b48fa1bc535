/*
 * Checks how a folder path is cleaned up and handed to the file manager. The path is normalised,
 * the folder must exist, and only then does a launcher function receive it; for a package file the
 * same is done with its parent folder. The tests pass in launchers that record the folder or
 * throw, so no window opens. An empty result means the launcher ran without an error, and a text
 * is the message for the user.
 */
#include "core/project/folder_opener.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

TEST(NormalizeFolderPath, BothStyles) {
  // The style is an argument, so both sets of rules are checked on every platform. In the second
  // row the doubled separator collapses, Day 1\.. cancels out and the last separator goes, which
  // leaves C:\Photos\Day 2. A root keeps its separator.
  struct Case {
    PathStyle style;
    const char* in;
    const char* folder;
    const char* packageFolder;  // of in + "album.qvet"
  };
  const Case cases[] = {
      {PathStyle::windows, "C:/Photos/./Day 1/", "C:\\Photos\\Day 1", "C:\\Photos\\Day 1"},
      {PathStyle::windows, "C:\\Photos\\\\Day 1\\..\\Day 2\\", "C:\\Photos\\Day 2", "C:\\Photos\\Day 2"},
      {PathStyle::windows, "C:/", "C:\\", "C:\\"},
      {PathStyle::posix, "/photos/./day 1/", "/photos/day 1", "/photos/day 1"},
      {PathStyle::posix, "/photos//day 1/../day 2/", "/photos/day 2", "/photos/day 2"},
      {PathStyle::posix, "/", "/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalizeFolderPath(c.in, c.style), c.folder);
    // Each input ends in a separator, so the file name can simply be appended.
    EXPECT_EQ(packageFolderFor(std::string(c.in) + "album.qvet", c.style), c.packageFolder);
  }
}

class FolderOpenerTest : public ::testing::Test {
 protected:
  FolderLauncher recorder() {
    // The launcher holds the fixture's this pointer and must not be used after the test ends.
    return [this](const std::string& folder) { started_.push_back(folder); };
  }

  test::TempDir tmp_;
  std::vector<std::string> started_;
};

TEST_F(FolderOpenerTest, StartsTheFileManagerOnTheNormalisedFolder) {
  fs::create_directories(tmp_ / "Day 1");
  const std::string folder = pathToUtf8(tmp_ / "Day 1");
  EXPECT_EQ(openFolderInExplorer(pathToUtf8(tmp_.path()) + "/./Day 1/", recorder()), std::nullopt);
  EXPECT_EQ(started_, std::vector<std::string>{folder});
}

TEST_F(FolderOpenerTest, MissingFolderIsAMessageAndStartsNothing) {
  const std::string missing = pathToUtf8(tmp_ / "gone");
  // This message names the normalised path, without the slash that was passed in.
  EXPECT_EQ(openFolderInExplorer(missing + "/", recorder()), "Folder does not exist: " + missing);
  // A path that exists but is a file counts as a missing folder.
  test::writeFile(tmp_ / "file.txt", "x");
  EXPECT_EQ(openFolderInExplorer(pathToUtf8(tmp_ / "file.txt"), recorder()),
            "Folder does not exist: " + pathToUtf8(tmp_ / "file.txt"));
  EXPECT_TRUE(started_.empty());
}

TEST_F(FolderOpenerTest, FailedStartIsAMessage) {
  const FolderLauncher failing = [](const std::string&) { throw std::runtime_error("no file manager"); };
  const std::string given = pathToUtf8(tmp_.path()) + "/.";
  // Here the path appears as it was given, with its /. still on the end, and the text of the
  // exception closes the message.
  EXPECT_EQ(openFolderInExplorer(given, failing), "Could not open Explorer for " + given + ": no file manager");

  const fs::path package = test::writeFile(tmp_ / "packages" / "album.qvet", "x");
  EXPECT_EQ(openPackageFolder(pathToUtf8(package), failing),
            "Could not open Explorer for " + pathToUtf8(tmp_ / "packages") + ": no file manager");
}

TEST_F(FolderOpenerTest, PackageFolderIsTheParentOfThePackageFile) {
  const fs::path package = test::writeFile(tmp_ / "packages" / "album.qvet", "x");
  EXPECT_EQ(openPackageFolder(pathToUtf8(tmp_.path()) + "/packages/./album.qvet", recorder()), std::nullopt);
  EXPECT_EQ(started_, std::vector<std::string>{pathToUtf8(tmp_ / "packages")});

  // Emptied so that the last check speaks only for the second call.
  started_.clear();
  removeTree(tmp_ / "packages");
  EXPECT_EQ(openPackageFolder(pathToUtf8(package), recorder()),
            "Package folder does not exist: " + pathToUtf8(tmp_ / "packages"));
  EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace sorvia
