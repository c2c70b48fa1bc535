/*
 * Holds the gallery's rules as functions over FinishEditorState, free of widgets: where tiles lie,
 * how clicks and the rubber band select, what the menus offer and do, which drops are taken, and
 * the texts shown. layoutGallery makes a GalleryGrid whose indices run through the page tiles
 * first and the photos after them, the order bandMove expects of state.items. What a gesture must
 * remember between events lives in GalleryPointer. Menu choices change the state and return a
 * MenuOutcome for steps left to the caller. dropOnPanel and dropOnFolder repeat their accept test
 * before editing.
 */
#include "ui/gallery/gallery_state.h"

#include <algorithm>
#include <cmath>

namespace sorvia::ui {
namespace m = gallery_metrics;
namespace {

bool inRange(std::int64_t index, std::size_t size) {
  return index >= 0 && static_cast<std::uint64_t>(index) < size;
}

bool onSomePage(const FinishEditorState& state, const PhotoIds& photos) {
  return std::any_of(photos.begin(), photos.end(), [&](const std::string& id) { return state.pageOf(id).has_value(); });
}

GalleryMenuEntry entry(QString label, QString value, QString key = {}, QString shortcut = {}, bool enabled = true) {
  GalleryMenuEntry e;
  e.label = std::move(label);
  e.value = std::move(value);
  e.key = std::move(key);
  e.shortcut = std::move(shortcut);
  e.enabled = enabled;
  return e;
}

// An entry left at its defaults stands for the dividing line.
GalleryMenuEntry divider() { return {}; }

QString folderKey(std::int64_t page, const char* part) { return QStringLiteral("folder-%1-%2").arg(page).arg(part); }

// What the room test reads of a report: the sheet maximum alone, without validating every photo
// on each pointer move.
std::optional<DraftReport> limits(const FinishEditorState& state) {
  // Without a draft or the issued data there are no limits, and the accept tests below then refuse
  // photos.
  if (!state.draft() || !state.issued) return std::nullopt;
  DraftReport report;
  const SheetLimits sheet = sheetLimits(*state.issued);
  report.sheetMin = sheet.min;
  report.sheetMax = sheet.max;
  return report;
}

// Null for a page drag, which is how the photo targets turn pages away.
const DragPhotos* photosOf(const EditorDragPayload& payload) { return std::get_if<DragPhotos>(&payload); }

}  // namespace

QString viewSizeLabel(ViewSize size) {
  switch (size) {
    case ViewSize::small: return QStringLiteral("Small photos");
    case ViewSize::medium: return QStringLiteral("Medium photos");
    case ViewSize::large: return QStringLiteral("Large photos");
    case ViewSize::extraLarge: return QStringLiteral("Extra large photos");
  }
  return {};
}

double viewSizeEdge(ViewSize size) {
  switch (size) {
    case ViewSize::small: return 110;
    case ViewSize::medium: return 170;
    case ViewSize::large: return 250;
    case ViewSize::extraLarge: return 360;
  }
  // Reached only by a value outside the enum, which is then treated as medium.
  return 170;
}

QString viewSizeIcon(ViewSize size) {
  switch (size) {
    case ViewSize::small: return QStringLiteral("grid_view_outlined");
    case ViewSize::medium: return QStringLiteral("view_module_outlined");
    case ViewSize::large: return QStringLiteral("photo_outlined");
    case ViewSize::extraLarge: return QStringLiteral("image_outlined");
  }
  return {};
}

QString viewSizeName(ViewSize size) {
  switch (size) {
    case ViewSize::small: return QStringLiteral("small");
    case ViewSize::medium: return QStringLiteral("medium");
    case ViewSize::large: return QStringLiteral("large");
    case ViewSize::extraLarge: return QStringLiteral("extraLarge");
  }
  return {};
}

// Runs round the four sizes, so extra large is followed by small again.
ViewSize nextViewSize(ViewSize size) {
  switch (size) {
    case ViewSize::small: return ViewSize::medium;
    case ViewSize::medium: return ViewSize::large;
    case ViewSize::large: return ViewSize::extraLarge;
    case ViewSize::extraLarge: return ViewSize::small;
  }
  return ViewSize::medium;
}

// Works out columns, tile sizes and the top of the photo section for a given width. Two sets of
// widths result: the tile widths divide the full width and go to the state through
// writeGridMetrics, while the column widths leave out the inset at both sides and are what
// tileRect places tiles by.
GalleryGrid layoutGallery(double width, ViewSize size, std::int64_t pageTiles, std::int64_t photos) {
  GalleryGrid g;
  g.width = width;
  g.pageTiles = pageTiles;
  g.photos = photos;
  double edge = viewSizeEdge(size);
  // A narrow gallery caps the edge so that more than one large photo can fit beside another; small
  // is left as it is.
  if (width < m::kNarrowWidth && size != ViewSize::small) edge = std::min(edge, m::kNarrowEdge);
  // n tiles need n - 1 gaps, so one gap is added to the width before dividing. If the gap were 10,
  // medium photos of 170 in a width of 890 would give 900 / 180 = 5 columns.
  const auto columns = static_cast<std::int64_t>(std::floor((width + m::kPhotoGap) / (edge + m::kPhotoGap)));
  // The lower bound also keeps the column count from reaching 0, which later divides; medium shows
  // at least two columns even when they must shrink.
  g.photoColumns = size == ViewSize::medium ? std::clamp<std::int64_t>(columns, 2, 8)
                                             : std::clamp<std::int64_t>(columns, 1, 16);
  const auto n = static_cast<double>(g.photoColumns);
  g.photoTileWidth = (width - (n - 1) * m::kPhotoGap) / n;
  // The picture area is 4:3 with the name line below it: a tile 200 wide gets 150 plus kNameLine.
  g.photoRowHeight = 0.75 * g.photoTileWidth + m::kNameLine;
  g.pageColumns = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((width + m::kPageGap) / 126)), 1, 12);
  const auto k = static_cast<double>(g.pageColumns);
  g.pageTileWidth = (width - (k - 1) * m::kPageGap) / k;
  // Rounds up to whole rows: 7 page tiles in 3 columns give (7 + 2) / 3 = 3 rows.
  const std::int64_t rows = (pageTiles + g.pageColumns - 1) / g.pageColumns;
  // The page rows are drawn from kInset downwards but that inset is not counted here, so the
  // visible space under the last page row is 28 less kInset.
  g.photoTop = pageTiles > 0
                   ? static_cast<double>(rows) * m::kPageRowHeight + static_cast<double>(rows - 1) * m::kPageGap + 28
                   : m::kInset;
  // Held at 0 so that a view narrower than its insets does not produce tiles of negative width.
  const double inner = std::max(width - 2 * m::kInset, 0.0);
  g.photoColumnWidth = std::max((inner - (n - 1) * m::kPhotoGap) / n, 0.0);
  g.pageColumnWidth = std::max((inner - (k - 1) * m::kPageGap) / k, 0.0);
  return g;
}

// Turns an index into a rectangle in content coordinates. With 3 page tiles and 2 photo columns,
// index 5 is photo 2 of the photo section and lands in column 0 of row 1. The index is not checked
// against the counts, so callers pass one that exists.
QRectF GalleryGrid::tileRect(std::int64_t index) const {
  if (index < pageTiles) {
    const auto column = static_cast<double>(index % pageColumns);
    const auto row = static_cast<double>(index / pageColumns);
    return {m::kInset + column * (pageColumnWidth + m::kPageGap), m::kInset + row * (m::kPageRowHeight + m::kPageGap),
            pageColumnWidth, m::kPageRowHeight};
  }
  const std::int64_t j = index - pageTiles;
  const auto column = static_cast<double>(j % photoColumns);
  const auto row = static_cast<double>(j / photoColumns);
  return {m::kInset + column * (photoColumnWidth + m::kPhotoGap), photoTop + row * (photoRowHeight + m::kPhotoGap),
          photoColumnWidth, photoRowHeight};
}

double GalleryGrid::contentHeight() const {
  if (photos > 0) {
    const std::int64_t rows = (photos + photoColumns - 1) / photoColumns;
    return photoTop + static_cast<double>(rows) * photoRowHeight + static_cast<double>(rows - 1) * m::kPhotoGap +
           m::kInset;
  }
  // With page tiles alone, 16 of the 28 px under the rows stay, followed by the inset.
  if (pageTiles > 0) return photoTop - 12 + m::kInset;
  return 0;
}

// An upper bound on the tiles a window of this height can touch at any scroll position. The extra
// row is for a window that cuts through a row at both ends: 300 px over a pitch of 100 scrolled by
// 50 touches 4 rows, not 3.
std::int64_t GalleryGrid::mostTilesIn(double height) const {
  const auto rows = [height](double pitch) { return static_cast<std::int64_t>(std::ceil(height / pitch)) + 1; };
  std::int64_t most = 0;
  if (pageTiles > 0) most += std::min(pageTiles, rows(m::kPageRowHeight + m::kPageGap) * pageColumns);
  if (photos > 0) most += std::min(photos, rows(photoRowHeight + m::kPhotoGap) * photoColumns);
  return most;
}

// A band of no height picks the candidate rows, and the rectangle test then rules out gaps and
// margins.
std::optional<std::int64_t> GalleryGrid::itemAt(QPointF p) const {
  for (std::int64_t index : itemsBetween(p.y(), p.y())) {
    if (tileRect(index).contains(p)) return index;
  }
  return std::nullopt;
}

// Returns the tiles of the rows lying between two heights, in ascending index order, without
// looking at every tile. A row counts together with the gap below it, so a returned tile may lie
// just outside the range; callers that need an exact hit test the rectangle.
std::vector<std::int64_t> GalleryGrid::itemsBetween(double top, double bottom) const {
  std::vector<std::int64_t> out;
  if (pageTiles > 0) {
    const double pitch = m::kPageRowHeight + m::kPageGap;
    const std::int64_t rows = (pageTiles + pageColumns - 1) / pageColumns;
    // Dividing by the pitch gives the row: at a pitch of 100, heights 250 and 420 past the inset
    // yield rows 2 to 4. Both ends are clamped to existing rows, and a range wholly outside the
    // section leaves first greater than last, so the loop does not run.
    const auto first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor((top - m::kInset) / pitch)), 0);
    const auto last = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor((bottom - m::kInset) / pitch)), rows - 1);
    for (std::int64_t row = first; row <= last; ++row) {
      // The last row may be short, hence the cap at the number of tiles.
      for (std::int64_t i = row * pageColumns; i < std::min((row + 1) * pageColumns, pageTiles); ++i) out.push_back(i);
    }
  }
  if (photos > 0) {
    const double pitch = photoRowHeight + m::kPhotoGap;
    const std::int64_t rows = (photos + photoColumns - 1) / photoColumns;
    // The same sum as for the pages, measured from photoTop.
    const auto first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor((top - photoTop) / pitch)), 0);
    const auto last = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor((bottom - photoTop) / pitch)), rows - 1);
    for (std::int64_t row = first; row <= last; ++row) {
      for (std::int64_t j = row * photoColumns; j < std::min((row + 1) * photoColumns, photos); ++j) {
        out.push_back(pageTiles + j);
      }
    }
  }
  return out;
}

// The state receives the widths taken over the full gallery width, not the inset ones used for
// placing tiles.
void writeGridMetrics(FinishEditorState& state, const GalleryGrid& grid) {
  state.photoColumns = grid.photoColumns;
  state.pageTileColumns = grid.pageColumns;
  state.metrics.pageTileWidth = grid.pageTileWidth;
  state.metrics.pageTileHeight = m::kPageRowHeight;
  state.metrics.photoTop = grid.photoTop;
  state.metrics.photoTileWidth = grid.photoTileWidth;
  state.metrics.photoTileHeight = grid.photoRowHeight;
  state.metrics.photoGap = m::kPhotoGap;
}

// Applies one click to the selection and tells whether it completed a double click; opening the
// photo is left to the caller. The first click of the pair has already selected the photo, and the
// second selects it again.
bool clickPhoto(FinishEditorState& state, GalleryPointer& pointer, const std::string& photoId, KeyModifiers modifiers,
                const QDateTime& now) {
  // A pair needs the same photo, less than kDoubleClickMs between the clicks and neither modifier
  // on the second, so quick Ctrl+clicks keep toggling. It is worked out before the pointer's
  // memory is overwritten.
  const bool doubleClick = pointer.lastClickId == photoId && pointer.lastClickAt.msecsTo(now) < m::kDoubleClickMs &&
                           !modifiers.ctrl && !modifiers.shift;
  pointer.lastClickId = photoId;
  pointer.lastClickAt = now;
  state.selectedPage.reset();
  const auto& shown = state.shownIds;
  const auto isShown = [&](const std::string& id) { return std::find(shown.begin(), shown.end(), id) != shown.end(); };
  // A range needs both ends among the shown photos. When the anchor is missing or filtered away,
  // Shift is ignored and the click counts as a Ctrl or plain click.
  if (modifiers.shift && state.anchor && isShown(*state.anchor) && isShown(photoId)) {
    state.selectRange(*state.anchor, photoId, modifiers.ctrl);
    state.cursor = GalleryItem(photoId);
  } else if (modifiers.ctrl) {
    // erase returns 0 when the photo was not selected, and it is added then; otherwise it has just
    // been removed.
    if (!state.selected.erase(photoId)) state.selected.insert(photoId);
    state.anchor = photoId;
    state.cursor = GalleryItem(photoId);
  } else {
    state.selected = {photoId};
    state.anchor = photoId;
    state.cursor = GalleryItem(photoId);
  }
  // Forgetting the id makes a third quick click begin a new pair instead of completing another
  // one.
  if (doubleClick) pointer.lastClickId.reset();
  return doubleClick;
}

// Marks a folder and leaves the photo selection alone, so the folder's menu can still offer to
// move the selected photos into it.
void pressFolder(FinishEditorState& state, std::int64_t page) {
  state.selectedPage = page;
  state.currentPage = page;
  state.cursor = GalleryItem(page);
}

// Notes where a press began. On a tile no band starts, and a secondary press is merely remembered
// until bandUp when it fell on the background.
void bandDown(FinishEditorState& state, GalleryPointer& pointer, const GalleryGrid& grid, QPointF content,
              PressKind kind, KeyModifiers modifiers) {
  const bool overTile = grid.itemAt(content).has_value();
  if (kind == PressKind::secondaryMouse) {
    pointer.backgroundPress = !overTile;
    return;
  }
  if (kind == PressKind::otherMouse || overTile) return;
  // Kept in content coordinates, so the corner stays with its tiles while the view scrolls.
  pointer.bandStart = content;
  pointer.bandEnd = content;
  pointer.bandActive = false;
  // With Ctrl the band works on top of the selection as it was at the press; without it, from
  // nothing.
  pointer.bandBase = modifiers.ctrl ? state.selected : PhotoIdSet();
}

// Extends the band to the pointer, selects what it touches and returns the scroll offset the view
// should take on. The selection is rebuilt from bandBase on each move, so photos that the band has
// left again go back to their earlier state.
double bandMove(FinishEditorState& state, GalleryPointer& pointer, const GalleryGrid& grid, QPointF inArea,
                double offset, double areaHeight, double maxOffset, KeyModifiers modifiers) {
  if (!pointer.bandStart) return offset;
  const QPointF before(inArea.x(), inArea.y() + offset);
  // The threshold applies until the band has become active; after that, coming back close to the
  // start does not end it.
  if (!pointer.bandActive && std::hypot(before.x() - pointer.bandStart->x(), before.y() - pointer.bandStart->y()) <
                                 m::kBandStart) {
    return offset;
  }
  if (inArea.y() < m::kEdgeZone) {
    // Each call scrolls by one step while the pointer is in the edge zone. The upper bound is held
    // at 0 because std::clamp requires that it not be below the lower one.
    offset = std::clamp(offset - m::kEdgeStep, 0.0, std::max(maxOffset, 0.0));
  } else if (inArea.y() > areaHeight - m::kEdgeZone) {
    offset = std::clamp(offset + m::kEdgeStep, 0.0, std::max(maxOffset, 0.0));
  }
  // Computed again with the new offset, since scrolling puts other content under the same pointer
  // position.
  const QPointF end(inArea.x(), inArea.y() + offset);
  pointer.bandActive = true;
  pointer.bandEnd = end;
  state.selectedPage.reset();
  const QRectF band = QRectF(*pointer.bandStart, end).normalized();
  PhotoIdSet selected = pointer.bandBase;
  std::optional<std::string> first;
  for (std::int64_t index : grid.itemsBetween(band.top(), band.bottom())) {
    // Page tiles are not band selected, and the grid may have been laid out for more items than
    // the state has now.
    if (index < grid.pageTiles || !inRange(index, state.items.size())) continue;
    const QRectF r = grid.tileRect(index);
    // Written out because QRectF::intersects is false for a rect without width or height, while a
    // band drawn straight along one line should still hit. Edges that merely touch do not count.
    if (!(r.right() > band.left() && r.left() < band.right() && r.bottom() > band.top() && r.top() < band.bottom())) {
      continue;
    }
    const auto* id = std::get_if<std::string>(&state.items[static_cast<std::size_t>(index)]);
    if (!id) continue;
    if (!first) first = *id;
    // With Ctrl, photos selected before the band are switched off by it and the others switched
    // on.
    if (modifiers.ctrl && pointer.bandBase.count(*id)) {
      selected.erase(*id);
    } else {
      selected.insert(*id);
    }
  }
  state.selected = std::move(selected);
  // The anchor and cursor go to the touched photo with the lowest index, whichever way the band
  // was drawn; a band that touches none leaves them where they were.
  if (first) {
    state.anchor = first;
    state.cursor = GalleryItem(*first);
  }
  return offset;
}

// Ends the gesture. True is returned once for a secondary press that began on the background,
// false for everything else.
bool bandUp(FinishEditorState& state, GalleryPointer& pointer, KeyModifiers modifiers) {
  if (pointer.backgroundPress) {
    pointer.backgroundPress = false;
    return true;
  }
  if (!pointer.bandStart) return false;
  // A press that never grew into a band is a plain click on the background and clears the
  // selection, unless Ctrl or Shift is held.
  if (!pointer.bandActive && !modifiers.ctrl && !modifiers.shift) {
    state.selected.clear();
    state.selectedPage.reset();
    state.anchor.reset();
    state.cursor.reset();
  }
  pointer.bandStart.reset();
  pointer.bandEnd.reset();
  pointer.bandActive = false;
  return false;
}

std::optional<QRectF> bandRect(const GalleryPointer& pointer) {
  // No rectangle exists until the pointer has moved past the threshold of bandMove.
  if (!pointer.bandActive || !pointer.bandStart || !pointer.bandEnd) return std::nullopt;
  return QRectF(*pointer.bandStart, *pointer.bandEnd).normalized();
}

// A photo that is already selected keeps the whole selection, so its menu acts on all of it; any
// other photo becomes the only selected one first. Meant to run before photoMenu, which reads the
// selection and not the photo it was opened on.
void prepareForPhotoMenu(FinishEditorState& state, const std::string& photoId) {
  if (state.selected.count(photoId)) return;
  state.selected = {photoId};
  state.selectedPage.reset();
  state.anchor = photoId;
  state.cursor = GalleryItem(photoId);
}

PhotoIds menuPhotos(const FinishEditorState& state) { return state.selectedInOrder(); }

std::vector<GalleryMenuEntry> photoMenu(const FinishEditorState& state, const std::string& photoId) {
  (void)photoId;
  std::vector<GalleryMenuEntry> out;
  const PhotoIds photos = menuPhotos(state);
  const bool busy = state.busy();
  const bool onPage = state.draft() && onSomePage(state, photos);
  if (photos.size() == 1) out.push_back(entry("Open", "open", {}, "Enter"));
  out.push_back(entry("Cut", "cut", {}, "Ctrl+X", !busy));
  // One photo on a page is enough for the wording to become a move, even if the rest are
  // unassigned.
  out.push_back(entry(onPage ? QStringLiteral("Move to page…") : QStringLiteral("Add to page…"), "pick", "photo-move",
                      {}, !busy));
  out.push_back(divider());
  // Left enabled while busy, as choosing it still takes the photos out of the selection.
  if (onPage) out.push_back(entry("Take off the page", "off"));
  if (state.inBin()) {
    out.push_back(entry("Restore", "restore", "photo-restore", {}, !busy));
  } else {
    auto reject = entry("Reject", "bin", "photo-delete", "Del", !busy);
    reject.danger = true;
    out.push_back(reject);
  }
  return out;
}

// Builds the menu of one page; its value strings are the ones chooseFolderMenu compares with, so
// both must change together.
std::vector<GalleryMenuEntry> folderMenu(const FinishEditorState& state, std::int64_t page) {
  std::vector<GalleryMenuEntry> out;
  if (!state.draft()) return out;
  const bool busy = state.busy();
  std::int64_t moving = 0;
  for (const auto& id : menuPhotos(state)) {
    // Unassigned photos count too, as an empty page differs from this one. Of 5 selected photos
    // with 2 already here, the label offers to move 3.
    if (state.pageOf(id) != page) ++moving;
  }
  out.push_back(entry("Open", "open", folderKey(page, "open"), "Enter"));
  if (moving > 0) {
    const QString label = moving == 1 ? QStringLiteral("Move %1 selected photo here").arg(moving)
                                      : QStringLiteral("Move %1 selected photos here").arg(moving);
    out.push_back(entry(label, "take", folderKey(page, "take"), {}, !busy));
  }
  if (!state.cut.empty()) out.push_back(entry("Paste here", "paste", {}, "Ctrl+V", !busy));
  out.push_back(entry("Rename", "rename", folderKey(page, "rename"), "F2", !busy));
  out.push_back(divider());
  auto remove = entry("Delete page (its photos become unassigned)", "delete", folderKey(page, "delete"), {}, !busy);
  remove.danger = true;
  out.push_back(remove);
  return out;
}

std::vector<GalleryMenuEntry> backgroundMenu(const FinishEditorState& state) {
  std::vector<GalleryMenuEntry> out;
  const auto report = state.report();
  // The draft is dereferenced next, which relies on a report being present only when there is a
  // draft.
  if (!report) return out;
  const FinishDraft& draft = *state.draft();
  const bool busy = state.busy();
  // Search results span the pages, so no page counts as open while the view is flat.
  const auto page = state.flat() ? std::nullopt : state.openPageIn(draft);
  out.push_back(entry("New page", "new", {}, {}, !busy));
  if (!state.cut.empty()) out.push_back(entry("Paste", "paste", {}, "Ctrl+V", !busy));
  if (page) out.push_back(entry("Rename this page", "rename", {}, "F2", !busy));
  // Filling is offered only before the first page exists and when there are photos to place;
  // autoFill checks the same again.
  out.push_back(entry(QStringLiteral("Auto-fill pages of %1").arg(report->sheetMax), "fill", {}, {},
                      !busy && draft.pageCount() == 0 && !state.selectedIds().empty()));
  out.push_back(divider());
  out.push_back(entry("Select all", "all", {}, "Ctrl+A", !state.shownIds.empty()));
  if (!state.selected.empty() || state.selectedPage) out.push_back(entry("Clear selection", "none", {}, "Esc"));
  if (state.openPage && !state.flat()) out.push_back(entry("Up one level", "up", {}, "Backspace"));
  out.push_back(divider());
  for (int i = 0; i < 4; ++i) {
    // The enum's number travels in the value, for example "size:2", and chooseBackgroundMenu casts
    // it back, so the four sizes must keep the numbers 0 to 3.
    const auto size = static_cast<ViewSize>(i);
    auto e = entry(viewSizeLabel(size), QStringLiteral("size:%1").arg(i), "menu-size-" + viewSizeName(size));
    e.icon = viewSizeIcon(size);
    e.checked = size == FinishEditorState::viewSize;
    out.push_back(e);
  }
  return out;
}

// Carries out a choice from photoMenu. Edits are made on the state at once, while opening the
// viewer or the page picker is returned as a request. An unknown value does nothing and returns an
// empty outcome.
MenuOutcome choosePhotoMenu(FinishEditorState& state, const QString& value, const std::string& photoId,
                            const PhotoIds& photos) {
  MenuOutcome out;
  if (value == "open") {
    out.request = MenuRequest::openViewer;
    out.photoId = photoId;
  } else if (value == "cut") {
    state.cutMarked();
  } else if (value == "pick") {
    // Asked again at the time of choice; when it says no, the outcome stays empty and no picker is
    // requested.
    if (state.canPickPage(photos)) {
      out.request = MenuRequest::pickPage;
      out.photos = photos;
    }
  } else if (value == "off") {
    state.unassign(photos);
    // The photos leave the selection even while busy refuses the edit.
    for (const auto& id : photos) state.selected.erase(id);
  } else if (value == "restore") {
    state.restore(photos);
  } else if (value == "bin") {
    state.binPhotos(photos);
  }
  return out;
}

MenuOutcome chooseFolderMenu(FinishEditorState& state, const QString& value, std::int64_t page) {
  MenuOutcome out;
  if (value == "open") {
    state.openFolder(page);
    out.request = MenuRequest::scrollToTop;
  } else if (value == "take") {
    PhotoIds moving;
    // Collected from the selection as it is now, so the photos moved can differ from the number
    // the label gave if the selection has changed since.
    for (const auto& id : menuPhotos(state)) {
      if (state.draft() && state.pageOf(id) != page) moving.push_back(id);
    }
    state.moveTo(moving, page);
  } else if (value == "paste") {
    state.paste(page);
  } else if (value == "rename") {
    if (state.canRename(page)) {
      out.request = MenuRequest::renamePage;
      out.page = page;
    }
  } else if (value == "delete") {
    state.deletePage(page);
  }
  return out;
}

MenuOutcome chooseBackgroundMenu(FinishEditorState& state, const QString& value) {
  MenuOutcome out;
  // Empty at the top level, in search results and without a draft; pasting then gets no target
  // page and renaming does nothing.
  const auto page = state.draft() && !state.flat() ? state.openPageIn(*state.draft()) : std::nullopt;
  if (value == "new") {
    state.addPage();
  } else if (value == "paste") {
    state.paste(page);
  } else if (value == "rename") {
    if (page && state.canRename(*page)) {
      out.request = MenuRequest::renamePage;
      out.page = *page;
    }
  } else if (value == "fill") {
    autoFill(state);
  } else if (value == "all") {
    // Takes the shown photos alone, so photos hidden by a filter or search drop out of the
    // selection.
    state.selected = PhotoIdSet(state.shownIds.begin(), state.shownIds.end());
    state.selectedPage.reset();
    // The first shown photo becomes the anchor, so a following Shift+click ranges from there.
    if (!state.shownIds.empty()) state.anchor = state.shownIds.front();
  } else if (value == "none") {
    state.selected.clear();
    state.selectedPage.reset();
    state.anchor.reset();
  } else if (value == "up") {
    state.goUp();
    out.request = MenuRequest::scrollToTop;
  } else if (value.startsWith("size:")) {
    const int index = value.mid(5).toInt();
    // The range is tested before the cast. viewSize is a static member, so the choice holds for
    // all editor states in the process.
    if (index >= 0 && index < 4) FinishEditorState::viewSize = static_cast<ViewSize>(index);
  }
  return out;
}

void autoFill(FinishEditorState& state) {
  const auto report = state.report();
  // Pages are laid out from scratch, so an existing page stops it, and so does a sheet maximum
  // below 1.
  if (!report || report->sheetMax < 1 || !state.draft() || state.draft()->pageCount() != 0) return;
  PhotoIds photos;
  for (const auto& id : state.selectedIds()) {
    // Rejected photos are left out of the new pages.
    if (!state.draft()->isBinned(id)) photos.push_back(id);
  }
  if (photos.empty()) return;
  const std::int64_t max = report->sheetMax;
  state.edit([&](const FinishDraft& draft) { return draft.autoFill(photos, max); });
}

// Decides what a drag that starts on this photo carries: the whole selection when the photo
// belongs to a selection of several, otherwise the photo alone, even while others are selected.
DragPhotos photoDragPayload(const FinishEditorState& state, const std::string& photoId) {
  DragPhotos out;
  if (state.selected.count(photoId) && state.selected.size() > 1) {
    out.photos = menuPhotos(state);
  } else {
    out.photos = {photoId};
  }
  // The source is the page being viewed. From the top level or search results it stays empty, even
  // for photos that are on a page.
  if (state.draft() && !state.flat()) out.sourcePage = state.openPageIn(*state.draft());
  return out;
}

// Dragging an unselected photo makes it the selection, so what is highlighted matches what
// photoDragPayload carries.
void photoDragStarted(FinishEditorState& state, const std::string& photoId) {
  if (state.selected.count(photoId)) return;
  state.selected = {photoId};
  state.anchor = photoId;
  state.cursor = GalleryItem(photoId);
}

// Answers for the gallery's background, whose meaning depends on the view: rejecting in the bin,
// adding to the open page, and taking off a page at the top level. Page drags are refused in all
// three.
bool panelAccepts(const FinishEditorState& state, const EditorDragPayload& payload) {
  const auto* drag = photosOf(payload);
  if (!drag || state.busy() || !state.draft()) return false;
  const FinishDraft& draft = *state.draft();
  if (state.inBin()) {
    // One photo that is not yet rejected is enough; a drag made up wholly of rejected photos would
    // change nothing.
    return std::any_of(drag->photos.begin(), drag->photos.end(), [&](const std::string& id) { return !draft.isBinned(id); });
  }
  if (const auto page = state.flat() ? std::nullopt : state.openPageIn(draft)) {
    // A drag that started on the open page has nowhere new to go on its background.
    if (drag->sourcePage == page) return false;
    const auto report = limits(state);
    return report && state.pageCanTake(drag->photos, draft, *report, *page);
  }
  // At the top level or in search results, only a drag out of a page can be undone into unassigned
  // photos.
  return drag->sourcePage.has_value();
}

void dropOnPanel(FinishEditorState& state, const EditorDragPayload& payload) {
  if (!panelAccepts(state, payload)) return;
  const auto& photos = std::get<DragPhotos>(payload).photos;
  // The cases follow the order of panelAccepts; a different order would perform an edit other than
  // the one accepted.
  if (state.inBin()) {
    state.binPhotos(photos);
  } else if (const auto page = state.flat() ? std::nullopt : state.openPageIn(*state.draft())) {
    state.putOnPage(photos, *page);
  } else {
    state.unassign(photos);
  }
}

// A page may be dropped on any folder but its own, provided its index still exists in the draft;
// photos need room on the page under the sheet maximum.
bool folderAccepts(const FinishEditorState& state, std::int64_t page, const EditorDragPayload& payload) {
  if (state.busy() || !state.draft()) return false;
  if (const auto* moved = std::get_if<DragPage>(&payload)) {
    return moved->index != page && inRange(moved->index, state.draft()->pageCount());
  }
  const auto report = limits(state);
  return report && state.pageCanTake(std::get<DragPhotos>(payload).photos, *state.draft(), *report, page);
}

// True for photos whatever the reason of the refusal, busy included, and false for page drags even
// when the folder does not take them.
bool folderRefusesPhotos(const FinishEditorState& state, std::int64_t page, const EditorDragPayload& payload) {
  return std::holds_alternative<DragPhotos>(payload) && !folderAccepts(state, page, payload);
}

void dropOnFolder(FinishEditorState& state, std::int64_t page, const EditorDragPayload& payload) {
  if (!folderAccepts(state, page, payload)) return;
  if (const auto* moved = std::get_if<DragPage>(&payload)) {
    state.movePage(moved->index, page);
  } else {
    state.putOnPage(std::get<DragPhotos>(payload).photos, page);
  }
}

// Dropping on a photo means placing beside it, which has an order to fit into only inside an open
// page, not in the bin, search results or top level.
bool photoTileAccepts(const FinishEditorState& state, const std::string& photoId, const EditorDragPayload& payload) {
  const auto* drag = photosOf(payload);
  if (!drag || state.busy() || !state.draft() || state.flat()) return false;
  const auto page = state.openPageIn(*state.draft());
  if (!page) return false;
  // A dragged photo cannot serve as the neighbour of itself.
  if (std::find(drag->photos.begin(), drag->photos.end(), photoId) != drag->photos.end()) return false;
  const auto report = limits(state);
  return report && state.pageCanTake(drag->photos, *state.draft(), *report, *page);
}

// Places the photos before or after the target, whether they come from this page or elsewhere.
// Positions are counted with the dragged photos already removed: on page a, b, c, d, dropping a
// after c leaves b, c, d, gives position 2 and results in b, c, a, d.
void dropBeside(FinishEditorState& state, const PhotoIds& photos, std::int64_t page, const std::string& target,
                bool after) {
  if (!state.draft() || state.busy() || !inRange(page, state.draft()->pageCount())) return;
  const PhotoIds& current = state.draft()->page(static_cast<std::size_t>(page));
  const PhotoIdSet dragged(photos.begin(), photos.end());
  PhotoIds rest;
  for (const auto& id : current) {
    if (!dragged.count(id)) rest.push_back(id);
  }
  auto found = std::find(rest.begin(), rest.end(), target);
  // A target that is no longer on the page sends the photos to its end.
  const auto position = found == rest.end() ? static_cast<std::int64_t>(rest.size())
                                            : static_cast<std::int64_t>(found - rest.begin()) + (after ? 1 : 0);
  PhotoIds order(rest.begin(), rest.begin() + position);
  order.insert(order.end(), photos.begin(), photos.end());
  order.insert(order.end(), rest.begin() + position, rest.end());
  // A drop that would leave the order as it is makes no edit.
  if (order == current) return;
  const bool changed = state.edit([&](const FinishDraft& draft) {
    FinishDraftPtr out = draft.shared_from_this();
    // All photos come off before the first is put back. Doing both photo by photo would let a
    // later removal shift the places already given, and the position would no longer fit.
    for (const auto& id : photos) out = out->unassign(id);
    std::int64_t at = position;
    // The rising position keeps the photos in their dragged order, side by side.
    for (const auto& id : photos) out = out->assign(id, page, at++);
    return out;
  });
  if (changed) state.currentPage = page;
}

QString itemCountText(std::int64_t items) {
  return QStringLiteral("%1 %2").arg(items).arg(items == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}

// Gathers what the bar above the grid shows. The bin is tested before the flat view and the flat
// view before an open page, so the first that applies decides the crumbs and the up action.
PathBarView pathBar(const FinishEditorState& state) {
  PathBarView out;
  const FinishDraftPtr& draft = state.draft();
  const auto open = draft ? state.openPageIn(*draft) : std::nullopt;
  if (state.inBin()) {
    out.up = UpAction::goTop;
    out.crumbs.push_back({"Rejected", true, false});
    out.restoreAllShown = draft && !draft->bin().empty();
    out.restoreAllEnabled = out.restoreAllShown && !state.busy();
  } else if (state.flat()) {
    // A search begun inside a page can still go up; one from the top level has nothing above it.
    out.up = open ? UpAction::goUp : UpAction::none;
    out.crumbs.push_back({"Search results", true, false});
  } else if (open) {
    out.up = UpAction::goUp;
    out.crumbs.push_back({"All photos", false, true});
    out.crumbs.push_back({QString::fromStdString(draft->titleOf(*open)), true, false});
  } else {
    out.crumbs.push_back({"All photos", true, false});
  }
  out.itemCount = itemCountText(static_cast<std::int64_t>(state.items.size()));
  out.filterTinted = state.filter != GalleryFilter::all;
  out.filterText = out.filterTinted ? QString::fromUtf8(galleryFilterLabel(state.filter).data(),
                                                        static_cast<int>(galleryFilterLabel(state.filter).size()))
                                    : QStringLiteral("Filter");
  out.sizeIcon = viewSizeIcon(FinishEditorState::viewSize);
  out.sizeTooltip = viewSizeLabel(FinishEditorState::viewSize) + ". Click to change the size.";
  out.newPageEnabled = draft && !state.busy();
  return out;
}

// The tests run from the most specific reason to the most general: the bin speaks for itself, a
// customer without photos comes before a search without matches, and the last text covers what
// remains.
QString emptyGalleryText(const FinishEditorState& state) {
  if (state.inBin()) {
    return QStringLiteral(
        "Nothing is rejected. Photos you reject are kept here. They are left out of the arranged folders, and you "
        "can restore them any time.");
  }
  if (state.selectedIds().empty()) return QStringLiteral("The customer selected no photos.");
  if (state.flat()) return QStringLiteral("No photo matches.");
  if (state.draft() && state.openPageIn(*state.draft())) {
    return QStringLiteral("This page is empty. Drag photos here from the top level, or use Add to Page.");
  }
  return QStringLiteral("No photos to show.");
}

// Picks the one note that matters most, the refused hover before the counts; the flag is false
// only for a page within its limits. With limits 5 to 10, 3 photos read "Needs 2 more", 12 read "2
// too many", and none reads "Empty".
FolderNote folderNote(const PageStatus& status, bool refusedHover) {
  if (refusedHover) return {QStringLiteral("Full"), true};
  if (status.count == 0) return {QStringLiteral("Empty"), true};
  if (status.count < status.min) return {QStringLiteral("Needs %1 more").arg(status.min - status.count), true};
  if (status.count > status.max) return {QStringLiteral("%1 too many").arg(status.count - status.max), true};
  return {QStringLiteral("%1 %2").arg(status.count).arg(status.count == 1 ? "photo" : "photos"), false};
}

FolderNote folderNote(const FinishEditorState& state, std::int64_t page, bool refusedHover) {
  PageStatus status;
  // The page is not checked here, so the caller must pass one that exists in the draft.
  if (state.draft()) status.count = static_cast<std::int64_t>(state.draft()->page(static_cast<std::size_t>(page)).size());
  if (state.issued) {
    const SheetLimits limits = sheetLimits(*state.issued);
    status.min = limits.min;
    status.max = limits.max;
  }
  return folderNote(status, refusedHover);
}

std::optional<ChangedPages> changedPages(const FinishDraft& before, const FinishDraft& after) {
  // With a different number of pages the indices no longer pair up, so no list is given and the
  // caller has to treat everything as changed.
  if (before.pageCount() != after.pageCount()) return std::nullopt;
  ChangedPages out;
  for (std::size_t i = 0; i < after.pageCount(); ++i) {
    // Pages an edit did not touch are shared between the drafts.
    if (before.pages()[i] == after.pages()[i] && before.titleOf(static_cast<std::int64_t>(i)) ==
                                                     after.titleOf(static_cast<std::int64_t>(i))) {
      continue;
    }
    out.pages.insert(static_cast<std::int64_t>(i));
    // Photos from before and after are both collected, since one that left the page needs its tile
    // updated as much as one that arrived. A mere rename lists them too, because pageBadge shows
    // the title.
    out.photos.insert(before.page(i).begin(), before.page(i).end());
    out.photos.insert(after.page(i).begin(), after.page(i).end());
  }
  return out;
}

bool tilesInsidePage(const FinishEditorState& state) {
  return state.draft() && !state.flat() && state.openPageIn(*state.draft()).has_value();
}

std::optional<std::string> pageBadge(const FinishEditorState& state, const std::string& photoId) {
  // Inside an open page the badge would repeat that page's title on the tiles, so it appears only
  // at the top level, in the bin and in search results.
  if (!state.draft() || tilesInsidePage(state)) return std::nullopt;
  const auto page = state.pageOf(photoId);
  if (!page) return std::nullopt;
  return state.draft()->titleOf(*page);
}

std::optional<std::string> hoverImage(const FinishEditorState& state, const std::string& photoId) {
  // A preview is preferred, the thumbnail is the fallback, and with neither there is no image to
  // show.
  if (auto found = state.previews.find(photoId); found != state.previews.end()) return found->second;
  if (auto found = state.thumbs.find(photoId); found != state.thumbs.end()) return found->second;
  return std::nullopt;
}

}  // namespace sorvia::ui
