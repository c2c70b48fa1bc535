#include <gtest/gtest.h>

#include "core/account/app_version.h"

namespace sorvia {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareAppVersions, AgainstTheInstalledVersion) {
  struct Case {
    const char* other;
    int expected;  // sign of the result
  };
  const Case cases[] = {
      {"1.0.8+9", 0},
      {" 1.0.8 + 9 ", 0},       // pieces are trimmed
      {"1.0.10", -1},           // numeric, not text, order
      {"1.0.8+10", -1},
      {"1.0.9", -1},
      {"2", -1},
      {"1.0.8", 1},             // build 9 against 0
      {"1.0", 1},
      {"1.0.8+abc", 1},         // a build that is not a number counts as 0
      {"1.0.8+9+extra", 0},     // pieces after a second "+" are ignored
      {"1.0.8.1", 0},           // four parts: not a version
      {"v1.0.8", 0},
      {"", 0},
      {"1..8", 0},
      {"1.x.8", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(compareAppVersions(c.other)), c.expected) << '"' << c.other << '"';
  }
}

TEST(CompareAppVersions, EitherSideNotAVersionGivesZero) {
  EXPECT_EQ(compareVersionTexts("beta", "1.0.0"), 0);
  EXPECT_LT(compareVersionTexts("1.2", "1.10"), 0);
  EXPECT_GT(compareVersionTexts("2.0.0+1", "2.0.0"), 0);
}

}  // namespace
}  // namespace sorvia
