// The package builder under a power loss at each of its file operations in turn.

#include <gtest/gtest.h>

#include <set>

#include "core/package/issued_packages.h"
#include "core/package/package.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "tests/package/package_fixture.h"
#include "tests/support/power_loss_file_system.h"
#include "tools/customer/qvet_reader.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCode = "ABCDEFGHJKLM";
const PackageLimits kLimits{2, 10, 3, 4};

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

class PackageBuildScenario : public test::PowerLossScenario {
 public:
  // laterPackage: the project's package and record folders are there already. unnamed counts
  // the runs that ended with a record whose container had not got its final name yet.
  PackageBuildScenario(bool laterPackage, int& unnamed) : unnamed_(unnamed) {
    project_.addPhoto("day1/IMG_0001.jpg", 1001);
    project_.addPhoto("IMG_0002.jpg", 2002);
    project_.writeInventory();
    if (laterPackage) {
      fs::create_directories(packagesDirectory(project_.root(), project_.projectId));
      fs::create_directories(IssuedPackageStore(project_.dir()).directory());
    }
  }

  fs::path root() const override { return project_.root(); }

  void run() override { createPackage(kCode, kLimits, project_.projectId, project_.root(), signer_); }

  // Every record reads and names the complete container, which opens with the access code and
  // verifies; every container has its record; a creation that returned survives.
  std::vector<std::string> check(bool completed) override {
    std::vector<std::string> broken;
    const IssuedPackageStore store(project_.dir());
    const fs::path packages = packagesDirectory(project_.root(), project_.projectId);
    std::set<std::string> named;
    bool inPlace = false;
    if (entryKind(store.directory())) {
      for (const auto& entry : listDirectory(store.directory())) {
        if (!endsWith(entry.name, ".json")) continue;  // a working file of the record's write
        try {
          const auto record = store.read(entry.name.substr(0, entry.name.size() - 5));
          named.insert(record->packageFilename);
          inPlace = inPlace || entryKind(packages / record->packageFilename).has_value();
          if (auto why = damagedContainer(packages, *record)) broken.push_back(entry.name + " " + *why);
        } catch (const IssuedPackageException& e) {
          broken.push_back(entry.name + " does not read: " + e.what());
        }
      }
    }
    if (entryKind(packages)) {
      for (const auto& entry : listDirectory(packages)) {
        if (endsWith(entry.name, ".qvet") && named.count(entry.name) == 0) {
          broken.push_back("a package without its record: " + entry.name);
        }
      }
    }
    if (completed && !inPlace) broken.push_back("the issued package is gone");
    return broken;
  }

 private:
  std::optional<std::string> damagedContainer(const fs::path& packages, const IssuedPackageRecord& record) {
    fs::path file = packages / record.packageFilename;
    if (!entryKind(file)) {
      // Between the record and the final rename, the container still has its working name.
      file += ".tmp";
      if (!entryKind(file)) return "names a missing package file";
      ++unnamed_;
    }
    const std::string bytes = readFileBytes(file);
    if (static_cast<std::int64_t>(bytes.size()) != record.packageBytes || sha256Hex(bytes) != record.packageSha256) {
      return "names a short or changed package file (" + std::to_string(bytes.size()) + " bytes)";
    }
    try {
      const fs::path plain = scratch_ / "plain.zip";
      customer::decryptQvetFile(kCode, file, plain);
      if (verifyPackage(plain, project_.projectId, trustedPublicKeys()).packageId != record.packageId) {
        return "names the package of another id";
      }
    } catch (const std::exception& e) {
      return std::string("names a package that does not open and verify: ") + e.what();
    }
    return std::nullopt;
  }

  int& unnamed_;
  test::ProjectFixture project_;
  test::LocalSigner signer_;
  test::TempDir scratch_;
};

void sweepCreation(bool laterPackage, const std::string& name) {
  int unnamed = 0;
  test::expectSafeFromPowerLoss(name, [&] { return std::make_unique<PackageBuildScenario>(laterPackage, unnamed); });
  std::cout << "[power loss] " << name << ": " << unnamed
            << " runs ended between the record and the container's final name" << std::endl;
}

TEST(PackagePowerLoss, EveryStepOfTheFirstCreationLeavesRecordsThatNameCompletePackages) {
  sweepCreation(false, "package builder, the first package");
}

TEST(PackagePowerLoss, EveryStepOfALaterCreationLeavesRecordsThatNameCompletePackages) {
  sweepCreation(true, "package builder, a later package");
}

}  // namespace
}  // namespace sorvia
