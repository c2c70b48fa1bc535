/*
 * Tests how completed projects are erased when their retention period ends, and which ones are
 * listed beforehand as soon to go. The first tests are plain date arithmetic around one fixed
 * moment. The fixture then makes real project folders through the repository, sets their
 * completion time back and runs the erase, which gets its own clock, apart from the one that
 * stamps the records. Much of the checking is about what must survive: open projects, the targets
 * of links, and the record of a project that could not be erased.
 */
#include "core/project/retention.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include "core/util/files.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::writeFile;

Timestamp at(std::string_view iso) { return *parseIsoStrict(iso); }

// The other times are counted from this moment, so no result depends on the day the tests run.
const Timestamp kNow = at("2024-07-01T12:00:00Z");

// Works backwards from the time that remains. The period is 30 days, so 5 days left means
// completed 25 days before kNow, and a negative value means overdue. The project exists in memory
// only.
Project completedWithLeft(std::string name, std::chrono::microseconds left) {
  Project p;
  p.projectId = generateProjectId();
  p.projectName = std::move(name);
  p.completedAt = kNow + left - kRetentionPeriod;
  return p;
}

// Two roundings follow each other: the time left is cut down to whole hours, then the hours are
// rounded up to days. So 7 days and 59 minutes is 168 hours and gives 7, while one more minute
// makes 169 hours and gives 8. Overdue projects give 0, never a negative number.
TEST(RetentionDaysLeft, WholeHoursRoundedUpToDays) {
  struct Case {
    std::chrono::microseconds left;
    std::int64_t days;
  };
  const Case cases[] = {
      {-48h, 0},
      {0s, 0},
      {1s, 0},  // less than one whole hour counts as 0 days
      {59min, 0},
      {1h, 1},
      {24h, 1},
      {25h, 2},
      {7 * 24h, 7},
      {7 * 24h + 59min, 7},
      {7 * 24h + 1h, 8},
      {30 * 24h, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left.count());
    EXPECT_EQ(retentionDaysLeft(completedWithLeft("p", c.left), kNow), c.days);
  }
}

TEST(ProjectsErasedSoon, CompletedWithinSevenDaysEarliestFirst) {
  Project open = completedWithLeft("open", 0s);
  // Without a completion time a project has no erase moment and must not be listed.
  open.completedAt.reset();
  const Project twentyFiveDaysAgo = completedWithLeft("25 days ago", 5 * 24h);
  const Project twentyEightDaysAgo = completedWithLeft("28 days ago", 2 * 24h);
  const Project overdue = completedWithLeft("erase failed", -3 * 24h);
  // Still counts as 7 days because the 59 minutes are cut off, so it is inside the limit; the next
  // one counts as 8 and is outside.
  const Project borderline = completedWithLeft("7 days 59 minutes", 7 * 24h + 59min);
  const Project tooFar = completedWithLeft("7 days 1 hour", 7 * 24h + 1h);

  // The projects go in unsorted, so the order of the result must come from the function. The
  // overdue one is not dropped but leads the list.
  const auto soon =
      projectsErasedSoon({open, twentyFiveDaysAgo, tooFar, twentyEightDaysAgo, borderline, overdue}, kNow);
  std::vector<std::string> names;
  for (const Project& p : soon) names.push_back(p.projectName);
  EXPECT_EQ(names, (std::vector<std::string>{"erase failed", "28 days ago", "25 days ago", "7 days 59 minutes"}));
}

#ifdef _WIN32
// A file held open without leave to delete it, as another program would hold it.
class ImmutableFile {
 public:
  explicit ImmutableFile(const fs::path& file) : stream_(file, std::ios::binary) {}
  bool ok() const { return stream_.is_open(); }

 private:
  // The file can be deleted again once this stream is destroyed.
  std::ifstream stream_;
};
#else
// Marks a file immutable so that no one, root included, can delete it: the stand-in for a
// file held open by another program on Windows.
class ImmutableFile {
 public:
  // Setting the flag takes a privilege and a file system that supports it. Where either is lacking
  // ok() is false, and the caller has to check it before relying on the lock.
  explicit ImmutableFile(const fs::path& file) : file_(file) { ok_ = setFlag(true); }
  // The flag outlasts the process, so it has to be taken off again or the temporary directory
  // could not be removed. It is left alone if it was never set here.
  ~ImmutableFile() {
    if (ok_) setFlag(false);
  }
  bool ok() const { return ok_; }

 private:
  bool setFlag(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    // Reads the current flags first and changes a single bit, so the other attributes of the file
    // are kept.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  fs::path file_;
  bool ok_ = false;
};
#endif

// Like any fixture it is built anew for each test, so each one starts with an empty projects
// folder. The members depend on their order: repo_ takes its path from tmp_, which therefore has
// to be declared first.
class RetentionTest : public ::testing::Test {
 protected:
  Project makeProject(const std::string& name) {
    return repo_.create({.projectName = name, .sheetMin = 1, .sheetMax = 2, .highlightMax = 1, .creationMax = 1});
  }
  // Completes the project so that `left` remains until its erase moment.
  Project completeWithLeft(const Project& p, std::chrono::microseconds left) {
    // The inverse of the erase rule: completion time plus retention period equals kNow plus what
    // is left.
    return repo_.setCompleted(p.projectId, kNow + left - kRetentionPeriod);
  }
  fs::path folderOf(const Project& p) const { return repo_.projectDirectory(p.projectId); }
  // A project folder with the files later stages leave, some of them read-only.
  void fillLikeAFinishedProject(const Project& p) {
    const fs::path dir = folderOf(p);
    writeFile(dir / "manifest.json", "{}");
    writeFile(dir / "previews" / "p_1.jpg", "jpeg");
    const fs::path selection = writeFile(dir / "selections" / "sub_1" / "selection.json", "{}");
    // The file is protected before its folder. On POSIX systems a folder without write permission
    // refuses to have entries removed, so the erase has to lift the protection of both.
    platform::setReadOnly(selection, true);
    platform::setReadOnly(selection.parent_path(), true);
    const fs::path record = writeFile(dir / "arrangements" / "arr_1.json", "{}");
    platform::setReadOnly(record, true);
  }

  test::TempDir tmp_;
  // Forty days back, so that a project is created before the completion time it is given, even
  // when it is some days overdue.
  Timestamp now_ = kNow - 40 * 24h;
  ProjectRepository repo_{tmp_ / "projects", [this] { return now_; }};
};

TEST_F(RetentionTest, ErasesAtTheEndOfThirtyDaysExactly) {
  // The pair brackets the limit: with nothing left a project is erased, with one second left it is
  // kept.
  const Project due = completeWithLeft(makeProject("due"), 0s);
  const Project almost = completeWithLeft(makeProject("almost"), 1s);
  fillLikeAFinishedProject(due);

  const RetentionReport report = eraseExpiredProjects(repo_, [] { return kNow; });
  EXPECT_EQ(report.erased, std::vector<std::string>{"due"});
  EXPECT_TRUE(report.failed.empty());
  EXPECT_FALSE(report.isEmpty());
  EXPECT_FALSE(fs::exists(folderOf(due)));
  EXPECT_TRUE(fs::exists(folderOf(almost) / "local_project.json"));

  const auto soon = projectsErasedSoon(repo_.list(), kNow);
  ASSERT_EQ(soon.size(), 1u);
  EXPECT_EQ(soon[0].projectId, almost.projectId);
  // Zero days left does not mean erased: one second is less than a whole hour and so counts as 0.
  EXPECT_EQ(retentionDaysLeft(soon[0], kNow), 0);
}

TEST_F(RetentionTest, OpenAndReopenedProjectsAreKept) {
  const Project open = makeProject("open");
  const Project reopened = makeProject("reopened");
  // Ten days overdue at first. Reopening clears the completion time, and with it the erase moment,
  // so even a clock set a year ahead must not touch the project.
  completeWithLeft(reopened, -10 * 24h);
  repo_.setCompleted(reopened.projectId, std::nullopt);

  const RetentionReport report = eraseExpiredProjects(repo_, [] { return kNow + 365 * 24h; });
  EXPECT_TRUE(report.isEmpty());
  EXPECT_EQ(repo_.list().size(), 2u);
  EXPECT_TRUE(projectsErasedSoon(repo_.list(), kNow).empty());
}

TEST_F(RetentionTest, ReportsErasedNamesInListOrder) {
  // The clock is moved between the two projects because the list goes by update time, latest
  // first: 45 days ago comes before 50 days ago.
  now_ = kNow - 50 * 24h;
  const Project older = completeWithLeft(makeProject("older"), -5 * 24h);
  now_ = kNow - 45 * 24h;
  const Project newer = completeWithLeft(makeProject("newer"), -6 * 24h);

  const RetentionReport report = eraseExpiredProjects(repo_, [] { return kNow; });
  EXPECT_EQ(report.erased, (std::vector<std::string>{"newer", "older"}));
  EXPECT_TRUE(repo_.list().empty());
}

TEST_F(RetentionTest, LinksAreRemovedNeverTheirTargets) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  // The photos lie outside the project folder but inside the temporary directory, which keeps them
  // out of the erase and still cleans them up after the test.
  const fs::path photos = tmp_ / "Photos";
  writeFile(photos / "IMG_0001.jpg", "original");
  writeFile(photos / "Day 2" / "IMG_0002.jpg", "original");
  const fs::path single = writeFile(tmp_ / "elsewhere.txt", "keep");

  const Project p = completeWithLeft(makeProject("linked"), -1h);
  // Three kinds of link are planted: to a folder at the top level, to a folder further down, and
  // to a single file. A removal that followed any of them would destroy the originals.
  fs::create_directory_symlink(photos, folderOf(p) / "source");
  fs::create_directories(folderOf(p) / "previews");
  fs::create_directory_symlink(photos, folderOf(p) / "previews" / "deep");
  fs::create_symlink(single, folderOf(p) / "note.txt");

  EXPECT_TRUE(eraseProjectFolder(repo_, p));
  EXPECT_FALSE(fs::exists(folderOf(p)));
  // Reads the contents instead of asking whether the files exist, so an emptied original would be
  // noticed too.
  EXPECT_EQ(readFileBytes(photos / "IMG_0001.jpg"), "original");
  EXPECT_EQ(readFileBytes(photos / "Day 2" / "IMG_0002.jpg"), "original");
  EXPECT_EQ(readFileBytes(single), "keep");
}

TEST_F(RetentionTest, AProjectFolderThatIsALinkIsNotWalkedInto) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  const Project p = makeProject("moved");
  const fs::path elsewhere = tmp_ / "elsewhere";
  // The real folder moves away and a link takes its place under the project's name. The link is
  // what has to go; everything behind it stays.
  fs::rename(folderOf(p), elsewhere);
  writeFile(elsewhere / "previews" / "p_1.jpg", "jpeg");
  fs::create_directory_symlink(elsewhere, folderOf(p));

  // This project was never completed, yet the call succeeds. Deciding whether a project is due is
  // left to eraseExpiredProjects, so a direct caller has to make sure of that itself.
  EXPECT_TRUE(eraseProjectFolder(repo_, p));
  EXPECT_FALSE(entryKind(folderOf(p)));
  EXPECT_TRUE(fs::exists(elsewhere / "local_project.json"));
  EXPECT_TRUE(fs::exists(elsewhere / "previews" / "p_1.jpg"));
}

TEST_F(RetentionTest, GuardsAndAFolderAlreadyGone) {
  const Project p = makeProject("gone");
  removeTree(folderOf(p));
  // A folder that is already gone counts as erased, so the call can be repeated without reporting
  // a failure.
  EXPECT_TRUE(eraseProjectFolder(repo_, p));

  const Project kept = makeProject("kept");
  // Joined to the root, an empty id would mean the root itself and ".." its parent. The last id
  // has the digits of the kept project behind an upper-case prefix; on a file system that ignores
  // case it would name that project's folder.
  for (const std::string& badId : {std::string(""), std::string(".."), std::string("prj_../../x"),
                                   "PRJ_" + kept.projectId.substr(4)}) {
    Project forged = kept;
    forged.projectId = badId;
    EXPECT_FALSE(eraseProjectFolder(repo_, forged)) << badId;
  }
  EXPECT_EQ(repo_.get(kept.projectId), kept);
}

TEST_F(RetentionTest, FailedEraseKeepsTheRecordAndIsRetried) {
  const Project stuck = completeWithLeft(makeProject("stuck"), -2h);
  const Project fine = completeWithLeft(makeProject("fine"), -2h);
  fillLikeAFinishedProject(stuck);
  // Several packages make it likely that the listing gives at least one of them after the record,
  // whatever order the file system uses.
  for (int i = 0; i < 8; ++i) writeFile(folderOf(stuck) / ("album_" + std::to_string(i) + ".qvet"), "package");
  // Hold a file that the listing gives after the record, so that an erase which did not keep
  // the record for last would already have removed it.
  std::optional<fs::path> held;
  bool recordSeen = false;
  // Takes the first package that follows the record in the listing. It stays unset if there is
  // none, and the test is then skipped because it could prove nothing.
  for (const DirEntry& entry : listDirectory(folderOf(stuck))) {
    if (entry.name == "local_project.json") recordSeen = true;
    if (recordSeen && entry.name.starts_with("album_")) {
      held = entry.path;
      break;
    }
  }
  if (!held) GTEST_SKIP() << "the listing gives the record after every package";
  // Has to live until the checks are done. As a local it is released at the end of the test body,
  // before the fixture removes its directory.
  ImmutableFile lock(*held);
  if (!lock.ok()) GTEST_SKIP() << "cannot make a file undeletable here";

  const RetentionReport report = eraseExpiredProjects(repo_, [] { return kNow; });
  // Both projects are equally overdue; the failure of one must not keep the other from being
  // erased.
  EXPECT_EQ(report.erased, std::vector<std::string>{"fine"});
  EXPECT_EQ(report.failed, std::vector<std::string>{"stuck"});

  // The record goes last, so the project is still listed and warned about.
  EXPECT_TRUE(fs::exists(folderOf(stuck) / "local_project.json"));
  EXPECT_TRUE(fs::exists(*held));
  const auto listed = repo_.list();
  ASSERT_EQ(listed.size(), 1u);
  // The record still loads, with its completion time, so the project remains visible and due for a
  // later run.
  EXPECT_EQ(listed[0].projectId, stuck.projectId);
  const auto soon = projectsErasedSoon(listed, kNow);
  ASSERT_EQ(soon.size(), 1u);
  // Two hours overdue shows as 0 days left.
  EXPECT_EQ(retentionDaysLeft(soon[0], kNow), 0);
}

}  // namespace
}  // namespace sorvia
