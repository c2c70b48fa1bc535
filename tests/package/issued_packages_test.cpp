#include "core/package/issued_packages.h"

#include <gtest/gtest.h>

#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

constexpr const char* kProject = "prj_0123456789abcdef0123456789abcdef";

IssuedPackageRecord sampleRecord(const std::string& packageId = "pkg_" + std::string(32, 'b'),
                                 const std::string& createdAt = "2025-03-01T09:30:00.000Z") {
  IssuedPackageRecord r;
  r.projectId = kProject;
  r.packageId = packageId;
  r.revision = 1;
  r.manifestSha256 = std::string(64, '1');
  r.signingKeyId = "k_5c940f24c19c0763";
  r.packageFilename = std::string(kProject) + "_r1_bbbbbbbb.qvet";
  r.packageSha256 = std::string(64, '2');
  r.packageBytes = 12345;
  r.createdAt = *parseIsoStrict(createdAt);
  r.sheetMin = 2;
  r.sheetMax = 10;
  r.highlightMax = std::nullopt;
  r.creationMax = 4;
  r.photos = {{"p_0000000000000001", "A.jpg", "day1/A.jpg", 100}, {"p_0000000000000002", "B.jpg", "B.jpg", 0}};
  r.origin = IssuedPackageOrigin::created;
  return r;
}

std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const IssuedPackageException& e) {
    return e.what();
  }
  return "(no failure)";
}

class IssuedPackagesTest : public ::testing::Test {
 protected:
  fs::path projectDir() const { return root_ / kProject; }
  IssuedPackageStore store() const { return IssuedPackageStore(projectDir()); }
  TempDir root_;
};

TEST_F(IssuedPackagesTest, CreateWritesTheRecordOnceAndReadsItBack) {
  const IssuedPackageRecord r = sampleRecord();
  store().create(r);
  EXPECT_EQ(store().read(r.packageId), r);

  const std::string text = readFileBytes(store().fileFor(r.packageId));
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\n  \"schema_version\": 2,\n"), std::string::npos);
  const Json j = parseJsonStrict(text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "project_id", "package_id", "revision", "manifest_sha256",
                                            "signing_key_id", "package_filename", "package_sha256", "package_bytes",
                                            "created_at", "photo_count", "sheet_min", "sheet_max", "highlight_max",
                                            "creation_max", "origin", "photos", "record_sha256"}));
  EXPECT_EQ(j["created_at"], "2025-03-01T09:30:00.000Z");
  EXPECT_TRUE(j["highlight_max"].is_null());
  EXPECT_EQ(j["record_sha256"], canonicalSha256(r.toBodyJson()));
  EXPECT_FALSE(fs::exists(fs::path(store().fileFor(r.packageId)).concat(".tmp")));

  EXPECT_EQ(failureOf([&] { store().create(r); }),
            "IssuedPackageException(alreadyIssued: package " + r.packageId + " was already issued)");
}

TEST_F(IssuedPackagesTest, MicrosecondsAreKeptInCreatedAt) {
  const IssuedPackageRecord r = sampleRecord("pkg_" + std::string(32, 'c'), "2025-03-01T09:30:00.123456Z");
  EXPECT_EQ(r.toJson()["created_at"], "2025-03-01T09:30:00.123456Z");
  store().create(r);
  EXPECT_EQ(store().read(r.packageId), r);
}

// Writes the edited JSON as the record file; with reseal the seal is recomputed over the edit
// so that only the rule under test can fail.
void writeEdited(const IssuedPackageStore& store, const std::string& id, Json j, bool reseal) {
  if (reseal) {
    Json body = j;
    body.erase("record_sha256");
    j["record_sha256"] = canonicalSha256(body);
  }
  writeFile(store.fileFor(id), toPrettyJson(j, false));
}

TEST_F(IssuedPackagesTest, DamagedRecordsAreRefused) {
  const IssuedPackageRecord r = sampleRecord();
  struct Case {
    std::string name;
    std::function<void(Json&)> edit;
    bool reseal;
  };
  const std::vector<Case> cases = {
      {"photo name edited", [](Json& j) { j["photos"][0]["original_filename"] = "C.jpg"; }, false},
      {"limit edited", [](Json& j) { j["sheet_max"] = 11; }, false},
      {"origin edited", [](Json& j) { j["origin"] = "backfilled_legacy"; }, false},
      {"seal over another spelling of created_at", [](Json& j) { j["created_at"] = "2025-03-01T09:30:00Z"; }, true},
      {"extra key", [](Json& j) { j["note"] = "x"; }, true},
      {"missing limit key", [](Json& j) { j.erase("sheet_min"); }, true},
      {"sheet_min 0", [](Json& j) { j["sheet_min"] = 0; }, true},
      {"photo_count differs", [](Json& j) { j["photo_count"] = 3; }, true},
      {"repeated photo id", [](Json& j) { j["photos"][1]["photo_id"] = j["photos"][0]["photo_id"]; }, true},
      {"bad photo id", [](Json& j) { j["photos"][0]["photo_id"] = "p_XYZ"; }, true},
      {"file name with a folder", [](Json& j) { j["package_filename"] = "packages\\x.qvet"; }, true},
      {"schema 2 without source sizes",
       [](Json& j) {
         j["photos"][0].erase("source_size");
         j["photos"][1].erase("source_size");
       },
       true},
      {"schema 1 with a source size", [](Json& j) { j["schema_version"] = 1; }, true},
      {"schema 2 without photos",
       [](Json& j) {
         j["photos"] = Json::array();
         j["photo_count"] = 0;
       },
       true},
      {"unknown origin", [](Json& j) { j["origin"] = "imported"; }, true},
      {"created_at not a date", [](Json& j) { j["created_at"] = "soon"; }, true},
      {"package bytes 0", [](Json& j) { j["package_bytes"] = 0; }, true},
      {"project id of another project", [](Json& j) { j["project_id"] = "prj_other"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json j = r.toJson();
    c.edit(j);
    writeEdited(store(), r.packageId, j, c.reseal);
    EXPECT_EQ(failureOf([&] { store().read(r.packageId); }), "IssuedPackageException(corrupt: invalid or edited record)");
  }

  // A resealed schema 1 record without sizes is sound: schema 1 is still read.
  Json old = r.toJson();
  old["schema_version"] = 1;
  for (auto& p : old["photos"]) p.erase("source_size");
  writeEdited(store(), r.packageId, old, true);
  EXPECT_EQ(store().read(r.packageId)->schemaVersion(), 1);
}

TEST_F(IssuedPackagesTest, RecordsUnderTheWrongNameOrFolderAreDamaged) {
  const IssuedPackageRecord r = sampleRecord();
  const std::string other = "pkg_" + std::string(32, 'd');
  writeFile(store().fileFor(other), toPrettyJson(r.toJson(), false));
  EXPECT_EQ(failureOf([&] { store().read(other); }), "IssuedPackageException(corrupt: invalid or edited record)");

  IssuedPackageStore elsewhere(root_ / "prj_ffffffffffffffffffffffffffffffff");
  writeFile(elsewhere.fileFor(r.packageId), toPrettyJson(r.toJson(), false));
  EXPECT_EQ(failureOf([&] { elsewhere.read(r.packageId); }), "IssuedPackageException(corrupt: invalid or edited record)");
}

TEST_F(IssuedPackagesTest, UnreadableFiles) {
  const std::string id = "pkg_" + std::string(32, 'e');
  writeFile(store().fileFor(id), "");  // a name reserved by a writer that never finished
  EXPECT_EQ(failureOf([&] { store().read(id); }), "IssuedPackageException(corrupt: not valid JSON)");
  writeFile(store().fileFor(id), "{\"a\":\"\xff\"}");
  EXPECT_EQ(failureOf([&] { store().read(id); }), "IssuedPackageException(corrupt: could not be read)");
  EXPECT_EQ(store().read("pkg_" + std::string(32, 'f')), std::nullopt);
  EXPECT_THROW(store().read("pkg_short"), std::invalid_argument);
}

TEST_F(IssuedPackagesTest, CreateNeverTouchesAnExistingFile) {
  const IssuedPackageRecord r = sampleRecord();
  writeFile(store().fileFor(r.packageId), "");
  EXPECT_EQ(failureOf([&] { store().create(r); }),
            "IssuedPackageException(alreadyIssued: package " + r.packageId + " was already issued)");
  EXPECT_EQ(readFileBytes(store().fileFor(r.packageId)), "");
}

TEST_F(IssuedPackagesTest, CreateReportsStorageFailures) {
  writeFile(projectDir() / "issued_packages", "a file, not a folder");
  EXPECT_EQ(failureOf([&] { store().create(sampleRecord()); }),
            "IssuedPackageException(storage: could not create the issued-package record)");
}

TEST_F(IssuedPackagesTest, ListSkipsWhatIsNotARecordAndSorts) {
  EXPECT_TRUE(store().list().empty());
  const auto late = sampleRecord("pkg_" + std::string(32, '1'), "2025-03-02T00:00:00.000Z");
  const auto earlyB = sampleRecord("pkg_" + std::string(32, 'b'), "2025-03-01T00:00:00.000Z");
  const auto earlyA = sampleRecord("pkg_" + std::string(32, 'a'), "2025-03-01T00:00:00.000Z");
  for (const auto& r : {late, earlyB, earlyA}) store().create(r);
  writeFile(store().fileFor("pkg_" + std::string(32, '9')), "{}");
  writeFile(store().directory() / "notes.json", "{}");
  writeFile(store().directory() / ("pkg_" + std::string(32, '8') + ".json.tmp"), "{}");
  fs::create_directories(store().directory() / ("pkg_" + std::string(32, '7') + ".json"));

  std::vector<std::string> ids;
  for (const auto& r : store().list()) ids.push_back(r.packageId);
  EXPECT_EQ(ids, (std::vector<std::string>{earlyA.packageId, earlyB.packageId, late.packageId}));
}

TEST_F(IssuedPackagesTest, RollbackRemovesTheRecordQuietly) {
  const auto r = sampleRecord();
  store().create(r);
  store().rollback(r.packageId);
  EXPECT_FALSE(fs::exists(store().fileFor(r.packageId)));
  store().rollback(r.packageId);  // nothing there: still no failure
}

TEST(IssuedPackageOrigin, WireValues) {
  EXPECT_EQ(parseIssuedPackageOrigin(Json("created")), IssuedPackageOrigin::created);
  EXPECT_EQ(parseIssuedPackageOrigin(Json("backfilled_legacy")), IssuedPackageOrigin::backfilledLegacy);
  EXPECT_EQ(parseIssuedPackageOrigin(Json("Created")), std::nullopt);
  EXPECT_EQ(parseIssuedPackageOrigin(Json(1)), std::nullopt);
}

}  // namespace
}  // namespace sorvia
