/*
 * Checks the fields of a new project in two forms, as typed text and as parsed numbers. The text
 * validators return one message or nothing, and those for limits rest on parseSheetCount.
 * validateProjectInput runs all its checks and gathers the messages by field key, at most one per
 * key. ProjectValidationException carries that list and joins its messages into one text.
 */
#include "core/project/project_validation.h"

#include <algorithm>

#include "core/util/text.h"

namespace sorvia {
namespace {

constexpr const char* kNameRequired = "Project name is required.";
constexpr const char* kNameTooLong = "Project name must be 120 characters or fewer.";
constexpr const char* kWholeNumber = "Enter a whole number of 1 or more.";
constexpr const char* kMaxBelowMin = "Maximum must be at least the minimum.";

std::string joinMessages(const ProjectErrors& errors) {
  std::string text;
  for (const auto& [key, message] : errors) {
    if (!text.empty()) text += "; ";
    text += message;
  }
  return text;
}

void putError(ProjectErrors& errors, std::string_view key, std::string message) {
  auto it = std::find_if(errors.begin(), errors.end(), [&](const auto& e) { return e.first == key; });
  if (it != errors.end()) {
    it->second = std::move(message);  // a later check replaces the text but keeps the place
  } else {
    errors.emplace_back(std::string(key), std::move(message));
  }
}

std::optional<std::string> wholeNumberRule(std::optional<std::string_view> text) {
  if (parseSheetCount(text)) return std::nullopt;
  return kWholeNumber;
}

}  // namespace

// errors_ is declared before text_ and so is initialised first; joinMessages reads the member
// because the parameter has been moved from.
ProjectValidationException::ProjectValidationException(ProjectErrors errors)
    : errors_(std::move(errors)), text_(joinMessages(errors_)) {}

std::optional<std::string> validateProjectName(std::optional<std::string_view> text) {
  // The name is trimmed first, so spaces alone count as empty and outer spaces do not use up the
  // 120 units.
  const std::string name = trimUnicode(text.value_or(std::string_view{}));
  if (name.empty()) return kNameRequired;
  if (utf16Length(name) > kProjectNameMaxLength) return kNameTooLong;
  return std::nullopt;
}

std::optional<std::int64_t> parseSheetCount(std::optional<std::string_view> text) {
  const std::string digits = trimUnicode(text.value_or(std::string_view{}));
  // Six digits at most keep the value at or below 999999, so the sum cannot overflow. Leading
  // zeros count: "007" gives 7, but "0000007" is refused.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Only digits get this far, so this refuses zero in forms such as "0" and "000".
  if (value <= 0) return std::nullopt;
  return value;
}

std::optional<std::string> validateSheetMin(std::optional<std::string_view> text) { return wholeNumberRule(text); }
std::optional<std::string> validateHighlightMax(std::optional<std::string_view> text) { return wholeNumberRule(text); }
std::optional<std::string> validateCreationMax(std::optional<std::string_view> text) { return wholeNumberRule(text); }

std::optional<std::string> validateSheetMax(std::optional<std::string_view> maximumText,
                                            std::optional<std::string_view> minimumText) {
  const auto maximum = parseSheetCount(maximumText);
  if (!maximum) return kWholeNumber;
  const auto minimum = parseSheetCount(minimumText);
  if (minimum && *maximum < *minimum) return kMaxBelowMin;
  return std::nullopt;
}

ProjectErrors validateProjectInput(const ProjectInput& input) {
  ProjectErrors errors;
  if (auto message = validateProjectName(input.projectName)) putError(errors, "project_name", *message);
  if (input.sheetMin < 1) putError(errors, "sheet_min", kWholeNumber);
  if (input.sheetMax < 1) putError(errors, "sheet_max", kWholeNumber);
  // With sheetMin 5 and sheetMax 0 both sheet_max checks fail: putError keeps the place of the
  // first and the text of the second, so the result holds kMaxBelowMin.
  if (input.sheetMax < input.sheetMin) putError(errors, "sheet_max", kMaxBelowMin);
  if (input.highlightMax < 1) putError(errors, "highlight_max", kWholeNumber);
  if (input.creationMax < 1) putError(errors, "creation_max", kWholeNumber);
  return errors;
}

}  // namespace sorvia
