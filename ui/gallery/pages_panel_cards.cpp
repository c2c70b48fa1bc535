// The pages panel's items: the All photos and Rejected rows, and the page cards with their
// folders and thumbnail strips.

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "assets/assets.h"
#include "ui/gallery/gallery_paint.h"
#include "ui/gallery/gallery_state.h"
#include "ui/gallery/hover_preview.h"
#include "ui/gallery/pages_panel_parts.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/image_cache.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui::pages_detail {

using namespace pages;

namespace {

constexpr int kRowIcon = 22;
constexpr int kFolderIcon = 30;
constexpr int kCheckIcon = 18;
constexpr int kButton = 32;
constexpr double kThumbRadius = 6;
constexpr std::int64_t kThumbCacheBytes = 48ll * 1024 * 1024;
// How long a press in a closed strip must be held before it becomes a drag.
constexpr std::chrono::milliseconds kHoldToDrag{400};

bool dark(const Theme& theme) { return theme.brightness == Brightness::dark; }

QColor itemBackground(const Theme& theme, bool highlighted) {
  if (highlighted) return dark(theme) ? QColor(0xFF2A2650) : QColor(0xFFE9E7FB);
  return dark(theme) ? QColor(0xFF181720) : QColor(Qt::white);
}

QColor plainBorder(const Theme& theme) { return dark(theme) ? QColor(0xFF2B2938) : QColor(0xFFE4E2F0); }

// The box is inset by half the pen width because a stroke is centred on its path. With a width of
// 2, a 300 by 80 widget gets a 298 by 78 box, and the border fills the outer 2 pixels without
// being cut off.
void paintItem(QWidget* widget, bool highlighted, const QColor& border, double width) {
  const Theme& theme = themeOf(widget);
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(widget->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  painter.setPen(QPen(border, width));
  painter.setBrush(itemBackground(theme, highlighted));
  painter.drawRoundedRect(box, kItemRadius, kItemRadius);
}

// A card button's icon in the muted colour of the theme shown when it is drawn: card widgets
// are pooled, so one made before a theme change is shown after it.
QIcon mutedIcon(const QString& name) {
  // One icon per name is kept and shared by the cards; its colour is looked up on drawing, so the
  // entries need no clearing on a theme change.
  static QHash<QString, QIcon> made;
  auto found = made.find(name);
  if (found == made.end()) {
    found = made.insert(name, kit::tintedIcon(assets::kIconFolder, name, liveColour(&ColorScheme::onSurfaceVariant)));
  }
  return *found;
}

// An icon in colour's colour at every paint, so it follows a theme change.
QWidget* iconView(QWidget* parent, const QString& name, int size, kit::ColourSource colour) {
  auto* view = new kit::IconView(assets::kIconFolder, name, QSize(size, size), std::move(colour), parent);
  // Mouse events pass through to the press area underneath, so the whole row or header acts as one
  // button.
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  return view;
}

QLabel* textLabel(const TextStyle& style, QWidget* parent) {
  QLabel* label = styledLabel({}, style, parent);
  // Text is shown literally, so anything that looks like markup is not interpreted.
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

void setTone(QLabel* label, bool warning) {
  label->setForegroundRole(QPalette::PlaceholderText);
  setVariant(label, warning ? QStringLiteral("warning") : QString());
}

// One cache serves the strips and the folder icons. It is never deleted, so it outlives the
// widgets that use it and no destructor runs for it at exit.
kit::ImageCache& stripCache() {
  static kit::ImageCache* cache = new kit::ImageCache(kThumbCacheBytes);
  return *cache;
}

// Returns what the cache has now and, failing that, asks for the image and returns a null one for
// the caller to paint a placeholder. When it arrives, the requester repaints and comes through
// here again. The contains check stops a path that is cached with a null image from being
// requested anew at each repaint.
QImage stripImage(const QString& path, QWidget* requester) {
  if (path.isEmpty()) return {};
  QImage image = stripCache().cached(path, kThumbDecodeWidth);
  if (image.isNull() && !stripCache().contains(path, kThumbDecodeWidth)) {
    stripCache().request(path, kThumbDecodeWidth, requester, [requester](const QImage&) { requester->update(); });
  }
  return image;
}

// Must agree with tileRect, which places the tiles in this height. A closed strip is one tile high
// however many photos it has. An open one rounds the rows up: 10 photos in 4 columns give (10 + 3)
// / 4 = 3 rows, so three tiles and two gaps. The result is rounded up so that the last row is not
// cut.
int stripHeight(int width, std::size_t count, bool open, ViewSize size) {
  if (count == 0) return 0;
  const StripLayout layout = thumbLayout(width, size);
  if (!open) return static_cast<int>(std::ceil(layout.tile));
  const auto rows = (static_cast<int>(count) + layout.columns - 1) / layout.columns;
  return static_cast<int>(std::ceil(rows * layout.tile + (rows - 1) * kStripGap));
}

// The rows.

PanelRow::PanelRow(PagesPanel& panel, const QString& key, const QString& iconName, kit::ColourSource iconColour,
                   const QString& title, const QString& countKey)
    : QWidget(&panel) {
  setObjectName(key);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  press_ = new PressArea(this);
  press_->setObjectName(key + QStringLiteral("-select"));
  press_->setCursor(Qt::PointingHandCursor);
  outer->addWidget(press_);
  auto* row = new QHBoxLayout(press_);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  const Theme& theme = themeOf(this);
  row->addWidget(iconView(press_, iconName, kRowIcon, std::move(iconColour)));
  QLabel* name = textLabel(theme.text.titleSmall, press_);
  name->setText(title);
  row->addWidget(name, 1);
  count_ = textLabel(theme.text.bodySmall, press_);
  count_->setObjectName(countKey);
  setTone(count_, false);
  row->addWidget(count_);
  // Comes after press_ is created, since the accessible control is attached to it.
  makeAccessible(title);
}

// The label repaints itself when its text changes; the row needs a repaint only when its
// background and border do.
void PanelRow::setView(const QString& countText, bool highlighted) {
  count_->setText(countText);
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  update();
}

void PanelRow::setHover(bool accepted) {
  if (hover_ == accepted) return;
  hover_ = accepted;
  update();
}

// A drag's hover border wins over the highlight border, but the background still shows the
// highlight.
void PanelRow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  const QColor primary(theme.scheme.primary);
  if (hover_) return paintItem(this, highlighted_, primary, 2);
  if (highlighted_) return paintItem(this, true, primary, 1.5);
  paintItem(this, false, plainBorder(theme), 1);
}

// The strip.

StripWidget::StripWidget(PagesPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  // The height depends on the width, as the tile size and the number of columns follow from it, so
  // the layout must ask for it by width.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Hover previews need move events while no button is down.
  setMouseTracking(true);
  hover_ = new HoverPreview(this, panel_.editor_.clock(), editorImageCache(panel_.editor_), kStripHoverEdge);
  kit::installAccessibleItems(this);
}

// Looks the hovered photo's image up again, so a preview follows a changed state and is disabled
// while a drag runs.
void StripWidget::refreshHover() {
  const bool enabled = !panel_.editor_.state().dragging;
  std::optional<QString> path;
  if (hoverPhoto_) path = previewPath(*hoverPhoto_);
  hover_->update(enabled, path);
}

void StripWidget::setPhotos(const PhotoIds& photos, const std::vector<bool>& marked,
                            const std::vector<std::string>& thumbs, bool open, ViewSize size) {
  // Besides the width, these are the inputs of stripHeight. Swapping one photo for another keeps
  // the height and needs no new layout.
  const bool reshaped = open != open_ || size != size_ || photos.size() != photos_.size();
  // A strip that changes between open and closed starts again at its beginning.
  if (open != open_) offset_ = 0;
  // Even a mere reordering puts another photo under the pointer, so the comparison must come
  // before photos_ is replaced.
  if (reshaped || photos != photos_) forgetHover();
  photos_ = photos;
  marked_ = marked;
  thumbs_ = thumbs;
  open_ = open;
  size_ = size;
  if (reshaped) updateGeometry();
  // Needs the new photos and size in place: a shorter row may end before the old offset.
  clampOffset();
  update();
  kit::accessibleItemsChanged(this);
}

void StripWidget::setDragged(PhotoIdSet dragged) {
  if (dragged == dragged_) return;
  dragged_ = std::move(dragged);
  update();
}

// The one source of tile geometry for painting, hit tests, scrolling and accessibility. Closed,
// the tiles form a single row shifted left by the offset; open, they fill a grid row by row and
// the offset plays no part. With 4 columns, photo 6 is in column 2 of row 1, both counted from 0.
QRectF StripWidget::tileRect(std::size_t i) const {
  const StripLayout layout = thumbLayout(width(), size_);
  const double step = layout.tile + kStripGap;
  if (!open_) return {static_cast<double>(i) * step - offset_, 0, layout.tile, layout.tile};
  const auto column = static_cast<int>(i) % layout.columns;
  const auto row = static_cast<int>(i) / layout.columns;
  return {column * step, row * step, layout.tile, layout.tile};
}

// A position in the gap between tiles, or past the last one, gives none.
std::optional<std::size_t> StripWidget::photoAt(QPointF pos) const {
  for (std::size_t i = 0; i < photos_.size(); ++i) {
    if (tileRect(i).contains(pos)) return i;
  }
  return std::nullopt;
}

// Used when a pooled card is bound to another page, which must not inherit the previous page's
// scroll position.
void StripWidget::resetOffset() {
  offset_ = 0;
  forgetHover();
}

void StripWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const Theme& theme = themeOf(this);
  const QColor success(theme.status.success);
  for (std::size_t i = 0; i < photos_.size(); ++i) {
    const QRectF tile = tileRect(i);
    // Skipping tiles outside the repainted area also keeps their images from being requested, so a
    // long closed row loads only the photos scrolled into view.
    if (!tile.intersects(QRectF(event->rect()))) continue;
    QPainterPath clip;
    clip.addRoundedRect(tile, kThumbRadius, kThumbRadius);
    // Saved for each tile so that its clip and opacity do not carry over to the next.
    painter.save();
    painter.setClipPath(clip);
    if (dragged_.count(photos_[i])) painter.setOpacity(0.35);
    const QImage image = imageFor(i);
    if (image.isNull()) {
      painter.fillRect(tile, QColor(theme.scheme.surfaceContainerHighest));
    } else {
      // Cover the square, cropping the long side.
      const double scale = std::max(tile.width() / image.width(), tile.height() / image.height());
      // A 400 by 300 image in a 100 pixel tile is scaled by max(0.25, 0.333) to about 133 by 100;
      // centred, it loses some 17 pixels on either side to the clip.
      const QSizeF drawn(image.width() * scale, image.height() * scale);
      painter.drawImage(QRectF(tile.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
    }
    if (i < marked_.size() && marked_[i]) {
      QColor overlay = success;
      overlay.setAlphaF(0.28);
      painter.fillRect(tile, overlay);
      // The outline is inset by half its 2.5 pen, so it stays within the tile without the clip,
      // whose edge would otherwise cut into the smooth corners.
      painter.setClipping(false);
      painter.setPen(QPen(success, 2.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(tile.adjusted(1.25, 1.25, -1.25, -1.25), kThumbRadius, kThumbRadius);
    }
    painter.restore();
  }
}

void StripWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width moves and resizes the tiles, so the preview's anchor is out of date and the offset
  // may lie past the new end.
  forgetHover();
  clampOffset();
}

void StripWidget::leaveEvent(QEvent* event) {
  forgetHover();
  QWidget::leaveEvent(event);
}

void StripWidget::hideEvent(QHideEvent* event) {
  forgetHover();
  QWidget::hideEvent(event);
}

// Only records where the press began; later moves and the release decide whether it is a click, a
// scroll or a drag. The offset is kept so that scrolling is measured from the press.
void StripWidget::mousePressEvent(QMouseEvent* event) {
  forgetHover();
  if (event->button() != Qt::LeftButton) return event->ignore();
  pressPos_ = event->position();
  pressGlobal_ = event->globalPosition().toPoint();
  pressOffset_ = offset_;
  pressed_ = photoAt(event->position());
  scrolling_ = false;
  dragStarted_ = false;
  lastGlobal_ = pressGlobal_;
  if (!open_ && pressed_) {
    // In a closed row sideways movement scrolls, so a held press is how to drag sideways.
    hold_ = panel_.editor_.clock().makeTimer();
    hold_->start(kHoldToDrag, [this] {
      // The timer may fire after the press has already become a scroll or a vertical drag; then it
      // must not start a second drag.
      if (scrolling_ || dragStarted_ || !pressed_) return;
      dragStarted_ = true;
      panel_.beginDrag(this, std::nullopt, photos_[*pressed_], lastGlobal_);
    });
  }
}

void StripWidget::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) return hoverAt(event->position());
  if (!(event->buttons() & Qt::LeftButton)) return;
  lastGlobal_ = event->globalPosition().toPoint();
  // Once a drag runs, the strip only passes positions on, even when the pointer is far outside it.
  if (dragStarted_) return panel_.moveDrag(lastGlobal_);
  const QPointF moved = event->position() - pressPos_;
  const bool sideways = std::abs(moved.x()) > std::abs(moved.y());
  // Once scrolling, the gesture stays a scroll until the next press, even if the pointer turns
  // vertical.
  if (scrolling_ || (!open_ && sideways && std::abs(moved.x()) >= QApplication::startDragDistance())) {
    // A sideways movement in a closed strip scrolls the row.
    scrolling_ = true;
    hold_.reset();
    // Computed from the press rather than added up: pressed at offset 40 and moved 30 pixels left,
    // the row stands at 70.
    offset_ = pressOffset_ - moved.x();
    clampOffset();
    update();
    return;
  }
  if (!pressed_ || moved.manhattanLength() < QApplication::startDragDistance()) return;
  // Covers sideways movement not yet far enough to scroll. With a drag distance of 10, a move of
  // (7, 5) has a length of 12 but only 7 sideways: it waits for more movement instead of starting
  // a drag.
  if (!open_ && sideways) return;
  // Set before beginDrag so that a move delivered during that call goes to moveDrag and does not
  // start another drag.
  dragStarted_ = true;
  const std::string photo = photos_[*pressed_];
  panel_.beginDrag(this, std::nullopt, photo, event->globalPosition().toPoint());
}

void StripWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  // Ends the wait for a hold, so a quick click cannot turn into a drag after the button is up.
  hold_.reset();
  if (dragStarted_) {
    dragStarted_ = false;
    return panel_.releaseDrag(event->globalPosition().toPoint());
  }
  // A scroll uses up the release. Otherwise a press on a photo selects it with the modifiers held,
  // and a press in a gap opens the page.
  if (scrolling_) return;
  if (pressed_) return panel_.stripPressed(page, photos_[*pressed_], event->modifiers());
  panel_.openPage(page);
}

// A plain vertical wheel moves a closed row sideways: one notch of 120 becomes 30 pixels. The
// event is ignored when the strip is open or already at its end, so the surrounding list scrolls
// instead.
void StripWidget::wheelEvent(QWheelEvent* event) {
  if (open_) return event->ignore();
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
  const double before = offset_;
  offset_ -= delta.x() != 0 ? delta.x() : delta.y();
  clampOffset();
  if (offset_ == before) return event->ignore();
  // The row moved under the pointer; the next movement arms the photo now there.
  forgetHover();
  update();
}

std::optional<QString> StripWidget::previewPath(const std::string& photo) const {
  const std::optional<std::string> path = hoverImage(panel_.editor_.state(), photo);
  return path ? std::optional<QString>(qs(*path)) : std::nullopt;
}

void StripWidget::hoverAt(QPointF pos) {
  const std::optional<std::size_t> at = photoAt(pos);
  const std::optional<std::string> photo = at ? std::optional<std::string>(photos_[*at]) : std::nullopt;
  // Moving within the same photo leaves the preview alone; only a change of photo, or leaving for
  // a gap, goes on.
  if (photo == hoverPhoto_) return;
  hoverPhoto_ = photo;
  if (!photo) return hover_->hide();
  const std::optional<QString> path = previewPath(*photo);
  hover_->update(!panel_.editor_.state().dragging, path);
  hover_->enter(tileRect(*at).toAlignedRect(), path);
}

void StripWidget::forgetHover() {
  hoverPhoto_.reset();
  if (hover_) hover_->hide();
}

// thumbs_ may be shorter than photos_; a photo without an entry gets the placeholder.
QImage StripWidget::imageFor(std::size_t i) { return i < thumbs_.size() ? stripImage(qs(thumbs_[i]), this) : QImage(); }

void StripWidget::clampOffset() {
  if (open_ || photos_.empty()) {
    offset_ = 0;
    return;
  }
  const QRectF last = tileRect(photos_.size() - 1);
  // tileRect has subtracted the offset, so adding it back gives the row's full length wherever it
  // is scrolled. A 500 pixel row in a 300 pixel strip allows offsets from 0 to 200; a row that
  // fits allows only 0, which the inner max ensures, as clamp needs its upper bound not below the
  // lower.
  const double total = last.right() + offset_;
  offset_ = std::clamp(offset_, 0.0, std::max(0.0, total - width()));
}

// The folder.

FolderIconView::FolderIconView(QWidget* parent) : QWidget(parent) {
  setFixedSize(kFolderIcon, static_cast<int>(std::ceil(0.8 * kFolderIcon)));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Only the first three thumbnails are drawn, so changes further on cause no repaint.
void FolderIconView::setThumbs(const std::vector<std::string>& thumbs) {
  std::vector<std::string> first(thumbs.begin(),
                                 thumbs.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(thumbs.size(), 3)));
  if (first == first_) return;
  first_ = std::move(first);
  update();
}

// Images still loading go in as null ones, which keeps the number of cards right; each repaints
// the icon when it arrives.
void FolderIconView::paintEvent(QPaintEvent*) {
  std::vector<QImage> cards;
  for (const std::string& path : first_) cards.push_back(stripImage(qs(path), this));
  QPainter painter(this);
  paintFolderIcon(painter, QPointF(0, 0), kFolderIcon, cards, themeOf(this));
}

// The card.

PageCardWidget::PageCardWidget(PagesPanel& panel, QWidget* list) : QWidget(list), panel_(panel) {
  const Theme& theme = themeOf(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  // Kept for headerHeight, which measures this layout alone, without the strip.
  header_ = header;
  header->setContentsMargins(0, 0, 8, 0);
  header->setSpacing(4);
  press_ = new PressArea(this);
  press_->setCursor(Qt::PointingHandCursor);
  auto* pressRow = new QHBoxLayout(press_);
  pressRow->setContentsMargins(12, 10, 4, 10);
  pressRow->setSpacing(12);
  folder_ = new FolderIconView(press_);
  pressRow->addWidget(folder_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  title_ = new kit::ElidedLabel({}, press_);
  title_->setFont(theme.text.titleSmall.font());
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  titleRow->addWidget(title_);
  check_ = iconView(press_, QStringLiteral("check_circle"), kCheckIcon,
                    liveColour([](const Theme& now) { return now.status.success; }));
  check_->setToolTip(QStringLiteral("Within the page limits"));
  // Takes mouse events again, unlike other icons, because a widget transparent to them shows no
  // tooltip.
  check_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  titleRow->addWidget(check_);
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  count_ = textLabel(theme.text.bodySmall, press_);
  texts->addWidget(count_);
  pressRow->addLayout(texts, 1);
  header->addWidget(press_, 1);
  chip_ = textLabel(theme.text.labelSmall, this);
  setVariant(chip_, QStringLiteral("warningChip"));
  header->addWidget(chip_, 0, Qt::AlignVCenter);
  toggle_ = iconButton();
  // The page is read at the click, not captured, because a pooled card stands for different pages
  // over time.
  QObject::connect(toggle_, &QToolButton::clicked, this, [this] { panel_.toggleStrip(view_.index); });
  header->addWidget(toggle_, 0, Qt::AlignVCenter);
  menu_ = iconButton();
  menu_->setIcon(mutedIcon(QStringLiteral("more_vert")));
  // Opens below the button. The flow is tied to the panel and given the page by value, as this
  // card may be bound to another page while the menu is open.
  QObject::connect(menu_, &QToolButton::clicked, this, [this] {
    kit::startFlow("Page menu", &panel_, panel_.openPageMenu(view_.index, menu_->mapToGlobal(QPoint(0, menu_->height()))));
  });
  header->addWidget(menu_, 0, Qt::AlignVCenter);
  column->addLayout(header);
  strip_ = new StripWidget(panel_, this);
  stripBox_ = new QVBoxLayout;
  stripBox_->setContentsMargins(kStripMargin, 0, kStripMargin, kStripMargin);
  stripBox_->addWidget(strip_);
  column->addLayout(stripBox_);

  press_->onPress = [this](QMouseEvent* event) {
    pressAt_ = event->position().toPoint();
    reordering_ = false;
  };
  // A press becomes a reorder once it has moved the drag distance; from then on moves are only
  // passed on. A disabled card can still be clicked open but not dragged.
  press_->onMove = [this](QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (reordering_) return panel_.moveDrag(event->globalPosition().toPoint());
    if (!view_.enabled) return;
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    reordering_ = true;
    panel_.beginDrag(press_, view_.index, {}, event->globalPosition().toPoint());
  };
  // A release either drops the card or, if no drag began, opens the page; never both.
  press_->onRelease = [this](QMouseEvent* event) {
    if (reordering_) {
      reordering_ = false;
      return panel_.releaseDrag(event->globalPosition().toPoint());
    }
    panel_.openPage(view_.index);
  };
  makeAccessible();
}

// Invalidating drops the cached hint, so a chip just shown or hidden counts in this measurement.
int PageCardWidget::headerHeight() const {
  header_->invalidate();
  return header_->sizeHint().height();
}

// In Tab order. Visibility is judged relative to the card, so the answer also holds while the card
// itself is not on screen.
std::vector<QWidget*> PageCardWidget::focusables() const {
  std::vector<QWidget*> stops;
  for (QWidget* button : {static_cast<QWidget*>(toggle_), static_cast<QWidget*>(menu_)}) {
    if (button->isVisibleTo(this) && button->isEnabled()) stops.push_back(button);
  }
  return stops;
}

// Readies the card for the pool. The object names are cleared so that a lookup by page key cannot
// find a spare, and clearing bound_ makes the next setView treat the whole view as new.
void PageCardWidget::unbind() {
  bound_ = false;
  view_ = {};
  hover_ = CardHover::none;
  for (QWidget* named : std::initializer_list<QWidget*>{this, press_, count_, chip_, toggle_, menu_, strip_}) {
    named->setObjectName({});
  }
  menu_->setAccessibleName({});
  toggle_->setAccessibleName({});
  strip_->setDragged({});
}

void PageCardWidget::setView(const PageCardView& view, ViewSize size) {
  // All three comparisons read the old view_, so they must come before it is replaced. An unbound
  // card counts as changed in each.
  const bool rekeyed = !bound_ || view.index != view_.index;
  const bool restyled = !bound_ || view.openInGallery != view_.openInGallery;
  const bool flipped = !bound_ || view.stripOpen != view_.stripOpen;
  if (rekeyed) strip_->resetOffset();
  view_ = view;
  size_ = size;
  bound_ = true;
  if (rekeyed) {
    const QString key = QStringLiteral("page-%1").arg(view.index);
    setObjectName(key);
    press_->setObjectName(key + QStringLiteral("-select"));
    count_->setObjectName(key + QStringLiteral("-count"));
    chip_->setObjectName(key + QStringLiteral("-status"));
    toggle_->setObjectName(key + QStringLiteral("-thumbs-toggle"));
    menu_->setObjectName(key + QStringLiteral("-menu"));
    strip_->setObjectName(key + QStringLiteral("-thumbs"));
    strip_->page = view.index;
  }
  title_->setText(qs(view.title));
  menu_->setToolTip(qs(view.title) + QStringLiteral(" options"));
  menu_->setAccessibleName(menu_->toolTip());
  menu_->setEnabled(view.enabled);
  // The check mark and the status chip exclude each other: a card without a status is within the
  // limits.
  check_->setVisible(!view.status);
  chip_->setVisible(view.status.has_value());
  if (view.status) chip_->setText(qs(*view.status));
  toggle_->setVisible(view.canToggleStrip);
  if (flipped) {
    toggle_->setIcon(mutedIcon(view.stripOpen ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
    toggle_->setToolTip(view.stripOpen ? QStringLiteral("Show fewer") : QStringLiteral("Show all photos"));
    toggle_->setAccessibleName(toggle_->toolTip());
  }
  strip_->setVisible(!view.photos.empty());
  // Without photos the bottom margin goes too, so the card ends at its header.
  stripBox_->setContentsMargins(kStripMargin, 0, kStripMargin, view.photos.empty() ? 0 : kStripMargin);
  strip_->setPhotos(view.photos, view.marked, view.thumbs, view.stripOpen, size);
  folder_->setThumbs(view.thumbs);
  showCount();
  // The child widgets repaint themselves; only the card's own background and border depend on the
  // gallery state.
  if (restyled) update();
}

void PageCardWidget::setHover(CardHover hover) {
  if (hover_ == hover) return;
  hover_ = hover;
  // Entering or leaving the full state changes the count line as well as the border.
  showCount();
  update();
}

void PageCardWidget::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  const QColor primary(theme.scheme.primary);
  switch (hover_) {
    case CardHover::full: return paintItem(this, view_.openInGallery, QColor(theme.status.warning), 2);
    case CardHover::accepted: return paintItem(this, view_.openInGallery, primary, 2);
    case CardHover::none: break;
  }
  if (view_.openInGallery) return paintItem(this, true, primary, 1.5);
  paintItem(this, false, plainBorder(theme), 1);
}

QToolButton* PageCardWidget::iconButton() {
  auto* button = new QToolButton(this);
  // Lets the panel see the button's events before the button handles them.
  button->installEventFilter(&panel_);
  button->setFixedSize(kButton, kButton);
  button->setAutoRaise(true);
  button->setIconSize(QSize(20, 20));
  return button;
}

// The count line is set here alone, so a view that arrives while a drag hovers keeps the full
// message until the hover ends.
void PageCardWidget::showCount() {
  if (hover_ == CardHover::full) {
    count_->setText(qs(fullText(view_.max)));
    setTone(count_, true);
  } else {
    count_->setText(qs(view_.countText));
    setTone(count_, false);
  }
}

}  // namespace sorvia::ui::pages_detail
