/*
 * Turns the editor's state and the round records into what the correction flows need: yes-or-no
 * checks, the contents of a round file, and the texts shown to the photographer. The functions
 * keep no state of their own and change none of what they are given, so each answer holds only for
 * the state passed in. The closing check builds on the waiting-round check. Page order in the
 * draft decides the page numbers in the file, and the order of the record list decides the order
 * of the rows.
 */
#include "ui/editor/correction_rounds_state.h"

#include <unordered_set>
#include <utility>

#include "ui/theme/timestamp.h"

namespace sorvia::ui {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// An answered round without a time still gets a plain "Answered". The empty string after the
// switch is reached only by a value outside the three cases.
QString statusText(const ReviewRoundRecord& round) {
  switch (round.status) {
    case ReviewRoundStatus::open:
      return QStringLiteral("Waiting for the customer");
    case ReviewRoundStatus::answered:
      return round.answeredAt ? QStringLiteral("Answered ") + formatTimestamp(*round.answeredAt)
                              : QStringLiteral("Answered");
    case ReviewRoundStatus::cancelled:
      return QStringLiteral("Taken back");
  }
  return {};
}

}  // namespace

bool canSendCorrection(const FinishEditorState& state) {
  const FinishDraftPtr& draft = state.draft();
  // These tests must come first: the validation below dereferences both the draft and the package
  // record.
  if (!draft || !state.issued || state.busy()) return false;
  return validateFinishDraft(state.selection(), *state.issued, *draft).problems.empty();
}

const ReviewRoundRecord* waitingRound(const FinishEditorState& state) {
  // A record in openRound is not enough, its status must still be open. The pointer returned
  // points into state, so it must not be kept past a change to openRound.
  if (!state.openRound || state.openRound->status != ReviewRoundStatus::open) return nullptr;
  return &*state.openRound;
}

QString closeRefusal(const FinishEditorState& state) {
  // The waiting round is tested before arranging, so when both apply the text names the step that
  // releases the lock.
  if (const ReviewRoundRecord* round = waitingRound(state)) {
    return QStringLiteral(
               "Round %1 is waiting for your customer's correction, so your arrangement is locked and the editor "
               "stays open. To close it, choose \"Take it back\" in the banner above.")
        .arg(round->round);
  }
  if (state.arranging) return QStringLiteral("The photos are being arranged. The editor can close once that has finished.");
  return {};
}

ReviewRoundFile::CreateArgs roundFileArgs(const ImportedSelection& selection, const FinishDraft& draft,
                                          const std::string& note, Timestamp createdAt, std::int64_t round,
                                          std::string roundId) {
  const SelectionSubmissionV2& document = selection.submission;
  ReviewRoundFile::CreateArgs args;
  args.basedOnSubmissionId = document.submissionId;
  args.createdAt = createdAt;
  args.manifestSha256 = document.manifestSha256;
  args.note = note;
  args.packageId = document.packageId;
  args.projectId = document.projectId;
  args.revision = document.revision;
  args.round = round;
  args.roundId = std::move(roundId);
  // Collects the ids on the pages first, so the photo loop below can look each one up without
  // searching the pages again.
  std::unordered_set<std::string> placed;
  std::int64_t number = 0;
  for (const FinishDraft::Page& page : draft.pages()) {
    // Numbers start at 1 because the increment comes before the use: pages {a, b} and {c} become
    // page 1 and page 2. An empty page would take a number too.
    args.pages.push_back(ReviewPage{++number, *page});
    placed.insert(page->begin(), page->end());
  }
  for (const SubmissionPhotoV2& photo : document.photos) {
    // A photo on no page is still listed, with its caption but both marks off: highlight true and
    // onPage false gives false.
    const bool onPage = placed.count(photo.photoId) > 0;
    args.photos.push_back(
        ReviewPhoto{photo.photoId, onPage, onPage && photo.highlight, onPage && photo.creation, photo.caption});
  }
  return args;
}

QString roundMadeTitle(std::int64_t round) { return QStringLiteral("Round %1 is ready").arg(round); }

QString roundMadeText(RoundDelivery delivery, const QString& fileName) {
  switch (delivery) {
    case RoundDelivery::sent:
      return QStringLiteral(
                 "Sent to your customer\u2019s Sorvia app.\n\nTell him to open the project in Sorvia on his phone (he "
                 "needs internet for a moment). He will see your version, change what he wants and submit it.\n\n"
                 "When his correction comes back, it unlocks your arrangement.\n\nIf his phone does not show it, you "
                 "can also send him this file: ") +
             fileName;
    case RoundDelivery::noPublish:
      return QStringLiteral("Send this file to your customer:\n\n") + fileName +
             QStringLiteral(
                 "\n\nIt opens in the Sorvia app on his phone. When his correction comes back, import it like any "
                 "selection and your arrangement unlocks.\n\nTip: sign in to Sorvia and it will reach his app on its "
                 "own next time.");
    case RoundDelivery::publishFailed:
      return QStringLiteral(
                 "Sorvia couldn't reach the server, so the correction is not on his app yet.\n\nSend this file to "
                 "your customer instead:\n\n") +
             fileName +
             QStringLiteral(
                 "\n\nIt opens in the Sorvia app on his phone. When his correction comes back, import it like any "
                 "selection and your arrangement unlocks.");
  }
  return {};
}

QString roundBannerText(const ReviewRoundRecord& round) {
  return QStringLiteral("Waiting for your customer's correction: round %1, sent %2. Your arrangement is locked until "
                        "it comes back.")
      .arg(round.round)
      .arg(formatTimestamp(round.createdAt));
}

QString noRoundsText() {
  return QStringLiteral(
      "No round yet. \"Send for correction\" sends your arrangement to the customer to check and change.");
}

std::vector<RoundRow> roundRows(const std::vector<ReviewRoundRecord>& rounds) {
  std::vector<RoundRow> rows;
  // Nothing is sorted here: records 1, 2, 3 come out as 3, 2, 1, so newest first depends on the
  // list being oldest first.
  for (auto it = rounds.rbegin(); it != rounds.rend(); ++it) {
    const ReviewRoundRecord& round = *it;
    RoundRow row;
    row.key = QStringLiteral("round-row-%1").arg(round.round);
    row.title = QStringLiteral("Round %1").arg(round.round);
    row.sent = QStringLiteral("Sent ") + formatTimestamp(round.createdAt);
    row.statusKey = QStringLiteral("round-status-%1").arg(round.round);
    row.status = statusText(round);
    // The note is joined with + and not put through arg, so a "%1" typed in it stays as written. A
    // missing or empty note leaves row.note empty.
    if (round.note && !round.note->empty()) row.note = QStringLiteral("Your message: \u201c") + text(*round.note) + QStringLiteral("\u201d");
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace sorvia::ui
