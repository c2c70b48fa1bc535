/*
 * Checks the small building blocks for identifiers, random numbers, SHA-256 and Base64. Random
 * results are tested by form, range and distinctness, the deterministic ones against fixed digests
 * and texts. The refusals matter as much as the results, since the recogniser and the decoder must
 * accept one exact form only.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/util/base64.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

TEST(Ids, PrefixedIdsAreThirtyTwoLowerHexDigitsAndDistinct) {
  std::set<std::string> seen;
  for (const char* prefix : {"prj_", "pkg_", "arr_", "sub_", "rnd_"}) {
    for (int i = 0; i < 50; ++i) {
      std::string id = generatePrefixedId(prefix);
      ASSERT_TRUE(isPrefixedId(id, prefix)) << id;
      EXPECT_TRUE(seen.insert(id).second);
    }
  }
}

TEST(Ids, RecognisesOnlyTheExactForm) {
  struct Case {
    std::string text;
    bool ok;
  };
  // In order: valid, upper case, 31 digits, 33 digits, another prefix, a letter beyond f, and
  // empty.
  const Case cases[] = {
      {"prj_0123456789abcdef0123456789abcdef", true},
      {"prj_0123456789ABCDEF0123456789abcdef", false},
      {"prj_0123456789abcdef0123456789abcde", false},
      {"prj_0123456789abcdef0123456789abcdef0", false},
      {"pkg_0123456789abcdef0123456789abcdef", false},
      {"prj_0123456789abcdeg0123456789abcdef", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPrefixedId(c.text, "prj_"), c.ok) << c.text;
}

TEST(SecureRandom, BelowBoundStaysInRangeAndCoversIt) {
  std::set<std::uint32_t> seen;
  // With 2000 draws the chance of missing one of seven values is about 1 in 10^133, so the
  // coverage check below does not fail by bad luck.
  for (int i = 0; i < 2000; ++i) {
    auto v = secureRandomBelow(7);
    ASSERT_LT(v, 7u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
  // A bound of 1 leaves only 0; a bound of 0 leaves no possible result, so it throws.
  EXPECT_EQ(secureRandomBelow(1), 0u);
  EXPECT_THROW(secureRandomBelow(0), std::invalid_argument);
}

TEST(Sha256, KnownDigestsOfBytesStreamsAndFiles) {
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(sha256Hex(""), empty);
  EXPECT_EQ(sha256Hex("abc"), abc);
  EXPECT_EQ(sha256Hex("{}"), "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");

  Sha256 streamed;
  streamed.update("a");
  streamed.update("bc");
  EXPECT_EQ(streamed.finishHex(), abc);

  test::TempDir dir;
  // 3 MiB plus 17 bytes, so reading in power-of-two blocks ends with a partial one.
  std::string big(3 * 1024 * 1024 + 17, 'x');
  EXPECT_EQ(sha256OfFile(test::writeFile(dir / "big.bin", big)), sha256Hex(big));
  EXPECT_EQ(sha256OfFile(test::writeFile(dir / "empty.bin", "")), empty);
  EXPECT_THROW(sha256OfFile(dir / "missing.bin"), std::filesystem::filesystem_error);
}

TEST(Base64, EncodesAndDecodesStrictly) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Covers two, one and no padding characters; ff fe gives "//4=", which uses the / of the
  // standard alphabet.
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xff\xfe", "//4="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.bytes), c.text);
    EXPECT_EQ(base64DecodeStrict(c.text), c.bytes) << c.text;
  }
  // "Zh==" has the right length and alphabet, but h is 100001 and its low four bits are dropped on
  // decoding. A lax decoder would return "f" for it as for "Zg==", giving one value two spellings.
  for (const char* bad : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9v====", "Zh==", "Zm-v", "Zm_v", "Z===", "Zm9v!"}) {
    EXPECT_FALSE(base64DecodeStrict(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace sorvia
