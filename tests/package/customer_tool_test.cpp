// The customer tool's readers against containers and packages that a hostile sender made:
// each is refused with the tool's own words, before it costs more than the contract allows.

#include <gtest/gtest.h>

#include <sstream>

#include "core/package/crypto/package_cipher.h"
#include "core/util/files.h"
#include "tests/package/package_fixture.h"
#include "tools/customer/customer_package.h"
#include "tools/customer/qvet_reader.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::entryNamed;
using test::ForgedEntry;

constexpr const char* kProject = "prj_0123456789abcdef0123456789abcdef";
constexpr std::string_view kCode = "ABCDEFGHJKLM";

void putBe32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(CustomerContainer, OnlyTheContractsHeaderIsEverDerivedFrom) {
  test::TempDir dir;
  const fs::path plain = test::writeFile(dir / "p.zip", "the package");
  encryptPackageFile(kCode, plain, dir / "p.qvet");
  const std::string good = readFileBytes(dir / "p.qvet");

  struct Case {
    const char* name;
    std::size_t at;
    std::uint32_t value;  // big-endian at `at`, or the byte at `at` when width is 1
    int width;
    const char* message;
  };
  const Case cases[] = {
      {"1 GiB of memory", 6, 1u << 20, 4, "unsupported key derivation parameters"},
      {"a little less memory", 6, 19455, 4, "unsupported key derivation parameters"},
      {"16 passes", 10, 16, 4, "unsupported key derivation parameters"},
      {"one pass", 10, 1, 4, "unsupported key derivation parameters"},
      {"two lanes", 14, 2, 1, "unsupported key derivation parameters"},
      {"chunks of 2 MiB", 39, 2u << 20, 4, "unsupported chunk size"},
      {"chunks of 64 KiB", 39, 64u << 10, 4, "unsupported chunk size"},
      {"version 2", 4, 2, 1, "unsupported container version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    if (c.width == 1) {
      bytes[c.at] = static_cast<char>(c.value);
    } else {
      putBe32(bytes, c.at, c.value);
    }
    int derivations = 0;
    std::istringstream in(bytes);
    std::ostringstream out;
    try {
      customer::decryptQvet(in, out, kCode, [&](std::string_view code, const customer::QvetSalt& salt) {
        ++derivations;
        return customer::deriveContractKey(code, salt);
      });
      ADD_FAILURE() << "opened";
    } catch (const customer::QvetError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(derivations, 0);
  }
  std::istringstream in(good);
  std::ostringstream out;
  customer::decryptQvet(in, out, kCode);
  EXPECT_EQ(out.str(), "the package");
}

class CustomerPackageTest : public ::testing::Test {
 protected:
  std::string outcome(const std::vector<ForgedEntry>& entries) {
    const fs::path file = test::writeFile(dir_ / "package.zip", test::forgeZip(entries));
    try {
      const customer::CustomerPackage p = customer::openPlainPackage(file);
      return "opened with " + std::to_string(p.photos.size()) + " photos";
    } catch (const customer::PackageOpenError& e) {
      return e.what();
    }
  }
  test::TempDir dir_;
};

TEST_F(CustomerPackageTest, RefusesWhatTheContractDoesNotAllowInItsOwnWords) {
  const test::PackageParts base = test::samplePackage(kProject, 3);
  const std::string firstId = base.manifest["photos"][0]["photo_id"];
  auto signedManifest = [&](const std::function<void(Json&)>& edit) {
    test::PackageParts parts = base;
    edit(parts.manifest);
    return test::forgedEntries(parts);
  };
  auto withEntry = [&](const std::function<void(std::vector<ForgedEntry>&)>& edit) {
    std::vector<ForgedEntry> entries = test::forgedEntries(base);
    edit(entries);
    return entries;
  };
  const std::pair<std::string, std::vector<ForgedEntry>> cases[] = {
      {"opened with 3 photos", test::forgedEntries(base)},
      {"manifest.sig is malformed",
       withEntry([](auto& e) { entryNamed(e, "manifest.sig").content += std::string("\0garbage", 8); })},
      {"manifest.sig is malformed",
       withEntry([](auto& e) {
         entryNamed(e, "manifest.sig").content = "{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + ",\"b\":1}";
       })},
      {"entry too large: manifest.sig",
       withEntry([](auto& e) { entryNamed(e, "manifest.sig").content += std::string(4096, ' '); })},
      {"entry too large: manifest.json",
       withEntry([](auto& e) { entryNamed(e, "manifest.json").declaredSize = (64u << 20) + 1; })},
      {"damaged entry: manifest.json", withEntry([](auto& e) { entryNamed(e, "manifest.json").declaredSize = 10; })},
      {"unsupported manifest", signedManifest([](Json& m) { m["project_id"] = 7; })},
      {"unsupported manifest", signedManifest([](Json& m) { m["package_id"] = Json::array(); })},
      {"malformed photo entry", signedManifest([](Json& m) { m["photos"][1]["photo_id"] = 7; })},
      {"malformed photo entry", signedManifest([](Json& m) { m["photos"][2] = "p_1"; })},
      {"the manifest lists a photo twice: " + firstId,
       signedManifest([&](Json& m) { m["photos"][2]["photo_id"] = firstId; })},
  };
  for (const auto& [expected, entries] : cases) EXPECT_EQ(outcome(entries), expected);
}

TEST_F(CustomerPackageTest, TheArchiveIsOpenedOnceForEveryEntry) {
  const fs::path file = test::writeFile(dir_ / "package.zip", test::forgeZip(test::forgedEntries(test::samplePackage(kProject, 2))));
  const customer::CustomerPackage p = customer::openPlainPackage(file);
  // Nothing goes back to the file by its name: the open archive serves every read.
  fs::remove(file);
  const auto previews = customer::extractPreviews(p, dir_ / "previews");
  EXPECT_EQ(previews.size(), 2u);
}

}  // namespace
}  // namespace sorvia
