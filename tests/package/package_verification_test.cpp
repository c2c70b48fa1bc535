/*
 * Runs verifyPackage against sound, edited and forged packages and compares the exact error text,
 * so both the checks and their order are pinned down. Content problems are made by editing
 * PackageParts before writePackage signs and zips them. Problems of the archive itself, such as
 * false sizes or checksums, go through forgedEntries and forgeZip, where the manifest is signed
 * before the edit. The replaced global operator new records the largest single allocation while a
 * forged archive is verified, which shows whether memory follows declared sizes. A rewording of a
 * verifier message has to be repeated in the tables here.
 */
#include "core/package/package_verification.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/util/files.h"
#include "tests/package/package_fixture.h"
#include "tests/package/zip_forge.h"
#include "tests/support/nested_json.h"

namespace sorvia {
namespace {

// The largest single request to operator new while tracking is on: memory that follows what
// an archive declares shows up here as one allocation of the declared size.
std::atomic<bool> gTracking{false};
// Shared by all threads and set back to 0 before each forged case, so one case's peak doesn't
// count against the next.
std::atomic<std::size_t> gLargest{0};

}  // namespace
}  // namespace sorvia

// Replaces the allocator of the whole test program, and so must stand outside the namespaces. It
// sees the allocations of the verifier's worker threads too. It takes memory from malloc directly,
// because allocating through new in here would recurse.
void* operator new(std::size_t size) {
  if (sorvia::gTracking.load(std::memory_order_relaxed)) {
    std::size_t seen = sorvia::gLargest.load(std::memory_order_relaxed);
    // Keeps the maximum without a lock. When another thread changes gLargest first, the failed
    // exchange reloads seen and the comparison runs again: if 300 was stored while this thread
    // held 100, the loop ends without lowering it.
    while (size > seen && !sorvia::gLargest.compare_exchange_weak(seen, size)) {
    }
  }
  // malloc(0) may return null, which would look like a failed allocation, while operator new has
  // to return a non-null pointer even for size 0.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both the plain and the sized form must
// hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::PackageParts;
using test::samplePackage;
using test::TempDir;
using test::writePackage;

// Has the shape of a project id, prj_ and 32 hex digits, but is fixed so that expected results can
// name it.
constexpr const char* kProject = "prj_0123456789abcdef0123456789abcdef";

// The count is passed separately from the text because the message may name fewer problems than it
// counts, as the case with seven stray files shows.
std::string failed(int count, const std::string& problems) {
  return "Package verification failed (" + std::to_string(count) + " problem(s)): " + problems;
}

class PackageVerificationTest : public ::testing::Test {
 protected:
  // Writes the parts, verifies them and returns the message, so that a table can compare plain
  // strings. Only PackageException becomes text; another exception, such as a ZipError, leaves
  // this function and fails the test. Each call overwrites the same package.zip.
  std::string outcome(const PackageParts& parts, const std::string& expectedProject = kProject) {
    const auto file = dir_ / "package.zip";
    writePackage(file, parts);
    try {
      verifyPackage(file, expectedProject, trustedPublicKeys());
      return "(verified)";
    } catch (const PackageException& e) {
      return e.what();
    }
  }
  // GoogleTest builds a new fixture object for each test, so no test sees another's files.
  TempDir dir_;
};

TEST_F(PackageVerificationTest, SoundPackageVerifies) {
  const auto file = dir_ / "package.zip";
  writePackage(file, samplePackage(kProject, 3));
  // The last argument is the number of hashing workers: one here, four in the comparison below.
  const PackageInfo info = verifyPackage(file, kProject, trustedPublicKeys(), 1);
  EXPECT_EQ(info, (PackageInfo{kProject, "pkg_" + std::string(32, 'a'), 1, 3, devserver::devKeyId()}));
  // Several hashing workers give the same answer.
  EXPECT_EQ(verifyPackage(file, kProject, trustedPublicKeys(), 4), info);
}

TEST_F(PackageVerificationTest, Problems) {
  const PackageParts base = samplePackage(kProject, 1);
  // Taken from the sample rather than spelled out, so the expected messages follow the ids that
  // samplePackage makes.
  const std::string id = base.manifest["photos"][0]["photo_id"];
  const std::string preview = "previews/" + id + ".jpg";
  const std::string thumb = "thumbnails/" + id + ".jpg";
  struct Case {
    std::string name;
    std::function<void(PackageParts&)> edit;
    std::string expected;
  };
  // The edits run before writePackage signs, so a changed manifest is validly signed and reaches
  // the content checks, unless the case overrides or drops the signature. The expected strings
  // also fix the order in which problems are listed.
  const std::vector<Case> cases = {
      {"seven stray files, first five named",
       [](PackageParts& p) {
         // Seven problems are counted, but the message stops after x5.
         for (int i = 1; i <= 7; ++i) p.extra.emplace_back("x" + std::to_string(i), "x");
       },
       failed(7, "unexpected file: x1; unexpected file: x2; unexpected file: x3; unexpected file: x4; unexpected file: x5")},
      {"one stray file", [](PackageParts& p) { p.extra.emplace_back("notes.txt", "hi"); },
       failed(1, "unexpected file: notes.txt")},
      {"entry outside the package", [](PackageParts& p) { p.extra.emplace_back("../x", "x"); },
       failed(1, "unsafe entry name: ../x")},
      {"directory entry", [](PackageParts& p) { p.extra.emplace_back("previews/", ""); },
       failed(1, "unexpected non-file entry: previews/")},
      {"duplicate entry", [&](PackageParts& p) { p.extra.emplace_back(preview, "other"); },
       failed(1, "duplicate entry: " + preview)},
      {"unsigned, with an unsafe name",
       [](PackageParts& p) {
         // A missing signature is listed along with the entry problems, unlike a wrong signature,
         // which ends verification with a message of its own.
         p.withSignature = false;
         p.extra.emplace_back("/abs", "x");
       },
       failed(2, "unsafe entry name: /abs; missing manifest.sig (unsigned package)")},
      {"manifest changed after signing",
       [](PackageParts& p) {
         // Signs the manifest as it is before the edit below. writePackage then stores the edited
         // bytes beside this older signature, so the two disagree.
         const std::string signedBytes = toCompactJson(p.manifest);
         p.signatureOverride = ManifestSignature{devserver::devKeyId(), devserver::ed25519Sign(devserver::devSeed(), signedBytes)}
                                   .toFileBytes();
         p.manifest["sheet_max"] = 11;
         p.extra.emplace_back("stray", "x");  // not reported: the signature failure ends it
       },
       "Package signature check failed: manifest signature is INVALID"},
      {"untrusted key",
       [](PackageParts& p) {
         devserver::Ed25519Seed other{};
         // The signature covers the same bytes that writePackage will store, and the expected
         // message names the key id, not the signature's validity.
         p.signatureOverride =
             ManifestSignature{"k_1111111111111111", devserver::ed25519Sign(other, toCompactJson(p.manifest))}.toFileBytes();
       },
       "Package signature check failed: manifest.sig uses an untrusted key: k_1111111111111111"},
      {"manifest not JSON", [](PackageParts& p) { p.manifestOverride = "{oops"; },
       "Package verification failed: manifest.json is not valid JSON"},
      {"manifest an array", [](PackageParts& p) { p.manifestOverride = "[]"; },
       "Package verification failed: manifest.json must be an object"},
      {"sheet_min above sheet_max",
       [](PackageParts& p) {
         p.manifest["sheet_min"] = 5;
         p.manifest["sheet_max"] = 4;
       },
       failed(1, "manifest.json: invalid page limits")},
      {"sheet_max alone", [](PackageParts& p) { p.manifest.erase("sheet_min"); }, failed(1, "manifest.json: invalid page limits")},
      {"other limits",
       [](PackageParts& p) {
         // Two kinds of bad limit, a number out of range and a string in place of a number. The
         // creation limit is reported first although both are read from one object.
         p.manifest["creation_max"] = 0;
         p.manifest["highlight_max"] = "3";
       },
       failed(2, "manifest.json: invalid creation limit; manifest.json: invalid highlight limit")},
      {"extra manifest member", [](PackageParts& p) { p.manifest["note"] = "x"; },
       failed(1, "manifest.json: unsupported schema or unexpected fields")},
      {"expected project differs", [](PackageParts&) {}, failed(1, "project_id does not match expected project")},
      {"invalid package id",
       [](PackageParts& p) {
         // Changed in both files, so that the only problem is the id's form and not also a
         // mismatch between project.json and the manifest.
         p.manifest["package_id"] = "pkg_XYZ";
         p.project["package_id"] = "pkg_XYZ";
       },
       failed(1, "manifest.json: invalid package_id")},
      {"photo entry with a seventh member", [](PackageParts& p) { p.manifest["photos"][0]["extra"] = 1; },
       failed(3, "manifest.json: malformed photo entry; unexpected file: " + preview + "; unexpected file: " + thumb)},
      {"photo entry with a bad digest", [](PackageParts& p) { p.manifest["photos"][0]["preview_sha256"] = "ABC"; },
       failed(3, "manifest.json: invalid photo entry; unexpected file: " + preview + "; unexpected file: " + thumb)},
      {"unexpected media path", [](PackageParts& p) { p.manifest["photos"][0]["preview_path"] = "previews/x.jpg"; },
       failed(3, "unexpected media path for " + id + "; unexpected file: " + preview + "; unexpected file: " + thumb)},
      {"duplicate photo id",
       [](PackageParts& p) {
         // Both counts below rise to 2 along with the array, which leaves the repeated id as the
         // single problem.
         p.manifest["photos"].push_back(p.manifest["photos"][0]);
         p.manifest["photo_count"] = 2;
         p.project["photo_count"] = 2;
       },
       failed(1, "duplicate photo_id: " + id)},
      {"no photos",
       [](PackageParts& p) { p.manifest["photos"] = Json::array(); },
       failed(3, "manifest.json: no photos; unexpected file: " + preview + "; unexpected file: " + thumb)},
      {"photo count differs",
       [](PackageParts& p) {
         // The two counts agree with each other, so the one problem left is that the photos array
         // still holds a single entry.
         p.manifest["photo_count"] = 2;
         p.project["photo_count"] = 2;
       },
       failed(1, "photo_count does not match photos in signed manifest")},
      {"thumbnail missing", [](PackageParts& p) { p.media.pop_back(); }, failed(1, "missing referenced file: " + thumb)},
      {"thumbnail changed", [](PackageParts& p) { p.media.back().second += "!"; }, failed(1, "hash mismatch: " + thumb)},
      {"project.json without revision", [](PackageParts& p) { p.project.erase("revision"); },
       failed(2, "project.json has unexpected or missing fields; project.json revision does not match signed manifest")},
      {"project.json missing", [](PackageParts& p) { p.withProjectJson = false; }, failed(1, "missing project.json")},
      {"project.json disagrees",
       [](PackageParts& p) {
         // Three independent faults in the unsigned project.json. None of them hides the others,
         // and the manifest stays valid throughout.
         p.project["package_format_version"] = 1;
         p.project["photo_count"] = 9;
         p.project["created_at"] = "yesterday";
       },
       failed(3, "unsupported package_format_version; project.json photo_count does not match signed manifest; "
                 "project.json: invalid created_at")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy, so no edit carries over to the next.
    PackageParts parts = base;
    c.edit(parts);
    // This case edits nothing and differs only in the project asked for. It is picked by its name,
    // so renaming it in the table means renaming it here.
    const std::string expectedProject =
        c.name == "expected project differs" ? "prj_ffffffffffffffffffffffffffffffff" : kProject;
    EXPECT_EQ(outcome(parts, expectedProject), c.expected);
  }
}

TEST_F(PackageVerificationTest, UnreadableInputs) {
  const auto notZip = test::writeFile(dir_ / "not.zip", "this is no archive");
  try {
    verifyPackage(notZip, kProject, trustedPublicKeys());
    FAIL();
  } catch (const PackageException& e) {
    // rfind with position 0 tests for a prefix. What follows the prefix is the reader's own
    // wording and is only printed on failure.
    EXPECT_EQ(std::string(e.what()).rfind("Not a valid ZIP file: ", 0), 0u) << e.what();
  }
  // A file that can't be opened is kept apart from one that isn't a ZIP: the filesystem error
  // comes through and is not turned into a PackageException.
  EXPECT_THROW(verifyPackage(dir_ / "absent.zip", kProject, trustedPublicKeys()), fs::filesystem_error);
}

using test::entryNamed;

// Puts a member after the nested arrays, so the reader has to come back out of the nesting to
// finish the object. The cases use two depths: 1,000 levels are refused as invalid JSON, while
// 100,000 levels are refused for their size.
std::string deepMember(std::size_t depth) { return "{\"a\":" + test::nestedArraysText(depth) + ",\"b\":1}"; }

// Forges entries whose headers or contents lie, and checks two things for each: which error ends
// verification, and that no large block was allocated on the way.
TEST_F(PackageVerificationTest, HostileArchivesAreRefusedWithinTheirBounds) {
  using Entries = std::vector<test::ForgedEntry>;
  // The id that samplePackage gives its first photo, so the name exists in every case whatever its
  // photo count.
  const std::string preview = "previews/p_0000000000000001.jpg";
  struct Case {
    std::string name;
    int photos;
    std::function<void(Entries&)> edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"sound, previews stored", 2,
       [](Entries& e) {
         // Leaves the previews uncompressed and deflates the rest, so one sound archive covers
         // both ways of reading an entry.
         for (auto& entry : e) entry.deflate = !entry.name.starts_with("previews/");
       },
       "(verified)"},
      {"manifest.sig nested deeper than the reader allows", 1,
       [](Entries& e) { entryNamed(e, "manifest.sig").content = deepMember(1000); },
       "Package signature check failed: manifest.sig is not valid JSON"},
      {"manifest.sig with a NUL and more", 1,
       [](Entries& e) { entryNamed(e, "manifest.sig").content += std::string("\0garbage", 8); },
       "Package signature check failed: manifest.sig is not valid JSON"},
      {"manifest.sig of 20 million [", 1,
       [](Entries& e) { entryNamed(e, "manifest.sig").content = std::string(20'000'000, '['); },
       "Package signature check failed: manifest.sig is too large"},
      {"manifest.sig of 100,000 levels before another member", 1,
       [](Entries& e) { entryNamed(e, "manifest.sig").content = deepMember(100000); },
       "Package signature check failed: manifest.sig is too large"},
      {"manifest.json declared beyond its bound", 1,
       [](Entries& e) { entryNamed(e, "manifest.json").declaredSize = kMaxPackageManifestBytes + 1; },
       "Package verification failed: manifest.json is too large"},
      {"project.json nested deeper than the reader allows", 1,
       [](Entries& e) { entryNamed(e, "project.json").content = deepMember(1000); },
       failed(1, "project.json is not valid JSON")},
      {"project.json of 100,000 levels before another member", 1,
       [](Entries& e) { entryNamed(e, "project.json").content = deepMember(100000); },
       failed(1, "project.json is too large")},
      {"project.json with a NUL and more", 1,
       [](Entries& e) { entryNamed(e, "project.json").content += std::string("\0{}", 3); },
       failed(1, "project.json is not valid JSON")},
      {"a preview whose CRC-32 is wrong", 1, [&](Entries& e) { entryNamed(e, preview).crc = 0x12345678; },
       "ZipError: CRC error"},
      {"a stored preview whose CRC-32 is wrong", 1,
       [&](Entries& e) {
         // The same wrong checksum as in the case before, now on an uncompressed entry, because
         // the CRC has to be checked for stored data as well.
         entryNamed(e, preview).deflate = false;
         entryNamed(e, preview).crc = 0x12345678;
       },
       "ZipError: CRC error"},
      {"manifest.json whose CRC-32 is wrong", 1, [](Entries& e) { entryNamed(e, "manifest.json").crc = 1; },
       "ZipError: CRC error"},
      {"a preview longer than declared", 1, [&](Entries& e) { entryNamed(e, preview).declaredSize = 3; },
       "ZipError: entry content exceeds its declared size"},
      {"32 previews declaring 1 GiB each", 32,
       [](Entries& e) {
         for (auto& entry : e) {
           // Together the previews declare 32 GiB, while each really holds a few bytes such as
           // "preview-0".
           if (entry.name.starts_with("previews/")) entry.declaredSize = 1u << 30;
         }
       },
       "ZipError: entry content is shorter than its declared size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The manifest is signed here, before the edit. Changes to the other entries therefore leave
    // its signature valid.
    Entries entries = test::forgedEntries(samplePackage(kProject, c.photos));
    c.edit(entries);
    const auto file = test::writeFile(dir_ / "package.zip", test::forgeZip(entries));
    // Reset and switched on only after the archive is built, since building it may take large
    // blocks itself, such as the 20,000,000 bytes of one manifest.sig.
    gLargest = 0;
    gTracking = true;
    std::string outcome = "(verified)";
    try {
      verifyPackage(file, kProject, trustedPublicKeys(), 4);
    } catch (const PackageException& e) {
      outcome = e.what();
    } catch (const ZipError& e) {
      // The prefix tells errors raised by the ZIP reader from the verifier's own, so the table
      // also fixes which exception type reaches the caller.
      outcome = std::string("ZipError: ") + e.what();
    }
    // Switched off before the assertions, whose messages also allocate.
    gTracking = false;
    EXPECT_EQ(outcome, c.expected);
    // Whatever the entries declare, nothing is set aside for more than a small package holds.
    EXPECT_LT(gLargest.load(), std::size_t{1} << 20);
  }
}

TEST_F(PackageVerificationTest, AnArchiveMissingARecordItPointsToIsNoValidZip) {
  // The offset that stands for "in the ZIP64 record", without that record.
  std::vector<test::ForgedEntry> entries = test::forgedEntries(samplePackage(kProject, 1));
  // Only the offset is false; the entry's content and the signature stay as they were. The failure
  // has to surface as a PackageException and not as the reader's ZipError.
  entryNamed(entries, "project.json").declaredOffset = 0xffffffffu;
  const auto file = test::writeFile(dir_ / "package.zip", test::forgeZip(entries));
  try {
    verifyPackage(file, kProject, trustedPublicKeys());
    FAIL();
  } catch (const PackageException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Not a valid ZIP file: ", 0), 0u) << e.what();
  }
}

TEST_F(PackageVerificationTest, DamagedCompressedDataPassesAsTheReaderRaisedIt) {
  PackageParts parts = samplePackage(kProject, 1);
  // These bytes no longer match the digest in the manifest either. The ZipError expected below
  // shows that the damaged data ends the read before a hash mismatch is reported.
  parts.media[0].second = std::string(20000, 'z');  // compresses well, so the data is short
  const auto file = dir_ / "package.zip";
  writePackage(file, parts);
  std::string bytes = readFileBytes(file);
  // Corrupt the middle of the preview's compressed data.
  const auto at = bytes.find("previews/");
  ASSERT_NE(at, std::string::npos);
  // The name previews/p_0000000000000001.jpg is 31 bytes long, so offsets 40 and 41 lie beyond it.
  // XOR with 0xff flips every bit, so both bytes are sure to change.
  bytes[at + 40] = static_cast<char>(bytes[at + 40] ^ 0xff);
  bytes[at + 41] = static_cast<char>(bytes[at + 41] ^ 0xff);
  test::writeFile(file, bytes);
  EXPECT_THROW(verifyPackage(file, kProject, trustedPublicKeys()), ZipError);
}

}  // namespace
}  // namespace sorvia
