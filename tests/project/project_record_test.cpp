/*
 * Pins down the JSON form of a project record and the value it is read into: which records the
 * parser takes, what the writer emits and how a changed copy is made. Most tests start from one
 * good record and alter a little of it, so a failure points at the altered member. A record that
 * breaks a rule comes back as an empty optional, not as an exception. Writing a project and
 * parsing the text again must give an equal project.
 */
#include "core/project/project.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace sorvia {
namespace {

using namespace std::chrono_literals;

// Must stay the same text as project_id in validRecord(), since the reading test compares the two.
const char* const kId = "prj_0123456789abcdef0123456789abcdef";

// Builds a new value on every call, so a case can change its own copy without affecting the next.
// The times are spelled as the writer spells them, with .000 for a full second, because one test
// compares toJson() output with this record as a whole.
Json validRecord() {
  return parseJsonStrict(R"({
  "schema_version": 1,
  "project_id": "prj_0123456789abcdef0123456789abcdef",
  "project_name": "Wedding",
  "customer_name": "Anna",
  "event_name": "",
  "source_folder": null,
  "sheet_min": 2,
  "sheet_max": 4,
  "highlight_max": 3,
  "creation_max": 1,
  "created_at": "2024-05-01T10:20:30.123Z",
  "updated_at": "2024-05-02T10:20:30.000Z",
  "completed_at": null
})");
}

// Dereferences the parse result unchecked, so pass only literals that are known to parse.
Timestamp at(std::string_view iso) { return *parseIsoStrict(iso); }

// An id is "prj_" followed by exactly 32 lower-case hex digits. The rejected ids have upper-case
// letters, 31 digits, 33 digits, another prefix, or nothing at all.
TEST(ProjectId, PatternIsLowercaseHexAfterPrefix) {
  EXPECT_TRUE(isValidProjectId(kId));
  EXPECT_FALSE(isValidProjectId("prj_0123456789ABCDEF0123456789abcdef"));
  EXPECT_FALSE(isValidProjectId("prj_0123456789abcdef0123456789abcde"));
  EXPECT_FALSE(isValidProjectId("prj_0123456789abcdef0123456789abcdef0"));
  EXPECT_FALSE(isValidProjectId("pkg_0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(isValidProjectId(""));

  // A repeated id would collapse in the set and leave its size below 20.
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string id = generateProjectId();
    EXPECT_TRUE(isValidProjectId(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(ProjectFromJson, ReadsAValidRecord) {
  auto p = Project::fromJson(validRecord());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->projectId, kId);
  EXPECT_EQ(p->projectName, "Wedding");
  EXPECT_EQ(p->customerName, "Anna");
  // An empty name stays an empty string, while the null source folder below reads as no value. The
  // two must not be mixed up.
  EXPECT_EQ(p->eventName, "");
  EXPECT_EQ(p->sourceFolder, std::nullopt);
  EXPECT_EQ(p->sheetMin, 2);
  EXPECT_EQ(p->sheetMax, 4);
  EXPECT_EQ(p->highlightMax, 3);
  EXPECT_EQ(p->creationMax, 1);
  EXPECT_EQ(p->createdAt, at("2024-05-01T10:20:30.123Z"));
  // The record says 30.000Z and this literal has no fraction; both must parse to the same instant.
  EXPECT_EQ(p->updatedAt, at("2024-05-02T10:20:30Z"));
  EXPECT_FALSE(p->isCompleted());
}

TEST(ProjectFromJson, StrictRules) {
  struct Case {
    const char* label;
    // Takes the record by reference so that a case can replace the whole value, as the first one
    // does with an array.
    std::function<void(Json&)> change;
    bool valid;
  };
  // The JSON type counts as well as the value: 1.0, 2.0 and 3.0 are refused where an integer is
  // wanted. Sheet limits are checked for type alone, so 0 or a maximum below the minimum still
  // loads, whereas a mark limit below 1 makes the record unreadable. Only source_folder and
  // completed_at may be missing among the members tried here; the mark limits have their own test
  // below.
  const Case cases[] = {
      {"not an object", [](Json& j) { j = Json::array(); }, false},
      {"schema version 2", [](Json& j) { j["schema_version"] = 2; }, false},
      {"schema version 1.0", [](Json& j) { j["schema_version"] = 1.0; }, false},
      {"schema version missing", [](Json& j) { j.erase("schema_version"); }, false},
      {"upper-case id", [](Json& j) { j["project_id"] = "prj_0123456789ABCDEF0123456789abcdef"; }, false},
      {"id a number", [](Json& j) { j["project_id"] = 7; }, false},
      {"name missing", [](Json& j) { j.erase("project_name"); }, false},
      {"customer null", [](Json& j) { j["customer_name"] = nullptr; }, false},
      {"event a number", [](Json& j) { j["event_name"] = 1; }, false},
      {"source folder missing", [](Json& j) { j.erase("source_folder"); }, true},
      {"source folder a string", [](Json& j) { j["source_folder"] = "C:\\Photos"; }, true},
      {"source folder a number", [](Json& j) { j["source_folder"] = 3; }, false},
      {"sheet_min 3.0", [](Json& j) { j["sheet_min"] = 3.0; }, false},
      {"sheet_max a string", [](Json& j) { j["sheet_max"] = "4"; }, false},
      {"sheet_min missing", [](Json& j) { j.erase("sheet_min"); }, false},
      {"sheet_min 0 is not checked", [](Json& j) { j["sheet_min"] = 0; }, true},
      {"sheet_max below minimum is not checked", [](Json& j) { j["sheet_max"] = 1; }, true},
      {"highlight_max 0", [](Json& j) { j["highlight_max"] = 0; }, false},
      {"highlight_max 2.0", [](Json& j) { j["highlight_max"] = 2.0; }, false},
      {"creation_max -1", [](Json& j) { j["creation_max"] = -1; }, false},
      {"creation_max a string", [](Json& j) { j["creation_max"] = "2"; }, false},
      {"created_at not a date", [](Json& j) { j["created_at"] = "yesterday"; }, false},
      {"updated_at missing", [](Json& j) { j.erase("updated_at"); }, false},
      {"updated_at a number", [](Json& j) { j["updated_at"] = 1714558830; }, false},
      {"completed_at not a date", [](Json& j) { j["completed_at"] = "soon"; }, false},
      {"completed_at a number", [](Json& j) { j["completed_at"] = 0; }, false},
      {"completed_at missing", [](Json& j) { j.erase("completed_at"); }, true},
      {"date alone", [](Json& j) { j["created_at"] = "2024-05-01"; }, true},
      {"blank before the time and an offset", [](Json& j) { j["completed_at"] = "2024-05-01 10:20+02:00"; }, true},
      {"unknown members are ignored", [](Json& j) { j["extra"] = {1, 2}; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Json record = validRecord();
    c.change(record);
    EXPECT_EQ(Project::fromJson(record).has_value(), c.valid);
  }
}

// One limit is removed and the other set to null, so both ways of being absent are covered. The
// base record holds 3 and 1, so a 2 can only come from the default.
TEST(ProjectFromJson, MissingOrNullMarkLimitsReadAsTwo) {
  Json record = validRecord();
  record.erase("highlight_max");
  record["creation_max"] = nullptr;
  auto p = Project::fromJson(record);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->highlightMax, 2);
  EXPECT_EQ(p->creationMax, 2);
}

TEST(ProjectToJson, MemberOrderAndNulls) {
  Project p = *Project::fromJson(validRecord());
  const Json json = p.toJson();
  // Keys are gathered in iteration order, so this fails when the writer adds its members in
  // another order, even if the contents are right.
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "project_id", "project_name", "customer_name",
                                            "event_name", "source_folder", "sheet_min", "sheet_max",
                                            "highlight_max", "creation_max", "created_at", "updated_at",
                                            "completed_at"}));
  // Absent values are written as explicit nulls, not left out, which keeps the member list the
  // same for every project.
  EXPECT_TRUE(json["source_folder"].is_null());
  EXPECT_TRUE(json["completed_at"].is_null());
  EXPECT_EQ(json["created_at"], "2024-05-01T10:20:30.123Z");
  EXPECT_EQ(json, validRecord());
}

// The fraction has three digits when milliseconds are enough, as in .123Z, and six when they are
// not, as in .000001Z. Cutting to milliseconds would turn this completion time into midnight
// exactly and break the equality at the end.
TEST(ProjectToJson, RoundTripKeepsMicroseconds) {
  Project p = *Project::fromJson(validRecord());
  p.completedAt = at("2024-06-01T00:00:00.000001Z");
  // Backslashes, quotes and a two-byte UTF-8 letter all have to survive escaping and parsing.
  p.sourceFolder = "C:\\Fotos\\Hochzeit \"M\xC3\xBCller\"";
  const Json json = p.toJson();
  EXPECT_EQ(json["completed_at"], "2024-06-01T00:00:00.000001Z");
  EXPECT_EQ(Project::fromJson(parseJsonStrict(toPrettyJson(json, false))), p);
}

TEST(ProjectCopyWith, ReplacesOnlyTheNamedFields) {
  const Project p = *Project::fromJson(validRecord());
  // Five seconds on, so a copy that failed to take the new update time would differ from the
  // expectation.
  const Timestamp later = p.updatedAt + 5s;

  // Without a set of changes, only the update time moves.
  Project same = p.copyWith(later);
  EXPECT_EQ(same.updatedAt, later);
  EXPECT_EQ(same.sourceFolder, p.sourceFolder);
  EXPECT_EQ(same.createdAt, p.createdAt);

  // A change that is not named stays unengaged and leaves its field as it was. Each later copy
  // builds on the one before, so the tests also see that a value set earlier is carried along.
  Project completed = p.copyWith(later, {.completedAt = later});
  EXPECT_EQ(completed.completedAt, later);
  EXPECT_EQ(completed.sourceFolder, std::nullopt);

  Project withFolder = completed.copyWith(later, {.sourceFolder = std::string("/photos")});
  EXPECT_EQ(withFolder.sourceFolder, "/photos");
  EXPECT_EQ(withFolder.completedAt, later);

  // An engaged change holding nothing clears the field.
  Project reopened = withFolder.copyWith(later, {.completedAt = std::optional<Timestamp>()});
  EXPECT_EQ(reopened.completedAt, std::nullopt);
  EXPECT_EQ(reopened.sourceFolder, "/photos");
}

}  // namespace
}  // namespace sorvia
