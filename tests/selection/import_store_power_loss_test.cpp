// The selection import store under a power loss at each of its file operations in turn.

#include <gtest/gtest.h>

#include "core/package/issued_packages.h"
#include "core/package/package.h"
#include "core/package/package_verification.h"
#include "core/selection/import_store.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "tests/selection/legacy_package_fixture.h"
#include "tests/selection/memory_import_context.h"
#include "tests/support/power_loss_file_system.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using S = SelectionImportStatus;

// What the project holds when the import starts: an issued package record alone, that record plus
// an imported selection, or an old package zip with legacy photo data and no record written by the
// setup.
enum class Before { nothing, anEarlierSelection, onlyAnOldPackage };

// The constructor builds the project, run does the one import under test, and check judges what is
// on disk afterwards. The power loss harness gets its scenarios from importWith.
class ImportScenario : public test::PowerLossScenario {
 public:
  explicit ImportScenario(Before before) : before_(before) {
    const IssuedPackageRecord record = test::sampleRecord();
    const test::PackageParts parts = test::samplePackage("prj_" + std::string(32, 'c'), 3);
    // Has to be set before the first use of projectDir(), which is built from it. The old package
    // belongs to a project of its own, so its id comes from the package.
    projectId_ = before == Before::onlyAnOldPackage ? parts.project["project_id"].get<std::string>() : record.projectId;
    test::writeFile(projectDir() / "local_project.json", "{}");
    if (before == Before::onlyAnOldPackage) {
      test::writeLegacyLocalPhotos(projectDir(), {"IMG_0.jpg", "IMG_1.jpg", "IMG_2.jpg"});
      const fs::path packages = packagesDirectory(projectsRoot(), projectId_);
      fs::create_directories(packages);
      test::writePackage(packages / (projectId_ + "_r1.zip"), parts);
      bytes_ = test::legacyAnswer(parts);
    } else {
      IssuedPackageStore(projectDir()).create(record);
      bytes_ = test::sampleSubmission(SubmissionMode::photographerFinish).toFileBytes();
    }
    if (before == Before::anEarlierSelection) {
      SelectionSubmissionV2 earlier = test::sampleSubmission(SubmissionMode::completeItMyself);
      // An id of its own keeps this selection apart from the one run imports, so both can be
      // stored side by side.
      earlier.submissionId = "sub_" + std::string(32, '6');
      earlierBytes_ = earlier.toFileBytes();
      if (store().import(earlierBytes_, projectId_, "earlier.json").status != S::imported) {
        // A failed setup throws, because the later checks would mean nothing without the earlier
        // selection.
        throw std::logic_error("the earlier selection does not import");
      }
    }
  }

  fs::path root() const override { return dir_.path(); }

  // The result is ignored on purpose; check looks only at what reached the disk.
  void run() override { store().import(bytes_, projectId_, "selection.json"); }

  // Every stored selection loads and is intact, the earlier one unchanged; a legacy record
  // names its complete package; an import that returned survives; importing again works.
  std::vector<std::string> check(bool completed) override {
    std::vector<std::string> broken;
    std::map<std::string, ImportedSelection> listed;
    // Keyed by submission id, because the folders under selections carry that id as their name and
    // are looked up by it below.
    for (auto& selection : store().list(projectId_)) listed.emplace(selection.record.submissionId, selection);
    const fs::path selections = projectDir() / "selections";
    if (entryKind(selections)) {
      for (const auto& entry : listDirectory(selections)) {
        // Names with a leading dot do not count as stored selections, so such leftovers are
        // allowed.
        if (entry.name.starts_with(".")) continue;
        const auto found = listed.find(entry.name);
        if (found == listed.end()) {
          broken.push_back("a stored selection does not load: " + entry.name);
        } else if (!found->second.intact) {
          broken.push_back("a stored selection is not intact: " + entry.name);
        }
      }
    }
    const std::string id = parseJsonStrict(bytes_)["submission_id"];
    // An import that was cut short may leave no selection; only one that returned has to be there.
    if (completed && listed.count(id) == 0) broken.push_back("the imported selection is gone");
    if (before_ == Before::anEarlierSelection) {
      const auto earlier = readFileIfExists(store().directoryFor(projectId_, "sub_" + std::string(32, '6')) /
                                            "submission.json");
      // A file that is gone also counts as changed, since an empty optional never equals the
      // bytes.
      if (earlier != earlierBytes_) broken.push_back("the earlier selection changed");
    }
    if (before_ == Before::onlyAnOldPackage) checkRecords(broken);

    // Comes last because it writes to the project, and the checks above must see the state as the
    // power loss left it. The interrupted import may already have taken effect, so alreadyImported
    // is as good as imported.
    const SelectionImportStoreResult again = store().import(bytes_, projectId_, "selection.json");
    if ((again.status != S::imported && again.status != S::alreadyImported) || !again.selection) {
      broken.push_back(std::string("importing again gives ") + importStatusName(again.status) + ": " +
                       again.detail.value_or(""));
    }
    return broken;
  }

 private:
  fs::path projectsRoot() const { return dir_ / "projects"; }
  fs::path projectDir() const { return projectsRoot() / projectId_; }
  SelectionImportStore store() const { return SelectionImportStore::forProjectsRoot(projectsRoot()); }

  // Compares each issued package record with the zip it names, first by size and hash, then by
  // verifying the package and its id. No records folder at all is fine, as the loss may have come
  // before it was made.
  void checkRecords(std::vector<std::string>& broken) const {
    const IssuedPackageStore records(projectDir());
    if (!entryKind(records.directory())) return;
    for (const auto& entry : listDirectory(records.directory())) {
      if (!entry.name.ends_with(".json")) continue;  // a working file of the record's write
      try {
        // Cuts the five characters of .json to get the name the record is read by.
        const auto record = records.read(entry.name.substr(0, entry.name.size() - 5));
        const fs::path package = packagesDirectory(projectsRoot(), projectId_) / record->packageFilename;
        const auto bytes = readFileIfExists(package);
        if (!bytes || static_cast<std::int64_t>(bytes->size()) != record->packageBytes ||
            sha256Hex(*bytes) != record->packageSha256) {
          broken.push_back(entry.name + " names a missing, short or changed package");
        } else if (verifyPackage(package, projectId_, trustedPublicKeys()).packageId != record->packageId) {
          broken.push_back(entry.name + " names the package of another id");
        }
      } catch (const IssuedPackageException& e) {
        // Turned into a finding so that the remaining records are still checked.
        broken.push_back(entry.name + " does not read: " + e.what());
      } catch (const PackageException& e) {
        broken.push_back(entry.name + " names a package that does not verify: " + e.what());
      }
    }
  }

  Before before_;
  test::TempDir dir_;
  std::string projectId_;
  // The import's input, kept so that check can repeat the import with identical bytes.
  std::string bytes_;
  std::string earlierBytes_;
};

// Each call of the returned function sets up a new project in its own temporary folder, so no run
// sees the leftovers of another. The lambda outlives this function and therefore copies before.
std::function<std::unique_ptr<test::PowerLossScenario>()> importWith(Before before) {
  return [before] { return std::make_unique<ImportScenario>(before); };
}

TEST(ImportStorePowerLoss, EveryStepOfTheFirstImportLeavesCompleteSelectionsOrNone) {
  test::expectSafeFromPowerLoss("import store, the first selection", importWith(Before::nothing));
}

TEST(ImportStorePowerLoss, EveryStepOfALaterImportLeavesTheEarlierSelectionAndTheNewOneCompleteOrNone) {
  test::expectSafeFromPowerLoss("import store, a later selection", importWith(Before::anEarlierSelection));
}

// The only scenario in which check also runs checkRecords, since here the import itself has to
// write the package record.
TEST(ImportStorePowerLoss, EveryStepOfABackfillAndImportLeavesRecordsThatNameCompletePackages) {
  test::expectSafeFromPowerLoss("import store, a selection for an old package", importWith(Before::onlyAnOldPackage));
}

}  // namespace
}  // namespace sorvia
