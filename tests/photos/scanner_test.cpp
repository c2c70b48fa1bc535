/*
 * Runs PhotoScanner over real folder trees built in a temporary directory and checks the photos,
 * skip count, issues and progress it gives back. The fixture's tests put files in place, scan, and
 * compare relative paths as an ordered list, so order matters as much as content. Trouble with a
 * single entry has to come back as an issue with the rest still scanned, while a missing source
 * folder or a cancel has to end the scan with an exception. The unreadable and overlong folders
 * are built on POSIX systems only.
 */
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/photos/scanner.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "tests/support/temp_dir.h"

namespace sorvia::test {
namespace {

namespace fs = std::filesystem;

class Scanner : public ::testing::Test {
 protected:
  TempDir dir;
  // Initialised from dir, so it must stay declared after it. Tests use dir itself for things that
  // have to lie outside the scanned folder.
  fs::path photos = dir / "photos";
  // Never cleared, so a test that scans twice still holds the first run's numbers during the
  // second.
  std::vector<int> progress;

  void SetUp() override { fs::create_directories(photos); }
  ScanResult scan(std::function<bool()> cancel = {}) {
    // Without a cancel argument an empty function is handed over, which the scanner has to take as
    // "do not cancel".
    return PhotoScanner().scan(pathToUtf8(photos), {std::move(cancel), [&](int n) { progress.push_back(n); }});
  }
  // Names such as "a/1.jpg" are added with no folder made first, so this relies on writeFile
  // creating missing parents.
  void add(const std::string& relative, std::string_view bytes = "abc") {
    writeFile(photos / utf8ToPath(relative), bytes);
  }
};

std::vector<std::string> paths(const ScanResult& r) {
  std::vector<std::string> out;
  for (const auto& p : r.photos) out.push_back(p.relativeSourcePath);
  return out;
}

TEST_F(Scanner, EmptyFolder) {
  const auto r = scan();
  EXPECT_EQ(r.sourceFolder, pathToUtf8(photos));
  EXPECT_TRUE(r.photos.empty());
  EXPECT_EQ(r.skipped, 0);
  EXPECT_TRUE(r.issues.empty());
  // The closing report comes even when nothing was found, so a listener hears at least one number.
  EXPECT_EQ(progress, std::vector<int>{0});
}

TEST_F(Scanner, ProgressEvery200FilesAndAtTheEnd) {
  // Odd numbers go into the subfolder and multiples of 3 become text files: 0.txt, a/1.jpg, 2.jpg,
  // a/3.txt. That gives 300 photos and 150 skipped files, and the marks at 200 and 400 come out
  // only if both kinds and both folders share one count.
  for (int i = 0; i < 450; ++i) add((i % 2 ? "a/" : "") + std::to_string(i) + (i % 3 ? ".jpg" : ".txt"));
  const auto r = scan();
  EXPECT_EQ(progress, (std::vector<int>{200, 400, 450}));
  EXPECT_EQ(r.photos.size() + r.skipped, 450u);
}

TEST_F(Scanner, PhotosAreTakenByExtensionOnly) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  struct Case {
    const char* name;
    bool photo;
  };
  // Only what follows the last dot counts, in any case, and a name that is nothing but ".jpg" has
  // no extension at all.
  const Case cases[] = {
      {"IMG_1.JPG", true}, {"a.PnG", true}, {"b.webp", true}, {"c.jpeg", true}, {".hidden.jpg", true},
      {"archive.jpg.zip", false}, {"x.tif", false}, {"x.heic", false}, {".jpg", false}, {"x", false},
      {"x.", false}, {"jpg", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhotoScanner::isPhotoFileName(c.name), c.photo) << c.name;
    add(c.name, "not even an image");
  }
  // If links were followed, this one would add a photo twice under two names, and the folder link
  // below would bring in a file from outside the source folder.
  fs::create_symlink(photos / "IMG_1.JPG", photos / "link.jpg");
  fs::create_directories(dir / "elsewhere");
  writeFile(dir / "elsewhere/outside.jpg", "x");
  fs::create_directory_symlink(dir / "elsewhere", photos / "linked folder");

  const auto r = scan();
  EXPECT_EQ(paths(r), (std::vector<std::string>{".hidden.jpg", "IMG_1.JPG", "a.PnG", "b.webp", "c.jpeg"}));
  EXPECT_EQ(r.skipped, 7);  // links are neither photos nor skipped files
  EXPECT_EQ(progress.back(), 12);
}

TEST_F(Scanner, NestedFoldersInCodeUnitOrder) {
  add("Day 1/Ceremony/IMG_2.jpg", "12345");
  add("Day 1/IMG_0001.JPG");
  add("B.jpg");
  add("a.jpg");
  add("\xEF\xBC\xA1.jpg");      // U+FF21, above the surrogates in UTF-16
  add("\xF0\x9F\x98\x80.jpg");  // U+1F600, a surrogate pair: sorts before U+FF21 in UTF-16
  const auto r = scan();
  // Whole paths are compared, not folder by folder, so "Day 1/..." falls between "B.jpg" and
  // "a.jpg". Plain byte order would put the last two the other way round, as 0xEF is below 0xF0;
  // in UTF-16 the first unit 0xD83D is below 0xFF21.
  EXPECT_EQ(paths(r), (std::vector<std::string>{"B.jpg", "Day 1/Ceremony/IMG_2.jpg", "Day 1/IMG_0001.JPG", "a.jpg",
                                                "\xF0\x9F\x98\x80.jpg", "\xEF\xBC\xA1.jpg"}));
  const auto& nested = r.photos[1];
  EXPECT_EQ(nested.originalFilename, "IMG_2.jpg");
  EXPECT_EQ(nested.fileSize, 5);
  EXPECT_EQ(nested.photoId, photoIdForRelativePath("Day 1/Ceremony/IMG_2.jpg"));
  EXPECT_EQ(r.photos[2].photoId, "p_7c3accedeacfa825");
}

TEST(PhotoId, DependsOnTheLowerCasedPathOnly) {
  EXPECT_EQ(photoIdForRelativePath("Day 1/IMG_0001.JPG"), "p_7c3accedeacfa825");
  EXPECT_EQ(photoIdForRelativePath("day 1/img_0001.jpg"), "p_7c3accedeacfa825");
  EXPECT_EQ(photoIdForRelativePath("Day 1\\IMG_0001.JPG"), "p_7c3accedeacfa825");
  // Lower-casing has to reach beyond ASCII, or these two spellings would get different ids.
  EXPECT_EQ(photoIdForRelativePath("\xC3\x84RGER.jpg"), photoIdForRelativePath("\xC3\xA4rger.jpg"));  // Ä, ä
  EXPECT_NE(photoIdForRelativePath("a.jpg"), photoIdForRelativePath("b.jpg"));
  EXPECT_EQ(PhotoScanner::normalizeRelativePath("a\\b\\c.jpg"), "a/b/c.jpg");
}

TEST_F(Scanner, PathsThatDifferOnlyInCaseKeepTheFirstAndReportTheOthers) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows names that differ only in case are one name: the second file is the first";
#endif
  add("A/img.JPG");
  add("a/IMG.jpg");
  add("a/other.jpg");
  const auto r = scan();
  // Both paths lower-case to "a/img.jpg" and so share one id. "A" sorts before "a", which makes
  // A/img.JPG the first; a/other.jpg shows that the clash costs one file and not its folder.
  EXPECT_EQ(paths(r), (std::vector<std::string>{"A/img.JPG", "a/other.jpg"}));
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].path, pathToUtf8(photos / "a/IMG.jpg"));
  EXPECT_NE(r.issues[0].message.find("A/img.JPG"), std::string::npos);
}

TEST_F(Scanner, NameThatIsNotUtf8IsAnIssueAndTheRestIsScanned) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16, so every name reads as valid UTF-8";
#endif
  add("good.jpg");
  writeFile(photos / "Latin1 caf\xE9.jpg", "abc");
  writeFile(photos / "sub\xFF" / "inside.jpg", "abc");
  const auto r = scan();
  EXPECT_EQ(paths(r), (std::vector<std::string>{"good.jpg"}));
  // One issue for the file and one for the folder: the photo inside the badly named folder gets
  // none of its own.
  ASSERT_EQ(r.issues.size(), 2u);
  for (const auto& issue : r.issues) {
    EXPECT_EQ(issue.message, "File name is not valid UTF-8");
    // The reported path cannot be the raw bytes, since it has to be valid UTF-8 even though the
    // name is not.
    EXPECT_TRUE(isValidUtf8(issue.path)) << issue.path;
  }
}

#ifdef _WIN32
TEST_F(Scanner, UnreadableSubfolderIsAnIssueAndTheRestIsScanned) {
  GTEST_SKIP() << "Windows has no permission bits that make a folder unreadable to its owner";
}
TEST_F(Scanner, FolderThatCannotBeListedIsAnIssueAndTheRestIsScanned) {
  GTEST_SKIP() << "the chain of folders is made relative to open folders through POSIX calls";
}
#else
TEST_F(Scanner, UnreadableSubfolderIsAnIssueAndTheRestIsScanned) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  add("ok/a.jpg");
  add("locked/b.jpg");
  fs::permissions(photos / "locked", fs::perms::none);
  const auto r = scan();
  // Restored before the checks, because a failing ASSERT returns at once and would leave a folder
  // that cannot be emptied.
  fs::permissions(photos / "locked", fs::perms::owner_all);
  EXPECT_EQ(paths(r), std::vector<std::string>{"ok/a.jpg"});
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].path, pathToUtf8(photos / "locked"));
  EXPECT_FALSE(r.issues[0].message.empty());
}

// A chain of folders whose deepest member's path is longer than the system allows, so that
// listing it fails even for the superuser. Made and removed relative to open folders.
class TooDeepChain {
 public:
  explicit TooDeepChain(const fs::path& base) {
    fds_.push_back(::open(base.c_str(), O_RDONLY | O_DIRECTORY));
    std::size_t length = base.native().size();
    // Names of 200 characters bring the path to between 3699 and 3899, then names of 250 carry it
    // past 4096. From a base of 50, nineteen short names give 3869 and one long name gives 4120,
    // so the parent can still be listed by path and the deepest folder cannot.
    while (length <= 4096) {
      const std::string name(length + 201 < 3900 ? 200 : 250, static_cast<char>('a' + names_.size() % 26));
      if (::mkdirat(fds_.back(), name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
      fds_.push_back(::openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
      if (fds_.back() < 0) throw std::runtime_error("openat failed");
      names_.push_back(name);
      length += name.size() + 1;
      deepest_ /= name;
    }
    deepest_ = base / deepest_;
  }
  ~TooDeepChain() {
    // Deepest first, since a folder must be empty to be removed. fds_[i + 1] is the folder called
    // names_[i], and fds_[i] is the one that holds it.
    for (std::size_t i = names_.size(); i-- > 0;) {
      ::close(fds_[i + 1]);
      ::unlinkat(fds_[i], names_[i].c_str(), AT_REMOVEDIR);
    }
    ::close(fds_[0]);
  }
  const fs::path& deepest() const { return deepest_; }
  fs::path parentOfDeepest() const { return deepest_.parent_path(); }

 private:
  std::vector<int> fds_;
  std::vector<std::string> names_;
  fs::path deepest_;
};

TEST_F(Scanner, FolderThatCannotBeListedIsAnIssueAndTheRestIsScanned) {
  add("ok/a.jpg");
  fs::create_directories(photos / "deep");
  // A local of the test, so it is taken down before the fixture's dir goes and the clean-up there
  // never meets the overlong path.
  TooDeepChain chain(photos / "deep");
  const auto r = scan();
  EXPECT_EQ(paths(r), std::vector<std::string>{"ok/a.jpg"});
  ASSERT_EQ(r.issues.size(), 1u);
  // Whether the listing of the too-long folder or already that of its parent fails is up to
  // the library; either way one folder is reported and the scan goes on.
  const auto at = r.issues[0].path;
  EXPECT_TRUE(at == pathToUtf8(chain.deepest()) || at == pathToUtf8(chain.parentOfDeepest())) << at;
  EXPECT_EQ(r.issues[0].message, std::make_error_code(std::errc::filename_too_long).message());
}

#endif

TEST_F(Scanner, MissingFolderOrFileIsAScanException) {
  add("file.jpg");
  // A plain file given as the source folder gets the same message as a path that does not exist.
  for (const auto& folder : {pathToUtf8(dir / "nope"), pathToUtf8(photos / "file.jpg")}) {
    try {
      PhotoScanner().scan(folder);
      ADD_FAILURE() << folder;
    } catch (const ScanException& e) {
      EXPECT_EQ(std::string(e.what()), "Folder does not exist: " + folder);
    }
  }
}

TEST_F(Scanner, CancelBeforeTheFirstFolderAndAfterThe200thFile) {
  add("a.jpg");
  EXPECT_THROW(scan([] { return true; }), ScanCancelledException);
  // The scan below expects exactly {200}, which holds only if this cancelled one reported nothing.
  EXPECT_TRUE(progress.empty());

  for (int i = 0; i < 250; ++i) add(std::to_string(i) + ".jpg");
  int polls = 0;
  try {
    // With 251 files the second poll comes after the 200th, once that number was reported, so
    // neither a later mark nor the closing 251 may appear.
    scan([&] { return ++polls > 1; });  // the first poll is at the source folder
    FAIL() << "not cancelled";
  } catch (const ScanCancelledException& e) {
    EXPECT_STREQ(e.what(), "Scan cancelled");
  }
  EXPECT_EQ(progress, std::vector<int>{200});
}

}  // namespace
}  // namespace sorvia::test
