// A package made by the builder, signed by the development server, opened by the customer's
// side with the access code as the photographer hands it over.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "core/package/crypto/access_code.h"
#include "core/package/package.h"
#include "core/util/files.h"
#include "tests/package/package_fixture.h"
#include "tests/support/devserver_process.h"
#include "tools/customer/customer_package.h"
#include "tools/customer/qvet_reader.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int exitCode;
  std::string output;
};

// Runs sorvia-customer from the build folder; arguments are our own test paths, quoted.
CommandResult runCustomer(const std::string& args) {
  const char* dir = std::getenv("SORVIA_BUILD_DIR");
  const std::string binary = (dir ? std::string(dir) : fs::read_symlink("/proc/self/exe").parent_path().string()) +
                             "/sorvia-customer";
  FILE* pipe = popen(("'" + binary + "' " + args + " 2>&1").c_str(), "r");
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string shellQuoted(const fs::path& p) { return "'" + p.string() + "'"; }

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
  const CommandResult list = runCustomer("list " + shellQuoted(built.path) + " '" + shown + "'");
  EXPECT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("package " + built.info.packageId + "\n"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("photos 2\n"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("\tIMG_0101.jpg\n"), std::string::npos) << list.output;

  const CommandResult wrong = runCustomer("list " + shellQuoted(built.path) + " 'ZZZZ-ZZZZ-ZZZZ'");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.output.find("the container is damaged or the access code is wrong"), std::string::npos) << wrong.output;

  const CommandResult extract = runCustomer("extract " + shellQuoted(built.path) + " '" + shown + "' " + shellQuoted(work.path() / "out"));
  EXPECT_EQ(extract.exitCode, 0) << extract.output;
  EXPECT_EQ(listDirectory(work.path() / "out").size(), 2u);
}

}  // namespace
}  // namespace sorvia
