// A package made by the builder and signed by the development server, answered by the
// customer's side (sorvia-customer select) in both modes, imported and listed.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/package/crypto/access_code.h"
#include "core/package/package.h"
#include "core/selection/import_store.h"
#include "core/util/files.h"
#include "tests/package/package_fixture.h"
#include "tests/support/built_program.h"
#include "tests/support/devserver_process.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;

// One package is built and signed once, then answered seven times, so the imports pile up in one
// store and the final listing must show them all. The wrong access code comes last, after the
// listing has been checked.
TEST(SelectionEndToEnd, TheCustomersAnswersImportAndList) {
  test::DevServerProcess server;
  test::ProjectFixture project;
  for (int i = 1; i <= 9; ++i) project.addPhoto("day/IMG_" + std::to_string(1000 + i) + ".jpg");
  project.writeInventory();
  test::writeFile(project.dir() / "local_project.json", "{}");
  const PackageResult built = createPackageInIsolate(std::nullopt, {3, 4, 1, 1}, project.projectId, project.root(),
                                                     {server.signingUrl(), server.apiBaseUrl()});
  // The code is read from the project's own store once the package has been built, and goes to the
  // customer's program in its formatted form.
  const std::string code = formatAccessCode(*AccessCodeStore::forProjectDirectory(project.dir()).read());
  const SelectionImportStore store = SelectionImportStore::forProjectsRoot(project.root());
  test::TempDir answers;

  struct Answer {
    std::string choice;
    std::string mode;
    std::string seed;
  };
  const Answer cases[] = {
      {"all", "photographer_finish", "1"},    {"random", "photographer_finish", "2"},
      {"random", "photographer_finish", "3"}, {"all", "complete_it_myself", "4"},
      {"random", "complete_it_myself", "5"},  {"random", "complete_it_myself", "6"},
      {"random", "complete_it_myself", "7"},
  };
  std::vector<std::string> imported;
  // The random answers must reach the rules on rejections, marks, captions and pages.
  bool sawRejected = false, sawHighlight = false, sawCreation = false, sawCaption = false, sawPages = false;
  for (const Answer& a : cases) {
    // The seed keeps the file names apart where choice and mode repeat, as in
    // random-complete_it_myself-5.json and random-complete_it_myself-6.json.
    const std::string name = a.choice + "-" + a.mode + "-" + a.seed + ".json";
    const fs::path file = answers / name;
    const test::ProgramRun run = test::runBuiltProgram("sorvia-customer", {"select", built.path, code, a.choice, a.mode, file.string(), a.seed});
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.output;

    const std::string bytes = readFileBytes(file);
    // The full path is passed as the source here, while the record is expected to hold just the
    // last component, which equals name.
    SelectionImportStoreResult result = store.import(bytes, project.projectId, file.string());
    ASSERT_EQ(result.status, SelectionImportStatus::imported)
        << name << ": " << (result.failure ? importFailureName(*result.failure) : "") << " "
        << result.detail.value_or("") << "\n"
        << bytes;
    // The checks below dereference the selection, so a missing one has to end the test here.
    ASSERT_TRUE(result.selection.has_value());
    EXPECT_TRUE(result.selection->intact) << name;
    EXPECT_EQ(result.selection->record.sourceFilename, name);
    EXPECT_EQ(result.selection->record.packageId, built.info.packageId);
    EXPECT_EQ(result.selection->record.packageOrigin, IssuedPackageOrigin::created);
    EXPECT_EQ(result.selection->submission.submissionMode,
              a.mode == "complete_it_myself" ? SubmissionMode::completeItMyself : SubmissionMode::photographerFinish);
    // The program prints the id on a line of its own; the trailing line feed in the search text
    // rules out a longer id that merely starts the same.
    EXPECT_NE(run.output.find("submission " + result.selection->submission.submissionId + "\n"), std::string::npos)
        << run.output;
    imported.push_back(result.selection->submission.submissionId);
    for (const SubmissionPhotoV2& p : result.selection->submission.photos) {
      // The flags gather over all seven answers, so a single answer need not show every feature.
      sawRejected |= p.classification == "rejected";
      sawHighlight |= p.highlight;
      sawCreation |= p.creation;
      sawCaption |= p.caption.has_value();
    }
    sawPages |= result.selection->submission.pages.size() > 1;

    // The same bytes under another source string still count as a repeat, so recognition does not
    // hang on the path given.
    EXPECT_EQ(store.import(bytes, project.projectId, name).status, SelectionImportStatus::alreadyImported) << name;
  }

  EXPECT_TRUE(sawRejected && sawHighlight && sawCreation && sawCaption && sawPages);

  // Both id lists are sorted before comparing because the listing's order is not part of this
  // check. Duplicates would still show: the repeated imports above must not push the count past
  // seven.
  std::vector<ImportedSelection> listed = store.list(project.projectId);
  std::vector<std::string> ids;
  for (const auto& s : listed) {
    EXPECT_TRUE(s.intact);
    ids.push_back(s.record.submissionId);
  }
  std::vector<std::string> sortedImported = imported;
  std::sort(sortedImported.begin(), sortedImported.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, sortedImported);

  // A code that does not open the package must give exit code 1 and leave no answer file behind.
  const test::ProgramRun wrong = test::runBuiltProgram("sorvia-customer", {"select", built.path, "ZZZZ-ZZZZ-ZZZZ", "all", "photographer_finish",
                                                  (answers / "never.json").string()});
  EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
  EXPECT_FALSE(fs::exists(answers / "never.json"));
}

}  // namespace
}  // namespace sorvia
