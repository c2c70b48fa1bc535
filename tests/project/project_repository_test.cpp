/*
 * Exercises the store that keeps each project in a folder named after its id, with one JSON record
 * inside, against real files and a clock set by hand. Creating checks and trims the input, stamps
 * both times and writes the record; an update loads the record, changes it and saves it through a
 * temporary file next to it. Reading passes over whatever is not a readable project, while
 * updating such an id throws. The last test covers where the projects folder lies when environment
 * variables are unset or empty.
 */
#include "core/project/project_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/project/project_validation.h"
#include "core/util/files.h"
#include "platform/platform.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::writeFile;

Timestamp at(std::string_view iso) { return *parseIsoStrict(iso); }

// Valid input whose names have no outer blanks, so that the stored text equals what is given here.
// Tests change single fields to reach other cases.
NewProject wedding() {
  return {.projectName = "Wedding", .customerName = "Anna", .eventName = "Party",
          .sheetMin = 2, .sheetMax = 4, .highlightMax = 3, .creationMax = 1};
}

// The root lies two levels below the temporary directory and is not made by the fixture, so tests
// can see when the repository makes it. Members are constructed in declaration order, and repo_
// needs tmp_ for its root, so tmp_ has to stay above it.
class ProjectRepositoryTest : public ::testing::Test {
 protected:
  fs::path root() const { return tmp_ / "data" / "projects"; }
  fs::path recordOf(const std::string& id) const { return root() / id / "local_project.json"; }

  test::TempDir tmp_;
  Timestamp now_ = at("2024-05-01T10:00:00.250Z");
  // The clock reads now_ at the time of each call, so assigning to now_ in a test moves the time
  // for the repository calls that follow.
  ProjectRepository repo_{root(), [this] { return now_; }};
};

TEST_F(ProjectRepositoryTest, FreshInstallationListsNothingAndFirstCreateMakesTheRoot) {
  // A missing root means no projects yet. Listing must neither fail on it nor create it.
  EXPECT_TRUE(repo_.list().empty());
  EXPECT_FALSE(fs::exists(root()));

  const Project p = repo_.create(wedding());
  EXPECT_TRUE(isValidProjectId(p.projectId));
  EXPECT_EQ(repo_.projectDirectory(p.projectId), root() / p.projectId);
  EXPECT_EQ(p.createdAt, now_);
  EXPECT_EQ(p.updatedAt, now_);
  EXPECT_EQ(p.sourceFolder, std::nullopt);
  EXPECT_EQ(p.completedAt, std::nullopt);

  // Compares the exact bytes: two-space indent, fixed member order, nulls written out, and no line
  // break after the closing brace.
  EXPECT_EQ(readFileBytes(recordOf(p.projectId)),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"project_id\": \"" + p.projectId + "\",\n"
            "  \"project_name\": \"Wedding\",\n"
            "  \"customer_name\": \"Anna\",\n"
            "  \"event_name\": \"Party\",\n"
            "  \"source_folder\": null,\n"
            "  \"sheet_min\": 2,\n"
            "  \"sheet_max\": 4,\n"
            "  \"highlight_max\": 3,\n"
            "  \"creation_max\": 1,\n"
            "  \"created_at\": \"2024-05-01T10:00:00.250Z\",\n"
            "  \"updated_at\": \"2024-05-01T10:00:00.250Z\",\n"
            "  \"completed_at\": null\n"
            "}");
  // The temporary file must be gone once the save is done.
  EXPECT_FALSE(fs::exists(recordOf(p.projectId).string() + ".tmp"));
  EXPECT_EQ(repo_.get(p.projectId), p);
  EXPECT_EQ(repo_.list(), std::vector<Project>{p});
}

TEST_F(ProjectRepositoryTest, CreateStoresNamesTrimmed) {
  NewProject input = wedding();
  // Trimming goes beyond ASCII: the three bytes at the end are an ideographic space. Blanks inside
  // a name stay, and a name of nothing but blanks becomes empty, which is allowed for the event
  // name.
  input.projectName = " \t Sommerfest \xE3\x80\x80";
  input.customerName = "  Familie M\xC3\xBCller ";
  input.eventName = "\n";
  const Project p = repo_.create(input);
  EXPECT_EQ(p.projectName, "Sommerfest");
  EXPECT_EQ(p.customerName, "Familie M\xC3\xBCller");
  EXPECT_EQ(p.eventName, "");
  EXPECT_EQ(repo_.get(p.projectId), p);
}

TEST_F(ProjectRepositoryTest, InvalidInputThrowsAndLeavesNoFolder) {
  NewProject input = wedding();
  // The length is measured after trimming: 121 characters remain, one above the limit of 120. The
  // maximum of 1 is also below the minimum of 2, so both errors must arrive in one exception.
  input.projectName = "  " + std::string(121, 'x') + "  ";
  input.sheetMax = 1;
  try {
    repo_.create(input);
    FAIL() << "no exception";
  } catch (const ProjectValidationException& e) {
    EXPECT_EQ(e.errors(), (ProjectErrors{{"project_name", "Project name must be 120 characters or fewer."},
                                         {"sheet_max", "Maximum must be at least the minimum."}}));
  }
  // Even the root is absent, which shows that validation comes before any folder is made.
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(ProjectRepositoryTest, ListOrdersNewestFirstThenById) {
  std::vector<Project> made;
  for (int i = 0; i < 4; ++i) {
    // Projects 0 and 1 share ten o'clock, and projects 2 and 3 share nine o'clock.
    now_ = at(i < 2 ? "2024-05-01T10:00:00Z" : "2024-05-01T09:00:00Z");
    made.push_back(repo_.create(wedding()));
  }
  now_ = at("2024-05-03T00:00:00Z");
  // Project 3 was created among the earliest but is now the latest to be updated. It has to come
  // first, so the order goes by update time and not by creation time.
  const Project touched = repo_.updateSourceFolder(made[3].projectId, "/photos");

  const std::vector<Project> listed = repo_.list();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], touched);
  auto byId = [](const Project& a, const Project& b) { return a.projectId < b.projectId; };
  // The generated ids are not known beforehand, so the expected order of the tied pair is worked
  // out by sorting instead of being written down.
  std::vector<Project> newer{made[0], made[1]};
  std::sort(newer.begin(), newer.end(), byId);
  EXPECT_EQ(listed[1], newer[0]);
  EXPECT_EQ(listed[2], newer[1]);
  EXPECT_EQ(listed[3], made[2]);
}

TEST_F(ProjectRepositoryTest, ListAndGetSkipWhatIsNotAReadableProject) {
  // One of the decoys below is a symbolic link, which not every system or account can create.
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  const Project good = repo_.create(wedding());
  const std::string goodRecord = readFileBytes(recordOf(good.projectId));

  // A valid record under a name that is not a project id.
  const std::string upper = "prj_" + std::string(32, 'A');
  writeFile(root() / upper / "local_project.json", goodRecord);
  writeFile(root() / "Backup" / "local_project.json", goodRecord);
  // A record copied from another project.
  const std::string copied = "prj_" + std::string(32, 'c');
  writeFile(root() / copied / "local_project.json", goodRecord);
  // Damaged records.
  const std::string damaged = "prj_" + std::string(32, 'd');
  // Half a record is no longer complete JSON.
  writeFile(root() / damaged / "local_project.json", goodRecord.substr(0, goodRecord.size() / 2));
  const std::string notUtf8 = "prj_" + std::string(32, 'e');
  std::string badBytes = goodRecord;
  // The byte FF cannot occur in UTF-8, so the record is unreadable although its JSON structure is
  // intact.
  badBytes.replace(badBytes.find("Wedding"), 1, "\xFF");
  writeFile(root() / notUtf8 / "local_project.json", badBytes);
  const std::string recordIsFolder = "prj_" + std::string(32, 'f');
  // Here the record path exists but is a folder, which is a different failure from a missing file.
  fs::create_directories(root() / recordIsFolder / "local_project.json");
  // A folder without a record, a file and a link named like projects.
  fs::create_directories(root() / ("prj_" + std::string(32, '1')));
  writeFile(root() / ("prj_" + std::string(32, '2')), goodRecord);
  fs::create_directory_symlink(root() / good.projectId, root() / ("prj_" + std::string(32, '3')));

  // None of the decoys may add an entry, and none may stop the listing before the good project is
  // returned.
  EXPECT_EQ(repo_.list(), std::vector<Project>{good});
  for (const std::string& id : {upper, copied, damaged, notUtf8, recordIsFolder, std::string("Backup")}) {
    EXPECT_EQ(repo_.get(id), std::nullopt) << id;
  }
  // Nothing was repaired or removed.
  EXPECT_EQ(readFileBytes(root() / copied / "local_project.json"), goodRecord);
  EXPECT_TRUE(fs::exists(root() / damaged / "local_project.json"));
}

TEST_F(ProjectRepositoryTest, ListPropagatesAnUnlistableRoot) {
  // A file where the root should be is not the same as a missing root: the latter lists as empty,
  // but this must surface as an error, or existing projects would seem to have vanished.
  writeFile(root(), "not a folder");
  EXPECT_THROW(repo_.list(), fs::filesystem_error);
}

TEST_F(ProjectRepositoryTest, CompletingAndReopeningStampsTheUpdateTime) {
  const Project p = repo_.create(wedding());

  now_ += 1h;
  // The completion time comes from the caller, while the update time comes from the clock. They
  // differ here, 10:30:00.5 against 11:00:00.250, so swapping them would show.
  const Timestamp finished = at("2024-05-01T10:30:00.5Z");
  const Project completed = repo_.setCompleted(p.projectId, finished);
  EXPECT_EQ(completed.completedAt, finished);
  EXPECT_EQ(completed.updatedAt, now_);
  EXPECT_EQ(completed.createdAt, p.createdAt);
  EXPECT_NE(readFileBytes(recordOf(p.projectId)).find("\"completed_at\": \"2024-05-01T10:30:00.500Z\""),
            std::string::npos);

  now_ += 1h;
  const Project reopened = repo_.setCompleted(p.projectId, std::nullopt);
  EXPECT_EQ(reopened.completedAt, std::nullopt);
  EXPECT_EQ(reopened.updatedAt, now_);
  const std::string text = readFileBytes(recordOf(p.projectId));
  EXPECT_NE(text.find("\"completed_at\": null"), std::string::npos);
  // Two steps of one hour from 10:00:00.250.
  EXPECT_NE(text.find("\"updated_at\": \"2024-05-01T12:00:00.250Z\""), std::string::npos);
  EXPECT_EQ(repo_.get(p.projectId), reopened);
}

TEST_F(ProjectRepositoryTest, UpdateSourceFolderKeepsThePathAsGiven) {
  const Project p = repo_.create(wedding());
  now_ += 1s;
  // Mixed separators, a "." part and a trailing backslash would all be altered by path
  // normalisation, so they show that the text is stored untouched.
  const Project updated = repo_.updateSourceFolder(p.projectId, "D:/Fotos/./Hochzeit\\");
  EXPECT_EQ(updated.sourceFolder, "D:/Fotos/./Hochzeit\\");
  EXPECT_EQ(updated.updatedAt, now_);
  EXPECT_EQ(repo_.get(p.projectId), updated);
}

TEST_F(ProjectRepositoryTest, UpdatesOfAMissingProjectThrowNotFound) {
  const std::string missing = "prj_" + std::string(32, '9');
  const std::string damaged = "prj_" + std::string(32, '8');
  writeFile(root() / damaged / "local_project.json", "{");
  // An id without a folder, one with a damaged record and one that is no id at all are treated
  // alike, with the id repeated in the message.
  for (const std::string& id : {missing, damaged, std::string("nonsense")}) {
    try {
      repo_.setCompleted(id, now_);
      FAIL() << id;
    } catch (const ProjectStateError& e) {
      EXPECT_EQ(std::string(e.what()), "Project not found: " + id);
    }
    EXPECT_THROW(repo_.updateSourceFolder(id, "/x"), ProjectStateError);
  }
  // A failed update must not create the missing folder, nor overwrite the damaged record, whose
  // contents may still be of use to someone.
  EXPECT_FALSE(fs::exists(root() / missing));
  EXPECT_EQ(readFileBytes(root() / damaged / "local_project.json"), "{");
}

TEST_F(ProjectRepositoryTest, CrashBeforeTheRenameLeavesTheOldRecord) {
  const Project p = repo_.create(wedding());
  const fs::path tmp = recordOf(p.projectId).string() + ".tmp";
  // What a save cut off before its rename leaves behind.
  writeFile(tmp, "{\n  \"schema_version\": 1,\n  \"project_id\": \"");

  // Reading goes by the record's own name, so the half-written neighbour does not matter.
  EXPECT_EQ(repo_.get(p.projectId), p);
  EXPECT_EQ(repo_.list(), std::vector<Project>{p});

  now_ += 1min;
  // The next save uses the same temporary name, writes over the leftover and renames it into
  // place, which is why nothing remains afterwards.
  const Project updated = repo_.updateSourceFolder(p.projectId, "/photos");
  EXPECT_EQ(repo_.get(p.projectId), updated);
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(ProjectRepositoryTest, FailedSaveThrowsAndKeepsTheRecord) {
  const Project p = repo_.create(wedding());
  const std::string before = readFileBytes(recordOf(p.projectId));
  // A folder in the place of the temporary file makes the write fail.
  writeFile(fs::path(recordOf(p.projectId).string() + ".tmp") / "blocker", "x");

  EXPECT_THROW(repo_.setCompleted(p.projectId, now_), fs::filesystem_error);
  // The failure comes before the rename, so the old record still holds its old bytes, without the
  // completion time.
  EXPECT_EQ(readFileBytes(recordOf(p.projectId)), before);
  EXPECT_EQ(repo_.get(p.projectId), p);
}

TEST_F(ProjectRepositoryTest, CreateOnAFullDiskLeavesNoFolderAndARetryNoLeftover) {
  // The root is made beforehand, so anything found in it after the failed create must come from
  // that create.
  fs::create_directories(root());
  {
    test::FullDiskUnder full(root());
    // Declared after the full disk it refers to, so it is destroyed first. The retry after this
    // block runs on a disk with room again.
    platform::ScopedFileSystem scoped(full);
    EXPECT_THROW(repo_.create(wedding()), fs::filesystem_error);
  }
  EXPECT_TRUE(fs::is_empty(root()));

  const Project p = repo_.create(wedding());
  std::vector<std::string> names;
  // Walks into the project folder too, so a stray temporary file inside it would appear in the
  // list. Names are taken with forward slashes to compare equally on every platform, and sorted
  // because the directory order is unspecified.
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    names.push_back(fs::relative(entry.path(), root()).generic_string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{p.projectId, p.projectId + "/local_project.json"}));
}

using ScopedEnv = test::ScopedEnvironmentVariable;

TEST(ProjectsRootDirectory, BaseFolderFallsBackPastUnsetAndEmptyVariables) {
  const fs::path temp = platform::temporaryDirectory();
  struct Case {
    const char* appData;
    const char* home;
    fs::path base;
  };
  // APPDATA is preferred, then HOME, then the temporary directory. An empty value counts as unset;
  // otherwise the result would be a path relative to the current directory.
  const Case cases[] = {
      {"/roaming", "/home/u", "/roaming"},
      {nullptr, "/home/u", "/home/u"},
      {"", "/home/u", "/home/u"},
      {nullptr, nullptr, temp},
      {"", "", temp},
  };
  for (const Case& c : cases) {
    // A null pointer stands for an unset variable and cannot be turned into a string, hence the
    // substitute text.
    SCOPED_TRACE(std::string(c.appData ? c.appData : "<unset>") + " / " + (c.home ? c.home : "<unset>"));
    // Both variables are controlled in every case, so the values of the machine running the test
    // cannot decide the outcome.
    ScopedEnv appData("APPDATA", c.appData);
    ScopedEnv home("HOME", c.home);
    const fs::path projects = projectsRootDirectory();
    EXPECT_EQ(projects, c.base / "TervaneDovrique" / "projects");
  }
}

}  // namespace
}  // namespace sorvia
