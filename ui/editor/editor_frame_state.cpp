/*
 * Decides view, notices, fallback text and sizes for the editor's frame from the arguments alone.
 * Nothing is kept, so the caller asks again when the state or a width changes. The answer of
 * fallbackMessage has a meaning only where editorView answers fallback.
 */
#include "ui/editor/editor_frame_state.h"

namespace sorvia::ui {

EditorView editorView(const FinishEditorState& state) {
  if (state.loading) return EditorView::loading;
  return state.issued && state.draft() ? EditorView::main : EditorView::fallback;
}

bool roundOpen(const FinishEditorState& state) {
  return state.openRound && state.openRound->status == ReviewRoundStatus::open;
}

std::vector<NoticeKind> noticesOf(const FinishEditorState& state, bool ownChoice) {
  std::vector<NoticeKind> out;
  const bool round = roundOpen(state);
  if (round) out.push_back(NoticeKind::roundBanner);
  // An open round hides this hint, which explains how to send photos for correction in the first
  // place.
  if (ownChoice && !round) out.push_back(NoticeKind::ownChoice);
  if (state.error) out.push_back(NoticeKind::error);
  if (state.notice) out.push_back(NoticeKind::success);
  if (state.issued && state.loadStatus == DraftLoadStatus::recoveredFromPrevious && state.showRecovered) {
    out.push_back(NoticeKind::recovered);
  }
  return out;
}

FallbackMessage fallbackMessage(const FinishEditorState& state) {
  if (!state.issued) return {std::string(kPackageMissingText), true};
  return {std::string(state.loadStatus == DraftLoadStatus::incompatible ? kDraftIncompatibleText
                                                                        : kDraftUnreadableText),
          false};
}

WorkAreaGeometry workAreaGeometry(int editorWidth) {
  WorkAreaGeometry out;
  if (editorWidth >= kWorkAreaSideBySide) {
    out.sideBySide = true;
    out.panelWidth = editorWidth >= kWidePanelFrom ? 360 : 320;
    // At 1200 the gallery gets 1200 - 48 - 360 - 16 = 776; at 760 it gets 760 - 48 - 320 - 16 =
    // 376.
    out.galleryWidth = editorWidth - 2 * kWorkMargin - out.panelWidth - kWorkGap;
    return out;
  }
  out.sideBySide = false;
  out.galleryWidth = editorWidth - 2 * kWorkMargin;
  out.galleryHeight = 420;
  return out;
}

int searchFieldWidth(int windowWidth) { return windowWidth >= 1100 ? 260 : 180; }

}  // namespace sorvia::ui
