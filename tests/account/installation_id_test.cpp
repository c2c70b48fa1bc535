/*
 * Checks that installationId returns the id stored in a folder when it is well formed, and
 * otherwise makes one of 32 lowercase hex digits and stores it if it can. The tests use temporary
 * folders of their own, so no id carries over.
 */
#include <gtest/gtest.h>

#include "core/account/installation_id.h"
#include "core/util/files.h"
#include "core/util/ids.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

TEST(InstallationId, KeepsAValidStoredIdAndReplacesAnyOther) {
  struct Case {
    std::string stored;
    bool kept;
  };
  const std::string valid = "Abc_def-0123456789";
  // Lengths 16 and 64 are the ends of the accepted range. The texts with '!' and a space have 17
  // characters, so only the character gets them refused.
  const Case cases[] = {
      {valid, true},
      {valid + "\n", true},
      {std::string(16, 'a'), true},
      {std::string(64, 'a'), true},
      {std::string(15, 'a'), false},
      {std::string(65, 'a'), false},
      {"abcdefghijklmnop!", false},
      {"abcdefgh ijklmnop", false},
      {"", false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::writeFile(dir / kInstallationIdFile, c.stored);
    const std::string id = installationId(dir.path());
    if (c.kept) {
      // back() needs a non-empty text; the empty case is not a kept one.
      EXPECT_EQ(id + (c.stored.back() == '\n' ? "\n" : ""), c.stored);
      EXPECT_EQ(readFileBytes(dir / kInstallationIdFile), c.stored) << "a valid id is not rewritten";
    } else {
      EXPECT_TRUE(isLowerHex(id, 32)) << '"' << c.stored << '"';
      EXPECT_EQ(readFileBytes(dir / kInstallationIdFile), id);
    }
  }
}

TEST(InstallationId, MadeOnceThenKept) {
  test::TempDir dir;
  const auto folder = dir / "nested" / "data";
  const std::string first = installationId(folder);
  EXPECT_TRUE(isLowerHex(first, 32));
  EXPECT_EQ(installationId(folder), first);
}

TEST(InstallationId, AnUnwritableFolderGivesANewIdEachTime) {
  test::TempDir dir;
  // A regular file in the middle of the path keeps the folder from being created, so the second
  // call has no stored id to find.
  test::writeFile(dir / "file", "not a folder");
  const auto folder = dir / "file" / "data";
  const std::string first = installationId(folder);
  EXPECT_TRUE(isLowerHex(first, 32));
  EXPECT_NE(installationId(folder), first);
}

}  // namespace
}  // namespace sorvia
