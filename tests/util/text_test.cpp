/*
 * Feeds hand-written byte strings to the UTF-8, UTF-16 and Unicode helpers and compares the
 * results with fixed ones. Strings are held as UTF-8 throughout, while lengths, cuts and order are
 * measured in UTF-16 code units, so a code point above U+FFFF counts as two. The tests share no
 * state, and the tables print the input or a case name when a row fails.
 */
#include "core/util/text.h"

#include <gtest/gtest.h>

namespace sorvia {
namespace {

TEST(Utf8Validation, AcceptsWellFormedAndRejectsEveryIllFormedKind) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // Some rejected rows have well-formed bit patterns but a forbidden value: \xED\xA0\x80 would
  // decode to U+D800, a surrogate, and \xF4\x90\x80\x80 to U+110000, one past the last code point.
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "hello", true},
      {"two-byte", "caf\xC3\xA9", true},
      {"three-byte", "\xE2\x82\xAC", true},
      {"four-byte", "\xF0\x9F\x98\x80", true},
      {"max code point", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "\x80", false},
      {"truncated two-byte", "\xC3", false},
      {"truncated four-byte", "\xF0\x9F\x98", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"invalid lead", "\xFF", false},
      {"bad continuation", "\xC3\x28", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(Utf8Validation, RepairReplacesEachIllFormedByteAndKeepsTheRest) {
  EXPECT_EQ(toValidUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(toValidUtf8("caf\xE9.jpg"), "caf\xEF\xBF\xBD.jpg");
  // A truncated sequence gives one U+FFFD per byte, here three, not one for the whole.
  EXPECT_EQ(toValidUtf8("\xF0\x9F\x98"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // The literals are split because b is a hex digit and would be read as part of the \x80 escape.
  EXPECT_EQ(toValidUtf8("a\xED\xA0\x80" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(toValidUtf8(""), "");
}

TEST(Utf16, LengthCountsSurrogatePairsAsTwo) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);
  EXPECT_EQ(utf16Length("\xE2\x82\xAC"), 1u);
  EXPECT_EQ(utf16Length("a\xF0\x9F\x98\x80"), 3u);
}

TEST(Utf16, CutNeverSplitsASurrogatePair) {
  const std::string smile = "\xF0\x9F\x98\x80";
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  // The limit is in UTF-16 units: with max 3, the second of two smiles would need units 3 and 4,
  // so just the first is kept.
  const Case cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 10, "abc"},
      {"ab" + smile, 3, "ab"},          // the pair would need units 3 and 4
      {"ab" + smile, 4, "ab" + smile},
      {smile + smile, 3, smile},
      {"\xC3\xA9\xC3\xA9", 1, "\xC3\xA9"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cutUtf16(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

TEST(Utf16, CodeUnitOrderPutsSupplementaryBeforePrivateUse) {
  const std::string privateUse = "\xEE\x80\x80";   // U+E000
  const std::string fullwidth = "\xEF\xBC\x81";    // U+FF01
  const std::string smile = "\xF0\x9F\x98\x80";    // U+1F600
  const std::string linearB = "\xF0\x90\x80\x80";  // U+10000
  // U+1F600 is D83D DE00 in UTF-16, and D83D is below E000 and FF01. Comparing the UTF-8 bytes
  // would put F0 after EE and EF and give the opposite order.
  EXPECT_LT(compareUtf16(smile, privateUse), 0);
  EXPECT_LT(compareUtf16(smile, fullwidth), 0);
  EXPECT_LT(compareUtf16(linearB, smile), 0);
  EXPECT_LT(compareUtf16("a", "b"), 0);
  EXPECT_LT(compareUtf16("a", "ab"), 0);
  EXPECT_GT(compareUtf16("b", "ab"), 0);
  EXPECT_EQ(compareUtf16(smile, smile), 0);
  EXPECT_LT(compareUtf16("Z", "a"), 0);
}

TEST(UnicodeTrim, RemovesWhiteSpaceAndByteOrderMarkAtBothEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  name  ", "name"},
      {"\t\n name\r\n", "name"},
      {"\xC2\xA0name\xE2\x80\x83", "name"},  // no-break space, em space
      {"\xEF\xBB\xBFname", "name"},           // byte-order mark
      {"\xE3\x80\x80inner space\xE3\x80\x80", "inner space"},
      {"   ", ""},
      {"", ""},
      {"a", "a"},
      {"\xE2\x80\x8Bname", "\xE2\x80\x8Bname"},  // zero-width space is not White_Space
  };
  for (const auto& c : cases) EXPECT_EQ(trimUnicode(c.in), c.out) << c.in;
  EXPECT_TRUE(isBlankUnicode(" \xC2\xA0 "));
  EXPECT_FALSE(isBlankUnicode(" x "));
}

TEST(UnicodeLowerCase, IsLocaleIndependent) {
  EXPECT_EQ(toLowerUnicode("IMG_0001.JPG"), "img_0001.jpg");
  EXPECT_EQ(toLowerUnicode("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  EXPECT_EQ(toLowerUnicode("I"), "i");  // not the Turkish dotless i
  // A lone capital sigma becomes U+03C3, not the word-final form U+03C2.
  EXPECT_EQ(toLowerUnicode("\xCE\xA3"), "\xCF\x83");  // Greek capital sigma
  // Bytes outside ASCII stay as they are, so É keeps its case here.
  EXPECT_EQ(toLowerAscii("\xC3\x89" "Ab"), "\xC3\x89" "ab");
}

}  // namespace
}  // namespace sorvia
