/*
 * Creates packages from small temporary projects and checks what ends up on disk: the container,
 * the ZIP decrypted from it, and the record kept in the project. Many tests reach into a running
 * creation through a step hook, which receives the step's name, the final path and the package id;
 * by changing files or throwing there, they play out failures and races at a chosen moment. What
 * has to remain afterwards depends on how far the creation had come and on who wrote the file. A
 * second suite runs the creation in a worker against one shared server process and checks the
 * signing route and the errors that come back.
 */
#include "core/package/package.h"

#include <gtest/gtest.h>

#include <thread>

#include <zip.h>

#include "core/package/crypto/access_code.h"
#include "core/package/issued_packages.h"
#include "core/photos/manifest.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "tests/package/package_fixture.h"
#include "tests/package/session_helper.h"
#include "tests/support/devserver_process.h"
#include "tools/customer/qvet_reader.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::LocalSigner;
using test::ProjectFixture;

constexpr const char* kCode = "ABCDEFGHJKLM";
// In order: sheet_min, sheet_max, highlight_max and creation_max, as the manifest text checked
// below spells them out.
const PackageLimits kLimits{2, 10, 3, 4};

// Returns the names sorted, because directory iteration has no defined order. A missing folder
// gives the same empty list as an empty one, so a test need not care whether a failed creation had
// already made the folder.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives a failure's text for comparison. A call that throws nothing yields a marker text instead,
// so a missing failure shows up as a plain mismatch; something thrown that is not a std::exception
// passes through.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// Gives each test a fresh project with three photos, a local signer that counts its calls, and a
// scratch folder outside the project for decrypted or saved files.
class PackageBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added out of id order on purpose.
    project_.addPhoto("day2/IMG_0002.jpg", 2002);
    project_.addPhoto("day1/IMG_0001.jpg", 1001);
    project_.addPhoto("IMG_0003.JPG", 3003);
    // Creation works from the inventory on disk, so a test that later changes project_.photos has
    // to write it again before the change counts.
    project_.writeInventory();
  }
  // Runs a creation with the fixture's code, limits and signer. The default empty hook lets it run
  // undisturbed.
  PackageResult build(const PackageStepHook& hook = {}) {
    return createPackage(kCode, kLimits, project_.projectId, project_.root(), signer_, hook);
  }
  fs::path packages() const { return packagesDirectory(project_.root(), project_.projectId); }
  // Lists the record files, one per package, named after the package id with .json added.
  std::vector<std::string> records() const { return namesIn(project_.dir() / "issued_packages"); }
  // Nothing of a package creation may remain after a failure.
  void expectNothingLeft() const {
    // Comparing whole lists rather than sizes makes a failing test print the names of the files
    // left behind.
    EXPECT_EQ(namesIn(packages()), std::vector<std::string>{});
    EXPECT_EQ(records(), std::vector<std::string>{});
  }

  ProjectFixture project_;
  LocalSigner signer_;
  test::TempDir scratch_;
};

TEST_F(PackageBuilderTest, BuildsVerifiesEncryptsAndRecords) {
  const PackageResult result = build();
  const fs::path file = utf8ToPath(result.path);
  const std::string packageId = result.info.packageId;
  EXPECT_EQ(file.parent_path(), packages());
  EXPECT_EQ(file.filename().string(), packageFileNameFor(packageId, project_.projectId));
  EXPECT_EQ(result.bytes, static_cast<std::int64_t>(fs::file_size(file)));
  // The 1 is the revision and the 3 the photo count; the same values reappear in the manifest text
  // below.
  EXPECT_EQ(result.info, (PackageInfo{project_.projectId, packageId, 1, 3, devserver::devKeyId()}));
  // The finished container stands alone, so both working files, .tmp and .zip.tmp, must be gone by
  // now.
  EXPECT_EQ(namesIn(packages()), std::vector<std::string>{file.filename().string()});

  // The record.
  const auto record = IssuedPackageStore(project_.dir()).read(packageId);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->origin, IssuedPackageOrigin::created);
  EXPECT_EQ(record->packageFilename, file.filename().string());
  EXPECT_EQ(record->packageSha256, sha256OfFile(file));
  EXPECT_EQ(record->packageBytes, result.bytes);
  EXPECT_EQ(record->signingKeyId, devserver::devKeyId());
  EXPECT_EQ(record->sheetMin, 2);
  EXPECT_EQ(record->creationMax, 4);
  // The record lists photos by id, whatever order the inventory had. The sorted ids serve as the
  // expected order for the record, the ZIP entries and the manifest.
  std::vector<std::string> ids;
  for (const auto& p : project_.photos) ids.push_back(p.photo.photoId);
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(record->photos.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(record->photos[i].photoId, ids[i]);
  // Finds the photo with the smallest id, which is the one expected at index 0 of both the record
  // and the manifest.
  const auto& first = *std::find_if(project_.photos.begin(), project_.photos.end(),
                                    [&](const ProcessedPhoto& p) { return p.photo.photoId == ids[0]; });
  EXPECT_EQ(record->photos[0].relativeSourcePath, first.photo.relativeSourcePath);
  EXPECT_EQ(record->photos[0].sourceSize, first.photo.fileSize);

  // The content, as the customer opens it.
  const fs::path plain = scratch_ / "plain.zip";
  customer::decryptQvetFile(kCode, file, plain);
  int err = 0;
  zip_t* z = zip_open(pathToUtf8(plain).c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  // Entry order is part of the format: three fixed entries, then a preview and a thumbnail per
  // photo in id order, making 3 + 2 * 3 = 9. The reads by index further down (0, 1 and 3) rely on
  // it.
  std::vector<std::string> expectedNames = {"project.json", "manifest.json", "manifest.sig"};
  for (const auto& id : ids) {
    expectedNames.push_back("previews/" + id + ".jpg");
    expectedNames.push_back("thumbnails/" + id + ".jpg");
  }
  ASSERT_EQ(zip_get_num_entries(z, 0), static_cast<zip_int64_t>(expectedNames.size()));
  for (std::size_t i = 0; i < expectedNames.size(); ++i) {
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    EXPECT_EQ(st.name, expectedNames[i]);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
  }
  // Closes the archive without writing anything back.
  zip_discard(z);

  ZipReader reader(plain);
  const std::string manifest = reader.read(1);
  EXPECT_EQ(record->manifestSha256, sha256Hex(manifest));
  const Json m = parseJsonStrict(manifest);
  // An rfind limited to position 0 tests for a prefix. It compares the raw text, so it also fixes
  // the key order and the absence of spaces, which the parsed JSON would not reveal.
  EXPECT_EQ(manifest.rfind(R"({"schema_version":2,"project_id":")" + project_.projectId + R"(","package_id":")" + packageId +
                               R"(","revision":1,"photo_count":3,"sheet_min":2,"sheet_max":10,"highlight_max":3,"creation_max":4,"photos":[{"photo_id":")" +
                               ids[0] + "\",",
                           0),
            0u)
      << manifest;
  EXPECT_EQ(m["photos"][0]["original_filename"], first.photo.originalFilename);
  const Json pj = parseJsonStrict(reader.read(0));
  EXPECT_EQ(pj.size(), 6u);
  EXPECT_EQ(pj["package_format_version"], 2);
  EXPECT_EQ(pj["photo_count"], 3);
  // Record and project.json must carry the same creation time, not two readings of the clock.
  EXPECT_EQ(record->createdAt, parseIsoStrict(pj["created_at"].get<std::string>()));
  // Index 3 is the first preview, right after the three fixed entries; it must match the project's
  // file byte for byte.
  EXPECT_EQ(reader.read(3), readFileBytes(project_.dir() / ("previews/" + ids[0] + ".jpg")));
}

// Unchanged photos and limits still give a new id, a second file and a second record; the first
// package is not replaced.
TEST_F(PackageBuilderTest, EachCreationIsANewPackage) {
  const auto a = build();
  const auto b = build();
  EXPECT_NE(a.info.packageId, b.info.packageId);
  EXPECT_EQ(namesIn(packages()).size(), 2u);
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(PackageBuilderTest, LocalDataMustBeComplete) {
  // This project has no photos and no written inventory, and gets its own message rather than a
  // list of problems.
  ProjectFixture empty;
  EXPECT_EQ(messageOf([&] { createPackage(kCode, kLimits, empty.projectId, empty.root(), signer_); }),
            "No processed photos found. Generate previews first.");

  const auto& p0 = project_.photos[0];
  const auto& p1 = project_.photos[1];
  fs::remove(project_.dir() / p0.previewPath);
  EXPECT_EQ(messageOf([&] { build(); }),
            "Local project data is incomplete (1 problem(s)); regenerate previews. First: missing file: " + p0.previewPath);
  // The missing preview is still missing, so the count rises to 2 while the message goes on naming
  // the first problem.
  test::writeFile(project_.dir() / p1.thumbnailPath, "changed");
  EXPECT_EQ(messageOf([&] { build(); }),
            "Local project data is incomplete (2 problem(s)); regenerate previews. First: missing file: " + p0.previewPath);
  // The local check comes before signing, so incomplete data costs no request to the signer.
  EXPECT_EQ(signer_.calls, 0);
  expectNothingLeft();
}

TEST_F(PackageBuilderTest, SigningFailuresLeaveNothing) {
  // Stands for a service that gives no signature. Its message must reach the caller word for word,
  // without a prefix from the creation.
  struct FailingSigner : ManifestSigner {
    ManifestSignature sign(std::string_view, const std::string&, const std::string&) override {
      throw SigningException("Signing service timed out at http://127.0.0.1:8080");
    }
  } failing;
  EXPECT_EQ(messageOf([&] { createPackage(kCode, kLimits, project_.projectId, project_.root(), failing); }),
            "Signing service timed out at http://127.0.0.1:8080");
  expectNothingLeft();

  devserver::Ed25519Seed other{};
  // A seed and key id unlike the development ones. This signer does answer, so the creation gets
  // past signing and is refused when the key id turns out not to be a trusted one; that too counts
  // as a SigningException.
  other[5] = 1;
  LocalSigner untrusted(other, "k_0000000000000000");
  try {
    createPackage(kCode, kLimits, project_.projectId, project_.root(), untrusted);
    FAIL();
  } catch (const SigningException& e) {
    EXPECT_STREQ(e.what(), "manifest.sig uses an untrusted key: k_0000000000000000");
  }
  expectNothingLeft();
}

// The check's digests stand in for the ZIP's only while the files keep their bytes.
TEST_F(PackageBuilderTest, ADerivativeChangedAfterTheCheckFailsVerification) {
  std::vector<std::string> ids;
  for (const auto& p : project_.photos) ids.push_back(p.photo.photoId);
  const std::string preview = "previews/" + *std::min_element(ids.begin(), ids.end()) + ".jpg";
  EXPECT_EQ(messageOf([&] {
              build([&](const PackageStep& s) {
                // At this step the local check has passed but the ZIP is not yet written. An
                // earlier change would be reported as incomplete project data, and a later one
                // would not reach the package.
                if (s.name != "zip") return;
                const std::string bytes = readFileBytes(project_.dir() / preview);
                // The replacement has the same length, so comparing sizes would not notice it; the
                // digest has to.
                test::writeFile(project_.dir() / preview, std::string(bytes.size(), 'x'));
              });
            }),
            "Package verification failed (1 problem(s)): hash mismatch: " + preview);
  expectNothingLeft();
}

TEST_F(PackageBuilderTest, StaleWorkingFilesAreRemovedFirst) {
  bool checked = false;
  build([&](const PackageStep& s) {
    // The working files sit beside the final file: .tmp is the encrypted container, .zip.tmp the
    // plain ZIP. concat appends to the name itself, where the / operator would start a new path
    // component.
    const fs::path qvetTmp = fs::path(s.finalPath).concat(".tmp");
    const fs::path zipTmp = fs::path(s.finalPath).concat(".zip.tmp");
    // Names are new for each creation, so the stale files can be planted only once the hook
    // reveals the final path. They have to disappear between this step and the zip step.
    if (s.name == "prepare") {
      test::writeFile(qvetTmp, "stale container");
      test::writeFile(zipTmp, "stale zip");
    } else if (s.name == "zip") {
      EXPECT_FALSE(fs::exists(qvetTmp));
      EXPECT_FALSE(fs::exists(zipTmp));
      checked = true;
    }
  });
  // Without this the test would pass even if the zip step were not announced and the checks inside
  // the hook did not run.
  EXPECT_TRUE(checked);
}

// A creation killed at a step leaves what the step had written; every name is new, so only
// the next creation (or start-up) can remove it, with the record of a package never placed.
TEST_F(PackageBuilderTest, WhatAKilledCreationLeftGoesWithTheNextOne) {
  // A complete package from before, which the clean-up has to leave alone in both rounds.
  const PackageResult earlier = build();
  const struct {
    const char* killedAt;
    bool recorded;
  } cases[] = {{"encrypt", false}, {"rename", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.killedAt);
    std::vector<std::pair<fs::path, fs::path>> kept;  // copy, where it stood
    // Throwing makes the creation clean up after itself, which a killed process could not do. The
    // hook therefore copies the files aside first, and they are moved back once the clean-up is
    // over.
    EXPECT_THROW(build([&](const PackageStep& s) {
                   if (s.name != c.killedAt) return;
                   const fs::path container = fs::path(s.finalPath).concat(".tmp");
                   std::vector<fs::path> files = {container};
                   if (c.recorded) files.push_back(IssuedPackageStore(project_.dir()).fileFor(s.packageId));
                   for (const fs::path& file : files) {
                     const fs::path copy = scratch_.path() / file.filename();
                     fs::copy_file(file, copy);
                     kept.emplace_back(copy, file);
                   }
                   throw std::runtime_error("killed");
                 }),
                 std::runtime_error);
    for (const auto& [copy, file] : kept) fs::rename(copy, file);
    // The earlier package plus the restored container make two files. The record count rises to 2
    // only in the round killed after recording.
    ASSERT_EQ(namesIn(packages()).size(), 2u);
    ASSERT_EQ(records().size(), c.recorded ? 2u : 1u);

    // This creation has to remove the leftovers, so that just the earlier package and the new one
    // remain, each with its record.
    const PackageResult next = build();
    const std::vector<std::string> files = {utf8ToPath(earlier.path).filename().string(),
                                            utf8ToPath(next.path).filename().string()};
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(namesIn(packages()), sorted);
    std::vector<std::string> ids = {earlier.info.packageId + ".json", next.info.packageId + ".json"};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(records(), ids);
    // Takes the new package and its record away again, so the next round also starts with the
    // earlier package alone.
    fs::remove(utf8ToPath(next.path));
    IssuedPackageStore(project_.dir()).rollback(next.info.packageId);
  }
}

TEST_F(PackageBuilderTest, ItsRecordTellsWhetherAPackageHoldsTheCurrentPreviews) {
  const PackageResult result = build();
  const fs::path file = utf8ToPath(result.path);
  // Reads the manifest entries from disk at each call, so every change made with writeInventory
  // below is seen.
  const auto stateNow = [&](const PackageLimits& limits) {
    return issuedPackageState(project_.root(), project_.projectId, file, limits,
                              readManifestEntries(project_.dir()).inOrder());
  };
  ASSERT_TRUE(stateNow(kLimits));
  EXPECT_EQ(stateNow(kLimits)->photoCount, 3);
  EXPECT_TRUE(stateNow(kLimits)->current);
  // The same photos listed in another order are the same package.
  std::reverse(project_.photos.begin(), project_.photos.end());
  project_.writeInventory();
  EXPECT_TRUE(stateNow(kLimits)->current);

  // Only the last limit differs, 5 instead of 4, and that alone makes the package outdated.
  EXPECT_FALSE(stateNow(PackageLimits{2, 10, 3, 5})->current);
  project_.addPhoto("IMG_0004.jpg", 4004);
  project_.writeInventory();
  EXPECT_FALSE(stateNow(kLimits)->current);
  // The count describes what the package holds, so it stays 3 although the project now has four
  // photos.
  EXPECT_EQ(stateNow(kLimits)->photoCount, 3);

  // A package no record of this program names.
  const fs::path other = packages() / (project_.projectId + "_r1_00000000.qvet");
  test::writeFile(other, "old");
  EXPECT_EQ(issuedPackageState(project_.root(), project_.projectId, other, kLimits, {}), std::nullopt);
}

// The final name is taken right at the start. The creation must refuse, leave the foreign bytes as
// they are and write no record.
TEST_F(PackageBuilderTest, AnExistingFinalFileIsNeverOverwritten) {
  std::string name;
  const std::string message = messageOf([&] {
    build([&](const PackageStep& s) {
      if (s.name == "prepare") {
        name = s.finalPath.filename().string();
        test::writeFile(s.finalPath, "someone else's");
      }
    });
  });
  EXPECT_EQ(message, "A package named " + name + " already exists and is never overwritten.");
  EXPECT_EQ(readFileBytes(packages() / name), "someone else's");
  EXPECT_TRUE(records().empty());
}

TEST_F(PackageBuilderTest, FailuresOfEveryStepCleanUp) {
  // Throws at each of these steps in turn. By rename the container and the record both exist, so
  // the clean-up has the most to undo there. The done step is left out because the package is
  // already issued by then.
  for (const char* failAt : {"zip", "verify", "encrypt", "record", "rename"}) {
    SCOPED_TRACE(failAt);
    EXPECT_EQ(messageOf([&] {
                build([&](const PackageStep& s) {
                  if (s.name == failAt) throw fs::filesystem_error("disk full", std::make_error_code(std::errc::no_space_on_device));
                });
              }),
              fs::filesystem_error("disk full", std::make_error_code(std::errc::no_space_on_device)).what());
    expectNothingLeft();
  }
}

TEST_F(PackageBuilderTest, RecordConflictIsReported) {
  EXPECT_EQ(messageOf([&] {
              build([&](const PackageStep& s) {
                // Puts a file where the record is about to go. The creation must not write over
                // it, and so fails after the container was made.
                if (s.name == "record") test::writeFile(IssuedPackageStore(project_.dir()).fileFor(s.packageId), "");
              });
            }).rfind("The package was not issued: package pkg_", 0),
            0u);
  EXPECT_EQ(namesIn(packages()), std::vector<std::string>{});
  // The conflicting record is not this creation's to remove.
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(PackageBuilderTest, FileAppearingBeforeTheRenameIsKeptAndTheRecordRolledBack) {
  std::string name;
  // The record is already written at this step, so the failure has to take it back. A plain POSIX
  // rename would silently replace the file that appeared; here the creation must throw instead.
  EXPECT_THROW(build([&](const PackageStep& s) {
                 if (s.name == "rename") {
                   name = s.finalPath.filename().string();
                   test::writeFile(s.finalPath, "appeared meanwhile");
                 }
               }),
               fs::filesystem_error);
  EXPECT_EQ(namesIn(packages()), std::vector<std::string>{name});
  EXPECT_EQ(readFileBytes(packages() / name), "appeared meanwhile");
  EXPECT_TRUE(records().empty());
}

TEST_F(PackageBuilderTest, AnIssuedPackageStaysIssuedWhenItsSizeCannotBeRead) {
  std::int64_t recorded = 0;
  const PackageResult result = build([&](const PackageStep& s) {
    // By this step the package stands at its final path. Moving it away makes a later size query
    // on that path fail, so the result has to use a size known from before, and the record must
    // stay.
    if (s.name == "done") {
      recorded = static_cast<std::int64_t>(fs::file_size(s.finalPath));
      fs::rename(s.finalPath, fs::path(s.finalPath).concat(".moved"));
    }
  });
  EXPECT_EQ(result.bytes, recorded);
  EXPECT_EQ(records().size(), 1u);
}

TEST(PackageNames, FileNames) {
  const std::string prj = "prj_0123456789abcdef0123456789abcdef";
  // An id of the form pkg_ plus 32 characters contributes the first eight after the prefix. The
  // other two ids just lose their punctuation: old-id.v2 becomes oldidv2, and the too short pkg_12
  // becomes pkg12.
  EXPECT_EQ(packageFileNameFor("pkg_0123abcd" + std::string(24, 'e'), prj), prj + "_r1_0123abcd.qvet");
  EXPECT_EQ(packageFileNameFor("old-id.v2", prj), prj + "_r1_oldidv2.qvet");
  EXPECT_EQ(packageFileNameFor("pkg_12", prj), prj + "_r1_pkg12.qvet");
  const std::string id = generatePackageId();
  EXPECT_TRUE(isPrefixedId(id, "pkg_")) << id;
}

TEST(LatestPackageFile, PicksTheNewestPackageOfTheProject) {
  test::TempDir root;
  const std::string prj = "prj_0123456789abcdef0123456789abcdef";
  // The packages folder does not exist yet; that means no package, not an error.
  EXPECT_EQ(latestPackageFile(root.path(), prj), std::nullopt);
  const fs::path dir = packagesDirectory(root.path(), prj);
  const auto now = fs::file_time_type::clock::now();
  // Ages count back from one fixed moment, so the order does not depend on how fast the files are
  // written.
  auto put = [&](const std::string& name, int ageSeconds) {
    const auto f = test::writeFile(dir / name, "x");
    fs::last_write_time(f, now - std::chrono::seconds(ageSeconds));
    return f;
  };
  // Both extensions count as packages, and here the .zip loses by age alone. The entries after the
  // .qvet are all newer than its 50 seconds, so each would win if its name or kind were not ruled
  // out: two working files, another project, a name without _r1_, and a directory.
  put(prj + "_r1_old.zip", 100);
  const auto qvet = put(prj + "_r1_aaaa.qvet", 50);
  put(prj + "_r1_bbbb.qvet.tmp", 1);
  put(prj + "_r1_cccc.qvet.zip.tmp", 1);
  put("prj_ffffffffffffffffffffffffffffffff_r1_dddd.qvet", 1);
  put(prj + "_notes.qvet", 1);
  fs::create_directories(dir / (prj + "_r1_dir.qvet"));
  EXPECT_EQ(latestPackageFile(root.path(), prj), qvet);

  // Equal times: the first one listed is kept.
  const auto twin = put(prj + "_r1_twin.zip", 50);
  // Copies the time as the file system stored it, so the two are exactly equal.
  fs::last_write_time(twin, fs::last_write_time(qvet));
  // Listing order is not known in advance, so the test finds out which of the two comes first and
  // expects that one.
  const auto listed = listDirectory(dir);
  fs::path firstListed;
  for (const auto& e : listed) {
    if (e.path == qvet || e.path == twin) {
      firstListed = e.path;
      break;
    }
  }
  EXPECT_EQ(latestPackageFile(root.path(), prj), firstListed);
}

// The server is started once for the suite and shared by its tests, so its request log grows from
// one test to the next.
class PackageIsolateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new test::DevServerProcess(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  SigningAddresses addresses() const { return {server_->signingUrl(), server_->apiBaseUrl()}; }
  static test::DevServerProcess* server_;
};

// A static data member that is not inline needs this one definition outside the class.
test::DevServerProcess* PackageIsolateTest::server_ = nullptr;

TEST_F(PackageIsolateTest, BuildsInAWorkerWithTheDevelopmentService) {
  ProjectFixture project;
  project.addPhoto("a.jpg");
  project.writeInventory();
  // Without a session token the development signing service is used. No access code is passed in
  // either; the one used is read back from the project's store below.
  const PackageResult result = createPackageInIsolate(std::nullopt, kLimits, project.projectId, project.root(), addresses());
  const auto code = AccessCodeStore::forProjectDirectory(project.dir()).read();
  ASSERT_TRUE(code);
  customer::decryptQvetFile(*code, utf8ToPath(result.path), project.root() / "plain.zip");
  // Verification of the decrypted ZIP must arrive at the same info that the worker handed back.
  EXPECT_EQ(verifyPackage(project.root() / "plain.zip", project.projectId, trustedPublicKeys()), result.info);
  // The count is exact because this is the suite's only test that gets as far as signing through
  // this path, and the second creation comes after the check.
  EXPECT_EQ(server_->requestsTo("/v1/sign-manifest").size(), 1u);

  // The same code serves the next package.
  createPackageInIsolate(std::nullopt, kLimits, project.projectId, project.root(), addresses());
  EXPECT_EQ(AccessCodeStore::forProjectDirectory(project.dir()).read(), code);
}

TEST_F(PackageIsolateTest, SignsWithTheAccountServerForASession) {
  ProjectFixture project;
  project.addPhoto("a.jpg");
  project.writeInventory();
  const std::string token = test::signInNewAccount(*server_);
  createPackageInIsolate(token, kLimits, project.projectId, project.root(), addresses());
  // With a token the request goes to the account server instead. The log is shared, so the last
  // entry is the one examined.
  const auto signs = server_->requestsTo("/api/v1/packages/sign");
  ASSERT_FALSE(signs.empty());
  EXPECT_EQ(signs.back().header("Authorization"), "Bearer " + token);
}

// Errors raised in the worker must arrive as their own types, since callers tell them apart by
// catch clause. An exception of another type would escape the catch here and fail the test.
TEST_F(PackageIsolateTest, FailuresKeepTheirTypeAndMessage) {
  ProjectFixture empty;
  try {
    createPackageInIsolate(std::nullopt, kLimits, empty.projectId, empty.root(), addresses());
    FAIL();
  } catch (const PackageException& e) {
    EXPECT_STREQ(e.what(), "No processed photos found. Generate previews first.");
  }
  ProjectFixture project;
  project.addPhoto("a.jpg");
  project.writeInventory();
  try {
    // The server does not know this token, and its refusal becomes a request to sign in again.
    createPackageInIsolate(std::string("expired"), kLimits, project.projectId, project.root(), addresses());
    FAIL();
  } catch (const SigningException& e) {
    EXPECT_STREQ(e.what(), "Please sign in to Sorvia again.");
  }
  // Of the two addresses only the second differs from the working set. It is refused as an invalid
  // argument, not as a signing failure.
  EXPECT_THROW(createPackageInIsolate(std::string("t"), kLimits, project.projectId, project.root(),
                                      {server_->signingUrl(), "http://sorvia.example/api/v1"}),
               std::invalid_argument);
}

}  // namespace
}  // namespace sorvia
