#pragma once
// The finish editor's photo gallery: the path bar over a grid of page tiles and photo tiles.
// The grid is one painted, virtualised view (no widget per photo): it paints only the rows in
// sight, and a selection change repaints only the tiles whose look changed. Custom-painted
// items are reachable by key through keyAt and rectForKey.
//
// The frame holds it (setGalleryWidget) and connects the hooks: the viewer, the page picker
// and the rename dialog belong to other parts of the editor.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <QAbstractScrollArea>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/editor/editor_controller.h"
#include "ui/editor/key_modifiers.h"
#include "ui/gallery/editor_drag.h"
#include "ui/gallery/gallery_state.h"
#include "ui/gallery/hover_preview.h"
#include "ui/kit/accessible_items.h"
#include "ui/theme/theme.h"

class QHBoxLayout;

namespace sorvia::ui {

class GalleryGridView;

class GalleryPathBar : public QWidget {
  Q_OBJECT
 public:
  explicit GalleryPathBar(QWidget* parent);
  void show(const PathBarView& view);

  QToolButton* up() const { return up_; }
  QToolButton* restoreAll() const { return restoreAll_; }
  QToolButton* filter() const { return filter_; }
  QToolButton* size() const { return size_; }
  QToolButton* newPage() const { return newPage_; }
  QLabel* count() const { return count_; }

 signals:
  void upClicked();
  void crumbClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* up_;
  QHBoxLayout* crumbs_;
  QToolButton* restoreAll_;
  QLabel* count_;
  QToolButton* filter_;
  QToolButton* size_;
  QToolButton* newPage_;
  PathBarView shown_;
  bool first_ = true;
};

class GalleryWidget : public QWidget, public EditorDropTarget {
  Q_OBJECT
 public:
  // screen: the editor's screen, which parents the gallery until the frame places it.
  GalleryWidget(FinishEditorController& editor, QWidget* screen);
  ~GalleryWidget() override;

  // Opens the photo viewer on the photo, with the gallery's shown photos in order.
  std::function<void(const std::string& photoId, const PhotoIds& shown)> onOpenViewer;
  // The page picker and the rename dialog of the page operations.
  std::function<void(const PhotoIds& photos)> onPickPage;
  std::function<void(std::int64_t page)> onRenamePage;
  // Gives the keyboard focus back to the editor after a click, a menu or the viewer; the grid by
  // default. Once set, focus that lands on the gallery or its grid goes on to the editor.
  std::function<void()> onFocusEditor;

  FinishEditorController& editor() const { return editor_; }
  GalleryPathBar* pathBar() const { return pathBar_; }
  GalleryGridView* grid() const { return grid_; }
  QLabel* emptyText() const { return empty_; }
  HoverPreview* hoverPreview() const { return hover_; }
  // The context of the gallery's menus.
  QWidget* menuContext() const { return menuContext_; }

  // Page tiles double-click within this interval (photo tiles use their own 380 ms rule).
  void setFolderDoubleClickInterval(std::chrono::milliseconds interval) { folderDoubleClick_ = interval; }
  std::chrono::milliseconds folderDoubleClickInterval() const { return folderDoubleClick_; }

  // Drop target of the gallery as a whole.
  DropAnswer editorDragMove(const EditorDragPayload& payload, QPoint local) override;
  void editorDragLeave() override;
  void editorDrop(const EditorDragPayload& payload, QPoint local) override;

  // Rebuilds from the state; runs on every change of the editor.
  void refresh();
  void focusEditor();
  void openViewer(const std::string& photoId);
  // Asks the widgets for what a menu or a key wanted.
  void follow(const MenuOutcome& outcome);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  QCoro::Task<> openFilterMenu();

  FinishEditorController& editor_;
  GalleryPathBar* pathBar_;
  GalleryGridView* grid_;
  // Over the grid's viewport, taking no pointer input: an empty view still has its band and
  // its background menu.
  QLabel* empty_ = nullptr;
  HoverPreview* hover_;
  QWidget* menuContext_;
  // A child of the controller: gone when the controller is.
  QPointer<EditorDragSession> session_;
  bool panelHover_ = false;
  std::chrono::milliseconds folderDoubleClick_;
  friend class GalleryGridView;
};

// The grid of the gallery: page tiles, then photo tiles, painted row by row as they scroll
// into view; the rubber band; the drop targets of the tiles. A screen reader meets the tiles as
// the items of a list (gallery_accessible.cpp).
class GalleryGridView : public QAbstractScrollArea, public EditorDropTarget, public kit::AccessibleItems {
  Q_OBJECT
 public:
  explicit GalleryGridView(GalleryWidget& gallery);
  ~GalleryGridView() override;

  const GalleryGrid& layout() const { return grid_; }
  const GalleryPointer& pointer() const { return pointer_; }
  double offset() const;
  void setOffset(double offset);
  void scrollToTop() { setOffset(0); }
  // Scrolls so that the item is in view (the keys' cursor).
  void ensureVisible(std::int64_t index);

  // The key of the custom-painted part at a viewport point ("photo-<id>", "mark-<id>",
  // "page-badge-<id>", "folder-<i>", "folder-<i>-note"), and back.
  QString keyAt(QPoint point) const;
  QRect rectForKey(const QString& key) const;

  // The tooltip of the painted part at a viewport point: a photo's caption on its note, the
  // names of its marks.
  QString toolTipAt(QPoint point) const;

  // Tiles painted by the last paint (the bench and tests read it).
  std::int64_t paintedTiles() const { return paintedTiles_; }

  // Takes the state's items and geometry; repaints what changed.
  void refresh();
  // The hover preview follows the tile under the pointer: it stays while that tile still shows
  // the same photo with the same image, and goes otherwise.
  void refreshHover();

  DropAnswer editorDragMove(const EditorDragPayload& payload, QPoint local) override;
  void editorDragLeave() override;
  void editorDrop(const EditorDragPayload& payload, QPoint local) override;

  int accessibleItemCount() const override;
  QString accessibleItemKey(int index) const override;
  int accessibleItemIndex(const QString& key) const override;
  kit::AccessibleItem accessibleItem(int index) const override;
  void doAccessibleItemAction(int index, const QString& action) override;
  int accessibleItemAt(QPoint local) const override;
  int accessibleCurrentItem() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  struct Press {
    std::optional<std::int64_t> item;
    bool onImage = false;
    Qt::MouseButton button = Qt::NoButton;
    QPoint at;  // viewport
  };
  // What a tile looks like; a tile repaints when its look changes.
  struct Look {
    bool selected = false;
    bool cut = false;
    bool dragged = false;
    bool hover = false;
    bool operator==(const Look&) const = default;
  };

  FinishEditorState& state() const;
  QPointF toContent(QPoint viewportPoint) const { return QPointF(viewportPoint.x(), viewportPoint.y() + offset()); }
  QRect toViewport(const QRectF& content) const;
  QRectF imageRect(std::int64_t index) const;
  const std::string* photoAt(std::int64_t index) const;
  std::optional<std::int64_t> pageAt(std::int64_t index) const;
  Look lookOf(std::int64_t index) const;
  void relayout();
  void updateItem(std::int64_t index);
  void paintPhoto(QPainter& p, std::int64_t index, const std::string& id, const Theme& theme);
  void paintFolder(QPainter& p, std::int64_t index, std::int64_t page, const Theme& theme);
  QImage thumbnail(const std::string& id, int width, std::int64_t index);
  void hoverAt(QPoint point);
  void startDrag(QPoint global);
  using MenuChoice = std::function<MenuOutcome(FinishEditorState&, const QString& value)>;
  QCoro::Task<> runMenu(std::vector<GalleryMenuEntry> entries, QPoint global, MenuChoice choose);
  void photoMenuAt(const std::string& photoId, QPoint global);
  void folderMenuAt(std::int64_t page, QPoint global);
  void backgroundMenuAt(QPoint global);

  GalleryWidget& gallery_;
  GalleryGrid grid_;
  GalleryPointer pointer_;
  std::optional<Press> press_;
  // The drag this view started, and the photos it dims.
  bool dragging_ = false;
  PhotoIdSet dragged_;
  std::optional<std::int64_t> hoverFolder_;
  bool hoverFolderAccepts_ = false;
  std::optional<std::int64_t> hoverItem_;
  std::optional<std::string> hoverPhoto_;
  // Pictures asked of the cache and not yet answered, so a repaint asks only once.
  QSet<QString> requested_;
  std::optional<std::int64_t> lastFolderClick_;
  QDateTime lastFolderClickAt_;
  // The items and looks of the last refresh, to repaint only the tiles that changed.
  std::vector<GalleryItem> items_;
  FinishDraftPtr draft_;
  std::size_t thumbsKnown_ = 0;
  ViewSize size_ = ViewSize::medium;
  std::optional<std::int64_t> selectedPage_;
  // Whether the tiles were drawn inside a page, without their page's title.
  bool insidePage_ = false;
  // The view last shown: a move to another view starts at the top, as does every move the
  // state asks that of.
  bool bin_ = false;
  std::optional<std::int64_t> openPage_;
  std::uint64_t toTop_ = 0;
  PhotoIdSet selected_;
  PhotoIdSet cut_;
  bool busy_ = false;
  std::int64_t paintedTiles_ = 0;
  // The items' places by key, made when a screen reader first asks after a change.
  mutable QHash<QString, int> accessibleIndex_;
  // The keys' place a screen reader was last told of.
  std::optional<GalleryItem> accessibleCursor_;
};

}  // namespace sorvia::ui
