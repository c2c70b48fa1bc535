#pragma once
// The customer's answer to a package: a selection document of version 2, written from the
// format alone (canonical JSON with its integrity block), as the customer's application
// writes it.

#include <cstdint>
#include <string>

#include "tools/customer/customer_package.h"

namespace customer {

enum class AnswerMode { photographerFinish, completeItMyself };

enum class AnswerChoice {
  all,     // every photo selected, no marks
  random,  // a random valid choice: some photos rejected, marks and captions within the limits
};

struct AnswerOptions {
  AnswerMode mode = AnswerMode::photographerFinish;
  AnswerChoice choice = AnswerChoice::all;
  std::uint64_t seed = 0;  // for the random choice and the page layout
};

struct Answer {
  std::string submissionId;
  std::string fileBytes;  // canonical JSON text and a line feed
  std::size_t selected = 0;
  std::size_t pages = 0;
};

// In complete_it_myself the selected photos are laid out on pages within the package's sheet
// limits (3..15 when it has none or they are inverted) and mark limits (2 each when absent).
// Throws std::runtime_error when the photos cannot fill a page.
Answer writeSelectionDocument(const CustomerPackage& package, const AnswerOptions& options);

}  // namespace customer
