/*
 * Checks the preflight step that turns a selection, a record, optional draft pages and an output
 * folder into a plan for copying photos. The plan lists sheets with the target name, source and
 * state of each photo, along with issues that either block the run or merely warn. Tests change a
 * small world on disk, build a plan and compare its issue codes. The codes come in the order of
 * the steps, so most comparisons are on the complete list. The later tests cover the plan's hash,
 * the issue codes themselves and the wording of sizes.
 */
#include "core/arrange/preflight.h"

#include <gtest/gtest.h>

#include <set>

#include "core/arrange/naming.h"
#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "tests/arrange/world.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using Code = ArrangeIssueCode;
using Pages = std::vector<std::vector<std::string>>;
using test::World;
using test::WorldOptions;

// Keeps order and repeats, so comparing the result also proves that no other issue was raised.
std::vector<Code> codesOf(const ArrangePlan& plan) {
  std::vector<Code> codes;
  for (const auto& issue : plan.issues) codes.push_back(issue.code);
  return codes;
}

// Returns the first match or null. The pointer refers into the plan and must not outlive it.
const ArrangeIssue* find(const ArrangePlan& plan, Code code) {
  for (const auto& issue : plan.issues) {
    if (issue.code == code) return &issue;
  }
  return nullptr;
}

// The placeholder makes an absent issue differ from one with no details. The details are copied
// out, so passing a temporary plan is fine.
std::vector<std::string> detailsOf(const ArrangePlan& plan, Code code) {
  const ArrangeIssue* issue = find(plan, code);
  return issue ? issue->details : std::vector<std::string>{"<no issue>"};
}

class PreflightTest : public ::testing::Test {
 protected:
  // Asks the world for a preflight on each call, so changes a test makes beforehand take effect.
  // Without an output argument the world's own folder is used; an empty string is passed on as it
  // is, which is how a folder not chosen is tested.
  ArrangePlan build(std::optional<Pages> pages, std::set<std::string> bin = {},
                    std::optional<std::string> output = std::nullopt) {
    return world.preflight().build(pages, bin, output ? *output : pathToUtf8(world.outputFolder()), world.record,
                                   world.selection);
  }
  ArrangePlan buildPaged() { return build(world.pagesOf(3)); }
  // Resolves links as the plan does. The path must exist, or canonical throws.
  std::string real(const fs::path& p) const { return pathToUtf8(fs::canonical(p)); }

  World world;
};

TEST_F(PreflightTest, AValidSelectionGivesAPlanWithoutIssues) {
  world.environment->setFreeBytes(123456789012);
  const ArrangePlan plan = buildPaged();
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(plan.issues.empty()) << plan.issues.front().toJson().dump();
  EXPECT_TRUE(plan.canExecute());
  EXPECT_EQ(plan.freeBytes, 123456789012);
  EXPECT_EQ(plan.outputRoot, real(world.outputFolder()));
  EXPECT_EQ(plan.sourceRoot, real(world.photoFolder()));
  EXPECT_EQ(plan.runFolder,
            arrangeRunFolderName(test::worldTime(), "Summer Wedding", world.submission.submissionId));
  EXPECT_EQ(plan.finalPath, pathToUtf8(fs::path(*plan.outputRoot) / plan.runFolder));
  // Space is asked for once, and for the resolved output folder rather than the path as given.
  EXPECT_EQ(world.environment->asked(), std::vector<fs::path>{fs::canonical(world.outputFolder())});

  EXPECT_EQ(plan.projectId, world.project.projectId);
  EXPECT_EQ(plan.submissionId, world.submission.submissionId);
  EXPECT_EQ(plan.selected, 6);
  EXPECT_EQ(plan.highlights, 1);
  EXPECT_EQ(plan.creations, 1);
  EXPECT_EQ(plan.rejectedCount(), 2);
  EXPECT_EQ(plan.rejected[0], (RejectedPhoto{"IMG_0007.JPG", world.photos[6].photoId}));
  EXPECT_EQ(plan.plannedPhotoCount(), 6);

  ASSERT_EQ(plan.sheets.size(), 2u);
  EXPECT_EQ(plan.sheets[1].number, 2);
  EXPECT_EQ(plan.sheets[1].folder, "Sheet_02");
  const PlannedPhoto& third = plan.sheets[0].photos[2];
  EXPECT_EQ(third.position, 3);
  EXPECT_EQ(third.file, "003_IMG_0003.JPG");
  // The source is relative to the photo folder and uses forward slashes, while sourcePath is the
  // full path on this system.
  EXPECT_EQ(third.source, "day2/IMG_0003.JPG");
  EXPECT_EQ(third.sourcePath, pathToUtf8(fs::canonical(world.photoFolder()) / "day2" / "IMG_0003.JPG"));
  EXPECT_EQ(third.status, OriginalStatus::ready);
  EXPECT_EQ(third.expectedSize, static_cast<std::int64_t>(world.photos[2].bytes.size()));
  // The expected size comes from the record and the source size from the disk; equal values are
  // what make the photo ready.
  EXPECT_EQ(third.sourceSize, third.expectedSize);
  EXPECT_TRUE(third.sourceModified.has_value());
  EXPECT_TRUE(plan.sheets[0].photos[0].highlight);
  EXPECT_TRUE(plan.sheets[0].photos[1].creation);
}

// Spaces and tabs count as no choice. The sheets are still planned, so all six photos appear, but
// there is no root or final path and the environment is not asked for free space.
TEST_F(PreflightTest, WithoutAnOutputFolderNothingIsMeasured) {
  for (const std::string blank : {"", "  \t"}) {
    const ArrangePlan plan = build(world.pagesOf(3), {}, blank);
    EXPECT_EQ(codesOf(plan), std::vector<Code>{Code::outputNotChosen});
    EXPECT_FALSE(plan.freeBytes.has_value());
    EXPECT_FALSE(plan.outputRoot.has_value());
    EXPECT_FALSE(plan.finalPath.has_value());
    EXPECT_EQ(plan.plannedPhotoCount(), 6);
  }
  EXPECT_TRUE(world.environment->asked().empty());
}

TEST_F(PreflightTest, SheetsComeFromTheDraftOrTheCustomersPages) {
  // In the default mode the customer supplies no pages, so a missing draft leaves nothing to
  // arrange and blocks the run.
  const ArrangePlan noPages = build(std::nullopt);
  EXPECT_EQ(codesOf(noPages), std::vector<Code>{Code::arrangementRequired});
  EXPECT_TRUE(noPages.sheets.empty());

  World own(WorldOptions{.mode = SubmissionMode::completeItMyself, .customerPageSize = 4});
  // Sheet 7 stays ahead of sheet 2: the plan follows the order of the page list and does not sort
  // by number. Folder names use the same number, padded to two digits.
  own.submission.pages[0].pageNumber = 7;  // the customer's numbers stay
  own.reimport();
  const auto customer = own.preflight().build(std::nullopt, {}, pathToUtf8(own.outputFolder()), own.record,
                                              own.selection);
  EXPECT_TRUE(customer.issues.empty()) << customer.issues.front().toJson().dump();
  ASSERT_EQ(customer.sheets.size(), 2u);
  EXPECT_EQ(customer.sheets[0].number, 7);
  EXPECT_EQ(customer.sheets[0].folder, "Sheet_07");
  EXPECT_EQ(customer.sheets[1].number, 2);
  EXPECT_EQ(customer.sheets[0].photos.size(), 4u);

  // Given pages take the place of the customer's own and are numbered from 1, so six photos in
  // twos make sheets 1 to 3.
  const auto given = own.preflight().build(own.pagesOf(2), {}, pathToUtf8(own.outputFolder()), own.record,
                                           own.selection);
  ASSERT_EQ(given.sheets.size(), 3u);
  EXPECT_EQ(given.sheets[2].number, 3);
  EXPECT_EQ(given.sheets[2].photos[1].photoId, own.selectedIds()[5]);
}

TEST_F(PreflightTest, AnInvalidDraftListsItsFaultsPageByPage) {
  const auto ids = world.selectedIds();
  const std::string rejected = world.rejectedIds()[0];
  // Sheet 3 repeats id 1 from sheet 1 and lists id 2, which is also in the bin. Ids 3, 4 and 5 are
  // on no sheet, hence the 3 in the last detail, which follows the faults of the single sheets.
  const Pages pages = {{ids[0], ids[1], rejected}, {}, {ids[1], ids[2]}};
  const ArrangePlan plan = build(pages, {ids[2]});
  EXPECT_EQ(detailsOf(plan, Code::draftInvalid),
            (std::vector<std::string>{"Sheet 1 lists a photo that was not selected", "Sheet 2 is empty",
                                      "A photo is on more than one sheet", "Sheet 3 lists a photo that is in the Bin",
                                      "3 selected photo(s) are on no sheet"}));
  EXPECT_EQ(detailsOf(plan, Code::sheetSizeOutOfLimits),
            std::vector<std::string>{"Sheet 2: 0 photos (allowed 1 to 4)"});
  // The rejected photo takes its position with it.
  ASSERT_EQ(plan.sheets[0].photos.size(), 2u);
  // Repeated and binned photos stay in the plan at their positions; the rejected one is left out.
  // The plan can be shown in this state but not executed.
  EXPECT_EQ(plan.sheets[2].photos[1].position, 2);
  EXPECT_FALSE(plan.canExecute());
}

TEST_F(PreflightTest, LongDetailListsAreCapped) {
  const std::string id = world.selectedIds()[0];
  // The repeats give 25 details and the line about unassigned photos makes 26. The first 20 are
  // kept, and one closing line counts the other 6.
  Pages pages(1, std::vector<std::string>(26, id));  // 25 repeats
  const auto details = detailsOf(build(pages), Code::draftInvalid);
  ASSERT_EQ(details.size(), 21u);
  EXPECT_EQ(details[19], "A photo is on more than one sheet");
  EXPECT_EQ(details[20], "and 6 more");  // 25 repeats and the unassigned count
}

TEST_F(PreflightTest, SheetLimitsFallBackWhenTheRecordHasNone) {
  // A minimum without a maximum is not used on its own, so the allowed range starts at 3 and not
  // at 4.
  world.record.sheetMin = 4;
  world.record.sheetMax = std::nullopt;
  const auto plan = build(world.pagesOf(2));
  EXPECT_EQ(detailsOf(plan, Code::sheetSizeOutOfLimits),
            (std::vector<std::string>{"Sheet 1: 2 photos (allowed 3 to 15)", "Sheet 2: 2 photos (allowed 3 to 15)",
                                      "Sheet 3: 2 photos (allowed 3 to 15)"}));
}

TEST_F(PreflightTest, SelectionProblems) {
  struct Case {
    const char* name;
    std::function<void(World&)> change;
    std::vector<Code> codes;
  } cases[] = {
      {"changed after import", [](World& w) { w.selection.intact = false; }, {Code::selectionNotIntact}},
      {"other revision", [](World& w) { w.record.revision = 2; }, {Code::selectionMismatch}},
      {"other manifest", [](World& w) { w.record.manifestSha256 = std::string(64, '0'); }, {Code::selectionMismatch}},
      {"other project", [](World& w) { w.record.projectId = "prj_x"; }, {Code::selectionMismatch}},
      {"nothing selected", [](World& w) {
         for (auto& p : w.submission.photos) p.classification = "rejected";
         w.reimport();
       }, {Code::noSelectedPhotos}},
      {"photo not in the record, identity differs too", [](World& w) {
         w.record.photos.erase(w.record.photos.begin());
         w.record.packageId = "pkg_ffffffffffffffffffffffffffffffff";
       }, {Code::selectionMismatch, Code::selectionMismatch}},
  };
  for (const auto& c : cases) {
    // A new world for each case keeps one change from leaking into the next.
    World w;
    c.change(w);
    // With nothing selected there are no photos to page, so an empty draft is passed. It adds no
    // draft issue of its own; the lack of photos is the whole report.
    const Pages pages = w.selectedIds().empty() ? Pages{} : w.pagesOf(3);
    const auto plan = w.preflight().build(pages, {}, pathToUtf8(w.outputFolder()), w.record, w.selection);
    EXPECT_EQ(codesOf(plan), c.codes) << c.name;
  }

  // Removes a photo from the record but leaves it in the selection. The issue names it by its
  // original file name, and the other five photos are still planned.
  world.record.photos.erase(world.record.photos.begin());
  const auto plan = buildPaged();
  EXPECT_EQ(codesOf(plan), std::vector<Code>{Code::selectionMismatch});
  EXPECT_EQ(plan.issues[0].details, std::vector<std::string>{"IMG_0001.JPG"});
  EXPECT_EQ(plan.plannedPhotoCount(), 5);  // the unlisted photo is skipped
}

TEST_F(PreflightTest, AProjectFolderOfAnotherNameIsAMismatch) {
  auto preflight = world.preflight();
  // Nothing in the selection or record changes; the folder name alone no longer agrees with the
  // project id.
  preflight.projectDirectory = world.projectsRoot() / "prj_ffffffffffffffffffffffffffffffff";
  const auto plan = preflight.build(world.pagesOf(3), {}, pathToUtf8(world.outputFolder()), world.record,
                                    world.selection);
  EXPECT_EQ(codesOf(plan), std::vector<Code>{Code::selectionMismatch});
}

TEST_F(PreflightTest, PhotoFolderProblems) {
  auto preflight = world.preflight();
  // An unset folder and a blank one are treated alike. The photos are marked missing, but no
  // separate issue about missing originals is added, so the user sees the cause and not its
  // consequences.
  for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>(" ")}) {
    preflight.sourceFolder = none;
    const auto plan = preflight.build(world.pagesOf(3), {}, pathToUtf8(world.outputFolder()), world.record,
                                      world.selection);
    EXPECT_EQ(codesOf(plan), std::vector<Code>{Code::sourceNotChosen});
    EXPECT_FALSE(plan.sourceRoot.has_value());
    EXPECT_EQ(plan.sheets[0].photos[0].status, OriginalStatus::missing);
  }
  // The second path exists but is a photo file, and a file in place of the folder is also reported
  // as not found.
  for (const fs::path& gone : {world.root() / "nowhere", world.originalOf(world.photos[0])}) {
    preflight.sourceFolder = pathToUtf8(gone);
    const auto plan = preflight.build(world.pagesOf(3), {}, pathToUtf8(world.outputFolder()), world.record,
                                      world.selection);
    EXPECT_EQ(codesOf(plan), std::vector<Code>{Code::sourceNotFound});
    EXPECT_EQ(plan.issues[0].details, std::vector<std::string>{pathToUtf8(gone)});
  }
}

TEST_F(PreflightTest, OutputFolderProblems) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  const fs::path file = test::writeFile(world.root() / "a_file", "x");
  fs::create_directory_symlink(world.outputFolder(), world.root() / "link_to_output");
  fs::create_symlink(world.root() / "gone", world.root() / "dangling");
  fs::create_symlink(file, world.root() / "link_to_file");
  // Links are followed before judging: a dangling one counts as not found, one to a file as not a
  // folder, and one to a folder is accepted under its real path.
  struct Case {
    fs::path output;
    std::vector<Code> codes;
  } cases[] = {
      {world.root() / "missing", {Code::outputNotFound}},
      {file, {Code::outputNotFolder}},
      {world.root() / "dangling", {Code::outputNotFound}},
      {world.root() / "link_to_file", {Code::outputNotFolder}},
      {world.root() / "link_to_output", {}},
  };
  for (const auto& c : cases) {
    const auto plan = build(world.pagesOf(3), {}, pathToUtf8(c.output));
    EXPECT_EQ(codesOf(plan), c.codes) << c.output;
    if (c.codes.empty()) {
      EXPECT_EQ(plan.outputRoot, real(world.outputFolder()));
    } else {
      // The detail repeats the path as the caller gave it, not the resolved one, and space is not
      // measured for a folder that was refused.
      EXPECT_EQ(plan.issues[0].details, std::vector<std::string>{pathToUtf8(c.output)});
      EXPECT_FALSE(plan.freeBytes.has_value());
    }
  }
}

TEST_F(PreflightTest, NeitherFolderMayHoldTheOther) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  fs::create_directories(world.photoFolder() / "out");
  fs::create_directory_symlink(world.photoFolder(), world.outputFolder() / "photos_link");
  // The detail names the folder that lies inside the other, by its real path. For the world's
  // root, which contains the photo folder, that is the photo folder and not the chosen output.
  struct Case {
    fs::path output;
    Code code;
    std::string detail;
  } cases[] = {
      {world.photoFolder(), Code::outputInsideSource, real(world.photoFolder())},
      {world.photoFolder() / "out", Code::outputInsideSource, real(world.photoFolder() / "out")},
      // Through a link the real path is compared.
      {world.outputFolder() / "photos_link", Code::outputInsideSource, real(world.photoFolder())},
      {world.root(), Code::sourceInsideOutput, real(world.photoFolder())},
  };
  for (const auto& c : cases) {
    const auto plan = build(world.pagesOf(3), {}, pathToUtf8(c.output));
    EXPECT_EQ(detailsOf(plan, c.code), std::vector<std::string>{c.detail}) << c.output;
  }
}

TEST_F(PreflightTest, AnExistingRunFolderInOtherCaseBlocks) {
  const std::string run = arrangeRunFolderName(test::worldTime(), "Summer Wedding", world.submission.submissionId);
  std::string upper = run;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  fs::create_directory(world.outputFolder() / upper);
  const auto plan = buildPaged();
  EXPECT_EQ(codesOf(plan), std::vector<Code>{Code::destinationExists});
  // The detail shows the path the plan wanted, not the spelling found on disk.
  EXPECT_EQ(plan.issues[0].details, std::vector<std::string>{*plan.finalPath});
}

TEST_F(PreflightTest, TheGivenRunFolderNameIsUsed) {
  // A name passed in replaces the one derived from time and project, so a run can keep a name that
  // was settled earlier. File names do not depend on it.
  const auto plan = world.preflight().build(world.pagesOf(3), {}, pathToUtf8(world.outputFolder()), world.record,
                                            world.selection, std::string("Confirmed_Run"));
  EXPECT_EQ(plan.runFolder, "Confirmed_Run");
  EXPECT_EQ(plan.sheets[0].photos[0].file, "001_IMG_0001.JPG");
}

TEST_F(PreflightTest, SourcePathsThatLeaveThePhotoFolder) {
  // Covers a parent step, a drive prefix, a backslash, an empty segment, an absolute path, an
  // empty string and a trailing slash. Each is refused for its form, even where a file could be
  // found by it.
  for (const std::string bad : {"../IMG_0001.JPG", "C:IMG_0001.JPG", "day2\\IMG_0003.JPG", "day2//IMG_0003.JPG",
                                "/etc/passwd", "", "day2/"}) {
    World w;
    w.record.photos[0].relativeSourcePath = bad;
    const auto plan = w.preflight().build(w.pagesOf(3), {}, pathToUtf8(w.outputFolder()), w.record, w.selection);
    // The photo is counted under both codes: its path is not allowed, and there is therefore no
    // original to copy.
    EXPECT_EQ(codesOf(plan), (std::vector<Code>{Code::originalOutsideSource, Code::missingOriginals})) << bad;
    EXPECT_EQ(detailsOf(plan, Code::originalOutsideSource), std::vector<std::string>{bad});
    const PlannedPhoto& photo = plan.sheets[0].photos[0];
    EXPECT_EQ(photo.status, OriginalStatus::missing);
    // The refused text does not get into the full path; a fixed last component stands in its
    // place.
    EXPECT_EQ(fs::path(photo.sourcePath).filename(), "invalid") << bad;
  }
}

TEST_F(PreflightTest, LinksInsideThePhotoFolder) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  // Has the same bytes as the real original, so size cannot give it away and its location has to
  // decide.
  const fs::path outside = test::writeFile(world.root() / "elsewhere" / "IMG_9.JPG", world.photos[0].bytes);
  const fs::path inside = world.originalOf(world.photos[0]);
  const std::string size = std::to_string(world.photos[0].bytes.size());
  // A link to the photo folder itself counts as outside, because the target must lie strictly
  // within. A dangling link has no target to place, so it is missing and nothing more.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<Code> codes;
  } cases[] = {
      {"link to a file outside", [&] { fs::create_symlink(outside, world.photoFolder() / "link.JPG"); },
       {Code::originalOutsideSource, Code::missingOriginals}},
      {"link to a file inside", [&] { fs::create_symlink(inside, world.photoFolder() / "link.JPG"); }, {}},
      {"folder along the path links outside", [&] {
         fs::create_directory_symlink(outside.parent_path(), world.photoFolder() / "linkdir");
       }, {Code::originalOutsideSource, Code::missingOriginals}},
      {"folder along the path links inside", [&] {
         fs::create_directory_symlink(world.photoFolder() / "day2", world.photoFolder() / "linkdir");
         fs::copy_file(inside, world.photoFolder() / "day2" / "IMG_9.JPG");
       }, {}},
      {"link to the photo folder itself", [&] { fs::create_symlink(world.photoFolder(), world.photoFolder() / "link.JPG"); },
       {Code::originalOutsideSource, Code::missingOriginals}},
      {"dangling link", [&] { fs::create_symlink(world.root() / "gone", world.photoFolder() / "link.JPG"); },
       {Code::missingOriginals}},
  };
  for (const auto& c : cases) {
    // The cases share one world, so whatever an earlier case created is removed first; creating a
    // link over an existing name would throw.
    removeTree(world.photoFolder() / "link.JPG");
    removeTree(world.photoFolder() / "linkdir");
    removeTree(world.photoFolder() / "day2" / "IMG_9.JPG");
    c.arrange();
    // Points the first photo at whichever link the case has just made. exists follows links and is
    // false for a dangling one, so is_symlink is asked as well.
    world.record.photos[0].relativeSourcePath =
        fs::exists(world.photoFolder() / "linkdir") || fs::is_symlink(world.photoFolder() / "linkdir")
            ? "linkdir/IMG_9.JPG"
            : "link.JPG";
    const auto plan = buildPaged();
    EXPECT_EQ(codesOf(plan), c.codes) << c.name;
    if (c.codes.empty()) {
      EXPECT_EQ(plan.sheets[0].photos[0].status, OriginalStatus::ready) << c.name;
      // The size is that of the link's target, reached through the link.
      EXPECT_EQ(std::to_string(*plan.sheets[0].photos[0].sourceSize), size) << c.name;
    }
  }
}

TEST_F(PreflightTest, ContainmentIsCheckedByIdentityNotOnlyByText) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  // Two folders whose names differ only in letter case are one folder on Windows but two
  // here; a link into the other one must not pass as "inside" because the text matches.
  const fs::path twin = world.root() / "PHOTOS";
  // The copy matches the expected size, so the refusal can only come from where the file lies.
  test::writeFile(twin / "IMG_9.JPG", world.photos[0].bytes);
  fs::create_directory_symlink(twin, world.photoFolder() / "linkdir");
  world.record.photos[0].relativeSourcePath = "linkdir/IMG_9.JPG";
  const auto plan = buildPaged();
  EXPECT_EQ(codesOf(plan), (std::vector<Code>{Code::originalOutsideSource, Code::missingOriginals}));

  // And an output folder that is the photo folder under another spelling is refused.
  fs::create_directory_symlink(world.photoFolder(), world.root() / "again");
  const auto same = build(world.pagesOf(3), {}, pathToUtf8(world.root() / "again"));
  EXPECT_TRUE(same.has(Code::outputInsideSource));
}

TEST_F(PreflightTest, MissingAndChangedOriginals) {
  fs::remove(world.originalOf(world.photos[1]));
  // 2000 bytes are 1.95 KB, shown as 2.0 KB in the detail. The original had 134.
  test::writeFile(world.originalOf(world.photos[2]), std::string(2000, 'z'));
  const auto plan = buildPaged();
  EXPECT_EQ(codesOf(plan), (std::vector<Code>{Code::missingOriginals, Code::sourceChanged}));
  EXPECT_EQ(detailsOf(plan, Code::missingOriginals), std::vector<std::string>{"IMG_0002.JPG"});
  EXPECT_EQ(detailsOf(plan, Code::sourceChanged),
            std::vector<std::string>{"day2/IMG_0003.JPG (was 134 B, now 2.0 KB)"});
  EXPECT_EQ(plan.sheets[0].photos[1].status, OriginalStatus::missing);
  EXPECT_FALSE(plan.sheets[0].photos[1].sourceSize.has_value());
  EXPECT_EQ(plan.sheets[0].photos[2].status, OriginalStatus::changed);
  EXPECT_EQ(plan.sheets[0].photos[2].sourceSize, 2000);
  // The missing photo is what blocks here. A changed size is a warning, as the code for it is not
  // a blocking one.
  EXPECT_TRUE(plan.canExecute() == false);

  fs::create_directory(world.originalOf(world.photos[1]));  // a folder is no original either
  EXPECT_EQ(detailsOf(buildPaged(), Code::missingOriginals), std::vector<std::string>{"IMG_0002.JPG"});
}

TEST_F(PreflightTest, ARecordWithoutSizesWarns) {
  // Without recorded sizes there is nothing to compare with, so the six photos share one warning
  // with a count and the plan can still run.
  for (auto& p : world.record.photos) p.sourceSize = std::nullopt;
  const auto plan = buildPaged();
  EXPECT_EQ(codesOf(plan), std::vector<Code>{Code::sourceSizeUnknown});
  EXPECT_EQ(plan.issues[0].details, std::vector<std::string>{"6 photo(s)"});
  EXPECT_TRUE(plan.canExecute());
}

TEST_F(PreflightTest, LongNamesAreShortenedOrBlock) {
  world.submission.photos[0].originalFilename = std::string(200, 'n') + ".JPG";
  world.reimport();
  const auto shortened = buildPaged();
  EXPECT_EQ(codesOf(shortened), std::vector<Code>{Code::namesShortened});
  EXPECT_EQ(shortened.issues[0].details, std::vector<std::string>{"1 file name(s)"});
  const PlannedPhoto& photo = shortened.sheets[0].photos[0];
  EXPECT_TRUE(photo.file.starts_with("001_nnnn"));
  EXPECT_TRUE(photo.file.ends_with(".JPG"));
  // The stem is cut no further than needed: the full path ends exactly at the limit. The check
  // counts bytes, which equal UTF-16 units as long as the path is plain ASCII.
  EXPECT_EQ(pathToUtf8(fs::path(*shortened.finalPath) / "Sheet_01" / photo.file).size(), kArrangedPathLimit);

  // An output folder so deep that not even 8 characters of a stem fit.
  fs::path deep = world.outputFolder();
  while (pathToUtf8(deep).size() < 200) deep /= "deeper_folder";
  fs::create_directories(deep);
  // The output path has at least 200 bytes, so the run folder already carries it past 240 before
  // any sheet or file name is added.
  const auto blocked = build(world.pagesOf(3), {}, pathToUtf8(deep));
  EXPECT_TRUE(blocked.has(Code::pathTooLong));
  const auto details = detailsOf(blocked, Code::pathTooLong);
  EXPECT_EQ(details.front(), "Sheet_01\\001_" + std::string(200, 'n') + ".JPG");
  // A name that cannot be fitted is left at full length in the plan, and the issue's detail shows
  // it in that form too.
  EXPECT_EQ(blocked.sheets[0].photos[0].file, "001_" + std::string(200, 'n') + ".JPG");
}

// The position prefix keeps the two names apart even on a file system that ignores case:
// 001_photo.jpg and 002_PHOTO.JPG.
TEST_F(PreflightTest, NamesDifferingInCaseDoNotConflict) {
  world.submission.photos[0].originalFilename = "photo.jpg";
  world.submission.photos[1].originalFilename = "PHOTO.JPG";
  world.reimport();
  const auto plan = buildPaged();
  EXPECT_FALSE(plan.has(Code::filenameConflict));
  EXPECT_EQ(plan.sheets[0].photos[1].file, "002_PHOTO.JPG");
}

TEST_F(PreflightTest, FreeSpaceBoundaries) {
  std::int64_t total = 0;
  for (const auto& id : world.selectedIds()) {
    for (const auto& p : world.photos) {
      if (p.photoId == id) total += static_cast<std::int64_t>(p.bytes.size());
    }
  }
  // The photos, five percent rounded up and a fixed reserve of 16 MiB. For a total of 610 the
  // extra is (3050 + 99) / 100 = 31, where plain integer division would give 30.
  const std::int64_t needed = total + (total * 5 + 99) / 100 + 16'777'216;
  world.environment->setFreeBytes(static_cast<std::uint64_t>(needed));
  EXPECT_TRUE(buildPaged().issues.empty());

  world.environment->setFreeBytes(static_cast<std::uint64_t>(needed - 1));
  // Having exactly the needed amount is enough and one byte less blocks. The two figures in the
  // detail are rounded for display, so they can read the same.
  const auto tight = buildPaged();
  EXPECT_EQ(codesOf(tight), std::vector<Code>{Code::insufficientSpace});
  EXPECT_EQ(tight.issues[0].details,
            std::vector<std::string>{"needed " + describeBytes(needed) + ", free " + describeBytes(needed - 1)});

  world.environment->setFreeBytes(std::nullopt);
  const auto unknown = buildPaged();
  // An unknown amount warns instead of blocking, since the space may well be there.
  EXPECT_EQ(codesOf(unknown), std::vector<Code>{Code::freeSpaceUnknown});
  EXPECT_TRUE(unknown.canExecute());
  EXPECT_FALSE(unknown.freeBytes.has_value());
}

TEST_F(PreflightTest, EarlierArrangementsOfTheSameSubmission) {
  const fs::path arrangements = world.projectDirectory() / "arrangements";
  // Builds the smallest plan file these cases need, with just the submission id under "identity".
  auto plan = [&](const std::string& submissionId) {
    return toCompactJson(Json::object({{"identity", Json::object({{"submission_id", submissionId}})}}));
  };
  // arr_b is written before arr_a, while the details list arr_a first, so the result does not
  // follow the order of creation. Plans that cannot be parsed or have an odd shape, a folder
  // without a plan and a loose file are passed over without an issue.
  test::writeFile(arrangements / "arr_b" / "plan.json", plan(world.submission.submissionId));
  test::writeFile(arrangements / "arr_a" / "plan.json", plan(world.submission.submissionId));
  test::writeFile(arrangements / "arr_other" / "plan.json", plan("sub_other"));
  test::writeFile(arrangements / "arr_broken" / "plan.json", "{");
  test::writeFile(arrangements / "arr_odd" / "plan.json", "{\"identity\": 3}");
  fs::create_directories(arrangements / "arr_empty");
  test::writeFile(arrangements / "loose.json", plan(world.submission.submissionId));
  const auto result = buildPaged();
  EXPECT_EQ(codesOf(result), std::vector<Code>{Code::alreadyArranged});
  EXPECT_EQ(result.issues[0].details, (std::vector<std::string>{"arr_a", "arr_b"}));
  EXPECT_TRUE(result.canExecute());
}

TEST_F(PreflightTest, IssuesComeInTheOrderOfTheSteps) {
  // Breaks several steps at once. The deleted original is not reported, because without a draft
  // there are no sheets and so no planned photos to look up.
  world.selection.intact = false;
  world.record.revision = 9;
  fs::remove(world.originalOf(world.photos[0]));
  world.environment->setFreeBytes(std::nullopt);
  const auto plan = build(std::nullopt);
  EXPECT_EQ(codesOf(plan), (std::vector<Code>{Code::selectionNotIntact, Code::selectionMismatch,
                                                Code::arrangementRequired, Code::freeSpaceUnknown}));
  EXPECT_EQ(plan.blockers().size(), 3u);
  EXPECT_EQ(plan.warnings().size(), 1u);
}

TEST_F(PreflightTest, ThePlanHashCoversWhatTheRunWillDo) {
  auto preflight = world.preflight();
  // The run name is passed in, so two plans differ by what a test changed and not by a derived
  // name.
  auto make = [&](std::optional<std::string> run) {
    return preflight.build(world.pagesOf(3), {}, pathToUtf8(world.outputFolder()), world.record, world.selection,
                           run);
  };
  const auto first = make(std::string("Run"));
  const std::string hash = first.planSha256();
  EXPECT_EQ(hash, canonicalSha256(first.toExecutionJson()));

  // Five bytes are far too few, so this plan gains an issue, yet its hash stays the same: issues
  // and free space are not part of the hashed content.
  world.environment->setFreeBytes(5);  // measured values are not part of it
  EXPECT_EQ(make(std::string("Run")).planSha256(), hash);
  EXPECT_NE(make(std::string("Other")).planSha256(), hash);
  test::writeFile(world.originalOf(world.photos[0]), "changed");  // a size found on disk is not part either
  EXPECT_EQ(make(std::string("Run")).planSha256(), hash);
  world.record.photos[0].sourceSize = 1;  // the expected size is
  EXPECT_NE(make(std::string("Run")).planSha256(), hash);

  // This plan was built before the record changed, so it still expects 100 bytes although the
  // record now says 1.
  const Json j = first.toExecutionJson();
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "identity", "output", "source_folder", "sheets",
                                            "rejected", "totals"}));
  EXPECT_EQ(j["identity"]["submission_mode"], "photographer_finish");
  // The run folder name is the whole of the output entry. The chosen output root is not in the
  // hashed content, whereas the source folder is.
  EXPECT_EQ(j["output"], Json::object({{"run_folder", "Run"}}));
  EXPECT_EQ(j["source_folder"], *first.sourceRoot);
  EXPECT_EQ(j["sheets"][0]["photos"][0],
            Json::object({{"position", 1}, {"file", "001_IMG_0001.JPG"}, {"photo_id", world.photos[0].photoId},
                          {"original_filename", "IMG_0001.JPG"}, {"source", "IMG_0001.JPG"}, {"highlight", true},
                          {"creation", false}, {"expected_size", 100}}));
  EXPECT_EQ(j["rejected"][1], Json::object({{"photo_id", world.photos[7].photoId},
                                            {"original_filename", "IMG_0008.JPG"}}));
  EXPECT_EQ(j["totals"], Json::object({{"selected", 6}, {"rejected", 2}, {"highlights", 1}, {"creations", 1}}));
}

TEST(ArrangeIssueTest, CodesFlagsAndJson) {
  int blocking = 0;
  // Casts each number below the count to a code, which relies on the codes running from 0 without
  // gaps. A new code without a message fails here, and the blocking total catches a flag that was
  // changed by accident.
  for (std::size_t i = 0; i < kArrangeIssueCodeCount; ++i) {
    const auto code = static_cast<ArrangeIssueCode>(i);
    blocking += isBlocking(code) ? 1 : 0;
    EXPECT_FALSE(arrangeIssueMessage(code).empty());
  }
  EXPECT_EQ(blocking, 19);
  EXPECT_STREQ(arrangeIssueCodeName(ArrangeIssueCode::newerSelectionExists), "newerSelectionExists");
  EXPECT_FALSE(isBlocking(ArrangeIssueCode::sourceChanged));
  EXPECT_TRUE(isBlocking(ArrangeIssueCode::insufficientSpace));
  EXPECT_EQ(arrangeIssueMessage(ArrangeIssueCode::pathTooLong),
            "Some arranged file paths would be too long. Choose an output folder with a shorter path.");

  const auto issue = ArrangeIssue::make(ArrangeIssueCode::missingOriginals, {"a.jpg"});
  EXPECT_EQ(toCompactJson(issue.toJson()), R"({"code":"missingOriginals","blocking":true,"details":["a.jpg"]})");
  // Twenty details are the most that are kept as they are; the closing line with a count starts at
  // 21.
  std::vector<std::string> exactly20(20, "d");
  EXPECT_EQ(ArrangeIssue::make(ArrangeIssueCode::draftInvalid, exactly20).details.size(), 20u);
}

TEST(ArrangeIssueTest, OutputProblemsAreTheBlockersAnotherFolderCures) {
  using C = ArrangeIssueCode;
  // An output problem must also be blocking, which the loop checks. destinationExists is
  // deliberately absent from the set, so code that offers another folder must not expect it here.
  const std::set<C> cured = {C::outputNotChosen,    C::outputNotFound, C::outputNotFolder,  C::outputInsideSource,
                             C::sourceInsideOutput, C::pathTooLong,    C::insufficientSpace};
  for (std::size_t i = 0; i < kArrangeIssueCodeCount; ++i) {
    const auto code = static_cast<C>(i);
    EXPECT_EQ(isOutputProblem(code), cured.count(code) > 0) << arrangeIssueCodeName(code);
    if (isOutputProblem(code)) {
      EXPECT_TRUE(isBlocking(code)) << arrangeIssueCodeName(code);
    }
  }
}

TEST(DescribeBytes, BinaryUnits) {
  // Values below 10 of a unit get one decimal, larger ones none. The choice is made before
  // rounding: 10239 bytes are 9.999 KB and print as 10.0 KB, while 10240 print as 10 KB. TB is the
  // largest unit, so the last case stays at 1024 TB.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},           {1023, "1023 B"},      {1024, "1.0 KB"},          {1536, "1.5 KB"},
      {10239, "10.0 KB"},   {10240, "10 KB"},       {10485760, "10 MB"},       {121777216, "116 MB"},
      {1073741824, "1.0 GB"}, {5497558138880, "5.0 TB"}, {1125899906842624, "1024 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(describeBytes(bytes), text) << bytes;
}

}  // namespace
}  // namespace sorvia
