/*
 * Pins down the names given to files and folders of an arrangement. Text is first made into one
 * valid path component, then gets a padded position in front, and is finally shortened if the
 * whole path or the name itself would be too long. Run folder names join the project, the local
 * time and the submission id, so those tests need a fixed time zone.
 */
#include "core/arrange/naming.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/util/text.h"
#include "tests/support/scoped_environment.h"

namespace sorvia {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(SanitizeComponent, MakesOneSafeComponent) {
  // Reserved device names match in either letter case and on the part before the first dot, so
  // "nul.tar.gz" gets an underscore while "com10.jpg" does not. The control character case is
  // built from two strings because a hex escape would otherwise take the following "b" as another
  // digit.
  const TextCase cases[] = {
      {"", "file"},
      {"...", "file"},
      {"  ", "file"},
      {"name. ", "name"},
      {"a:b?c.jpg", "a_b_c.jpg"},
      {"<>|*\"/\\", "_______"},
      {std::string("a\x01") + "b\x7f" + "c", "a_b_c"},
      {"  lead.jpg", "lead.jpg"},
      {"\u3000lead.jpg", "lead.jpg"},
      {"\tlead.jpg", "_lead.jpg"},  // a tab is a control character first
      {"CON.jpg", "_CON.jpg"},
      {"lpt9", "_lpt9"},
      {"com10.jpg", "com10.jpg"},
      {"nul.tar.gz", "_nul.tar.gz"},
      {"console.jpg", "console.jpg"},
      {"Über Ära.jpg", "Über Ära.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeComponent(c.input), c.expected) << c.input;
}

// The width is at least three digits and grows with the count, so 7 of 1000 becomes 0007. The name
// is cleaned before the prefix is added, which is why "CON" ends up with two underscores.
TEST(ArrangedFileName, PadsToTheWidthOfTheLargestCount) {
  EXPECT_EQ(arrangedFileName(7, 12, "IMG_4711.JPG"), "007_IMG_4711.JPG");
  EXPECT_EQ(arrangedFileName(7, 1000, "IMG_4711.JPG"), "0007_IMG_4711.JPG");
  EXPECT_EQ(arrangedFileName(120, 999, "a?.jpg"), "120_a_.jpg");
  EXPECT_EQ(arrangedFileName(1, 1, "CON"), "001__CON");
}

TEST(SheetFolderName, PadsToTheLargestSheetNumber) {
  EXPECT_EQ(sheetFolderName(1, 12), "Sheet_01");
  EXPECT_EQ(sheetFolderName(12, 12), "Sheet_12");
  EXPECT_EQ(sheetFolderName(1, 120), "Sheet_001");
}

// A folder path of exactly the given length in UTF-16 units.
std::string folderOfUnits(std::size_t units) { return "C:\\" + std::string(units - 3, 'f'); }

TEST(FitFileName, KeepsANameThatFits) {
  const std::string name = "001_IMG_4711.JPG";
  // The 1 is the separator: 223 units of folder, 1 and 16 of name make 240.
  const std::string folder = folderOfUnits(240 - 1 - name.size());
  EXPECT_EQ(fitFileName(folder, name), name);  // exactly 240
  EXPECT_EQ(fitFileName(folder + "\\", name), name);  // a trailing separator is not doubled
  // One unit over would leave 7 characters of the stem, below the minimum of 8.
  EXPECT_FALSE(fitFileName(folder + "x", "001_IMG_4711.JPG").has_value());  // 241, stem too short
}

TEST(FitFileName, ShortensTheStemKeepingPrefixAndExtension) {
  const std::string stem = "abcdefghijklmnopqrst";  // 20
  const std::string name = "001_" + stem + ".jpg";
  // Room for prefix, 12 stem characters and the extension.
  const std::string folder = folderOfUnits(240 - 1 - (4 + 12 + 4));
  EXPECT_EQ(fitFileName(folder, name), "001_abcdefghijkl.jpg");
  // Room for 8 stem characters exactly.
  const std::string tight = folderOfUnits(240 - 1 - (4 + 8 + 4));
  EXPECT_EQ(fitFileName(tight, name), "001_abcdefgh.jpg");
  // Not even 8 fit.
  EXPECT_FALSE(fitFileName(tight + "x", name).has_value());
}

TEST(FitFileName, CutsBetweenCodePoints) {
  // Each emoji is two UTF-16 units; a cut never separates a pair.
  std::string stem;
  for (int i = 0; i < 20; ++i) stem += "\xF0\x9F\x98\x80";
  const std::string name = "001_" + stem + ".jpg";
  // 21 is odd on purpose: ten pairs use 20 units and the last unit stays unused.
  const std::string folder = folderOfUnits(240 - 1 - (4 + 21 + 4));  // room for 21 units
  const auto fitted = fitFileName(folder, name);
  ASSERT_TRUE(fitted.has_value());
  EXPECT_EQ(utf16Length(*fitted), 4u + 20u + 4u);  // ten whole pairs
  EXPECT_TRUE(isValidUtf8(*fitted));
}

TEST(FitFileName, NamesStayWithinTheFileSystemsByteLimit) {
  if (kNameByteLimit > 1000) GTEST_SKIP() << "no byte limit on this platform";
  // 100 CJK characters: 100 units but 300 bytes, so the path fits and the name does not.
  std::string stem;
  for (int i = 0; i < 100; ++i) stem += "\xE5\x86\x99";
  // The path has 17 + 1 + 108 = 126 units, far below 240, so the byte limit alone forces the cut.
  const auto fitted = fitFileName("/out/run/Sheet_01", "001_" + stem + ".jpg");
  ASSERT_TRUE(fitted.has_value());
  EXPECT_LE(fitted->size(), kNameByteLimit);
  // Each character takes three bytes, so a gap of three or more would mean that one was dropped
  // needlessly.
  EXPECT_GT(fitted->size(), kNameByteLimit - 3);
  EXPECT_TRUE(fitted->starts_with("001_"));
  EXPECT_TRUE(fitted->ends_with(".jpg"));
}

// In a POSIX TZ value the sign is reversed: "-2" lies east of UTC. The variable is a fixture
// member, so it is set before each test body runs.
class RunFolderName : public ::testing::Test {
 protected:
  // Two hours east of UTC, no daylight saving.
  const test::ScopedEnvironmentVariable tz_{"TZ", "XST-2"};

  // 2026-03-14 13:31:59 UTC, 15:31 local.
  Timestamp when() const { return Timestamp(std::chrono::seconds(1773495119)); }
};

TEST_F(RunFolderName, UsesLocalTimeAndTheSubmissionShortId) {
  EXPECT_EQ(arrangeRunFolderName(when(), "Summer Wedding", "sub_0f1e2d3c4b5a69788796a5b4c3d2e1f0"),
            "Summer_Wedding_Arranged_2026-03-14_1531_0f1e2d3c");
}

TEST_F(RunFolderName, CleansTheProjectPart) {
  // The last case shows the order: the 41 characters are cut to 40, which leaves a trailing
  // underscore, and that is then trimmed to give 39.
  const TextCase cases[] = {
      {"  ###  !!  ", "Project"},
      {"", "Project"},
      {"Summer/Wedding", "SummerWedding"},
      {"Über Ära", "Über_Ära"},
      {"  a \t\n b  ", "a_b"},
      {"__Anna & Ben__", "Anna_Ben"},
      {"Café Noël 2026", "Café_Noël_2026"},
      {std::string(45, 'x'), std::string(40, 'x')},
      {std::string(39, 'x') + " y", std::string(39, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arrangeRunFolderName(when(), c.input, "sub_12345678abcd"),
              c.expected + "_Arranged_2026-03-14_1531_12345678")
        << c.input;
  }
}

// An id is cut to eight characters when enough of them follow "sub_"; "sub_short" has five, so it
// is kept whole.
TEST_F(RunFolderName, UsesAForeignSubmissionIdWholeAndSafe) {
  EXPECT_EQ(arrangeRunFolderName(when(), "P", "legacy:id?"), "P_Arranged_2026-03-14_1531_legacy_id_");
  EXPECT_EQ(arrangeRunFolderName(when(), "P", "sub_short"), "P_Arranged_2026-03-14_1531_sub_short");
  EXPECT_EQ(arrangeRunFolderName(when(), "P", "trailing.. "), "P_Arranged_2026-03-14_1531_trailing");
}

TEST_F(RunFolderName, StaysWithinTheByteLimit) {
  if (kNameByteLimit > 1000) GTEST_SKIP() << "no byte limit on this platform";
  std::string cjk;
  for (int i = 0; i < 60; ++i) cjk += "\xE5\x86\x99";
  // The id has no "sub_" form and is not abbreviated, so its 360 bytes alone call for the cut.
  const std::string name = arrangeRunFolderName(when(), cjk, cjk + cjk);
  EXPECT_LE(name.size(), kNameByteLimit);
  EXPECT_TRUE(isValidUtf8(name));
}

}  // namespace
}  // namespace sorvia
