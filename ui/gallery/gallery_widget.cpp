/*
 * Shows the editor's photos and pages as a scrolling grid of tiles under a path bar, and turns
 * clicks, menus, band selection and drags into edits of the shared editor state. Edits run through
 * the controller's update, and its changed signal runs GalleryWidget::refresh, which brings the
 * state's items up to date, then the grid, the path bar, the empty note and the hover preview, in
 * that order. The grid keeps a copy of what it last showed and compares it with the state to find
 * the tiles to repaint. Tiles are laid out in content coordinates, which differ from viewport
 * coordinates by the scroll offset. The panel and the grid's viewport are two separate drop
 * targets of one drag session, and a drop the grid passes on can still be taken by the panel.
 */
#include "ui/gallery/gallery_widget.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/gallery/gallery_accessible.h"
#include "ui/gallery/gallery_paint.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/kit/win_menu.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {
namespace m = gallery_metrics;
namespace {

// The brightness is read from the widget's palette at each call, so code that asks while painting
// follows a theme change without being told of it.
const Theme& themeOf(const QWidget* widget) { return buildTheme(brightnessOf(widget->palette())); }

// The tiles' fonts, made once per brightness: every tile of every paint uses them.
struct TileFonts {
  QFont name, badge, title, note;
  // Both sets are built on the first call, whichever brightness asks. They are statics, so the
  // references the paint methods keep into them stay good.
  static const TileFonts& of(const Theme& theme) {
    static const TileFonts light = make(buildTheme(Brightness::light));
    static const TileFonts dark = make(buildTheme(Brightness::dark));
    return theme.brightness == Brightness::light ? light : dark;
  }
  static TileFonts make(const Theme& theme) {
    TileFonts f{theme.text.bodySmall.font(), theme.text.labelSmall.font(), theme.text.labelLarge.font(),
                theme.text.labelSmall.font()};
    f.title.setWeight(QFont::DemiBold);
    return f;
  }
};

// An alpha of zero counts as no alpha given and becomes opaque: 0x00336699 turns into 0xFF336699,
// while 0x80336699 keeps its half transparency. A fully transparent colour therefore cannot pass
// through here; paintFolder takes Qt::transparent for that.
QColor rgb(QRgb value) { return QColor::fromRgba(value | (qAlpha(value) == 0 ? 0xFF000000u : 0u)); }

// The given alpha, from 0 to 1, replaces whatever alpha the value carried.
QColor faded(QRgb value, double alpha) {
  QColor c = rgb(value);
  c.setAlphaF(alpha);
  return c;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// The colour is fixed when the icon is made. That is enough for menus, whose items are built anew
// at each opening.
QIcon icon(const QString& name, QRgb colour) { return kit::tintedIcon(assets::kIconFolder, name, rgb(colour)); }

// For what stays on screen across a theme change: drawn in the role's colour of the moment.
QIcon icon(const QString& name, QRgb ColorScheme::*role) {
  return kit::tintedIcon(assets::kIconFolder, name, liveColour(role));
}

QToolButton* toolButton(QWidget* parent, const char* key, const QString& tooltip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(key);
  b->setToolTip(tooltip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(20, 20));
  return b;
}

// Keeps the order of the entries. Each entry's value is what the menu hands back when it is
// chosen, so it must be something the chooser can read; dividers carry none.
std::vector<kit::WinMenuItem> menuItems(const QWidget* context, const std::vector<GalleryMenuEntry>& entries) {
  std::vector<kit::WinMenuItem> out;
  const QRgb iconColour = themeOf(context).scheme.onSurfaceVariant;
  for (const auto& e : entries) {
    if (e.divider()) {
      out.push_back(kit::winMenuDivider(context));
      continue;
    }
    auto item = kit::winMenuItem(context, e.icon.isEmpty() ? QIcon() : icon(e.icon, iconColour), e.label, e.value);
    item.enabled(e.enabled).danger(e.danger).checked(e.checked);
    if (!e.key.isEmpty()) item.key(e.key);
    if (!e.shortcut.isEmpty()) item.shortcut(e.shortcut);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

// --- path bar ---

GalleryPathBar::GalleryPathBar(QWidget* parent) : QWidget(parent) {
  setObjectName("gallery-path-bar");
  setFixedHeight(static_cast<int>(m::kPathBarHeight));
  auto* row = new QHBoxLayout(this);
  // The one pixel at the bottom keeps the buttons off the line that paintEvent draws along the
  // lower edge.
  row->setContentsMargins(8, 0, 8, 1);
  row->setSpacing(4);
  up_ = toolButton(this, "folder-up", "Up one level (Backspace)");
  up_->setAccessibleName("Up one level");
  row->addWidget(up_);
  // The crumbs have a layout of their own so that show can empty and refill it without touching
  // the buttons around it.
  crumbs_ = new QHBoxLayout();
  crumbs_->setSpacing(2);
  row->addLayout(crumbs_);
  restoreAll_ = toolButton(this, "bin-restore-all", {});
  restoreAll_->setText("Restore all");
  restoreAll_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  row->addWidget(restoreAll_);
  row->addStretch(1);
  count_ = new QLabel(this);
  count_->setObjectName("folder-item-count");
  count_->setTextFormat(Qt::PlainText);
  row->addWidget(count_);
  filter_ = toolButton(this, "photo-filter", "Filter photos");
  filter_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  row->addWidget(filter_);
  size_ = toolButton(this, "view-size", {});
  row->addWidget(size_);
  newPage_ = toolButton(this, "new-folder", "New page");
  newPage_->setText("New page");
  newPage_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  row->addWidget(newPage_);
  // The up button is the only one wired here. GalleryWidget connects the other fixed buttons
  // itself, and link crumbs are connected each time they are built.
  connect(up_, &QToolButton::clicked, this, &GalleryPathBar::upClicked);
}

// Compares the new view with the one shown last, so crumbs and the size icon are rebuilt only when
// they differ; the cheap properties are simply set each time.
void GalleryPathBar::show(const PathBarView& view) {
  const Theme& theme = themeOf(this);
  // The sizes are compared first because std::equal, given three iterators, reads as many old
  // crumbs as there are new ones and would run past the end of a shorter list. first_ forces the
  // first build even when both lists are empty.
  const bool crumbsChanged = first_ || view.crumbs.size() != shown_.crumbs.size() ||
                             !std::equal(view.crumbs.begin(), view.crumbs.end(), shown_.crumbs.begin(),
                                         [](const PathCrumb& a, const PathCrumb& b) {
                                           return a.text == b.text && a.current == b.current && a.link == b.link;
                                         });
  if (first_) {
    up_->setIcon(icon("arrow_upward", &ColorScheme::onSurfaceVariant));
    filter_->setIcon(icon("filter_list", &ColorScheme::onSurfaceVariant));
    newPage_->setIcon(icon("create_new_folder_outlined", &ColorScheme::primary));
  }
  if (crumbsChanged) {
    // takeAt hands the layout item to the caller, and the item does not own its widget, so both
    // are deleted. A crumb taken out of the layout alone would stay on the bar as its child.
    while (auto* item = crumbs_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (std::size_t i = 0; i < view.crumbs.size(); ++i) {
      const auto& c = view.crumbs[i];
      // A chevron goes before each crumb but the first, so three crumbs get two chevrons.
      if (i > 0) {
        crumbs_->addWidget(new kit::IconView(assets::kIconFolder, "chevron_right", QSize(18, 18),
                                             liveColour(&ColorScheme::onSurfaceVariant), this));
      }
      QFont font = theme.text.titleSmall.font();
      font.setWeight(c.current ? QFont::Bold : QFont::Medium);
      // crumbClicked does not say which crumb was pressed, so a view can have just one destination
      // for its links. GalleryWidget answers it with goUp.
      if (c.link) {
        auto* link = new QToolButton(this);
        link->setObjectName("crumb-all-photos");
        link->setAutoRaise(true);
        link->setText(c.text);
        link->setFont(font);
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QToolButton::clicked, this, &GalleryPathBar::crumbClicked);
        crumbs_->addWidget(link);
      } else {
        auto* label = new QLabel(c.text, this);
        // By default QLabel guesses whether its text is rich text; a title containing tags would
        // then be drawn as markup instead of as typed.
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        crumbs_->addWidget(label);
      }
    }
  }
  up_->setEnabled(view.up != UpAction::none);
  restoreAll_->setVisible(view.restoreAllShown);
  restoreAll_->setEnabled(view.restoreAllEnabled);
  count_->setText(view.itemCount);
  filter_->setText(view.filterText);
  setVariant(filter_, view.filterTinted ? QStringLiteral("tinted") : QString());
  if (first_ || view.sizeIcon != shown_.sizeIcon) size_->setIcon(icon(view.sizeIcon, &ColorScheme::onSurfaceVariant));
  size_->setToolTip(view.sizeTooltip);
  size_->setAccessibleName(view.sizeTooltip);
  newPage_->setEnabled(view.newPageEnabled);
  // Stored last, because the comparisons above need the former view.
  shown_ = view;
  first_ = false;
}

void GalleryPathBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(rgb(themeOf(this).surfaces.line));
  p.drawLine(0, height() - 1, width(), height() - 1);
}

// --- gallery ---

GalleryWidget::GalleryWidget(FinishEditorController& editor, QWidget* screen)
    : QWidget(screen),
      editor_(editor),
      folderDoubleClick_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
  setObjectName("photo-gallery");
  auto* column = new QVBoxLayout(this);
  // Leaves a pixel on each side for the border that paintEvent draws on the panel itself; the
  // children would cover it otherwise.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  pathBar_ = new GalleryPathBar(this);
  column->addWidget(pathBar_);
  grid_ = new GalleryGridView(*this);
  column->addWidget(grid_, 1);
  // The note is a child of the viewport and lies over the grid. It lets mouse events through, so
  // presses on an empty gallery still reach the grid beneath.
  empty_ = new QLabel(grid_->viewport());
  empty_->setObjectName("no-photos-shown");
  empty_->setTextFormat(Qt::PlainText);
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setContentsMargins(32, 32, 32, 32);
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  empty_->hide();
  hover_ = new HoverPreview(grid_->viewport(), editor.clock(), editorImageCache(editor), m::kHoverEdge);
  // Menus are opened on this widget of no size and not on the gallery, which lets the destructor
  // close an open one by deleting just this.
  menuContext_ = new QWidget(this);
  menuContext_->setObjectName("gallery-menus");
  menuContext_->setFixedSize(0, 0);

  // The panel answers for itself and the viewport is answered for by the grid. Both registrations
  // must be undone before these widgets go, which the destructor does.
  session_ = &EditorDragSession::of(editor);
  session_->addTarget(this, this);
  session_->addTarget(grid_->viewport(), grid_);

  connect(&editor, &FinishEditorController::changed, this, &GalleryWidget::refresh);
  connect(pathBar_, &GalleryPathBar::upClicked, this, [this] {
    const bool bin = editor_.state().inBin();
    editor_.update([bin](FinishEditorState& s) {
      if (bin) {
        s.goTop();
      } else {
        s.goUp();
      }
    });
    grid_->scrollToTop();
  });
  connect(pathBar_, &GalleryPathBar::crumbClicked, this, [this] {
    editor_.update([](FinishEditorState& s) { s.goUp(); });
    grid_->scrollToTop();
  });
  connect(pathBar_->restoreAll(), &QToolButton::clicked, this, [this] {
    editor_.update([](FinishEditorState& s) {
      // The condition is tested again inside the edit, since the button's enabled state is only as
      // fresh as the last refresh.
      if (s.draft() && !s.busy()) s.restore(s.draft()->bin());
    });
  });
  connect(pathBar_->filter(), &QToolButton::clicked, this,
          [this] { kit::startFlow("Filter menu", this, openFilterMenu()); });
  connect(pathBar_->size(), &QToolButton::clicked, this, [this] {
    // viewSize is a static member, so the choice is shared by every editor state in the process
    // and outlives this gallery. It still goes through update like the other edits, although the
    // state passed in is not used.
    editor_.update([](FinishEditorState&) { FinishEditorState::viewSize = nextViewSize(FinishEditorState::viewSize); });
  });
  connect(pathBar_->newPage(), &QToolButton::clicked, this, [this] {
    editor_.update([](FinishEditorState& s) { s.addPage(); });
  });
  // The first fill; without it the panel would stay blank until the editor's next change.
  refresh();
}

GalleryWidget::~GalleryWidget() {
  hover_->hide();
  if (session_) {
    // A drag that began in this grid is cancelled before its source widget goes. One that began
    // elsewhere goes on and merely loses these two targets.
    if (session_->source() == grid_->viewport()) session_->cancel();
    session_->removeTarget(grid_->viewport());
    session_->removeTarget(this);
  }
  // An open menu closes when its context goes and gives the focus back to what had it, so the
  // context goes first, while everything that may take that focus is still whole.
  hide();
  delete menuContext_;
}

// The order matters. The items must be brought up to date before the grid copies them and before
// the empty test reads them, and the hover check comes last because it looks up its photo by index
// in the grid's new items.
void GalleryWidget::refresh() {
  FinishEditorState& s = editor_.state();
  s.refreshItems();
  grid_->refresh();
  pathBar_->show(ui::pathBar(s));
  // Without a draft there is nothing to call empty, so the grid stays blank and the note hidden.
  const bool empty = s.items.empty() && s.draft();
  if (empty) {
    empty_->setText(emptyGalleryText(s));
    // Set again each time: a scroll of the viewport moves its children.
    empty_->setGeometry(grid_->viewport()->rect());
  }
  empty_->setVisible(empty);
  grid_->refreshHover();
}

// Sends the keyboard focus to the host's focus region where one is set, and otherwise keeps it on
// the grid.
void GalleryWidget::focusEditor() {
  if (onFocusEditor) {
    onFocusEditor();
  } else {
    grid_->setFocus(Qt::MouseFocusReason);
  }
}

void GalleryWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (onFocusEditor) onFocusEditor();
}

// The shown ids are copied, so the viewer callback gets a fixed list even if the state changes
// while it runs. An id that is no longer shown, for instance after a filter change, opens nothing.
void GalleryWidget::openViewer(const std::string& photoId) {
  const PhotoIds shown = editor_.state().shownIds;
  if (std::find(shown.begin(), shown.end(), photoId) == shown.end()) return;
  if (onOpenViewer) onOpenViewer(photoId, shown);
}

// Carries out what a menu choice asks for beyond the state: opening a viewer or a dialog, or
// scrolling. runMenu calls it after its update has returned, so these callbacks do not run inside
// an edit. A callback that is not set is skipped.
void GalleryWidget::follow(const MenuOutcome& outcome) {
  switch (outcome.request) {
    case MenuRequest::none: break;
    case MenuRequest::openViewer: openViewer(outcome.photoId); break;
    case MenuRequest::pickPage:
      if (onPickPage) onPickPage(outcome.photos);
      break;
    case MenuRequest::renamePage:
      if (onRenamePage) onRenamePage(outcome.page);
      break;
    case MenuRequest::scrollToTop: grid_->scrollToTop(); break;
  }
}

// Runs as a coroutine that waits for the menu's answer, so anything may have happened to the
// gallery and the editor by the time it goes on.
QCoro::Task<> GalleryWidget::openFilterMenu() {
  QPointer<GalleryWidget> self(this);
  std::vector<GalleryMenuEntry> entries;
  // The filter travels through the menu as its number in text: the entry for 2 carries "2", which
  // is parsed and cast back below. This relies on the enum's values running from 0 to 4, so a
  // further filter needs a higher bound.
  for (int i = 0; i < 5; ++i) {
    const auto filter = static_cast<GalleryFilter>(i);
    GalleryMenuEntry e;
    const auto label = galleryFilterLabel(filter);
    e.label = QString::fromUtf8(label.data(), static_cast<int>(label.size()));
    e.value = QString::number(i);
    e.checked = editor_.state().filter == filter;
    entries.push_back(e);
  }
  const QPoint at = pathBar_->filter()->mapToGlobal(QPoint(0, pathBar_->filter()->height()));
  auto items = menuItems(this, entries);
  auto choosing = kit::showWinMenu<QString>(menuContext_, at, std::move(items));
  const std::optional<QString> chosen = co_await std::move(choosing);
  // self is tested first because editor_ is a member: once the gallery is gone, even asking
  // whether the editor is disposed would read a deleted object.
  if (!self || !chosen || editor_.disposed()) co_return;
  const int index = chosen->toInt();
  editor_.update([index](FinishEditorState& s) { s.filter = static_cast<GalleryFilter>(index); });
  focusEditor();
}

// Where on the panel the drag is plays no part. The highlighted border shows only while no page of
// the draft is open, though the drop may be accepted either way, and the panel repaints only when
// the border changes.
DropAnswer GalleryWidget::editorDragMove(const EditorDragPayload& payload, QPoint) {
  FinishEditorState& s = editor_.state();
  const bool accepts = panelAccepts(s, payload);
  const bool border = accepts && !(s.draft() && s.openPageIn(*s.draft()));
  if (border != panelHover_) {
    panelHover_ = border;
    update();
  }
  return accepts ? DropAnswer::take : DropAnswer::refuse;
}

void GalleryWidget::editorDragLeave() {
  if (!panelHover_) return;
  panelHover_ = false;
  update();
}

void GalleryWidget::editorDrop(const EditorDragPayload& payload, QPoint) {
  editor_.update([&payload](FinishEditorState& s) { dropOnPanel(s, payload); });
}

void GalleryWidget::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double edge = panelHover_ ? 2 : 1;
  p.setPen(QPen(panelHover_ ? rgb(theme.scheme.primary) : rgb(theme.surfaces.line), edge));
  p.setBrush(rgb(theme.surfaces.cardBackground));
  // A pen is drawn centred on its path, so the rectangle is drawn in by half the pen's width: a
  // border of 2 drawn 1 inside the edge is not cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), 12, 12);
}

// --- grid ---

GalleryGridView::GalleryGridView(GalleryWidget& gallery) : QAbstractScrollArea(&gallery), gallery_(gallery) {
  setObjectName("gallery-grid");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events would come only while a button is held, and hoverAt would not be
  // reached.
  viewport()->setMouseTracking(true);
  // Left unfilled so that the card background painted by the gallery shows between the tiles.
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(40);
  kit::installAccessibleItems(this);
  // Clears the faded look of the dragged photos however the drag ended, by drop or by cancel. The
  // session also serves drags begun elsewhere, hence the test of dragging_.
  connect(&EditorDragSession::of(gallery.editor()), &EditorDragSession::ended, this, [this] {
    if (!dragging_) return;
    dragging_ = false;
    dragged_.clear();
    viewport()->update();
  });
}

GalleryGridView::~GalleryGridView() = default;

FinishEditorState& GalleryGridView::state() const { return gallery_.editor().state(); }

double GalleryGridView::offset() const { return verticalScrollBar()->value(); }

// The scroll bar holds whole numbers within its range, so the offset is rounded and a value beyond
// the end is clamped. After a change of content relayout must therefore come first, or the old
// range applies.
void GalleryGridView::setOffset(double offset) { verticalScrollBar()->setValue(static_cast<int>(std::lround(offset))); }

void GalleryGridView::ensureVisible(std::int64_t index) {
  if (const auto target = state().scrollTarget(index, offset())) setOffset(*target);
}

// Rounds outward to whole pixels, so a tile with fractional edges is covered completely when this
// rectangle is used for a repaint.
QRect GalleryGridView::toViewport(const QRectF& content) const {
  return content.translated(0, -offset()).toAlignedRect();
}

// The tile without its line of text at the bottom, in content coordinates. The height stops at
// zero for a tile shorter than that line.
QRectF GalleryGridView::imageRect(std::int64_t index) const {
  const QRectF r = grid_.tileRect(index);
  return QRectF(r.x(), r.y(), r.width(), std::max(r.height() - m::kNameLine, 0.0));
}

// Null for an index out of range and for a page tile. The pointer leads into items_, which refresh
// may replace, so callers copy the id before they run an edit.
const std::string* GalleryGridView::photoAt(std::int64_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
  return std::get_if<std::string>(&items_[static_cast<std::size_t>(index)]);
}

std::optional<std::int64_t> GalleryGridView::pageAt(std::int64_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return std::nullopt;
  if (const auto* page = std::get_if<std::int64_t>(&items_[static_cast<std::size_t>(index)])) return *page;
  return std::nullopt;
}

// Needs the state's shownIds and pageTileCount to be current. The measures are written back into
// the state as well, so the grid and the state work from the same layout.
void GalleryGridView::relayout() {
  FinishEditorState& s = state();
  grid_ = layoutGallery(viewport()->width(), FinishEditorState::viewSize, s.pageTileCount,
                        static_cast<std::int64_t>(s.shownIds.size()));
  writeGridMetrics(s, grid_);
  s.metrics.viewportHeight = viewport()->height();
  // The content height is rounded up so that its last fraction of a pixel can be reached: content
  // of 1000.4 in a viewport of 600 gives 1001 - 600 = 401. Content that fits gives 0.
  const int range = std::max(0, static_cast<int>(std::ceil(grid_.contentHeight())) - viewport()->height());
  // A smaller range can pull the scroll position in, and that runs scrollContentsBy from within
  // this call.
  verticalScrollBar()->setRange(0, range);
  verticalScrollBar()->setPageStep(viewport()->height());
}

GalleryGridView::Look GalleryGridView::lookOf(std::int64_t index) const {
  Look look;
  if (const auto* id = photoAt(index)) {
    look.selected = state().selected.count(*id) > 0;
    look.cut = state().cut.count(*id) > 0;
    look.dragged = dragged_.count(*id) > 0;
  }
  look.hover = hoverFolder_ == index;
  return look;
}

// Chooses between two repaints. If the layout, the items or anything else that affects all tiles
// changed, it copies the new state and repaints the viewport; otherwise it goes through the tiles
// in sight and repaints those whose own look changed. Every comparison reads the members of the
// last refresh, so each must be made before its member is renewed.
void GalleryGridView::refresh() {
  FinishEditorState& s = state();
  const GalleryGrid before = grid_;
  relayout();
  const bool sameGrid = before.photoColumns == grid_.photoColumns && before.pageColumns == grid_.pageColumns &&
                        before.photoTop == grid_.photoTop && before.photoColumnWidth == grid_.photoColumnWidth;
  const bool insidePage = tilesInsidePage(s);
  // Thumbnails are compared by their number alone: one more known path repaints the whole view.
  const bool sameItems = sameGrid && s.items == items_ && s.thumbs.size() == thumbsKnown_ &&
                         FinishEditorState::viewSize == size_ && s.selectedPage == selectedPage_ && s.busy() == busy_ &&
                         insidePage == insidePage_;
  // An edit that left every tile where it was repaints the tiles of the pages it changed.
  std::optional<ChangedPages> changed;
  // Asked only when the tiles are the same and both drafts exist, since there is nothing to
  // compare otherwise. Once changed is set, a different draft no longer forces the full repaint.
  if (sameItems && s.draft() != draft_ && s.draft() && draft_) changed = changedPages(*draft_, *s.draft());
  const bool sameView = sameItems && (s.draft() == draft_ || changed);
  const bool sameKind = s.inBin() == bin_ && s.openPage == openPage_ && s.galleryToTop == toTop_;
  bin_ = s.inBin();
  openPage_ = s.openPage;
  toTop_ = s.galleryToTop;
  // Entering or leaving the bin, opening another page or a changed galleryToTop starts at the top.
  // This comes before the tiles in sight are worked out below, so that they are those of the new
  // position.
  if (!sameKind) setOffset(0);
  if (!sameView) {
    items_ = s.items;
    insidePage_ = insidePage;
    draft_ = s.draft();
    thumbsKnown_ = s.thumbs.size();
    size_ = FinishEditorState::viewSize;
    selectedPage_ = s.selectedPage;
    busy_ = s.busy();
    viewport()->update();
    accessibleIndex_.clear();
  } else {
    // Only the tiles in sight whose selection, cut mark or page changed.
    const double top = offset();
    for (std::int64_t index : grid_.itemsBetween(top, top + viewport()->height())) {
      if (const auto page = pageAt(index)) {
        if (changed && changed->pages.count(*page)) updateItem(index);
        continue;
      }
      const auto* id = photoAt(index);
      if (!id) continue;
      // selected_ and cut_ still hold the previous refresh here, which is why they are renewed
      // only after this loop.
      const bool wasSelected = selected_.count(*id) > 0;
      const bool wasCut = cut_.count(*id) > 0;
      if (wasSelected != (s.selected.count(*id) > 0) || wasCut != (s.cut.count(*id) > 0) ||
          (changed && changed->photos.count(*id))) {
        updateItem(index);
      }
    }
    draft_ = s.draft();
  }
  const bool selectionChanged = selected_ != s.selected;
  selected_ = s.selected;
  cut_ = s.cut;
  if (pointer_.bandActive) viewport()->update();
  if (!sameView || selectionChanged || (changed && !changed->pages.empty())) kit::accessibleItemsChanged(this);
  if (s.cursor != accessibleCursor_) {
    accessibleCursor_ = s.cursor;
    // Only a listening screen reader is worth the item's lookup.
    if (s.cursor && QAccessible::isActive()) {
      kit::accessibleItemFocused(this, accessibleItemIndex(galleryItemKey(*s.cursor)));
    }
  }
}

// hoverItem_ is an index, and after an edit another photo may lie there. If photo A was hovered at
// 7 and is removed, B moves to 7; the id no longer matches and the preview closes. If it still
// matches, the path is looked up again, because a better image may have become known.
void GalleryGridView::refreshHover() {
  HoverPreview* hover = gallery_.hoverPreview();
  if (hoverItem_ && (!photoAt(*hoverItem_) || *photoAt(*hoverItem_) != hoverPhoto_)) {
    hoverItem_.reset();
    hoverPhoto_.reset();
    hover->hide();
  }
  // The same rule as in hoverAt: no preview during a drag or at the largest tile size.
  const bool enabled = !state().dragging && FinishEditorState::viewSize != ViewSize::extraLarge;
  std::optional<QString> path;
  if (hoverPhoto_) {
    if (const auto image = hoverImage(state(), *hoverPhoto_)) path = text(*image);
  }
  hover->update(enabled, path);
}

// The margin of 3 is the reach of the drop mark: its pen of 3 is centred 1.5 outside the image, so
// it covers up to 3 pixels beyond it. paintEvent uses the same margin when it picks tiles, and the
// two must stay equal.
void GalleryGridView::updateItem(std::int64_t index) { viewport()->update(toViewport(grid_.tileRect(index)).adjusted(-3, -3, 3, 3)); }

void GalleryGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
  // The grid is built before the label, so a resize may come while there is none yet.
  if (gallery_.empty_) gallery_.empty_->setGeometry(viewport()->rect());
}

// The tiles move under a pointer that may stand still, so the hovered item is forgotten. Scrolling
// the viewport shifts the pixels already drawn and repaints just the strip that comes into view.
// The horizontal part is ignored, as the grid scrolls vertically only.
void GalleryGridView::scrollContentsBy(int, int dy) {
  gallery_.hoverPreview()->hide();
  hoverItem_.reset();
  hoverPhoto_.reset();
  viewport()->scroll(0, dy);
}

// Returns what the cache holds at once, and a null image while there is nothing, so painting does
// not wait for a file. The index is the tile to repaint when the image arrives; for a picture on a
// page's icon that is the page's tile.
QImage GalleryGridView::thumbnail(const std::string& id, int width, std::int64_t index) {
  const auto found = state().thumbs.find(id);
  if (found == state().thumbs.end()) return {};
  auto& cache = editorImageCache(gallery_.editor());
  const QString path = text(found->second);
  QImage image = cache.cached(path, width);
  const QString key = path + QLatin1Char('@') + QString::number(width);
  // Each paint passes here again, so a load already under way is remembered by path and width and
  // not asked for twice. A null image that the cache does contain is not asked for again either.
  if (image.isNull() && !cache.contains(path, width) && !requested_.contains(key)) {
    requested_.insert(key);
    QPointer<GalleryGridView> self(this);
    cache.request(path, width, this, [self, id, index, key](const QImage&) {
      if (!self) return;
      self->requested_.remove(key);
      // By the time the image arrives the index may hold something else. A photo tile is repainted
      // only if it still shows this photo; a page tile in any case, since its icon may include the
      // photo.
      if (const auto* at = self->photoAt(index); at && *at == id) self->updateItem(index);
      if (const auto page = self->pageAt(index)) self->updateItem(index);
    });
  }
  return image;
}

void GalleryGridView::paintEvent(QPaintEvent* event) {
  const Theme& theme = themeOf(this);
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The region, not its bounding rectangle: two tiles far apart repaint as two tiles.
  const QRegion dirty = event->region();
  const QRect bounds = dirty.boundingRect();
  const double top = offset() + bounds.top();
  paintedTiles_ = 0;
  // QRect::bottom is the last row inside the rectangle, so 1 is added to get its lower edge: a
  // height of 100 from 0 has a bottom of 99.
  for (std::int64_t index : grid_.itemsBetween(top, offset() + bounds.bottom() + 1)) {
    const QRect at = toViewport(grid_.tileRect(index));
    if (!dirty.intersects(at.adjusted(-3, -3, 3, 3))) continue;
    ++paintedTiles_;
    if (const auto* id = photoAt(index)) {
      paintPhoto(p, index, *id, theme);
    } else if (const auto page = pageAt(index)) {
      paintFolder(p, index, *page, theme);
    }
  }
  // The band is drawn after the tiles so that it lies over them. It is kept in content coordinates
  // and so stays with the tiles when the grid scrolls.
  if (const auto band = bandRect(pointer_)) {
    const QRectF shown = band->translated(0, -offset());
    p.setPen(QPen(faded(theme.scheme.primary, 0.8), 1));
    p.setBrush(faded(theme.scheme.primary, 0.14));
    p.drawRect(shown);
  }
}

// Paints from the bottom layer up: image, selection, marks, drop mark, then the line of text.
// Fading and clipping sit between save and restore and so touch the image alone.
void GalleryGridView::paintPhoto(QPainter& p, std::int64_t index, const std::string& id, const Theme& theme) {
  const FinishEditorState& s = state();
  const QRectF image = imageRect(index).translated(0, -offset());
  const Look look = lookOf(index);
  const QImage thumb = thumbnail(id, m::kThumbWidth, index);
  p.save();
  // Dragging wins over cut, so a cut photo that is being dragged is drawn at 0.35.
  p.setOpacity(look.dragged && dragging_ ? 0.35 : look.cut ? 0.4 : 1.0);
  if (thumb.isNull()) {
    paintPlaceholder(p, image, theme, 3);
  } else {
    QPainterPath clip;
    clip.addRoundedRect(image, 3, 3);
    p.setClipPath(clip);
    // Scales the picture to cover the whole image area and lets the clip cut off the rest. A
    // thumbnail of 200 by 100 in an area of 120 by 120 becomes 240 by 120, and centring hides 60
    // on either side.
    const QSizeF cover = QSizeF(thumb.size()).scaled(image.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(0, 0), cover);
    target.moveCenter(image.center());
    p.drawImage(target, thumb);
  }
  p.restore();
  if (look.selected) {
    const QRgb success = theme.status.success;
    p.setPen(QPen(rgb(success), 2.5));
    p.setBrush(faded(success, 0.28));
    p.drawRoundedRect(image.adjusted(1.25, 1.25, -1.25, -1.25), 3, 3);
  }
  const SubmissionPhotoV2* entry = s.photo(id);
  if (entry && !entry->caption.value_or("").empty()) {
    // toolTipAt works out this square and those of the two marks below again with the same
    // numbers; change both together, or the tips miss their icons.
    const QRectF note(image.left() + 6, image.bottom() - 6 - 20, 20, 20);
    const double dpr = p.device()->devicePixelRatioF();
    const QPixmap shadow = editorIcon("sticky_note_2_outlined", QSize(20, 20), QColor(0, 0, 0, 150), dpr);
    const QPixmap white = editorIcon("sticky_note_2_outlined", QSize(20, 20), Qt::white, dpr);
    p.drawPixmap(note.translated(0, 1).toRect(), shadow);
    p.drawPixmap(note.toRect(), white);
  }
  if (entry && (entry->highlight || entry->creation)) {
    // The marks are set from the right edge inward. With the image's right edge at 200, the
    // creation mark takes 176 to 194 and the highlight 154 to 174; without a creation mark the
    // highlight takes 174 to 194.
    double right = image.right() - 6;
    if (entry->creation) {
      paintMark(p, QRectF(right - 18, image.bottom() - 6 - 18, 18, 18), false, true);
      right -= 18 + 2;
    }
    if (entry->highlight) paintMark(p, QRectF(right - 20, image.bottom() - 6 - 20, 20, 20), true, true);
  }
  // The drop mark beside a photo of the open page.
  if (pointer_.dropAt == id) {
    const double x = pointer_.dropAfter ? image.right() + 1.5 : image.left() - 1.5;
    p.setPen(QPen(rgb(theme.scheme.primary), 3));
    p.drawLine(QPointF(x, image.top()), QPointF(x, image.bottom()));
  }
  const QRectF tile = grid_.tileRect(index).translated(0, -offset());
  const QRectF line(tile.left(), image.bottom() + 5, tile.width(), tile.bottom() - image.bottom() - 5);
  const QFont& nameFont = TileFonts::of(theme).name;
  const QFontMetricsF nameMetrics(nameFont);
  const auto badge = pageBadge(s, id);
  const QString badgeText = badge ? text(*badge) : QString();
  const QFont& badgeFont = TileFonts::of(theme).badge;
  const QFontMetricsF badgeMetrics(badgeFont);
  // The badge may take up to half the line, and the name gets the rest less a gap of 6. On a line
  // of 160, a badge of 100 is cut to 80 and leaves 74 for the name.
  const double badgeWidth = badge ? std::min(badgeMetrics.horizontalAdvance(badgeText), line.width() / 2) : 0;
  const double nameRoom = line.width() - (badge ? badgeWidth + 6 : 0);
  const QString name = nameMetrics.elidedText(text(s.name(id)), Qt::ElideRight, nameRoom);
  p.setFont(nameFont);
  p.setPen(rgb(theme.scheme.onSurface));
  p.drawText(QRectF(line.left(), line.top(), nameRoom, line.height()), Qt::AlignLeft | Qt::AlignTop, name);
  if (badge) {
    // The badge follows the name as drawn, so it moves closer after a short name. The name is at
    // most nameRoom wide, so the badge still ends within the line.
    const double x = line.left() + nameMetrics.horizontalAdvance(name) + 6;
    p.setFont(badgeFont);
    p.setPen(rgb(theme.scheme.onSurfaceVariant));
    p.drawText(QRectF(x, line.top() + 1, badgeWidth, line.height()), Qt::AlignLeft | Qt::AlignTop,
               badgeMetrics.elidedText(badgeText, Qt::ElideRight, badgeWidth));
  }
}

void GalleryGridView::paintFolder(QPainter& p, std::int64_t index, std::int64_t page, const Theme& theme) {
  const FinishEditorState& s = state();
  // The item may name a page that the current draft no longer has; nothing is painted for it then.
  if (!s.draft() || page >= static_cast<std::int64_t>(s.draft()->pageCount())) return;
  const QRectF tile = grid_.tileRect(index).translated(0, -offset());
  const bool selected = s.selectedPage == page;
  const bool hovering = hoverFolder_ == index;
  const bool accepted = hovering && hoverFolderAccepts_;
  // A refusal is shown only for dragged photos. A dragged page that this tile does not accept
  // leaves its look unchanged.
  const bool refused =
      hovering && !hoverFolderAccepts_ && EditorDragSession::of(gallery_.editor()).payload() &&
      std::holds_alternative<DragPhotos>(*EditorDragSession::of(gallery_.editor()).payload());
  if (selected || accepted || refused) {
    const QRgb edge = refused ? theme.status.warning : theme.scheme.primary;
    p.setPen(QPen(rgb(edge), 1.5));
    // A refused tile gets just the outline, unless it is also the selected one, which keeps its
    // fill under the warning edge.
    p.setBrush(selected || accepted ? faded(theme.scheme.primary, 0.12) : QColor(Qt::transparent));
    p.drawRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }
  const QRectF inner = tile.adjusted(4, 8, -4, -6);
  const auto& photos = s.draft()->page(static_cast<std::size_t>(page));
  std::vector<QImage> cards;
  // At most three photos go on the icon. Those not loaded yet are passed on as null images, and
  // the tile is repainted as each arrives.
  for (std::size_t i = 0; i < std::min<std::size_t>(photos.size(), 3); ++i) {
    cards.push_back(thumbnail(photos[i], m::kFolderThumbWidth, index));
  }
  const double iconWidth = std::min(100.0, inner.width());
  paintFolderIcon(p, QPointF(inner.center().x() - iconWidth / 2, inner.top()), iconWidth, cards, theme);
  const QFont& titleFont = TileFonts::of(theme).title;
  const QFontMetricsF titleMetrics(titleFont);
  // The title starts at 0.8 of the icon's width plus 4 below the top of the inner area: 84 for an
  // icon 100 wide.
  const double titleTop = inner.top() + 0.8 * iconWidth + 4;
  p.setFont(titleFont);
  p.setPen(rgb(theme.scheme.onSurface));
  p.drawText(QRectF(inner.left(), titleTop, inner.width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
             titleMetrics.elidedText(text(s.draft()->titleOf(page)), Qt::ElideRight, inner.width()));
  const FolderNote note = folderNote(s, page, refused);
  const QFont& noteFont = TileFonts::of(theme).note;
  p.setFont(noteFont);
  p.setPen(note.warning ? rgb(theme.status.warning) : rgb(theme.scheme.onSurfaceVariant));
  p.drawText(QRectF(inner.left(), titleTop + titleMetrics.height() + 1, inner.width(), QFontMetricsF(noteFont).height()),
             Qt::AlignHCenter | Qt::AlignTop, note.text);
}

// Names the part of a tile under a viewport point: the image, the badge half of the text line, the
// rest of a photo tile, or a page tile and its note. A point on no tile gives an empty string. The
// strip of 22 for the note matches the one in rectForKey.
QString GalleryGridView::keyAt(QPoint point) const {
  const QPointF content = toContent(point);
  const auto index = grid_.itemAt(content);
  if (!index) return {};
  if (const auto* id = photoAt(*index)) {
    if (imageRect(*index).contains(content)) return "mark-" + text(*id);
    const QRectF tile = grid_.tileRect(*index);
    if (pageBadge(state(), *id) && content.x() > tile.center().x()) return "page-badge-" + text(*id);
    return "photo-" + text(*id);
  }
  const auto page = pageAt(*index);
  const QRectF tile = grid_.tileRect(*index);
  if (content.y() > tile.bottom() - 22) return QStringLiteral("folder-%1-note").arg(*page);
  return QStringLiteral("folder-%1").arg(*page);
}

// The way back from a key to a rectangle in the viewport, empty when the item is not in the grid.
// It searches items_ from the start, so its cost grows with the number of items.
QRect GalleryGridView::rectForKey(const QString& key) const {
  const auto findPhoto = [&](const QString& id) -> std::optional<std::int64_t> {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (const auto* at = std::get_if<std::string>(&items_[i]); at && text(*at) == id) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
  };
  const auto findPage = [&](std::int64_t page) -> std::optional<std::int64_t> {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (const auto* at = std::get_if<std::int64_t>(&items_[i]); at && *at == page) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
  };
  for (const char* prefix : {"mark-", "photo-", "page-badge-"}) {
    if (!key.startsWith(prefix)) continue;
    // The whole rest of the key is the id, so hyphens within an id do no harm.
    const auto index = findPhoto(key.mid(static_cast<int>(qstrlen(prefix))));
    if (!index) return {};
    const QRectF tile = grid_.tileRect(*index);
    if (QString(prefix) == "mark-") return toViewport(imageRect(*index));
    if (QString(prefix) == "page-badge-") {
      if (!pageBadge(state(), std::get<std::string>(items_[static_cast<std::size_t>(*index)]))) return {};
      return toViewport(QRectF(tile.center().x(), tile.bottom() - 25, tile.width() / 2, 20));
    }
    return toViewport(tile);
  }
  if (key.startsWith("folder-")) {
    // "folder-3-note" splits into three parts and "folder-3" into two. A key such as "folder-up"
    // has no number in second place and gives an empty rectangle.
    const QStringList parts = key.split('-');
    bool ok = false;
    const std::int64_t page = parts.value(1).toLongLong(&ok);
    if (!ok) return {};
    const auto index = findPage(page);
    if (!index) return {};
    const QRectF tile = grid_.tileRect(*index);
    if (parts.size() == 3 && parts[2] == "note") return toViewport(QRectF(tile.left(), tile.bottom() - 22, tile.width(), 16));
    if (parts.size() == 2) return toViewport(tile);
  }
  return {};
}

QString GalleryGridView::toolTipAt(QPoint point) const {
  const QPointF content = toContent(point);
  const auto index = grid_.itemAt(content);
  const std::string* id = index ? photoAt(*index) : nullptr;
  if (!id) return {};
  const SubmissionPhotoV2* entry = state().photo(*id);
  if (!entry) return {};
  const QRectF image = imageRect(*index);
  if (entry->caption && !entry->caption->empty() &&
      QRectF(image.left() + 6, image.bottom() - 26, 20, 20).contains(content)) {
    return text(*entry->caption);
  }
  // Steps inward exactly as paintPhoto does, so the place tested for the highlight moves left by
  // 20 when there is a creation mark.
  double right = image.right() - 6;
  if (entry->creation) {
    if (QRectF(right - 18, image.bottom() - 24, 18, 18).contains(content)) return QStringLiteral("Creation");
    right -= 20;
  }
  if (entry->highlight && QRectF(right - 20, image.bottom() - 26, 20, 20).contains(content)) {
    return QStringLiteral("Highlight");
  }
  return {};
}

bool GalleryGridView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, viewport());
    }
    // Answered in both cases, so the base class does not go on to handle the event.
    return true;
  }
  // The viewport is a widget of its own: the pointer also leaves it when it moves onto the scroll
  // bar, while still inside the grid.
  if (event->type() == QEvent::Leave) {
    gallery_.hoverPreview()->hide();
    hoverItem_.reset();
    hoverPhoto_.reset();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// The editor's keys are answered on its focus region, so a click or Tab that lands here sends
// the focus on; the grid would otherwise scroll on the arrow keys itself.
void GalleryGridView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  if (gallery_.onFocusEditor) gallery_.onFocusEditor();
}

void GalleryGridView::leaveEvent(QEvent* event) {
  gallery_.hoverPreview()->hide();
  hoverItem_.reset();
  hoverPhoto_.reset();
  QAbstractScrollArea::leaveEvent(event);
}

// Only the image counts as hovered, not the line of text below it. Moves within the same image
// return early, so the preview is entered once for each image.
void GalleryGridView::hoverAt(QPoint point) {
  const QPointF content = toContent(point);
  std::optional<std::int64_t> over;
  if (const auto index = grid_.itemAt(content); index && photoAt(*index) && imageRect(*index).contains(content)) {
    over = index;
  }
  if (over == hoverItem_) return;
  hoverItem_ = over;
  hoverPhoto_.reset();
  HoverPreview* hover = gallery_.hoverPreview();
  if (!over) {
    hover->hide();
    return;
  }
  const std::string id = *photoAt(*over);
  hoverPhoto_ = id;
  const auto image = hoverImage(state(), id);
  const bool enabled = !state().dragging && FinishEditorState::viewSize != ViewSize::extraLarge;
  const std::optional<QString> path = image ? std::optional<QString>(text(*image)) : std::nullopt;
  // The preview gets the current flag and path before it is told that the pointer entered.
  hover->update(enabled, path);
  hover->enter(toViewport(imageRect(*over)), path);
}

// First lets the band rules look at the press, then treats it as a press on a page or a photo. A
// left press on either is only remembered in press_; a later move turns it into a drag, and for a
// photo the release makes it a click.
void GalleryGridView::mousePressEvent(QMouseEvent* event) {
  // Another button pressed during the drag is no gesture of its own.
  if (dragging_) return;
  FinishEditorController& editor = gallery_.editor();
  gallery_.hoverPreview()->hide();
  const QPoint at = event->position().toPoint();
  const QPointF content = toContent(at);
  const auto index = grid_.itemAt(content);
  const KeyModifiers mods = keyModifiersOf(event->modifiers());
  PressKind kind = PressKind::otherMouse;
  if (event->pointingDevice() && event->pointingDevice()->type() != QInputDevice::DeviceType::Mouse) {
    kind = PressKind::touch;
  } else if (event->buttons() == Qt::LeftButton) {
    kind = PressKind::primaryMouse;
  } else if (event->buttons() == Qt::RightButton) {
    kind = PressKind::secondaryMouse;
  }
  // Must run before the tile's own handling, because it settles through pointer_.bandStart whether
  // this press begins a band, in which case the tile gets nothing.
  bandDown(editor.state(), pointer_, grid_, content, kind, mods);
  press_.reset();
  if (pointer_.bandStart) {
    gallery_.focusEditor();
    return;
  }
  if (!index) return;
  if (const auto page = pageAt(*index)) {
    const std::int64_t i = *page;
    editor.update([i](FinishEditorState& s) { pressFolder(s, i); });
    gallery_.focusEditor();
    if (event->button() == Qt::RightButton) {
      folderMenuAt(i, event->globalPosition().toPoint());
      return;
    }
    if (event->button() != Qt::LeftButton) return;
    const QDateTime now = editor.clock().now();
    // A double click is two presses on the same page within the interval, by the editor's clock.
    // At an interval of 400 ms, a second press after 300 ms opens the page and one after exactly
    // 400 ms does not. The first click is forgotten on opening, so a third press starts a new
    // count.
    if (lastFolderClick_ == i && lastFolderClickAt_.msecsTo(now) < gallery_.folderDoubleClickInterval().count()) {
      lastFolderClick_.reset();
      editor.update([i](FinishEditorState& s) { s.openFolder(i); });
      scrollToTop();
      return;
    }
    lastFolderClick_ = i;
    lastFolderClickAt_ = now;
    // Marked as not on an image: a page can be dragged from here, but its release is not treated
    // as a photo click.
    press_ = Press{index, false, Qt::LeftButton, at};
    return;
  }
  // A copy, because opening the menu edits the state, and a refresh may then replace the items the
  // pointer leads into.
  const std::string id = *photoAt(*index);
  if (!imageRect(*index).contains(content)) return;
  if (event->button() == Qt::RightButton) {
    photoMenuAt(id, event->globalPosition().toPoint());
    return;
  }
  if (event->button() == Qt::LeftButton) press_ = Press{index, true, Qt::LeftButton, at};
}

// The window turns a second press soon after the first into a double click, by its own
// interval; here it is a press like any other, and the clicks' own rules decide what a double
// click is.
void GalleryGridView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// The order sets the precedence: a running drag takes every move, then a press that has gone far
// enough becomes a drag, then a band grows, and only a move with no button held counts as
// hovering.
void GalleryGridView::mouseMoveEvent(QMouseEvent* event) {
  auto& session = EditorDragSession::of(gallery_.editor());
  const QPoint at = event->position().toPoint();
  if (dragging_) {
    if (session.active() && session.source() == viewport()) session.move(event->globalPosition().toPoint());
    return;
  }
  if (press_ && (event->buttons() & Qt::LeftButton) &&
      (at - press_->at).manhattanLength() >= QApplication::startDragDistance()) {
    startDrag(event->globalPosition().toPoint());
    return;
  }
  if (pointer_.bandStart) {
    const KeyModifiers mods = keyModifiersOf(event->modifiers());
    const QPointF inArea = at;
    const double from = offset();
    const double area = viewport()->height();
    const double most = verticalScrollBar()->maximum();
    GalleryPointer& pointer = pointer_;
    // A copy, so that the band is worked out on one layout even if a refresh replaces grid_
    // meanwhile.
    const GalleryGrid grid = grid_;
    // bandMove returns the offset the grid should have afterwards, which is how a band can scroll
    // the grid while it grows.
    const double to = gallery_.editor().update([&](FinishEditorState& s) {
      return bandMove(s, pointer, grid, inArea, from, area, most, mods);
    });
    if (to != from) setOffset(to);
    viewport()->update();
    return;
  }
  if (event->buttons() == Qt::NoButton) hoverAt(at);
}

void GalleryGridView::mouseReleaseEvent(QMouseEvent* event) {
  FinishEditorController& editor = gallery_.editor();
  auto& session = EditorDragSession::of(editor);
  if (dragging_) {
    // Only the button that holds the drag lets it go.
    if (event->button() != Qt::LeftButton) return;
    if (session.active() && session.source() == viewport()) session.release(event->globalPosition().toPoint());
    press_.reset();
    return;
  }
  const KeyModifiers mods = keyModifiersOf(event->modifiers());
  if (press_ && press_->onImage && event->button() == Qt::LeftButton) {
    // The item was remembered by index and may be gone since the press; the click is then dropped.
    const auto* found = photoAt(*press_->item);
    press_.reset();
    if (!found) return;
    const std::string id = *found;
    const QDateTime now = editor.clock().now();
    GalleryPointer& pointer = pointer_;
    gallery_.focusEditor();
    // clickPhoto edits the selection rules' state and reports whether the viewer should open. If
    // not, the photo's preview is fetched ahead into the image cache.
    const bool open = editor.update([&](FinishEditorState& s) { return clickPhoto(s, pointer, id, mods, now); });
    if (open) {
      gallery_.openViewer(id);
    } else if (const auto preview = editor.state().previews.find(id); preview != editor.state().previews.end()) {
      editorImageCache(editor).prefetch(text(preview->second), m::kPreviewWarmWidth);
    }
    return;
  }
  press_.reset();
  // A release that belongs to neither a band nor a press on the background ends here.
  if (!pointer_.bandStart && !pointer_.backgroundPress) return;
  GalleryPointer& pointer = pointer_;
  const bool menu = editor.update([&](FinishEditorState& s) { return bandUp(s, pointer, mods); });
  viewport()->update();
  if (menu) backgroundMenuAt(event->globalPosition().toPoint());
}

// Needs press_ to be set. It is copied and cleared at once, so further moves cannot begin the same
// drag again.
void GalleryGridView::startDrag(QPoint global) {
  FinishEditorController& editor = gallery_.editor();
  const Press press = *press_;
  press_.reset();
  const Theme& theme = themeOf(this);
  EditorDragPayload payload;
  QPixmap ghost;
  QPoint offset;
  if (const auto page = pageAt(*press.item)) {
    payload = DragPage{*page};
    ghost = pageGhost(text(editor.state().draft()->titleOf(*page)), theme);
    offset = kPageGhostOffset;
  } else {
    const std::string id = *photoAt(*press.item);
    // The payload is taken before photoDragStarted edits the state, so it reflects the state at
    // the moment the drag began.
    DragPhotos photos = photoDragPayload(editor.state(), id);
    editor.update([&id](FinishEditorState& s) { photoDragStarted(s, id); });
    std::vector<QImage> firstTwo;
    auto& cache = editorImageCache(editor);
    // The ghost shows at most two pictures and takes only what the cache already holds, so the
    // drag does not wait for a load; a missing one is passed as a null image.
    for (std::size_t i = 0; i < std::min<std::size_t>(photos.photos.size(), 2); ++i) {
      const auto found = editor.state().thumbs.find(photos.photos[i]);
      firstTwo.push_back(found == editor.state().thumbs.end()
                             ? QImage()
                             : cache.cached(text(found->second), m::kThumbWidth));
    }
    ghost = photoGhost(firstTwo, static_cast<int>(photos.photos.size()), theme);
    offset = kPhotoGhostOffset;
    dragged_ = PhotoIdSet(photos.photos.begin(), photos.photos.end());
    payload = std::move(photos);
  }
  gallery_.hoverPreview()->hide();
  // Set before the session starts, so that anything the start sets off already finds the drag
  // running. If the session refuses, the flag and the faded photos are taken back.
  dragging_ = true;
  if (!EditorDragSession::of(editor).start(std::move(payload), viewport(), ghost, offset, global)) {
    dragging_ = false;
    dragged_.clear();
  }
  viewport()->update();
}

// Answers take when the tile under the pointer accepts the payload, refuse for a page tile that
// does not, and pass for a gap or any other photo tile, which leaves the decision to the panel.
DropAnswer GalleryGridView::editorDragMove(const EditorDragPayload& payload, QPoint local) {
  FinishEditorState& s = state();
  const QPointF content = toContent(local);
  const auto index = grid_.itemAt(content);
  std::optional<std::int64_t> folder;
  bool accepts = false;
  std::optional<std::string> dropAt;
  bool after = false;
  if (index) {
    if (const auto page = pageAt(*index)) {
      folder = index;
      accepts = folderAccepts(s, *page, payload);
    } else if (const auto* id = photoAt(*index); id && photoTileAccepts(s, *id, payload)) {
      accepts = true;
      dropAt = *id;
      // The half of the tile decides the side: right of the middle drops after the photo,
      // otherwise before it.
      after = content.x() > grid_.tileRect(*index).center().x();
    }
  }
  // Only the page tile left and the one entered are repainted, and only on a change, as this runs
  // for every move of the drag.
  if (folder != hoverFolder_ || (folder && accepts != hoverFolderAccepts_)) {
    if (hoverFolder_) updateItem(*hoverFolder_);
    hoverFolder_ = folder;
    hoverFolderAccepts_ = accepts;
    if (folder) updateItem(*folder);
  }
  if (dropAt != pointer_.dropAt || after != pointer_.dropAfter) {
    viewport()->update();
    pointer_.dropAt = dropAt;
    pointer_.dropAfter = after;
  }
  // A page tile answers for all of it: a drop it refuses must not fall through to the panel.
  if (accepts) return DropAnswer::take;
  return folder ? DropAnswer::refuse : DropAnswer::pass;
}

void GalleryGridView::editorDragLeave() {
  // The repaint is asked for before the reset, since it needs the index; the painting itself comes
  // later and finds the mark gone.
  if (hoverFolder_) updateItem(*hoverFolder_);
  hoverFolder_.reset();
  if (pointer_.dropAt) viewport()->update();
  pointer_.dropAt.reset();
  pointer_.dropAfter = false;
}

// Works out the tile from the drop position again instead of relying on the marks of the last
// move. A page dropped on a photo tile does nothing.
void GalleryGridView::editorDrop(const EditorDragPayload& payload, QPoint local) {
  const QPointF content = toContent(local);
  const auto index = grid_.itemAt(content);
  if (!index) return;
  FinishEditorController& editor = gallery_.editor();
  if (const auto page = pageAt(*index)) {
    const std::int64_t i = *page;
    editor.update([&](FinishEditorState& s) { dropOnFolder(s, i, payload); });
    return;
  }
  const auto* id = photoAt(*index);
  const auto* photos = std::get_if<DragPhotos>(&payload);
  if (!id || !photos) return;
  const std::string target = *id;
  const bool after = content.x() > grid_.tileRect(*index).center().x();
  editor.update([&](FinishEditorState& s) {
    // Checked again within the edit, against the state about to be changed. The draft and the open
    // page used below rest on this check.
    if (!photoTileAccepts(s, target, payload)) return;
    const auto open = s.openPageIn(*s.draft());
    dropBeside(s, photos->photos, *open, target, after);
  });
}

// The parameters are taken by value because the coroutine goes on after its caller has returned,
// when references to the caller's entries or lambda would dangle. The choice is applied inside one
// update, and what it asks of the gallery follows once that is done.
QCoro::Task<> GalleryGridView::runMenu(std::vector<GalleryMenuEntry> entries, QPoint global, MenuChoice choose) {
  QPointer<GalleryGridView> self(this);
  if (entries.empty()) co_return;
  FinishEditorController& editor = gallery_.editor();
  auto items = menuItems(this, entries);
  auto choosing = kit::showWinMenu<QString>(gallery_.menuContext(), global, std::move(items));
  const std::optional<QString> chosen = co_await std::move(choosing);
  // A menu answered after the gallery or the editor went does nothing.
  if (!self || !chosen || editor.disposed()) co_return;
  const QString value = *chosen;
  const MenuOutcome outcome = editor.update([&](FinishEditorState& s) { return choose(s, value); });
  gallery_.focusEditor();
  gallery_.follow(outcome);
}

void GalleryGridView::photoMenuAt(const std::string& photoId, QPoint global) {
  FinishEditorController& editor = gallery_.editor();
  // Comes first, because both the photos and the entries read below depend on the state it leaves.
  editor.update([&photoId](FinishEditorState& s) { prepareForPhotoMenu(s, photoId); });
  // The menu acts on the photos of its opening, whatever the selection is by its answer.
  const PhotoIds photos = menuPhotos(editor.state());
  kit::startFlow("Photo menu", this,
                 runMenu(photoMenu(editor.state(), photoId), global,
                         [photoId, photos](FinishEditorState& s, const QString& value) {
                           return choosePhotoMenu(s, value, photoId, photos);
                         }));
}

// The page is captured by its number, so the choice applies to whatever page has that number when
// the menu is answered.
void GalleryGridView::folderMenuAt(std::int64_t page, QPoint global) {
  kit::startFlow("Page menu", this, runMenu(folderMenu(state(), page), global, [page](FinishEditorState& s, const QString& value) {
                   return chooseFolderMenu(s, value, page);
                 }));
}

void GalleryGridView::backgroundMenuAt(QPoint global) {
  kit::startFlow("Gallery menu", this, runMenu(backgroundMenu(state()), global, [](FinishEditorState& s, const QString& value) {
                   return chooseBackgroundMenu(s, value);
                 }));
}

}  // namespace sorvia::ui
