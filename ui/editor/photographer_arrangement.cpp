/*
 * Tests intactness first, so for a damaged selection neither the submission mode nor the list of
 * review answers is consulted.
 */
#include "ui/editor/photographer_arrangement.h"

#include "core/review/review_round_store.h"

namespace sorvia::ui {

bool needsPhotographerArrangement(const ImportedSelection& selection) {
  if (!selection.intact) return false;
  return selection.submission.submissionMode == SubmissionMode::photographerFinish ||
         reviewAnswerSubmissionIds().contains(selection.submission.submissionId);
}

}  // namespace sorvia::ui
