#include "core/package/crypto/access_code.h"

#include <gtest/gtest.h>

#include "core/util/files.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

using test::TempDir;
using test::writeFile;

TEST(AccessCode, GeneratedCodesUseTheAlphabetOnly) {
  for (int i = 0; i < 500; ++i) {
    const std::string code = generateAccessCode();
    ASSERT_EQ(code.size(), 12u);
    for (char c : code) ASSERT_NE(kAccessCodeAlphabet.find(c), std::string_view::npos) << code;
    ASSERT_EQ(normalizeAccessCode(code), code);
  }
}

TEST(AccessCode, Normalize) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"ABCD-EFGH-JKLM", "ABCDEFGHJKLM"},
      {" abcd efgh_jklm. ", "ABCDEFGHJKLM"},
      {"abcd\tefgh\njklm", "ABCDEFGHJKLM"},
      {"ABCD\u00a0EFGH\u3000JKLM", "ABCDEFGHJKLM"},  // Unicode white space goes too
      {"llll-2345-6789", "LLLL23456789"},             // lower-case l is the symbol L
      {"\u017fBCDEFGHJKLM", "SBCDEFGHJKLM"},          // long s upper-cases to S
      {"ABCDEFGHJKL", std::nullopt},                  // 11 symbols
      {"ABCDEFGHJKLMN", std::nullopt},                // 13 symbols
      {"ABCDEFGHJKL0", std::nullopt},
      {"ABCDEFGHJKL1", std::nullopt},
      {"ABCDEFGHJKLi", std::nullopt},                 // i becomes I, which is refused
      {"ABCDEFGHJKLo", std::nullopt},
      {"ABCD/EFGH/JKLM", std::nullopt},               // only - _ . and white space are separators
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeAccessCode(c.input), c.expected) << c.input;
  }
}

TEST(AccessCode, Format) {
  EXPECT_EQ(formatAccessCode("ABCDEFGHJKLM"), "ABCD-EFGH-JKLM");
  EXPECT_EQ(formatAccessCode("abcdef"), "ABCD-EF");
  EXPECT_EQ(formatAccessCode("ab-cd ef"), "ABCD-EF");
  EXPECT_EQ(formatAccessCode("--- ..."), "");
}

TEST(AccessCodeStore, ReadsStoredCodesInNormalForm) {
  TempDir dir;
  const auto file = dir / "access_code.json";
  AccessCodeStore store(file);
  struct Case {
    std::string content;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"({"schema_version":1,"code":"ABCDEFGHJKLM"})", "ABCDEFGHJKLM"},
      {R"({"code":"abcd-efgh.jklm"})", "ABCDEFGHJKLM"},  // schema_version is not examined
      {R"({"code":"ABCDEFGHJKL"})", std::nullopt},
      {R"({"code":"ABCDEFGHJK0M"})", std::nullopt},
      {R"({"code":123456789012})", std::nullopt},
      {R"(["ABCDEFGHJKLM"])", std::nullopt},
      {"", std::nullopt},
      {"{not json", std::nullopt},
      {"{\"code\":\"ABCDEFGHJKLM\xff\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    writeFile(file, c.content);
    EXPECT_EQ(store.read(), c.expected) << c.content;
  }
}

TEST(AccessCodeStore, LoadOrCreateKeepsAGoodCodeAndReplacesABadOne) {
  TempDir dir;
  const auto projectDir = dir / "prj_x";  // does not exist yet
  const auto store = AccessCodeStore::forProjectDirectory(projectDir);
  EXPECT_EQ(store.read(), std::nullopt);

  const std::string first = store.loadOrCreate();
  EXPECT_EQ(readFileBytes(projectDir / "access_code.json"), "{\"schema_version\":1,\"code\":\"" + first + "\"}");
  EXPECT_EQ(store.loadOrCreate(), first);
  EXPECT_FALSE(std::filesystem::exists(projectDir / "access_code.json.tmp"));

  writeFile(projectDir / "access_code.json", R"({"code":"ABCDEFGHJKI2"})");
  const std::string second = store.loadOrCreate();
  EXPECT_NE(second, "ABCDEFGHJKI2");
  EXPECT_EQ(store.read(), second);
}

TEST(AccessCodeStore, LoadOrCreatePassesWriteErrorsOn) {
  TempDir dir;
  writeFile(dir / "blocker", "a file where the project folder should be");
  const auto store = AccessCodeStore::forProjectDirectory(dir / "blocker" / "prj_x");
  EXPECT_THROW(store.loadOrCreate(), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace sorvia
