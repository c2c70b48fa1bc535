#pragma once
// What the correction rounds show and send, without widgets: the round document made from
// the draft, the texts of the two dialogs and the banner, the rows of the rounds dialog, and
// why the editor may not close.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/arrange/finish_draft.h"
#include "core/review/review_round_file.h"
#include "core/review/review_round_store.h"
#include "core/selection/import_store.h"
#include "ui/editor/editor_state.h"

namespace sorvia::ui {

inline constexpr int kRoundNoteMax = 200;
inline constexpr std::string_view kRoundFileFailedText = "The file couldn't be made. Check the disk and try again.";

// A draft and a package record are there, the editor is not busy, and the draft has no problem.
bool canSendCorrection(const FinishEditorState& state);

// The open round the banner shows; nothing when no round waits. Shown whatever the draft is, so
// the way to take the round back is there in the fallback view too.
const ReviewRoundRecord* waitingRound(const FinishEditorState& state);

// Why the editor may not close now, for the page to show; empty when it may.
QString closeRefusal(const FinishEditorState& state);

// The round document of the draft: every page in order, every photo of the document with its
// marks while it is on a page, and the note as typed (create trims and cuts it).
ReviewRoundFile::CreateArgs roundFileArgs(const ImportedSelection& selection, const FinishDraft& draft,
                                          const std::string& note, Timestamp createdAt, std::int64_t round,
                                          std::string roundId);

enum class RoundDelivery { sent, noPublish, publishFailed };

// "Round <n> is ready".
QString roundMadeTitle(std::int64_t round);
QString roundMadeText(RoundDelivery delivery, const QString& fileName);

QString roundBannerText(const ReviewRoundRecord& round);

// The rounds dialog without rounds.
QString noRoundsText();

struct RoundRow {
  QString key;  // "round-row-<n>"
  QString title;
  QString sent;
  QString statusKey;  // "round-status-<n>"
  QString status;
  QString note;  // empty without one

  bool operator==(const RoundRow&) const = default;
};

// Newest first: the store's list reversed.
std::vector<RoundRow> roundRows(const std::vector<ReviewRoundRecord>& rounds);

}  // namespace sorvia::ui
