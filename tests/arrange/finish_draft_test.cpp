/*
 * Pins how a finish draft behaves as a value: building it cleans the names and the bin, an edit
 * yields a new draft and leaves the old one alone, and many edits without effect hand back the
 * same object. The edit tables start from one small sample and compare pages, names, bin and edit
 * count. Parts an edit does not touch are shared between drafts, which the tests see by comparing
 * addresses. The last part covers the saved form, JSON sealed with a hash over its other members,
 * which tryParse checks strictly apart from a few lenient members.
 */
#include "core/arrange/finish_draft.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/util/hash.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace sorvia {
namespace {

using Ids = std::vector<std::string>;
using PageList = std::vector<Ids>;
using Names = FinishDraft::Names;

// In order: project, submission and package id, revision, then the hashes of the manifest and the
// submission.
DraftIdentity identity() {
  return {"prj_0123456789abcdef0123456789abcdef", "sub_00112233445566778899aabbccddeeff",
          "pkg_ffeeddccbbaa99887766554433221100", 2, std::string(64, 'a'), std::string(64, 'b')};
}

// Pages are held behind pointers, so they are copied out to compare by content and not by address.
PageList pagesOf(const FinishDraft& d) {
  PageList out;
  for (const auto& p : d.pages()) out.push_back(*p);
  return out;
}

// Three named pages and a bin: the starting point of the edit tables.
FinishDraftPtr sample() {
  // edits starts at 5, so one counted edit shows as 6 and none as 5. The middle page has no name,
  // which shows whether an absent name moves along with its page. Each call builds a new draft, so
  // tests share no object.
  return FinishDraft::create(identity(), {{"a", "b"}, {"c"}, {"d", "e", "f"}},
                             {.bin = {"x", "y"}, .edits = 5, .names = {"One", std::nullopt, "Three"}});
}

TEST(FinishDraftCreate, NormalisesNamesAndBin) {
  // The bin keeps a and b although both are also on pages: create removes repeats within the bin
  // but does not weigh it against the pages. One name for three pages is filled up with unnamed
  // entries.
  auto d = FinishDraft::create(identity(), {{}, {"a"}, {"b"}}, {.bin = {"a", "b", "a"}, .names = {"  Cover  "}});
  EXPECT_EQ(d->names(), (Names{"Cover", std::nullopt, std::nullopt}));
  EXPECT_EQ(d->bin(), (Ids{"a", "b"}));
  EXPECT_EQ(d->edits(), 0);
  EXPECT_FALSE(d->updatedAt().has_value());

  // Names beyond the number of pages are dropped, so names and pages have the same length.
  auto extra = FinishDraft::create(identity(), {{"a"}}, {.names = {"x", "y", "z"}});
  EXPECT_EQ(extra->names(), (Names{"x"}));
}

TEST(FinishDraftCreate, CopiesTheCallersPages) {
  PageList pages = {{"a"}};
  auto d = FinishDraft::create(identity(), pages);
  pages[0].push_back("b");
  EXPECT_EQ(pagesOf(*d), (PageList{{"a"}}));
}

TEST(CleanPageName, CollapsesTrimsAndCuts) {
  // The limit of 40 counts UTF-16 units, not bytes. With 38 letters and the emoji the name has
  // exactly 40 units (42 bytes) and only the z is cut; with 39 letters the emoji would need units
  // 40 and 41, so the cut falls before it.
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    std::optional<std::string> input;
    std::optional<std::string> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t \t ", std::nullopt},
      {"  two   words ", "two words"},
      {"line\r\nbreak", "line break"},
      {"no\xC2\xA0" "break\xE3\x80\x80space", "no break space"},
      {std::string(41, 'n'), std::string(40, 'n')},
      {std::string(40, 'n'), std::string(40, 'n')},
      // A pair that would straddle the 40th unit is dropped whole.
      {std::string(39, 'n') + emoji, std::string(39, 'n')},
      {std::string(38, 'n') + emoji + "z", std::string(38, 'n') + emoji},
  };
  for (const auto& c : cases) {
    auto got = FinishDraft::cleanPageName(c.input ? std::optional<std::string_view>(*c.input) : std::nullopt);
    EXPECT_EQ(got, c.expected) << c.input.value_or("<none>");
    if (got) {
      EXPECT_TRUE(isValidUtf8(*got));
    }
  }
}

TEST(FinishDraftQueries, TitlesBinAndPages) {
  auto d = sample();
  EXPECT_EQ(d->titleOf(0), "One");
  // An unnamed page is numbered from one. The index is not checked against the pages, so 7 gives 8
  // and -1 gives 0 even though the draft has three.
  EXPECT_EQ(d->titleOf(1), "Page 2");
  EXPECT_EQ(d->titleOf(7), "Page 8");
  EXPECT_EQ(d->titleOf(-1), "Page 0");
  EXPECT_TRUE(d->isBinned("x"));
  EXPECT_FALSE(d->isBinned("a"));
  EXPECT_EQ(d->pageOf("e"), 2);
  EXPECT_EQ(d->pageOf("x"), std::nullopt);
}

using Edit = std::function<FinishDraftPtr(const FinishDraftPtr&)>;

TEST(FinishDraftEdits, NoChangeReturnsTheSameObject) {
  // A new name is cleaned before it is compared, so One with spaces around it counts as the name
  // already there. Page indexes outside 0 to 2 are ignored and raise no exception.
  struct Case {
    const char* name;
    Edit edit;
  } cases[] = {
      {"rename to the current name", [](auto d) { return d->renamePage(0, "  One "); }},
      {"rename unnamed to blank", [](auto d) { return d->renamePage(1, "   "); }},
      {"rename unnamed to none", [](auto d) { return d->renamePage(1, std::nullopt); }},
      {"rename outside", [](auto d) { return d->renamePage(3, "x"); }},
      {"move onto itself", [](auto d) { return d->movePage(2, 2); }},
      {"move from outside", [](auto d) { return d->movePage(-1, 0); }},
      {"move to outside", [](auto d) { return d->movePage(0, 3); }},
      {"delete -1", [](auto d) { return d->deletePage(-1); }},
      {"delete past the end", [](auto d) { return d->deletePage(3); }},
      {"assign to no page", [](auto d) { return d->assign("a", 3); }},
      {"restore ids not in the bin", [](auto d) { return d->restore({"a", "q"}); }},
      {"bin what is binned", [](auto d) { return d->binPhotos({"x", "y", "x"}); }},
      {"bin nothing", [](auto d) { return d->binPhotos({}); }},
  };
  for (const auto& c : cases) {
    auto d = sample();
    auto result = c.edit(d);
    // Compares addresses: a caller can tell from the pointer alone that one of these edits changed
    // nothing.
    EXPECT_EQ(result.get(), d.get()) << c.name;
    EXPECT_EQ(result->edits(), 5) << c.name;
  }
}

TEST(FinishDraftEdits, ChangesAndCountsOneEdit) {
  // Two cases end with the contents they began with, unassign of a binned photo and assign to the
  // place it holds, and still make a new draft and count an edit. autoFill with 3 per page splits
  // seven ids into 3, 3 and 1 and takes y out of the bin, since it is now on a page. Positions
  // beyond either end are clamped: 100 appends, -5 inserts first.
  struct Case {
    const char* name;
    Edit edit;
    PageList pages;
    Names names;
    Ids bin;
  } cases[] = {
      {"addPage", [](auto d) { return d->addPage(); },
       {{"a", "b"}, {"c"}, {"d", "e", "f"}, {}}, {"One", std::nullopt, "Three", std::nullopt}, {"x", "y"}},
      {"deletePage leaves its photos unassigned", [](auto d) { return d->deletePage(0); },
       {{"c"}, {"d", "e", "f"}}, {std::nullopt, "Three"}, {"x", "y"}},
      {"renamePage cleans the name", [](auto d) { return d->renamePage(1, " Two  Words "); },
       {{"a", "b"}, {"c"}, {"d", "e", "f"}}, {"One", "Two Words", "Three"}, {"x", "y"}},
      {"renamePage to blank clears it", [](auto d) { return d->renamePage(0, " \t"); },
       {{"a", "b"}, {"c"}, {"d", "e", "f"}}, {std::nullopt, std::nullopt, "Three"}, {"x", "y"}},
      {"movePage forward takes its name", [](auto d) { return d->movePage(0, 2); },
       {{"c"}, {"d", "e", "f"}, {"a", "b"}}, {std::nullopt, "Three", "One"}, {"x", "y"}},
      {"movePage backward", [](auto d) { return d->movePage(2, 0); },
       {{"d", "e", "f"}, {"a", "b"}, {"c"}}, {"Three", "One", std::nullopt}, {"x", "y"}},
      {"assign moves from another page to the end", [](auto d) { return d->assign("a", 2); },
       {{"b"}, {"c"}, {"d", "e", "f", "a"}}, {"One", std::nullopt, "Three"}, {"x", "y"}},
      {"assign at a position", [](auto d) { return d->assign("a", 2, 1); },
       {{"b"}, {"c"}, {"d", "a", "e", "f"}}, {"One", std::nullopt, "Three"}, {"x", "y"}},
      {"assign within a page", [](auto d) { return d->assign("f", 2, 0); },
       {{"a", "b"}, {"c"}, {"f", "d", "e"}}, {"One", std::nullopt, "Three"}, {"x", "y"}},
      {"assign past the end appends", [](auto d) { return d->assign("z", 0, 100); },
       {{"a", "b", "z"}, {"c"}, {"d", "e", "f"}}, {"One", std::nullopt, "Three"}, {"x", "y"}},
      {"assign before the start inserts first", [](auto d) { return d->assign("z", 0, -5); },
       {{"z", "a", "b"}, {"c"}, {"d", "e", "f"}}, {"One", std::nullopt, "Three"}, {"x", "y"}},
      {"assign takes a photo out of the bin", [](auto d) { return d->assign("y", 1); },
       {{"a", "b"}, {"c", "y"}, {"d", "e", "f"}}, {"One", std::nullopt, "Three"}, {"x"}},
      {"assign to the place it holds", [](auto d) { return d->assign("b", 0, 1); },
       {{"a", "b"}, {"c"}, {"d", "e", "f"}}, {"One", std::nullopt, "Three"}, {"x", "y"}},
      {"binPhotos collects new ids once", [](auto d) { return d->binPhotos({"e", "x", "a", "e"}); },
       {{"b"}, {"c"}, {"d", "f"}}, {"One", std::nullopt, "Three"}, {"x", "y", "e", "a"}},
      {"unassign takes the photo off its page", [](auto d) { return d->unassign("e"); },
       {{"a", "b"}, {"c"}, {"d", "f"}}, {"One", std::nullopt, "Three"}, {"x", "y"}},
      {"unassign leaves the bin alone", [](auto d) { return d->unassign("x"); },
       {{"a", "b"}, {"c"}, {"d", "e", "f"}}, {"One", std::nullopt, "Three"}, {"x", "y"}},
      {"restore keeps pages", [](auto d) { return d->restore({"x", "q"}); },
       {{"a", "b"}, {"c"}, {"d", "e", "f"}}, {"One", std::nullopt, "Three"}, {"y"}},
      {"autoFill in runs, names cleared", [](auto d) { return d->autoFill({"1", "2", "3", "4", "5", "6", "y"}, 3); },
       {{"1", "2", "3"}, {"4", "5", "6"}, {"y"}}, {std::nullopt, std::nullopt, std::nullopt}, {"x"}},
      {"autoFill of nothing", [](auto d) { return d->autoFill({}, 4); }, {}, {}, {"x", "y"}},
  };
  for (const auto& c : cases) {
    auto d = sample();
    auto result = c.edit(d);
    ASSERT_NE(result.get(), d.get()) << c.name;
    EXPECT_EQ(pagesOf(*result), c.pages) << c.name;
    EXPECT_EQ(result->names(), c.names) << c.name;
    EXPECT_EQ(result->bin(), c.bin) << c.name;
    EXPECT_EQ(result->edits(), 6) << c.name;
    EXPECT_EQ(result->identity(), d->identity()) << c.name;
    // The draft it came from is untouched.
    EXPECT_EQ(*d, *sample()) << c.name;
  }
}

TEST(FinishDraftEdits, BinningRemovesEveryOccurrence) {
  // create accepts a photo more than once. All three are taken off, the second page stays as an
  // empty one, and the bin gets the id once.
  auto d = FinishDraft::create(identity(), {{"a", "b", "a"}, {"a"}});
  auto binned = d->binPhotos({"a"});
  EXPECT_EQ(pagesOf(*binned), (PageList{{"b"}, {}}));
  EXPECT_EQ(binned->bin(), (Ids{"a"}));
}

TEST(FinishDraftEdits, UnassignRemovesEveryOccurrence) {
  auto d = FinishDraft::create(identity(), {{"a", "b", "a"}, {"a"}, {"c"}});
  auto unassigned = d->unassign("a");
  EXPECT_EQ(pagesOf(*unassigned), (PageList{{"b"}, {}, {"c"}}));
  EXPECT_EQ(unassigned->pageOf("a"), std::nullopt);
  // The page without the photo keeps its object, even though the pages before it were rebuilt.
  EXPECT_EQ(unassigned->pages()[2].get(), d->pages()[2].get());
}

TEST(FinishDraftEdits, AssignRemovesTheFirstOccurrenceOnEachPage) {
  auto d = FinishDraft::create(identity(), {{"a", "b", "a"}, {"a", "c"}, {}});
  // Unlike binPhotos and unassign, assign takes off one occurrence per page, so the second a on
  // the first page remains and the photo ends up on two pages.
  EXPECT_EQ(pagesOf(*d->assign("a", 2)), (PageList{{"b", "a"}, {"c"}, {"a"}}));
}

TEST(FinishDraftEdits, AutoFillNeedsAtLeastOnePerPage) {
  EXPECT_THROW(sample()->autoFill({"a"}, 0), std::invalid_argument);
}

TEST(FinishDraftEdits, EditsShareWhatTheyDoNotChange) {
  auto d = sample();
  auto moved = d->assign("c", 1, 0);  // touches page 1 only
  EXPECT_EQ(moved->pages()[0].get(), d->pages()[0].get());
  EXPECT_EQ(moved->pages()[2].get(), d->pages()[2].get());
  // bin() and names() return references, so equal addresses prove that both drafts use the same
  // storage and nothing was copied.
  EXPECT_EQ(&moved->bin(), &d->bin());
  EXPECT_EQ(&moved->names(), &d->names());

  auto renamed = d->renamePage(1, "Two");
  EXPECT_EQ(&renamed->pages(), &d->pages());

  auto binned = d->binPhotos({"e"});
  EXPECT_EQ(binned->pages()[0].get(), d->pages()[0].get());
  EXPECT_NE(binned->pages()[2].get(), d->pages()[2].get());

  // Undo to an earlier draft shares that draft's contents.
  auto undone = binned->withContentsOf(*d);
  EXPECT_EQ(&undone->pages(), &d->pages());
  // Going back is itself an edit: the counter runs 5, 6, 7 instead of returning to 5.
  EXPECT_EQ(undone->edits(), binned->edits() + 1);
  EXPECT_EQ(pagesOf(*undone), pagesOf(*d));
}

TEST(FinishDraftEdits, BuildingBlocks) {
  auto d = sample();
  auto pages = d->_copy();
  pages[0].push_back("z");
  EXPECT_EQ(d->page(0), (Ids{"a", "b"}));

  // Names and bin are kept when left out; given ones pass through the same cleaning as in create,
  // as the next call shows.
  auto keptExtras = d->_with(pages);
  EXPECT_EQ(keptExtras->page(0), (Ids{"a", "b", "z"}));
  EXPECT_EQ(keptExtras->names(), d->names());
  EXPECT_EQ(keptExtras->bin(), d->bin());
  EXPECT_EQ(keptExtras->edits(), 6);

  auto replaced = d->_with({{"q"}}, Ids{"r", "r"}, Names{" N "});
  EXPECT_EQ(replaced->names(), (Names{"N"}));
  EXPECT_EQ(replaced->bin(), (Ids{"r"}));
}

// --- file form ---

Timestamp at(std::int64_t micros) { return Timestamp(std::chrono::microseconds(micros)); }

TEST(FinishDraftFile, WritesTheDocumentedForm) {
  auto d = FinishDraft::create({"prj_1", "sub_1", "pkg_1", 3, "m", "s"}, {{"p_1", "p_2"}, {}},
                               {.bin = {"p_3"}, .edits = 4, .names = {std::nullopt, "Tab\"le"},
                                .updatedAt = at(1741167000123000)});
  // What the hash is taken over: compact JSON with the members in their fixed order and without
  // draft_sha256. The file itself is indented, with the hash as its last member and no line break
  // at the end, so the sealed bytes are not the bytes on disk. The time given as 1741167000123000
  // microseconds is written to the millisecond.
  const std::string body =
      "{\"schema_version\":1,\"project_id\":\"prj_1\",\"submission_id\":\"sub_1\",\"package_id\":\"pkg_1\","
      "\"revision\":3,\"manifest_sha256\":\"m\",\"submission_sha256\":\"s\",\"edits\":4,"
      "\"updated_at\":\"2025-03-05T09:30:00.123Z\",\"pages\":[[\"p_1\",\"p_2\"],[]],"
      "\"page_names\":[null,\"Tab\\\"le\"],\"bin\":[\"p_3\"]}";
  const std::string expected = "{\n"
      "  \"schema_version\": 1,\n"
      "  \"project_id\": \"prj_1\",\n"
      "  \"submission_id\": \"sub_1\",\n"
      "  \"package_id\": \"pkg_1\",\n"
      "  \"revision\": 3,\n"
      "  \"manifest_sha256\": \"m\",\n"
      "  \"submission_sha256\": \"s\",\n"
      "  \"edits\": 4,\n"
      "  \"updated_at\": \"2025-03-05T09:30:00.123Z\",\n"
      "  \"pages\": [\n"
      "    [\n"
      "      \"p_1\",\n"
      "      \"p_2\"\n"
      "    ],\n"
      "    []\n"
      "  ],\n"
      "  \"page_names\": [\n"
      "    null,\n"
      "    \"Tab\\\"le\"\n"
      "  ],\n"
      "  \"bin\": [\n"
      "    \"p_3\"\n"
      "  ],\n"
      "  \"draft_sha256\": \"" + sha256Hex(body) + "\"\n"
      "}";
  EXPECT_EQ(d->toFileBytes(), expected);
}

TEST(FinishDraftFile, LeavesOutEmptyNamesAndBin) {
  auto d = FinishDraft::create(identity(), {});
  const Json j = parseJsonStrict(d->toFileBytes());
  EXPECT_FALSE(j.contains("page_names"));
  EXPECT_FALSE(j.contains("bin"));
  // Written as null rather than left out, since tryParse refuses a file without updated_at.
  EXPECT_TRUE(j["updated_at"].is_null());
  EXPECT_EQ(j["pages"], Json::array());
}

TEST(FinishDraftFile, ReadsBackEqualInEveryField) {
  // JSON strings may not hold raw control characters, so these two have to be escaped on writing
  // and restored on reading.
  const std::string control = std::string("ctl\x01") + "\x1f";
  auto drafts = {
      sample(),
      FinishDraft::create(identity(), {{"p_\xC3\xA9", control}}, {.updatedAt = at(1741167000123456)}),
      FinishDraft::create(identity(), {}),
  };
  for (const auto& d : drafts) {
    auto back = FinishDraft::tryParse(d->toFileBytes());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, *d);
  }
}

// Rewrites a saved file through a change of its JSON, re-sealing it when asked.
std::string mutate(const std::function<void(Json&)>& change, bool reseal) {
  Json j = parseJsonStrict(sample()->withUpdatedAt(at(0))->toFileBytes());
  change(j);
  // Re-sealed, a file is refused for the change itself; with the old hash it can be refused
  // because the hash no longer matches. Erasing the key first keeps it out of the hashed body and
  // puts it back as the last member.
  if (reseal) {
    j.erase("draft_sha256");
    // The right side of an assignment is evaluated first, so the new key is not yet in j when the
    // hash is taken.
    j["draft_sha256"] = sha256Hex(toCompactJson(j));
  }
  return toPrettyJson(j, false);
}

TEST(FinishDraftFile, RefusesBrokenFiles) {
  const std::string good = sample()->toFileBytes();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not JSON", "{"},
      {"not an object", "[]"},
      {"byte-order mark", "\xEF\xBB\xBF" + good},
      {"invalid UTF-8", mutate([](Json& j) { j["project_id"] = "x"; }, true).replace(0, 1, "\xFF")},
      {"repeated key", "{\"schema_version\":1,\"schema_version\":1}"},
      {"extra member", mutate([](Json& j) { j["note"] = "x"; }, true)},
      {"missing updated_at", mutate([](Json& j) { j.erase("updated_at"); }, true)},
      {"schema 2", mutate([](Json& j) { j["schema_version"] = 2; }, true)},
      {"hash not updated after an edit", mutate([](Json& j) { j["edits"] = 9; }, false)},
      {"members reordered", mutate([](Json& j) {
         // Same members and values with project_id in front, and the old hash kept: as the hash
         // covers the members in their order, moving one is enough to break the seal.
         Json reordered = Json::object();
         reordered["project_id"] = j["project_id"];
         for (const auto& item : j.items()) {
           if (item.key() != "project_id") reordered[item.key()] = item.value();
         }
         j = reordered;
       }, false)},
      {"hash not a text", mutate([](Json& j) { j["draft_sha256"] = 1; }, false)},
      {"revision a float", mutate([](Json& j) { j["revision"] = 2.5; }, true)},
      {"edits a text", mutate([](Json& j) { j["edits"] = "5"; }, true)},
      {"pages holds a number", mutate([](Json& j) { j["pages"][1] = 7; }, true)},
      {"page holds a number", mutate([](Json& j) { j["pages"][1][0] = 7; }, true)},
      {"page_names too short", mutate([](Json& j) { j["page_names"].erase(0); }, true)},
      {"page_names holds a number", mutate([](Json& j) { j["page_names"][0] = 1; }, true)},
      {"bin holds a number", mutate([](Json& j) { j["bin"][0] = 1; }, true)},
      {"empty project id", mutate([](Json& j) { j["project_id"] = ""; }, true)},
      {"submission hash null", mutate([](Json& j) { j["submission_sha256"] = nullptr; }, true)},
  };
  // The unchanged file has to parse, or the refusals below would prove nothing.
  ASSERT_NE(FinishDraft::tryParse(good), nullptr);
  for (const auto& c : cases) EXPECT_EQ(FinishDraft::tryParse(c.bytes), nullptr) << c.name;
}

TEST(FinishDraftFile, AcceptsLenientOptionalMembers) {
  // A date that cannot be read becomes no date, whereas leaving the member out is refused.
  auto noDate = FinishDraft::tryParse(mutate([](Json& j) { j["updated_at"] = "not a date"; }, true));
  ASSERT_NE(noDate, nullptr);
  EXPECT_FALSE(noDate->updatedAt().has_value());

  auto nulls = FinishDraft::tryParse(mutate([](Json& j) {
    j["page_names"] = nullptr;
    j["bin"] = nullptr;
  }, true));
  ASSERT_NE(nulls, nullptr);
  // A null list of names still gives one unnamed entry for each of the three pages.
  EXPECT_EQ(nulls->names(), (Names{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_TRUE(nulls->bin().empty());

  // Hand-written values go through the constructor again.
  auto cleaned = FinishDraft::tryParse(mutate([](Json& j) {
    j["page_names"][1] = "  spaced   out ";
    j["bin"] = Json::array({"x", "x", "y"});
  }, true));
  ASSERT_NE(cleaned, nullptr);
  // Loading can therefore change what was stored: saving this draft would not write back the bytes
  // it was read from.
  EXPECT_EQ(cleaned->names()[1], "spaced out");
  EXPECT_EQ(cleaned->bin(), (Ids{"x", "y"}));
}

}  // namespace
}  // namespace sorvia
