#pragma once
// What the editor's frame shows, decided from the editor's state: which view, which notices
// in which order, what the fallback view says, and the geometry of the work area.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/editor/editor_state.h"

namespace sorvia::ui {

inline constexpr std::string_view kOwnChoiceText =
    "You are choosing for your customer. Put the photos you want on pages. Select the others and press Delete to set "
    "them aside (Rejected). Then click Send for correction, and he can change anything.";
inline constexpr std::string_view kRecoveredText =
    "Your last change was interrupted while saving, so the previous saved arrangement was restored.";
inline constexpr std::string_view kPackageMissingText =
    "The package this selection was made for can't be found, so it can't be arranged.";
inline constexpr std::string_view kDraftIncompatibleText =
    "A saved arrangement exists, but it was made for a different selection, so it is not used.";
inline constexpr std::string_view kDraftUnreadableText = "The saved arrangement couldn't be read, so it is not used.";

enum class EditorView { loading, fallback, main };

EditorView editorView(const FinishEditorState& state);

enum class NoticeKind { roundBanner, ownChoice, error, success, recovered };

// The notices that apply, in the order they stand. ownChoice: the selection is one the
// photographer chose for the customer.
std::vector<NoticeKind> noticesOf(const FinishEditorState& state, bool ownChoice);

// A correction round is open.
bool roundOpen(const FinishEditorState& state);

// The fallback view's message; "Start a new arrangement" goes with the unusable-draft one.
struct FallbackMessage {
  std::string text;
  bool packageMissing = false;  // an error; otherwise a warning notice with the button
  bool operator==(const FallbackMessage&) const = default;
};
FallbackMessage fallbackMessage(const FinishEditorState& state);

// The work area by the editor's own width.
struct WorkAreaGeometry {
  bool sideBySide = true;
  int panelWidth = 0;    // side by side only; else the panel takes the full width
  int galleryWidth = 0;  // what the gallery is told
  int galleryHeight = 0;  // the narrow layout's fixed box; 0: the full height
  bool operator==(const WorkAreaGeometry&) const = default;
};
inline constexpr int kWorkAreaSideBySide = 760;
inline constexpr int kWidePanelFrom = 1200;
inline constexpr int kWorkMargin = 24;
inline constexpr int kWorkBottom = 16;
inline constexpr int kWorkGap = 16;
WorkAreaGeometry workAreaGeometry(int editorWidth);

// The search field follows the window, not the editor.
int searchFieldWidth(int windowWidth);

}  // namespace sorvia::ui
