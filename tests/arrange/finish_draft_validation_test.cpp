/*
 * Checks how a finish draft takes its identity and pages from an imported selection, and how
 * validation judges it. A draft holds photo ids on pages and in a bin. The validator compares it
 * with the selection and the record's sheet limits, then returns problems, counts and page
 * statuses in one report. The fixture reads its world at the moment of the call, so a test can
 * alter the record first and see the effect.
 */
#include <gtest/gtest.h>

#include "core/arrange/finish_draft.h"
#include "tests/arrange/world.h"

namespace sorvia {
namespace {

using test::World;
using test::WorldOptions;
using P = DraftProblem;
using Ids = std::vector<std::string>;

// The record's pair counts when both values exist and the minimum does not exceed the maximum, so
// 5 and 5 is accepted. Otherwise both fall back together: a lone minimum of 4 gives 3 to 15, not 4
// to 15.
TEST(SheetLimits, UsesTheRecordOnlyWhenBothLimitsMakeSense) {
  struct Case {
    std::optional<std::int64_t> min, max;
    SheetLimits expected;
  } cases[] = {
      {2, 9, {2, 9}},       {5, 5, {5, 5}},          {4, std::nullopt, {3, 15}},
      {std::nullopt, 9, {3, 15}}, {10, 8, {3, 15}}, {std::nullopt, std::nullopt, {3, 15}},
  };
  for (const auto& c : cases) EXPECT_EQ(sheetLimits(c.min, c.max), c.expected);
}

TEST(DraftFromSelection, TakesItsIdentityAndTheCustomersPages) {
  World world(WorldOptions{.mode = SubmissionMode::completeItMyself, .customerPageSize = 2});
  // Swapping the numbers but not the stored pages tells sorting by page number apart from list
  // order: the third page, with ids 4 and 5, must come first. The selection shows the change only
  // after the reimport.
  std::swap(world.submission.pages[0].pageNumber, world.submission.pages[2].pageNumber);
  world.reimport();

  auto empty = FinishDraft::empty(world.selection);
  EXPECT_EQ(empty->pageCount(), 0u);
  EXPECT_TRUE(empty->matches(world.selection));
  EXPECT_EQ(empty->submissionSha256(), world.selection.record.sourceSha256);
  EXPECT_EQ(empty->revision(), world.submission.revision);

  auto customer = FinishDraft::fromCustomerPages(world.selection);
  const auto ids = world.selectedIds();
  ASSERT_EQ(customer->pageCount(), 3u);
  EXPECT_EQ(customer->page(0), (Ids{ids[4], ids[5]}));  // page number 1 now
  EXPECT_EQ(customer->page(2), (Ids{ids[0], ids[1]}));
  EXPECT_EQ(customer->names(), FinishDraft::Names(3));
}

TEST(DraftFromSelection, MatchesComparesEveryIdentityValue) {
  World world;
  auto draft = FinishDraft::empty(world.selection);
  // Each change touches one identity value. The last one picks 'e' when the hash already starts
  // with 'f', so the value differs whatever the hash is.
  const std::function<void(ImportedSelection&)> changes[] = {
      [](auto& s) { s.submission.projectId += "x"; },
      [](auto& s) { s.submission.submissionId += "x"; },
      [](auto& s) { s.submission.packageId += "x"; },
      [](auto& s) { s.submission.revision += 1; },
      [](auto& s) { s.submission.manifestSha256[0] = 'F'; },
      [](auto& s) { s.record.sourceSha256[0] = s.record.sourceSha256[0] == 'f' ? 'e' : 'f'; },
  };
  for (const auto& change : changes) {
    // A fresh copy keeps the changes from adding up, so each mismatch comes from a single value.
    ImportedSelection other = world.selection;
    change(other);
    EXPECT_FALSE(draft->matches(other));
  }
}

class ValidationTest : public ::testing::Test {
 protected:
  DraftReport validate(const FinishDraftPtr& draft) const {
    return validateFinishDraft(world.selection, world.record, *draft);
  }
  FinishDraftPtr draftOf(std::vector<Ids> pages, Ids bin = {}) const {
    return FinishDraft::create(DraftIdentity::of(world.selection), std::move(pages), {.bin = std::move(bin)});
  }

  World world;  // six selected photos, two rejected, sheets of 1 to 4
  // Initialised from world, so it must stay declared after it.
  Ids ids = world.selectedIds();
};

TEST_F(ValidationTest, ACompleteDraftHasNoProblems) {
  const auto report = validate(draftOf(world.pagesOf(3)));
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(report.selectedCount, 6);
  EXPECT_EQ(report.rejectedCount, 2);
  EXPECT_EQ(report.highlightCount, 1);
  EXPECT_EQ(report.creationCount, 1);
  EXPECT_EQ(report.sheetMin, 1);
  EXPECT_EQ(report.sheetMax, 4);
  EXPECT_EQ(report.pageStatuses, (std::vector<PageStatus>{{3, 1, 4}, {3, 1, 4}}));
  EXPECT_TRUE(report.pageStatuses[0].ok());
}

// In "everything binned" the bin counts as a place, so nothing is unassigned. An empty page breaks
// two rules, as 0 is also below the minimum of 1. "Several" has six entries against a maximum of
// 4, and leaves ids 4 and 5 unplaced.
TEST_F(ValidationTest, ReportsEachProblemOnceInTheOrderFound) {
  const std::string rejected = world.rejectedIds()[0];
  struct Case {
    const char* name;
    std::vector<Ids> pages;
    Ids bin;
    std::vector<P> problems;
  } cases[] = {
      {"no pages", {}, {}, {P::noPages, P::unassigned}},
      {"everything binned", {}, ids, {P::noPages}},
      {"an empty page", {{ids[0], ids[1], ids[2]}, {}, {ids[3], ids[4], ids[5]}}, {},
       {P::emptyPage, P::pageBelowMinimum}},
      {"too many on a page", {{ids[0], ids[1], ids[2], ids[3], ids[4]}, {ids[5]}}, {}, {P::pageAboveMaximum}},
      {"a rejected photo", {{ids[0], ids[1], ids[2], rejected}, {ids[3], ids[4], ids[5]}}, {}, {P::unknownPhoto}},
      {"an unknown id in the bin", world.pagesOf(3), {"p_ffffffffffffffff"}, {P::unknownPhoto}},
      {"twice on pages", {{ids[0], ids[1], ids[2]}, {ids[3], ids[4], ids[5], ids[0]}}, {}, {P::duplicatePhoto}},
      {"on a page and in the bin", world.pagesOf(3), {ids[0]}, {P::duplicatePhoto}},
      {"unassigned", {{ids[0], ids[1]}}, {ids[2]}, {P::unassigned}},
      // Page checks come before the ids of the page: the size, then the repeat, then the
      // rejected photo.
      {"several", {{}, {ids[0], ids[0], rejected, ids[1], ids[2], ids[3]}}, {},
       {P::emptyPage, P::pageBelowMinimum, P::pageAboveMaximum, P::duplicatePhoto, P::unknownPhoto,
        P::unassigned}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate(draftOf(c.pages, c.bin)).problems, c.problems) << c.name;
  }
}

TEST_F(ValidationTest, ListsUnassignedPhotosInDocumentOrder) {
  // Id 4 is on a page and id 1 is in the bin, which leaves 0, 2, 3 and 5.
  const auto report = validate(draftOf({{ids[4]}}, {ids[1]}));
  EXPECT_EQ(report.unassigned, (Ids{ids[0], ids[2], ids[3], ids[5]}));

  const auto none = validate(draftOf({}));
  EXPECT_EQ(none.unassigned.size(), 6u);
  EXPECT_EQ(none.problems, (std::vector<P>{P::noPages, P::unassigned}));
}

TEST_F(ValidationTest, ADraftOfAnotherSubmissionIsUnknown) {
  DraftIdentity other = DraftIdentity::of(world.selection);
  other.submissionId = "sub_ffffffffffffffffffffffffffffffff";
  // The pages are valid; the foreign submission id alone causes the problem.
  const auto draft = FinishDraft::create(other, world.pagesOf(3));
  EXPECT_EQ(validate(draft).problems, std::vector<P>{P::unknownPhoto});
}

TEST_F(ValidationTest, UsesTheDefaultLimitsWhenTheRecordHasNone) {
  // 10 above 8 is a reversed pair, so 3 to 15 applies. All three pages of two photos fall short,
  // yet the problem is listed once.
  world.record.sheetMin = 10;
  world.record.sheetMax = 8;
  const auto report = validate(draftOf(world.pagesOf(2)));
  EXPECT_EQ(report.sheetMin, 3);
  EXPECT_EQ(report.sheetMax, 15);
  EXPECT_EQ(report.problems, std::vector<P>{P::pageBelowMinimum});
  EXPECT_FALSE(report.pageStatuses[0].ok());
}

}  // namespace
}  // namespace sorvia
