#pragma once
// Rules for the values a photographer types when creating a project. The create form uses
// the single-field validators as the user types; ProjectRepository::create checks the parsed
// values again with validateProjectInput.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvia {

// Form-field key and message, in the order the checks added them.
using ProjectErrors = std::vector<std::pair<std::string, std::string>>;

class ProjectValidationException : public std::exception {
 public:
  explicit ProjectValidationException(ProjectErrors errors);

  const ProjectErrors& errors() const noexcept { return errors_; }
  // The messages alone, joined by "; ".
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ProjectErrors errors_;
  std::string text_;
};

inline constexpr std::size_t kProjectNameMaxLength = 120;  // UTF-16 code units

// A message, or nothing when the name is acceptable. Absent counts as empty.
std::optional<std::string> validateProjectName(std::optional<std::string_view> text);

// A limit typed in the form: 1 to 6 ASCII digits after trimming, above 0.
std::optional<std::int64_t> parseSheetCount(std::optional<std::string_view> text);

std::optional<std::string> validateSheetMin(std::optional<std::string_view> text);
std::optional<std::string> validateHighlightMax(std::optional<std::string_view> text);
std::optional<std::string> validateCreationMax(std::optional<std::string_view> text);
// An unparsable minimum gives no message here; the minimum's own field reports it.
std::optional<std::string> validateSheetMax(std::optional<std::string_view> maximumText,
                                            std::optional<std::string_view> minimumText);

// The parsed values of the create form (members in this order for designated initialisers).
struct ProjectInput {
  std::int64_t creationMax = 0;
  std::int64_t highlightMax = 0;
  std::string_view projectName = {};
  std::int64_t sheetMax = 0;
  std::int64_t sheetMin = 0;
};

// Empty when all is well.
ProjectErrors validateProjectInput(const ProjectInput& input);

}  // namespace sorvia
