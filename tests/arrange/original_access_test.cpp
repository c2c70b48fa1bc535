/*
 * Checks how an original photo is located under the photo folder and how free space is read from
 * the system. Containment is judged both by path text and by file identity: the strict test needs
 * both to agree, the cautious one accepts either. Examining an original resolves its links first
 * and then reports it as ready, missing or outside.
 */
#include "core/arrange/original_access.h"

#include <gtest/gtest.h>

#include "core/arrange/arrange_environment.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

class OriginalAccessTest : public ::testing::Test {
 protected:
  OriginalAccessTest() {
    fs::create_directories(root() / "sub");
    test::writeFile(root() / "sub" / "a.jpg", "12345");
    test::writeFile(temp.path() / "outside" / "b.jpg", "xy");
  }
  // Only the temporary folder is resolved, because canonical needs an existing path and the
  // constructor calls this before "photos" exists. Resolving it lets the tests compare with
  // resolved results.
  fs::path root() const { return fs::canonical(temp.path()) / "photos"; }

  test::TempDir temp;
};

TEST_F(OriginalAccessTest, StrictlyInsideNeedsTextAndIdentity) {
  fs::create_directories(temp.path() / "Photos");  // another folder here, the same name on Windows
#ifdef _WIN32
  constexpr bool otherCaseIsInside = true;  // Windows names are case-insensitive: it is the photo folder
#else
  constexpr bool otherCaseIsInside = false;
#endif
  // A file need not exist to be inside. The folder itself is not strictly inside, and "photos2"
  // shares the leading text but is a sibling.
  struct Case {
    fs::path path;
    bool inside;
  } cases[] = {
      {root() / "sub" / "a.jpg", true},
      {root() / "sub" / "not_there.jpg", true},
      {root(), false},
      {root().parent_path() / "photos2" / "a.jpg", false},
      {fs::canonical(temp.path()) / "Photos" / "a.jpg", otherCaseIsInside},
      {fs::canonical(temp.path()) / "outside" / "b.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isStrictlyInside(c.path, root()), c.inside) << c.path;
}

TEST_F(OriginalAccessTest, MayBeWithinTakesEitherAnswer) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  fs::create_directory_symlink(root(), temp.path() / "alias");
  EXPECT_TRUE(mayBeWithin(root(), root()));
  EXPECT_TRUE(mayBeWithin(temp.path() / "alias" / "sub", root()));  // by identity
  // No "PHOTOS" folder is created here, so the match rests on text compared without regard to
  // case.
  EXPECT_TRUE(mayBeWithin(fs::canonical(temp.path()) / "PHOTOS" / "x", root()));  // by text
  EXPECT_FALSE(mayBeWithin(temp.path() / "outside", root()));
}

TEST_F(OriginalAccessTest, ExaminesWithEveryLinkResolved) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  fs::create_symlink(temp.path() / "outside" / "b.jpg", root() / "out_link.jpg");
  fs::create_symlink(root() / "sub" / "a.jpg", root() / "in_link.jpg");
  fs::create_directory_symlink(temp.path() / "outside", root() / "out_dir");

  const auto ready = examineOriginal(root(), root() / "in_link.jpg");
  EXPECT_EQ(ready.access, OriginalAccess::ready);
  EXPECT_EQ(ready.resolvedPath, root() / "sub" / "a.jpg");
  EXPECT_EQ(ready.size, 5);
  ASSERT_TRUE(ready.modified.has_value());
  EXPECT_EQ(ready.modified, modificationTime(root() / "sub" / "a.jpg"));

  EXPECT_EQ(examineOriginal(root(), root() / "out_link.jpg").access, OriginalAccess::outside);
  EXPECT_EQ(examineOriginal(root(), root() / "out_dir" / "b.jpg").access, OriginalAccess::outside);
  // The file does not exist, but the folder link already leads out, so the answer is outside
  // rather than missing.
  EXPECT_EQ(examineOriginal(root(), root() / "out_dir" / "none.jpg").access, OriginalAccess::outside);
  EXPECT_EQ(examineOriginal(root(), root() / "none.jpg").access, OriginalAccess::missing);
  // A folder is not an original, even when it lies inside.
  EXPECT_EQ(examineOriginal(root(), root() / "sub").access, OriginalAccess::missing);
}

TEST(SystemArrangeEnvironment, AnswersFreeSpaceOrNothing) {
  const SystemArrangeEnvironment environment;
  test::TempDir temp;
  const auto free = environment.freeBytes(temp.path());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  // A path that cannot be measured gives no value instead of zero, so a caller can tell unknown
  // from full.
  EXPECT_FALSE(environment.freeBytes(temp.path() / "no" / "such" / "drive").has_value());
  EXPECT_GT(environment.now(), Timestamp(std::chrono::seconds(1700000000)));
}

}  // namespace
}  // namespace sorvia
