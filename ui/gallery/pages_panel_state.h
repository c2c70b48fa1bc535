#pragma once
// What the finish editor's pages panel shows and what its controls do, without widgets: the
// rows and page cards built from the editor's state and the draft's report, the page menu, the
// strips and their sizes, the drops the rows and cards take, and strip clicks. Every change of
// the pages goes through the editor state's page operations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/editor/editor_state.h"
#include "ui/gallery/editor_drag.h"

namespace sorvia::ui::pages {

inline constexpr int kStripGap = 6;
// A page with this many photos gets the strip toggle; a smaller page's strip closes.
inline constexpr std::size_t kOpenStripMinimum = 6;
// Strip thumbnails are decoded at this width whatever the tile size.
inline constexpr int kThumbDecodeWidth = 160;
// The wanted edge of a strip thumbnail's hover preview.
inline constexpr double kStripHoverEdge = 380;

inline constexpr std::string_view kNoPagesText = "No pages yet. Add a page, then put photos on it.";
inline constexpr std::string_view kOutputMissingText =
    "This folder can't be found right now (moved, deleted, or its drive is not connected). Press Arrange Photos to "
    "choose a different folder, or reconnect it.";

// Process-wide like the strip size: off when the process starts, never saved. While on, at
// most one page's strip is open.
struct PanelSettings {
  static bool autoShow;
};

// "Empty", "Needs 2 more", "3 too many", or nothing within the limits.
std::optional<std::string> pageStatusText(const PageStatus& status);
// "1 photo", "4 photos".
std::string photoCountText(std::int64_t count);
std::string fullText(std::int64_t max);

struct StripLayout {
  int columns = 0;
  double tile = 0;
  bool operator==(const StripLayout&) const = default;
};
// The nominal edge of a strip thumbnail for each size.
double stripEdge(ViewSize size);
// Columns and tile size for a strip of the given inner width: as many tiles of the size's edge
// as fit with their gaps, then stretched to fill the width, rounded down to hundredths.
StripLayout thumbLayout(double width, ViewSize size);

struct PageCardView {
  std::int64_t index = 0;
  std::string title;
  std::string countText;
  std::int64_t count = 0;
  std::int64_t max = 0;
  std::optional<std::string> status;
  bool canToggleStrip = false;
  bool stripOpen = false;
  bool openInGallery = false;  // highlighted
  bool enabled = true;         // menu and reorder handle; false while busy
  PhotoIds photos;
  std::vector<bool> marked;  // per photo: in the selection
  // Per photo: its thumbnail file, empty while the editor knows none. Thumbnails read after the
  // cards were drawn change the card, so the strip and the folder draw them.
  std::vector<std::string> thumbs;

  bool operator==(const PageCardView&) const = default;
};

struct PanelView {
  std::int64_t notOnPage = 0;
  bool allPhotosHighlighted = false;
  std::int64_t binCount = 0;
  bool binHighlighted = false;
  bool noPages = true;
  bool outputMissing = false;
  std::vector<PageCardView> cards;

  bool operator==(const PanelView&) const = default;
};

PageCardView pageCard(const FinishEditorState& state, const DraftReport& report, std::int64_t index);
PanelView panelView(const FinishEditorState& state, const DraftReport& report);

// Drops. Each target tells whether it takes the drag; dropping runs the page operation.
enum class DropTarget { allPhotos, bin, page, edge };
bool accepts(const FinishEditorState& state, const DraftReport& report, DropTarget target, std::int64_t page,
             const EditorDragPayload& drag);
// A photo drag the card refuses although it carries a photo the customer selected: its count
// line reads "Full: at most <max> photos" and its border turns to the warning colour.
bool refusedAsFull(const FinishEditorState& state, const DraftReport& report, std::int64_t page,
                   const EditorDragPayload& drag);
// Runs the drop when the target takes it; false when refused. A drop on an edge changes nothing.
bool drop(FinishEditorState& state, const DraftReport& report, DropTarget target, std::int64_t page,
          const EditorDragPayload& drag);

// The page menu: its rows in order, and what a chosen row does.
struct PageMenuEntry {
  std::string label;
  std::string value;  // empty for the divider
  std::string key;
  std::string icon;
  bool danger = false;
  bool checked = false;
  bool operator==(const PageMenuEntry&) const = default;
};
std::vector<PageMenuEntry> pageMenu(const FinishEditorState& state, std::int64_t page);
// The selected photos the "take" row moves: canonical order, not already on the page.
PhotoIds photosToTake(const FinishEditorState& state, std::int64_t page);
enum class MenuOutcome { none, renamePage };
MenuOutcome choosePageMenu(FinishEditorState& state, std::int64_t page, std::string_view value);

// The strip toggle: closes an open strip; otherwise opens it, alone while Auto show is on.
void toggleStrip(FinishEditorState& state, std::int64_t page);
// Switches Auto show from a page's menu; switching it on keeps only that page's strip open.
void switchAutoShow(FinishEditorState& state, std::int64_t page);
// Strips of pages that shrank below the toggle's minimum close; true when one did.
bool pruneStrips(FinishEditorState& state);

struct SizeMenuEntry {
  ViewSize size;
  std::string label;
  std::string key;
  std::string icon;
  bool checked = false;
};
std::vector<SizeMenuEntry> sizeMenu();

// A press on a strip thumbnail; the answer tells the widgets what follows.
struct StripClick {
  bool focusGallery = true;
  // After the frame: the gallery item to scroll into view, when the photo is shown there.
  std::optional<std::int64_t> ensureVisible;
};
StripClick clickStripPhoto(FinishEditorState& state, std::int64_t page, const std::string& photo,
                           KeyModifiers modifiers);
// The photos a drag from a strip thumbnail carries: the whole selection in canonical order when
// the photo is selected among several, else the photo alone.
PhotoIds stripDragPhotos(const FinishEditorState& state, const std::string& photo);
// Before a strip drag begins: an unselected photo becomes the selection.
void prepareStripDrag(FinishEditorState& state, const std::string& photo);

// The page list's next offset for one auto-scroll tick.
double autoScrollStep(double offset, double speed, double maxOffset);
inline constexpr double kAutoScrollPixels = 9;
inline constexpr int kAutoScrollTickMs = 16;
inline constexpr int kEdgeZone = 14;

}  // namespace sorvia::ui::pages
