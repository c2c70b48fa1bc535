#include "core/package/legacy_backfill.h"

#include <gtest/gtest.h>

#include "core/package/issued_packages.h"
#include "core/package/package.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "tests/package/package_fixture.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::PackageParts;
using test::ProjectFixture;

// An old plain package of the fixture's photos, as earlier versions left them.
PackageParts legacyParts(const ProjectFixture& project) {
  PackageParts parts = test::samplePackage(project.projectId, 0);
  std::vector<ProcessedPhoto> sorted = project.photos;
  std::sort(sorted.begin(), sorted.end(),
            [](const ProcessedPhoto& a, const ProcessedPhoto& b) { return a.photo.photoId < b.photo.photoId; });
  Json list = Json::array();
  for (const ProcessedPhoto& p : sorted) {
    Json e = Json::object();
    e["photo_id"] = p.photo.photoId;
    e["original_filename"] = p.photo.originalFilename;
    e["preview_path"] = p.previewPath;
    e["thumbnail_path"] = p.thumbnailPath;
    e["preview_sha256"] = p.previewSha256;
    e["thumbnail_sha256"] = p.thumbnailSha256;
    list.push_back(e);
    parts.media.emplace_back(p.previewPath, readFileBytes(project.dir() / p.previewPath));
    parts.media.emplace_back(p.thumbnailPath, readFileBytes(project.dir() / p.thumbnailPath));
  }
  const auto count = static_cast<std::int64_t>(sorted.size());
  parts.manifest["photos"] = list;
  parts.manifest["photo_count"] = count;
  parts.project["photo_count"] = count;
  return parts;
}

class LegacyBackfillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_.addPhoto("b/IMG_2.jpg", 222);
    project_.addPhoto("a/IMG_1.jpg", 111);
    project_.writeInventory();
    file_ = packagesDirectory(project_.root(), project_.projectId) / (project_.projectId + "_r1_aaaaaaaa.zip");
    fs::create_directories(file_.parent_path());
  }
  LegacyBackfillOutcome run(const PackageParts& parts) {
    test::writePackage(file_, parts);
    return backfillLegacyPackage(project_.projectId, project_.root(), trustedPublicKeys(), file_);
  }
  IssuedPackageStore store() const { return IssuedPackageStore(project_.dir()); }
  const std::string packageId = "pkg_" + std::string(32, 'a');

  ProjectFixture project_;
  fs::path file_;
};

TEST_F(LegacyBackfillTest, RecordsAMatchingPackageOnce) {
  const PackageParts parts = legacyParts(project_);
  const LegacyBackfillOutcome outcome = run(parts);
  EXPECT_EQ(outcome.status, LegacyBackfillStatus::recorded) << outcome.reason;

  const auto record = store().read(packageId);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->origin, IssuedPackageOrigin::backfilledLegacy);
  EXPECT_EQ(record->schemaVersion(), 2);
  EXPECT_EQ(record->packageFilename, file_.filename().string());
  EXPECT_EQ(record->packageSha256, sha256OfFile(file_));
  EXPECT_EQ(record->packageBytes, static_cast<std::int64_t>(fs::file_size(file_)));
  EXPECT_EQ(record->manifestSha256, sha256Hex(toCompactJson(parts.manifest)));
  EXPECT_EQ(record->signingKeyId, devserver::devKeyId());
  EXPECT_EQ(record->createdAt, parseIsoStrict("2025-03-01T09:30:00.000Z"));
  EXPECT_EQ(record->sheetMin, 2);
  EXPECT_EQ(record->sheetMax, 10);
  EXPECT_EQ(record->highlightMax, 3);
  EXPECT_EQ(record->creationMax, 4);
  ASSERT_EQ(record->photos.size(), 2u);
  EXPECT_LT(record->photos[0].photoId, record->photos[1].photoId);
  for (const IssuedPhoto& p : record->photos) {
    const auto& local = *std::find_if(project_.photos.begin(), project_.photos.end(),
                                      [&](const ProcessedPhoto& e) { return e.photo.photoId == p.photoId; });
    EXPECT_EQ(p.relativeSourcePath, local.photo.relativeSourcePath);
    EXPECT_EQ(p.sourceSize, local.photo.fileSize);
  }

  const std::string before = readFileBytes(store().fileFor(packageId));
  EXPECT_EQ(backfillLegacyPackage(project_.projectId, project_.root(), trustedPublicKeys(), file_).status,
            LegacyBackfillStatus::alreadyRecorded);
  EXPECT_EQ(readFileBytes(store().fileFor(packageId)), before);
}

TEST_F(LegacyBackfillTest, AbsentLimitsStayAbsent) {
  PackageParts parts = legacyParts(project_);
  for (const char* key : {"sheet_min", "sheet_max", "highlight_max", "creation_max"}) parts.manifest.erase(key);
  ASSERT_EQ(run(parts).status, LegacyBackfillStatus::recorded);
  const auto record = store().read(packageId);
  EXPECT_FALSE(record->sheetMin || record->sheetMax || record->highlightMax || record->creationMax);
}

TEST_F(LegacyBackfillTest, RefusalsGiveTheirReasonAndWriteNothing) {
  struct Case {
    std::string name;
    std::function<void(PackageParts&, ProjectFixture&)> edit;
    std::string reason;  // a prefix
  };
  const std::vector<Case> cases = {
      {"untrusted key",
       [](PackageParts& p, ProjectFixture&) {
         devserver::Ed25519Seed other{};
         p.signatureOverride =
             ManifestSignature{"k_2222222222222222", devserver::ed25519Sign(other, toCompactJson(p.manifest))}.toFileBytes();
       },
       "the package does not verify: Package signature check failed: manifest.sig uses an untrusted key: k_2222222222222222"},
      {"altered entry", [](PackageParts& p, ProjectFixture&) { p.media[0].second += "x"; },
       "the package does not verify: Package verification failed (1 problem(s)): hash mismatch: "},
      {"photo gained locally",
       [](PackageParts&, ProjectFixture& f) {
         f.addPhoto("c/IMG_3.jpg");
         f.writeInventory();
       },
       "local project data lists 3 photos, the package has 2"},
      {"photo renamed locally",
       [](PackageParts&, ProjectFixture& f) {
         f.photos[0].photo.originalFilename = "renamed.jpg";
         f.writeInventory();
       },
       "a packaged photo has a different file name locally"},
      {"photo replaced locally",
       [](PackageParts&, ProjectFixture& f) {
         f.photos.pop_back();
         f.addPhoto("z/other.jpg");
         f.writeInventory();
       },
       "a packaged photo is unknown to the local project data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFixture project;
    project.addPhoto("b/IMG_2.jpg", 222);
    project.addPhoto("a/IMG_1.jpg", 111);
    project.writeInventory();
    PackageParts parts = legacyParts(project);
    c.edit(parts, project);
    const fs::path file = project.root() / "old.zip";
    test::writePackage(file, parts);
    const LegacyBackfillOutcome outcome = backfillLegacyPackage(project.projectId, project.root(), trustedPublicKeys(), file);
    EXPECT_EQ(outcome.status, LegacyBackfillStatus::notMatchable);
    EXPECT_EQ(outcome.reason.rfind(c.reason, 0), 0u) << outcome.reason;
    EXPECT_FALSE(fs::exists(project.dir() / "issued_packages"));
  }
}

TEST_F(LegacyBackfillTest, ADamagedRecordIsLeftAlone) {
  test::writeFile(store().fileFor(packageId), "{}");
  const auto outcome = run(legacyParts(project_));
  EXPECT_EQ(outcome.status, LegacyBackfillStatus::notMatchable);
  EXPECT_EQ(outcome.reason, "a damaged record already exists for this package");
  EXPECT_EQ(readFileBytes(store().fileFor(packageId)), "{}");
}

TEST_F(LegacyBackfillTest, NotAZip) {
  test::writeFile(file_, "plain text");
  const auto outcome = backfillLegacyPackage(project_.projectId, project_.root(), trustedPublicKeys(), file_);
  EXPECT_EQ(outcome.reason.rfind("the package does not verify: Not a valid ZIP file: ", 0), 0u) << outcome.reason;
}

}  // namespace
}  // namespace sorvia
