/*
 * Checks the customer-side helpers for natural file name order and for interface texts, using
 * fixed inputs and expected results.
 */
#include <gtest/gtest.h>

#include "customer/natural_sort.h"
#include "customer/translations.h"

namespace sorvia {
namespace {

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not its size.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(NaturalCompare, OrdersFileNamesAsPeopleRead) {
  const std::string nines(20, '9');
  struct Case {
    std::string a;
    std::string b;
    int expected;
  };
  // Digit runs compare by value: 0100 beats 099, though plain text order would say otherwise, and
  // 007 equals 7.
  const Case cases[] = {
      {"IMG_2.jpg", "img_10.JPG", -1},
      {"photo007.jpg", "photo7.jpg", 0},
      {"photo", "photo1", -1},
      {"a1", "a-1", -1},
      {"1a", "a1", -1},
      {"", "a", -1},
      {"", "", 0},
      {"DSC_0100", "dsc_099", 1},
      {"x" + nines, "x5", 1},   // too large for an integer: "9..." vs "5" as text
      {"x" + nines, "xa", -1},  // as text a digit sorts below a letter
      {"\xC3\x89t\xC3\xA9 2", "\xC3\xA9t\xC3\xA9 10", -1},  // non-ASCII case folded too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(naturalCompare(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, as sorting needs a consistent order; equal pairs
    // stay 0.
    EXPECT_EQ(sign(naturalCompare(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(Translations, EnglishIsTheOnlyLanguageAndTextsPassThrough) {
  EXPECT_EQ(currentLanguage(), AppLanguage::en);
  auto info = languageInfo(AppLanguage::en);
  EXPECT_EQ(info.code, "en");
  EXPECT_EQ(info.englishName, "English");
  EXPECT_EQ(info.nativeName, "English");
  for (const char* text : {"Please update Sorvia", "Update now", "I've updated, check again", "anything else"}) {
    EXPECT_EQ(t(text), text);
  }
}

}  // namespace
}  // namespace sorvia
