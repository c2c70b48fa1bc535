/*
 * Puts one input through two stages and returns the first broken rule as text. The parser stage
 * writes an accepted document out and parses it again; the validator stage then checks that the
 * parts of its result agree with each other.
 */
#include "fuzz/selection_fuzz_check.h"

#include <exception>

#include "core/selection/import_validator.h"
#include "tests/selection/memory_import_context.h"

namespace sorvia::fuzz {
namespace {

std::string checkParserRoundTrip(std::string_view bytes) {
  std::optional<ParsedSubmission> parsed;
  // Only this first parse may refuse the bytes. The second one lies outside this try, so a refusal
  // of the written text reaches the caller's catch and is a finding.
  try {
    parsed = SelectionSubmissionV2::parseText(bytes);
  } catch (const SubmissionFormatException&) {
    return "";
  }
  // Whatever the parser accepts, the writer must reproduce exactly.
  ParsedSubmission again = SelectionSubmissionV2::parseText(parsed->submission.toFileBytes());
  if (!(again.submission == parsed->submission)) return "written document reads back differently";
  if (!again.isIntact()) return "written document is not intact";
  return "";
}

}  // namespace

std::string checkSelectionInput(std::string_view bytes) {
  try {
    if (std::string problem = checkParserRoundTrip(bytes); !problem.empty()) return problem;
  } catch (const std::exception& e) {
    return std::string("parser let an error escape: ") + e.what();
  }

  // Built once and reused for later inputs.
  static const SelectionImportValidator validator(test::sampleContext());
  SelectionImportResult result = validator.validate(bytes);
  if (result.succeeded() != (result.submission.has_value() && result.record.has_value())) {
    return "success without its document and record, or a failure with them";
  }
  if (result.failure && importFailureMessage(*result.failure).empty()) return "failure without a message";
  // The in-memory context never fails, so nothing may escape the rules.
  if (result.detail && result.detail->starts_with("unexpected: ")) return "validator: " + *result.detail;
  // Both values can be read here because the first check has returned already if a success lacks
  // either.
  if (result.succeeded() && result.submission->projectId != result.record->projectId) {
    return "accepted a document of another project";
  }
  return "";
}

}  // namespace sorvia::fuzz
