/*
 * Converts a project to and from its JSON record and makes changed copies of it. fromJson passes
 * the value to parseRecord, which reads member by member through small typed readers and gives up
 * at the first broken rule, so a caller gets a whole project or nothing. toJson writes the same
 * member names, so a name changed on one side must change on the other.
 */
#include "core/project/project.h"

#include "core/util/ids.h"

namespace sorvia {
namespace {

constexpr std::int64_t kSchemaVersion = 1;
// The same value as the member defaults of highlightMax and creationMax in Project.
constexpr std::int64_t kDefaultMarkLimit = 2;

Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json optionalTime(const std::optional<Timestamp>& time) {
  return time ? Json(formatIsoMillis(*time)) : Json(nullptr);
}

bool isMissingOrNull(const Json* member) { return member == nullptr || member->is_null(); }

// A missing member, a null and a value of another type all give nothing; an empty string passes.
std::optional<std::string> requiredString(const Json& object, std::string_view key) {
  const Json* member = findMember(object, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::optional<std::int64_t> requiredInteger(const Json& object, std::string_view key) {
  const Json* member = findMember(object, key);
  if (member == nullptr || !member->is_number_integer()) return std::nullopt;
  // Unsigned values above INT64_MAX are refused because the conversion would change them:
  // 9223372036854775808 would come out negative.
  if (member->is_number_unsigned() &&
      member->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::nullopt;
  }
  return member->get<std::int64_t>();
}

std::optional<Timestamp> requiredTime(const Json& object, std::string_view key) {
  auto text = requiredString(object, key);
  if (!text) return std::nullopt;
  return parseIsoLenient(*text);
}

// A mark limit may be missing (older records), in which case it is 2.
bool readMarkLimit(const Json& object, std::string_view key, std::int64_t& out) {
  const Json* member = findMember(object, key);
  if (isMissingOrNull(member)) {
    out = kDefaultMarkLimit;
    return true;
  }
  // A member that is present must be an integer of 1 or more; 0 or the string "2" fails the record
  // instead of falling back to the default.
  auto value = requiredInteger(object, key);
  if (!value || *value < 1) return false;
  out = *value;
  return true;
}

std::optional<Project> parseRecord(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto version = requiredInteger(value, "schema_version");
  // Another version refuses the record before any other member is read, so raising kSchemaVersion
  // makes existing records unreadable unless this test changes too.
  if (!version || *version != kSchemaVersion) return std::nullopt;

  Project p;
  auto id = requiredString(value, "project_id");
  if (!id || !isValidProjectId(*id)) return std::nullopt;
  p.projectId = std::move(*id);

  auto name = requiredString(value, "project_name");
  auto customer = requiredString(value, "customer_name");
  auto event = requiredString(value, "event_name");
  if (!name || !customer || !event) return std::nullopt;
  p.projectName = std::move(*name);
  p.customerName = std::move(*customer);
  p.eventName = std::move(*event);

  const Json* source = findMember(value, "source_folder");
  if (!isMissingOrNull(source)) {
    if (!source->is_string()) return std::nullopt;
    p.sourceFolder = source->get<std::string>();
  }

  // The sheet limits need only be integers here; their range and order are checked when a project
  // is created.
  auto sheetMin = requiredInteger(value, "sheet_min");
  auto sheetMax = requiredInteger(value, "sheet_max");
  if (!sheetMin || !sheetMax) return std::nullopt;
  p.sheetMin = *sheetMin;
  p.sheetMax = *sheetMax;
  if (!readMarkLimit(value, "highlight_max", p.highlightMax)) return std::nullopt;
  if (!readMarkLimit(value, "creation_max", p.creationMax)) return std::nullopt;

  auto created = requiredTime(value, "created_at");
  auto updated = requiredTime(value, "updated_at");
  if (!created || !updated) return std::nullopt;
  p.createdAt = *created;
  p.updatedAt = *updated;

  const Json* completed = findMember(value, "completed_at");
  if (!isMissingOrNull(completed)) {
    if (!completed->is_string()) return std::nullopt;
    p.completedAt = parseIsoLenient(completed->get<std::string>());
    // Text that does not parse must fail the record, since an empty completedAt would make a
    // finished project look open.
    if (!p.completedAt) return std::nullopt;
  }
  return p;
}

}  // namespace

bool isValidProjectId(std::string_view text) { return isPrefixedId(text, kProjectIdPrefix); }

std::string generateProjectId() { return generatePrefixedId(kProjectIdPrefix); }

Json Project::toJson() const {
  Json json = Json::object();
  json["schema_version"] = kSchemaVersion;
  json["project_id"] = projectId;
  json["project_name"] = projectName;
  json["customer_name"] = customerName;
  json["event_name"] = eventName;
  json["source_folder"] = optionalText(sourceFolder);
  json["sheet_min"] = sheetMin;
  json["sheet_max"] = sheetMax;
  json["highlight_max"] = highlightMax;
  json["creation_max"] = creationMax;
  json["created_at"] = formatIsoMillis(createdAt);
  json["updated_at"] = formatIsoMillis(updatedAt);
  json["completed_at"] = optionalTime(completedAt);
  return json;
}

std::optional<Project> Project::fromJson(const Json& value) noexcept {
  try {
    return parseRecord(value);
  } catch (...) {
    // Only allocation can fail here; a record that cannot be read is no project.
    return std::nullopt;
  }
}

// Fields outside ProjectChanges, such as the id and createdAt, carry over as they are. The tests
// look at the outer optional and assign the inner one, so an engaged but empty completedAt reopens
// the project.
Project Project::copyWith(Timestamp newUpdatedAt, const ProjectChanges& changes) const {
  Project copy = *this;
  copy.updatedAt = newUpdatedAt;
  if (changes.sourceFolder) copy.sourceFolder = *changes.sourceFolder;
  if (changes.completedAt) copy.completedAt = *changes.completedAt;
  return copy;
}

}  // namespace sorvia
