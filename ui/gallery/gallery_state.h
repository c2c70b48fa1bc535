#pragma once
// The photo gallery of the finish editor without widgets: the grid's geometry, the pointer's
// selection rules, the rubber band, the three context menus, what each drag carries and what
// each drop target takes, the path bar and the empty texts. The widgets ask these and paint.
//
// Geometry is arithmetic over the same numbers the grid paints with, so a hit test or a band
// over thousands of photos never walks a layout.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "ui/editor/editor_state.h"
#include "ui/gallery/editor_drag.h"

namespace sorvia::ui {

namespace gallery_metrics {
inline constexpr double kInset = 16;
inline constexpr double kPhotoGap = 14;
inline constexpr double kPageGap = 6;
inline constexpr double kPageRowHeight = 140;
inline constexpr double kNameLine = 30;
inline constexpr double kNarrowWidth = 700;
inline constexpr double kNarrowEdge = 150;
inline constexpr double kPathBarHeight = 46;
inline constexpr double kBandStart = 5;
inline constexpr double kEdgeZone = 28;
inline constexpr double kEdgeStep = 14;
inline constexpr int kThumbWidth = 400;
// A first click loads the preview ahead, at the width the viewer decodes it, for a double click.
inline constexpr int kPreviewWarmWidth = 1600;
inline constexpr int kFolderThumbWidth = 200;
inline constexpr int kGhostThumbWidth = 220;
inline constexpr double kHoverEdge = 420;
inline constexpr qint64 kDoubleClickMs = 380;
}  // namespace gallery_metrics

// "Small photos", ...; the nominal tile edge; the icon's name.
QString viewSizeLabel(ViewSize size);
double viewSizeEdge(ViewSize size);
QString viewSizeIcon(ViewSize size);
// small, medium, large, extraLarge (the menu keys' suffix).
QString viewSizeName(ViewSize size);
// The size button's order: small, medium, large, extra large, and round again.
ViewSize nextViewSize(ViewSize size);

// The laid-out grid of one view at one width: page tiles first, then the photos.
struct GalleryGrid {
  double width = 0;
  std::int64_t pageTiles = 0;
  std::int64_t photos = 0;
  std::int64_t photoColumns = 1;
  std::int64_t pageColumns = 1;
  double photoTileWidth = 0;  // nominal: from the whole width
  double photoRowHeight = 0;
  double pageTileWidth = 0;   // nominal
  double photoTop = 16;
  // The columns share the width inside the insets equally.
  double photoColumnWidth = 0;
  double pageColumnWidth = 0;

  std::int64_t items() const { return pageTiles + photos; }
  QRectF tileRect(std::int64_t index) const;
  double contentHeight() const;
  // The item whose tile holds the content point.
  std::optional<std::int64_t> itemAt(QPointF content) const;
  // Indexes of the items whose rows meet the band of content from top to bottom, in order.
  std::vector<std::int64_t> itemsBetween(double top, double bottom) const;
  // The most tiles a band of this height meets: in each grid, the rows it spans plus one for
  // a row cut at each edge, times the columns. What one frame of the grid may paint.
  std::int64_t mostTilesIn(double height) const;
};

GalleryGrid layoutGallery(double width, ViewSize size, std::int64_t pageTiles, std::int64_t photos);
// The state's columns and grid metrics, as the keys and the scrolling read them.
void writeGridMetrics(FinishEditorState& state, const GalleryGrid& grid);

// The gallery's own pointer state: double clicks, the band, the background press, the drop mark.
struct GalleryPointer {
  std::optional<std::string> lastClickId;
  QDateTime lastClickAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  std::optional<QPointF> bandStart;
  std::optional<QPointF> bandEnd;
  bool bandActive = false;
  PhotoIdSet bandBase;
  bool backgroundPress = false;
  std::optional<std::string> dropAt;
  bool dropAfter = false;
};

// The primary tap on a photo's image: true when it was a double click, which opens the viewer.
bool clickPhoto(FinishEditorState& state, GalleryPointer& pointer, const std::string& photoId, KeyModifiers modifiers,
                const QDateTime& now);
// Any press on a page tile.
void pressFolder(FinishEditorState& state, std::int64_t page);

enum class PressKind { primaryMouse, secondaryMouse, otherMouse, touch };
// A press in the scroll area at a content point.
void bandDown(FinishEditorState& state, GalleryPointer& pointer, const GalleryGrid& grid, QPointF content,
              PressKind kind, KeyModifiers modifiers);
// A move; y is the pointer's height in the area, offset the scroll offset. Gives the offset
// after the edge scroll, clamped to 0..maxOffset.
double bandMove(FinishEditorState& state, GalleryPointer& pointer, const GalleryGrid& grid, QPointF inArea,
                double offset, double areaHeight, double maxOffset, KeyModifiers modifiers);
// A release or cancel: true when the background menu is to open.
bool bandUp(FinishEditorState& state, GalleryPointer& pointer, KeyModifiers modifiers);
// The band in content coordinates while it selects.
std::optional<QRectF> bandRect(const GalleryPointer& pointer);

// A menu row, as the menus draw it.
struct GalleryMenuEntry {
  QString label;
  QString value;  // empty for a divider
  QString key;
  QString shortcut;
  QString icon;
  bool enabled = true;
  bool danger = false;
  bool checked = false;
  bool divider() const { return value.isEmpty(); }
};

// A secondary tap on a photo's image first makes it the only selected photo when it is not one.
void prepareForPhotoMenu(FinishEditorState& state, const std::string& photoId);
std::vector<GalleryMenuEntry> photoMenu(const FinishEditorState& state, const std::string& photoId);
std::vector<GalleryMenuEntry> folderMenu(const FinishEditorState& state, std::int64_t page);
// Empty while the draft or the package record is missing.
std::vector<GalleryMenuEntry> backgroundMenu(const FinishEditorState& state);

// What a chosen entry asks of the widgets beyond the state it changed.
enum class MenuRequest { none, openViewer, pickPage, renamePage, scrollToTop };
struct MenuOutcome {
  MenuRequest request = MenuRequest::none;
  PhotoIds photos;          // pickPage
  std::int64_t page = 0;    // renamePage
  std::string photoId;      // openViewer
};
// The menus act on the state at the moment of the choice, with the photos taken at opening.
MenuOutcome choosePhotoMenu(FinishEditorState& state, const QString& value, const std::string& photoId,
                            const PhotoIds& photos);
MenuOutcome chooseFolderMenu(FinishEditorState& state, const QString& value, std::int64_t page);
MenuOutcome chooseBackgroundMenu(FinishEditorState& state, const QString& value);
// The photos a menu acts on: the selected ones in canonical order.
PhotoIds menuPhotos(const FinishEditorState& state);
// One edit: the selected photos that are not rejected, max to a page, as new pages.
void autoFill(FinishEditorState& state);

// Drags out of the gallery. The photos a tile's drag carries (and the page they come from).
DragPhotos photoDragPayload(const FinishEditorState& state, const std::string& photoId);
// When the drag starts on an unselected photo it becomes the only selected one.
void photoDragStarted(FinishEditorState& state, const std::string& photoId);

// Drop targets of the gallery; each refuses everything while busy.
bool panelAccepts(const FinishEditorState& state, const EditorDragPayload& payload);
void dropOnPanel(FinishEditorState& state, const EditorDragPayload& payload);
bool folderAccepts(const FinishEditorState& state, std::int64_t page, const EditorDragPayload& payload);
// A photo drag the page refuses shows "Full" on its tile.
bool folderRefusesPhotos(const FinishEditorState& state, std::int64_t page, const EditorDragPayload& payload);
void dropOnFolder(FinishEditorState& state, std::int64_t page, const EditorDragPayload& payload);
// A photo tile inside an open page (not flat).
bool photoTileAccepts(const FinishEditorState& state, const std::string& photoId, const EditorDragPayload& payload);
// Reorders the open page: the photos go before or after the target, in payload order.
void dropBeside(FinishEditorState& state, const PhotoIds& photos, std::int64_t page, const std::string& target,
                bool after);

// The path bar.
enum class UpAction { none, goTop, goUp };
struct PathCrumb {
  QString text;
  bool current = false;
  bool link = false;  // goes up
};
struct PathBarView {
  UpAction up = UpAction::none;
  std::vector<PathCrumb> crumbs;
  bool restoreAllShown = false;
  bool restoreAllEnabled = false;
  QString itemCount;
  QString filterText;
  bool filterTinted = false;
  QString sizeIcon;
  QString sizeTooltip;
  bool newPageEnabled = false;
};
PathBarView pathBar(const FinishEditorState& state);
QString itemCountText(std::int64_t items);

// The text of a view without items.
QString emptyGalleryText(const FinishEditorState& state);

// The note under a page tile: "Full", a status, or the count.
struct FolderNote {
  QString text;
  bool warning = false;
};
FolderNote folderNote(const PageStatus& status, bool refusedHover);
// The note of the draft's page, against the package's sheet limits.
FolderNote folderNote(const FinishEditorState& state, std::int64_t page, bool refusedHover);

// What a change of the draft did to the tiles it left in place: the pages whose photos or
// title differ, and the photos on those pages before or after (their page badge may differ).
// Nothing when the number of pages changed, which renumbers the later pages' titles.
struct ChangedPages {
  std::set<std::int64_t> pages;
  PhotoIdSet photos;
};
std::optional<ChangedPages> changedPages(const FinishDraft& before, const FinishDraft& after);

// Whether the photo tiles are drawn inside the open page, so without their page's title.
bool tilesInsidePage(const FinishEditorState& state);
// The photo's tile texts: the page title shown after the name outside the page, or nothing.
std::optional<std::string> pageBadge(const FinishEditorState& state, const std::string& photoId);

// Where the hover preview of a tile's image looks: the preview file, else the thumbnail file.
std::optional<std::string> hoverImage(const FinishEditorState& state, const std::string& photoId);

}  // namespace sorvia::ui
