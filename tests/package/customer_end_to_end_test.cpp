// A package made by the builder, signed by the development server, opened by the customer's
// side with the access code as the photographer hands it over.

#include <gtest/gtest.h>

#include <cstdio>

#include "core/package/crypto/access_code.h"
#include "core/package/package.h"
#include "core/util/files.h"
#include "tests/package/package_fixture.h"
#include "tests/support/built_program.h"
#include "tests/support/devserver_process.h"
#include "tools/customer/customer_package.h"
#include "tools/customer/qvet_reader.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

// sorvia-customer from the build folder, with arguments given one by one.
test::ProgramRun runCustomer(const std::vector<std::string>& args) {
  return test::runBuiltProgram("sorvia-customer", args);
}

TEST(CustomerEndToEnd, OpensWhatTheBuilderMade) {
  test::DevServerProcess server;
  test::ProjectFixture project;
  project.addPhoto("ceremony/IMG_0101.jpg");
  project.addPhoto("party/IMG_0202.jpg");
  project.writeInventory();
  const PackageResult built = createPackageInIsolate(std::nullopt, {2, 8, 2, 3}, project.projectId, project.root(),
                                                     {server.signingUrl(), server.apiBaseUrl()});
  const std::string shown = formatAccessCode(*AccessCodeStore::forProjectDirectory(project.dir()).read());

  customer::WorkFolder work;
  const customer::CustomerPackage opened = customer::openCustomerPackage(built.path, shown, work.path());
  EXPECT_EQ(opened.projectId, project.projectId);
  EXPECT_EQ(opened.packageId, built.info.packageId);
  EXPECT_EQ(opened.keyId, devserver::devKeyId());
  EXPECT_EQ(opened.sheetMax, 8);
  ASSERT_EQ(opened.photos.size(), 2u);

  const auto files = customer::extractPreviews(opened, work.path() / "previews");
  ASSERT_EQ(files.size(), 2u);
  for (const auto& photo : opened.photos) {
    const auto& local = *std::find_if(project.photos.begin(), project.photos.end(),
                                      [&](const ProcessedPhoto& p) { return p.photo.photoId == photo.photoId; });
    EXPECT_EQ(photo.originalFilename, local.photo.originalFilename);
    EXPECT_EQ(readFileBytes(work.path() / "previews" / (photo.photoId + ".jpg")), readFileBytes(project.dir() / local.previewPath));
  }

  // The program itself.
  const test::ProgramRun list = runCustomer({"list", built.path, shown});
  EXPECT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("package " + built.info.packageId + "\n"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("photos 2\n"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("\tIMG_0101.jpg\n"), std::string::npos) << list.output;

  const test::ProgramRun wrong = runCustomer({"list", built.path, "ZZZZ-ZZZZ-ZZZZ"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.output.find("the container is damaged or the access code is wrong"), std::string::npos) << wrong.output;

  const test::ProgramRun extract = runCustomer({"extract", built.path, shown, pathToUtf8(work.path() / "out")});
  EXPECT_EQ(extract.exitCode, 0) << extract.output;
  EXPECT_EQ(listDirectory(work.path() / "out").size(), 2u);
}

}  // namespace
}  // namespace sorvia
