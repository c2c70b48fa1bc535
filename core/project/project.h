#pragma once
// One local project and its record, local_project.json.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/time.h"

namespace sorvia {

inline constexpr std::string_view kProjectIdPrefix = "prj_";
inline constexpr std::string_view kProjectRecordFileName = "local_project.json";

// "prj_" and 32 lowercase hex digits (upper-case digits are not a project id).
bool isValidProjectId(std::string_view text);
std::string generateProjectId();

// Which of the fields copyWith replaces; an engaged member with an empty inner value sets
// the field to absent, a disengaged member leaves the field as it was.
struct ProjectChanges {
  std::optional<std::optional<std::string>> sourceFolder = std::nullopt;
  std::optional<std::optional<Timestamp>> completedAt = std::nullopt;
};

// An immutable value: every change makes a new one.
struct Project {
  std::string projectId;
  std::string projectName;
  std::string customerName;
  std::string eventName;
  std::optional<std::string> sourceFolder;  // absolute path of the photo folder
  std::int64_t sheetMin = 0;
  std::int64_t sheetMax = 0;
  std::int64_t highlightMax = 2;
  std::int64_t creationMax = 2;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  std::optional<Timestamp> completedAt;  // absent while the project is open

  bool isCompleted() const { return completedAt.has_value(); }

  // The record with schema_version first; absent fields are written as null.
  Json toJson() const;

  // Nothing when the value breaks any rule of the record; never throws.
  static std::optional<Project> fromJson(const Json& value) noexcept;

  Project copyWith(Timestamp newUpdatedAt, const ProjectChanges& changes = {}) const;

  bool operator==(const Project&) const = default;
};

}  // namespace sorvia
