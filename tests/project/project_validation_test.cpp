/*
 * Checks the rules for the values a project is set up with, mostly as tables of input and expected
 * result. A validator answers with a fixed message, or with an empty optional when there is
 * nothing to object to. The single-field checks work on text as typed, while the check of the
 * whole input works on numbers and lists its errors in a fixed order. The exception carries that
 * list and joins its messages into one text.
 */
#include "core/project/project_validation.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvia {
namespace {

// These texts are compared word for word, so a change of wording in the validators has to be made
// here too.
constexpr const char* kRequired = "Project name is required.";
constexpr const char* kTooLong = "Project name must be 120 characters or fewer.";
constexpr const char* kWhole = "Enter a whole number of 1 or more.";
constexpr const char* kMaxBelowMin = "Maximum must be at least the minimum.";

// Counts pieces, not bytes: a four-byte character repeated 60 times gives 240 bytes.
std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The limit of 120 applies to UTF-16 code units after trimming. So 120 two-byte letters pass
// although they take 240 bytes, while 60 surrogate pairs plus one letter make 60 * 2 + 1 = 121
// units and are too long.
TEST(ValidateProjectName, MessagesByTrimmedUtf16Length) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {std::nullopt, kRequired},
      {"", kRequired},
      {"   \t\n", kRequired},
      {"\xEF\xBB\xBF\xE3\x80\x80", kRequired},  // byte-order mark and ideographic space
      {"Wedding", std::nullopt},
      {repeat("a", 120), std::nullopt},
      {"  " + repeat("a", 120) + "  ", std::nullopt},
      {repeat("a", 121), kTooLong},
      {repeat("\xC3\xA9", 120), std::nullopt},  // two bytes each, one code unit each
      {repeat("\xF0\x9F\x93\xB7", 60), std::nullopt},  // surrogate pairs: 120 units
      {repeat("\xF0\x9F\x93\xB7", 60) + "a", kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("<absent>"));
    // Keeps an absent name apart from an empty one. The view points into the case, which outlives
    // the call.
    std::optional<std::string_view> input;
    if (c.name) input = *c.name;
    EXPECT_EQ(validateProjectName(input), c.message);
  }
}

TEST(ParseSheetCount, AcceptsOneToSixAsciiDigitsAboveZero) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::int64_t> value;
  };
  // Outer blanks are trimmed, but a blank, sign or point inside the number makes it invalid.
  // Leading zeros are allowed, so "007" is 7, yet "000000" is still zero and refused. Seven digits
  // are too many whatever their value, which makes 999999 the largest count.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"000000", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5", std::nullopt},
      {"1 000", std::nullopt},
      {"1234567", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // Arabic-Indic three is a digit, but not an ASCII one
      {"\xEF\xBC\x93", std::nullopt},  // fullwidth three
      {" 12 ", 12},
      {"\t12\n", 12},
      {"007", 7},
      {"1", 1},
      {"999999", 999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<absent>"));
    std::optional<std::string_view> input;
    if (c.text) input = *c.text;
    EXPECT_EQ(parseSheetCount(input), c.value);
  }
}

TEST(SingleFieldLimitValidators, ShareTheWholeNumberRule) {
  // The list works only while all three functions have the same signature.
  for (auto validate : {validateSheetMin, validateHighlightMax, validateCreationMax}) {
    EXPECT_EQ(validate("3"), std::nullopt);
    EXPECT_EQ(validate("0"), kWhole);
    EXPECT_EQ(validate(std::nullopt), kWhole);
  }
}

TEST(ValidateSheetMax, ComparesOnlyWithAParsableMinimum) {
  struct Case {
    const char* maximum;
    const char* minimum;
    std::optional<std::string> message;
  };
  // The maximum is judged by itself first, so "x" and "0" get the whole-number text. A minimum
  // that does not parse is left out of the comparison, so its error is not reported a second time
  // on the maximum. Equal values are fine.
  const Case cases[] = {
      {"3", "abc", std::nullopt},
      {"3", "4", kMaxBelowMin},
      {"4", "4", std::nullopt},
      {"5", "4", std::nullopt},
      {"x", "4", kWhole},
      {"0", "4", kWhole},
      {"3", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maximum) + " / " + c.minimum);
    EXPECT_EQ(validateSheetMax(c.maximum, c.minimum), c.message);
  }
}

TEST(ValidateProjectInput, ErrorsInCheckOrder) {
  struct Case {
    const char* label;
    ProjectInput input;
    ProjectErrors errors;
  };
  // Designated initializers have to follow the declaration order of the fields, which is why the
  // inputs are not in the order of the expected errors. Numbers have no upper bound here, so
  // 9000000 passes although as text it has too many digits. For the maximum, the comparison wins:
  // 0 against 5 is below the minimum, while 0 against 0 is not and gets the whole-number text.
  const Case cases[] = {
      {"all fine", {.creationMax = 2, .highlightMax = 2, .projectName = "Anna", .sheetMax = 4, .sheetMin = 2}, {}},
      {"no upper bounds, marks not compared",
       {.creationMax = 5000000, .highlightMax = 9000000, .projectName = "A", .sheetMax = 9000000, .sheetMin = 1},
       {}},
      {"maximum below minimum replaces the whole-number text",
       {.creationMax = 2, .highlightMax = 2, .projectName = "A", .sheetMax = 0, .sheetMin = 5},
       {{"sheet_max", kMaxBelowMin}}},
      {"zero and zero",
       {.creationMax = 2, .highlightMax = 2, .projectName = "A", .sheetMax = 0, .sheetMin = 0},
       {{"sheet_min", kWhole}, {"sheet_max", kWhole}}},
      {"everything wrong",
       {.creationMax = 0, .highlightMax = -1, .projectName = " ", .sheetMax = -3, .sheetMin = 0},
       {{"project_name", kRequired},
        {"sheet_min", kWhole},
        {"sheet_max", kMaxBelowMin},
        {"highlight_max", kWhole},
        {"creation_max", kWhole}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(validateProjectInput(c.input), c.errors);
  }
}

TEST(ProjectValidationException, TextJoinsMessagesInOrder) {
  const ProjectErrors errors =
      validateProjectInput({.creationMax = 0, .highlightMax = 1, .projectName = "", .sheetMax = 1, .sheetMin = 1});
  const ProjectValidationException e(errors);
  // The text has the messages alone, joined by "; ". The field names are available only through
  // errors().
  EXPECT_STREQ(e.what(), "Project name is required.; Enter a whole number of 1 or more.");
  EXPECT_EQ(e.errors(), errors);
}

}  // namespace
}  // namespace sorvia
