#include "ui/gallery/pages_panel.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "assets/assets.h"
#include "ui/gallery/gallery_paint.h"
#include "ui/gallery/gallery_state.h"
#include "ui/gallery/hover_preview.h"
#include "ui/gallery/pages_panel_dialogs.h"
#include "ui/kit/accessible_items.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/kit/image_cache.h"
#include "ui/kit/win_menu.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"

static void initPanelIcons() { Q_INIT_RESOURCE(pages_panel_icons); }

namespace sorvia::ui {

using namespace pages;

namespace {

constexpr int kPadding = 16;
constexpr int kItemGap = 6;
constexpr int kRowIcon = 22;
constexpr int kFolderIcon = 30;
constexpr int kCheckIcon = 18;
constexpr int kButton = 32;
constexpr int kStripMargin = 8;
constexpr double kItemRadius = 8;
constexpr double kThumbRadius = 6;
constexpr std::int64_t kThumbCacheBytes = 48ll * 1024 * 1024;
constexpr std::chrono::milliseconds kHoldToDrag{400};

QString qs(const std::string& text) { return QString::fromStdString(text); }

bool dark(const Theme& theme) { return theme.brightness == Brightness::dark; }

QColor itemBackground(const Theme& theme, bool highlighted) {
  if (highlighted) return dark(theme) ? QColor(0xFF2A2650) : QColor(0xFFE9E7FB);
  return dark(theme) ? QColor(0xFF181720) : QColor(Qt::white);
}

QColor plainBorder(const Theme& theme) { return dark(theme) ? QColor(0xFF2B2938) : QColor(0xFFE4E2F0); }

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
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  return view;
}

QLabel* textLabel(const TextStyle& style, QWidget* parent) {
  QLabel* label = styledLabel({}, style, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// Muted or warning text in the colours of the theme in force, so a theme change recolours it.
void setTone(QLabel* label, bool warning) {
  label->setForegroundRole(QPalette::PlaceholderText);
  setVariant(label, warning ? QStringLiteral("warning") : QString());
}

kit::ImageCache& stripCache() {
  static kit::ImageCache* cache = new kit::ImageCache(kThumbCacheBytes);
  return *cache;
}

// A strip's picture from the shared cache; one not yet decoded is asked for, and requester
// repaints once it is there.
QImage stripImage(const QString& path, QWidget* requester) {
  if (path.isEmpty()) return {};
  QImage image = stripCache().cached(path, kThumbDecodeWidth);
  if (image.isNull() && !stripCache().contains(path, kThumbDecodeWidth)) {
    stripCache().request(path, kThumbDecodeWidth, requester, [requester](const QImage&) { requester->update(); });
  }
  return image;
}

// The height of a strip of count photos at the given inner width.
int stripHeight(int width, std::size_t count, bool open, ViewSize size) {
  if (count == 0) return 0;
  const StripLayout layout = thumbLayout(width, size);
  if (!open) return static_cast<int>(std::ceil(layout.tile));
  const auto rows = (static_cast<int>(count) + layout.columns - 1) / layout.columns;
  return static_cast<int>(std::ceil(rows * layout.tile + (rows - 1) * kStripGap));
}

// The part of the widget its ancestors leave in sight, in its own coordinates.
QRect inSight(const QWidget* widget) {
  if (!widget->isVisible()) return {};
  QRect sight = widget->rect();
  QPoint offset;
  for (const QWidget* at = widget; !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
    offset += at->pos();
    sight &= QRect(-offset, at->parentWidget()->size());
  }
  return sight;
}

// A card as one button: the page's title, its count and status; open, or its menu.
kit::AccessibleItem cardAccessible(const PageCardView& card, const QString& countText) {
  QStringList about{countText};
  if (card.status) about << qs(*card.status);
  using Action = QAccessibleActionInterface;
  kit::AccessibleItem header = kit::accessibleRole(QAccessible::Button);
  header.name = qs(card.title);
  header.description = about.join(QStringLiteral(", "));
  header.checkable = true;
  header.checked = card.openInGallery;
  header.actions = {Action::pressAction(), Action::showMenuAction()};
  return header;
}

KeyModifiers modifiersOf(Qt::KeyboardModifiers modifiers) {
  return {modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier),
          modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::AltModifier)};
}

}  // namespace

namespace pages_detail {

// The part of a row or card header that takes presses; the card's is also its drag handle.
class PressArea : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void(QMouseEvent*)> onPress, onMove, onRelease;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (onPress) onPress(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (onMove) onMove(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (onRelease) onRelease(event);
  }
};

// The All photos and Rejected rows.
class PanelRow : public QWidget {
 public:
  PanelRow(PagesPanel& panel, const QString& key, const QString& iconName, kit::ColourSource iconColour,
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
    kit::setAccessibleControl(
        press_,
        [this, title] {
          kit::AccessibleItem row = kit::accessibleRole(QAccessible::Button);
          row.name = title;
          row.description = count_->text();
          row.checkable = true;
          row.checked = highlighted_;
          row.actions = {QAccessibleActionInterface::pressAction()};
          return row;
        },
        [this](const QString&) {
          if (press_->onRelease) press_->onRelease(nullptr);
        });
  }

  PressArea* press() const { return press_; }
  QLabel* count() const { return count_; }
  void setView(const QString& countText, bool highlighted) {
    count_->setText(countText);
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    update();
  }
  void setHover(bool accepted) {
    if (hover_ == accepted) return;
    hover_ = accepted;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    const QColor primary(theme.scheme.primary);
    if (hover_) return paintItem(this, highlighted_, primary, 2);
    if (highlighted_) return paintItem(this, true, primary, 1.5);
    paintItem(this, false, plainBorder(theme), 1);
  }

 private:
  PressArea* press_ = nullptr;
  QLabel* count_ = nullptr;
  bool highlighted_ = false;
  bool hover_ = false;
};

// A page's thumbnails: one sideways-scrolling row when closed, wrapping rows when open. Only
// the tiles in view are drawn and asked of the image cache. A screen reader meets the photos
// as a list's items.
class StripWidget : public QWidget, public kit::AccessibleItems {
 public:
  StripWidget(PagesPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    hover_ = new HoverPreview(this, panel_.editor_.clock(), editorImageCache(panel_.editor_), kStripHoverEdge);
    kit::installAccessibleItems(this);
  }

  HoverPreview* hoverPreview() const { return hover_; }
  // The preview follows the editor: it goes when a drag starts or its photo's image changes.
  void refreshHover() {
    const bool enabled = !panel_.editor_.state().dragging;
    std::optional<QString> path;
    if (hoverPhoto_) path = previewPath(*hoverPhoto_);
    hover_->update(enabled, path);
  }

  std::int64_t page = 0;

  void setPhotos(const PhotoIds& photos, const std::vector<bool>& marked, bool open, ViewSize size) {
    const bool reshaped = open != open_ || size != size_ || photos.size() != photos_.size();
    // A strip that changes between open and closed starts again at its beginning.
    if (open != open_) offset_ = 0;
    if (reshaped || photos != photos_) forgetHover();
    photos_ = photos;
    marked_ = marked;
    open_ = open;
    size_ = size;
    if (reshaped) updateGeometry();
    clampOffset();
    update();
    kit::accessibleItemsChanged(this);
  }
  bool open() const { return open_; }
  const PhotoIds& photos() const { return photos_; }
  void setDragged(PhotoIdSet dragged) {
    if (dragged == dragged_) return;
    dragged_ = std::move(dragged);
    update();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return stripHeight(width, photos_.size(), open_, size_); }
  QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }

  // The tile of the photo at position i, in widget coordinates.
  QRectF tileRect(std::size_t i) const {
    const StripLayout layout = thumbLayout(width(), size_);
    const double step = layout.tile + kStripGap;
    if (!open_) return {static_cast<double>(i) * step - offset_, 0, layout.tile, layout.tile};
    const auto column = static_cast<int>(i) % layout.columns;
    const auto row = static_cast<int>(i) / layout.columns;
    return {column * step, row * step, layout.tile, layout.tile};
  }
  std::optional<std::size_t> photoAt(QPointF pos) const {
    for (std::size_t i = 0; i < photos_.size(); ++i) {
      if (tileRect(i).contains(pos)) return i;
    }
    return std::nullopt;
  }
  double offset() const { return offset_; }
  // A strip given to another page starts at its beginning.
  void resetOffset() {
    offset_ = 0;
    forgetHover();
  }

  int accessibleItemCount() const override { return static_cast<int>(photos_.size()); }
  QString accessibleItemKey(int index) const override { return qs(photos_.at(static_cast<std::size_t>(index))); }
  int accessibleItemIndex(const QString& key) const override {
    const auto found = std::find(photos_.begin(), photos_.end(), key.toStdString());
    return found == photos_.end() ? -1 : static_cast<int>(found - photos_.begin());
  }
  kit::AccessibleItem accessibleItem(int index) const override {
    const auto i = static_cast<std::size_t>(index);
    using Action = QAccessibleActionInterface;
    kit::AccessibleItem item;
    item.name = qs(panel_.editor_.state().name(photos_.at(i)));
    item.rect = tileRect(i).toAlignedRect();
    item.selectable = true;
    item.selected = i < marked_.size() && marked_[i];
    // A press as a click does (the photo chosen and shown in the gallery), a toggle as a Ctrl+click.
    item.actions = {Action::pressAction(), Action::toggleAction()};
    return item;
  }
  void doAccessibleItemAction(int index, const QString& action) override {
    const bool toggle = action == QAccessibleActionInterface::toggleAction();
    panel_.stripPressed(page, photos_.at(static_cast<std::size_t>(index)), toggle ? Qt::ControlModifier : Qt::NoModifier);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Theme& theme = themeOf(this);
    const QColor success(theme.status.success);
    for (std::size_t i = 0; i < photos_.size(); ++i) {
      const QRectF tile = tileRect(i);
      if (!tile.intersects(QRectF(event->rect()))) continue;
      QPainterPath clip;
      clip.addRoundedRect(tile, kThumbRadius, kThumbRadius);
      painter.save();
      painter.setClipPath(clip);
      if (dragged_.count(photos_[i])) painter.setOpacity(0.35);
      const QImage image = imageFor(photos_[i]);
      if (image.isNull()) {
        painter.fillRect(tile, QColor(theme.scheme.surfaceContainerHighest));
      } else {
        // Cover the square, cropping the long side.
        const double scale = std::max(tile.width() / image.width(), tile.height() / image.height());
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        painter.drawImage(QRectF(tile.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
      }
      if (i < marked_.size() && marked_[i]) {
        QColor overlay = success;
        overlay.setAlphaF(0.28);
        painter.fillRect(tile, overlay);
        painter.setClipping(false);
        painter.setPen(QPen(success, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(1.25, 1.25, -1.25, -1.25), kThumbRadius, kThumbRadius);
      }
      painter.restore();
    }
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    forgetHover();
    clampOffset();
  }

  void leaveEvent(QEvent* event) override {
    forgetHover();
    QWidget::leaveEvent(event);
  }
  void hideEvent(QHideEvent* event) override {
    forgetHover();
    QWidget::hideEvent(event);
  }

  void mousePressEvent(QMouseEvent* event) override {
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
        if (scrolling_ || dragStarted_ || !pressed_) return;
        dragStarted_ = true;
        panel_.beginDrag(this, std::nullopt, photos_[*pressed_], lastGlobal_);
      });
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() == Qt::NoButton) return hoverAt(event->position());
    if (!(event->buttons() & Qt::LeftButton)) return;
    lastGlobal_ = event->globalPosition().toPoint();
    if (dragStarted_) return panel_.moveDrag(lastGlobal_);
    const QPointF moved = event->position() - pressPos_;
    const bool sideways = std::abs(moved.x()) > std::abs(moved.y());
    if (scrolling_ || (!open_ && sideways && std::abs(moved.x()) >= QApplication::startDragDistance())) {
      // A sideways movement in a closed strip scrolls the row.
      scrolling_ = true;
      hold_.reset();
      offset_ = pressOffset_ - moved.x();
      clampOffset();
      update();
      return;
    }
    if (!pressed_ || moved.manhattanLength() < QApplication::startDragDistance()) return;
    if (!open_ && sideways) return;
    dragStarted_ = true;
    const std::string photo = photos_[*pressed_];
    panel_.beginDrag(this, std::nullopt, photo, event->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return event->ignore();
    hold_.reset();
    if (dragStarted_) {
      dragStarted_ = false;
      return panel_.releaseDrag(event->globalPosition().toPoint());
    }
    if (scrolling_) return;
    if (pressed_) return panel_.stripPressed(page, photos_[*pressed_], event->modifiers());
    panel_.openPage(page);
  }
  void wheelEvent(QWheelEvent* event) override {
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

 private:
  std::optional<QString> previewPath(const std::string& photo) const {
    const std::optional<std::string> path = hoverImage(panel_.editor_.state(), photo);
    return path ? std::optional<QString>(qs(*path)) : std::nullopt;
  }
  void hoverAt(QPointF pos) {
    const std::optional<std::size_t> at = photoAt(pos);
    const std::optional<std::string> photo = at ? std::optional<std::string>(photos_[*at]) : std::nullopt;
    if (photo == hoverPhoto_) return;
    hoverPhoto_ = photo;
    if (!photo) return hover_->hide();
    const std::optional<QString> path = previewPath(*photo);
    hover_->update(!panel_.editor_.state().dragging, path);
    hover_->enter(tileRect(*at).toAlignedRect(), path);
  }
  void forgetHover() {
    hoverPhoto_.reset();
    if (hover_) hover_->hide();
  }
  QImage imageFor(const std::string& photo) { return stripImage(panel_.thumbPath(photo), this); }
  void clampOffset() {
    if (open_ || photos_.empty()) {
      offset_ = 0;
      return;
    }
    const QRectF last = tileRect(photos_.size() - 1);
    const double total = last.right() + offset_;
    offset_ = std::clamp(offset_, 0.0, std::max(0.0, total - width()));
  }

  PagesPanel& panel_;
  HoverPreview* hover_ = nullptr;
  std::optional<std::string> hoverPhoto_;
  PhotoIds photos_;
  std::vector<bool> marked_;
  PhotoIdSet dragged_;
  bool open_ = false;
  ViewSize size_ = ViewSize::small;
  double offset_ = 0;
  double pressOffset_ = 0;
  QPointF pressPos_;
  QPoint pressGlobal_;
  QPoint lastGlobal_;
  std::optional<std::size_t> pressed_;
  std::unique_ptr<kit::Timer> hold_;
  bool scrolling_ = false;
  bool dragStarted_ = false;
};

// The page's folder as the gallery draws it, with up to three of its photos as cards.
class FolderIconView : public QWidget {
 public:
  FolderIconView(PagesPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    setFixedSize(kFolderIcon, static_cast<int>(std::ceil(0.8 * kFolderIcon)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setPhotos(const PhotoIds& photos) {
    PhotoIds first(photos.begin(), photos.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(photos.size(), 3)));
    if (first == first_) return;
    first_ = std::move(first);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    std::vector<QImage> cards;
    for (const std::string& photo : first_) cards.push_back(stripImage(panel_.thumbPath(photo), this));
    QPainter painter(this);
    paintFolderIcon(painter, QPointF(0, 0), kFolderIcon, cards, themeOf(this));
  }

 private:
  PagesPanel& panel_;
  PhotoIds first_;
};

enum class CardHover { none, accepted, full };

// One page: header (the open press area and reorder handle), status chip, strip toggle, menu
// button, and the strip below.
class PageCardWidget : public QWidget {
 public:
  PageCardWidget(PagesPanel& panel, QWidget* list) : QWidget(list), panel_(panel) {
    const Theme& theme = themeOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header_ = header;
    header->setContentsMargins(0, 0, 8, 0);
    header->setSpacing(4);
    press_ = new PressArea(this);
    press_->setCursor(Qt::PointingHandCursor);
    auto* pressRow = new QHBoxLayout(press_);
    pressRow->setContentsMargins(12, 10, 4, 10);
    pressRow->setSpacing(12);
    folder_ = new FolderIconView(panel_, press_);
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
    QObject::connect(toggle_, &QToolButton::clicked, this, [this] { panel_.toggleStrip(view_.index); });
    header->addWidget(toggle_, 0, Qt::AlignVCenter);
    menu_ = iconButton();
    menu_->setIcon(mutedIcon(QStringLiteral("more_vert")));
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
    press_->onMove = [this](QMouseEvent* event) {
      if (!(event->buttons() & Qt::LeftButton)) return;
      if (reordering_) return panel_.moveDrag(event->globalPosition().toPoint());
      if (!view_.enabled) return;
      if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
      reordering_ = true;
      panel_.beginDrag(press_, view_.index, {}, event->globalPosition().toPoint());
    };
    press_->onRelease = [this](QMouseEvent* event) {
      if (reordering_) {
        reordering_ = false;
        return panel_.releaseDrag(event->globalPosition().toPoint());
      }
      panel_.openPage(view_.index);
    };
    kit::setAccessibleControl(press_, [this] { return cardAccessible(view_, count_->text()); },
                              [this](const QString& action) {
                                if (action == QAccessibleActionInterface::showMenuAction()) return menu_->click();
                                panel_.openPage(view_.index);
                              });
  }

  const PageCardView& view() const { return view_; }
  StripWidget* strip() const { return strip_; }
  QToolButton* menu() const { return menu_; }
  bool shows(const PageCardView& view, ViewSize size) const { return bound_ && size == size_ && view == view_; }
  // The header's height as its controls now show, not as the layout last cached it.
  int headerHeight() const {
    header_->invalidate();
    return header_->sizeHint().height();
  }

  // The controls Tab stops at, in order.
  std::vector<QWidget*> focusables() const {
    std::vector<QWidget*> stops;
    for (QWidget* button : {static_cast<QWidget*>(toggle_), static_cast<QWidget*>(menu_)}) {
      if (button->isVisibleTo(this) && button->isEnabled()) stops.push_back(button);
    }
    return stops;
  }

  // Back to the pool: nothing names it until it shows a page again.
  void unbind() {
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

  void setView(const PageCardView& view, ViewSize size) {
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
    stripBox_->setContentsMargins(kStripMargin, 0, kStripMargin, view.photos.empty() ? 0 : kStripMargin);
    strip_->setPhotos(view.photos, view.marked, view.stripOpen, size);
    folder_->setPhotos(view.photos);
    showCount();
    if (restyled) update();
  }

  void setHover(CardHover hover) {
    if (hover_ == hover) return;
    hover_ = hover;
    showCount();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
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

 private:
  QToolButton* iconButton() {
    auto* button = new QToolButton(this);
    button->installEventFilter(&panel_);
    button->setFixedSize(kButton, kButton);
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    return button;
  }
  void showCount() {
    if (hover_ == CardHover::full) {
      count_->setText(qs(fullText(view_.max)));
      setTone(count_, true);
    } else {
      count_->setText(qs(view_.countText));
      setTone(count_, false);
    }
  }

  PagesPanel& panel_;
  PageCardView view_;
  ViewSize size_ = ViewSize::small;
  bool bound_ = false;
  CardHover hover_ = CardHover::none;
  QHBoxLayout* header_ = nullptr;
  PressArea* press_ = nullptr;
  FolderIconView* folder_ = nullptr;
  kit::ElidedLabel* title_ = nullptr;
  QWidget* check_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* chip_ = nullptr;
  QToolButton* toggle_ = nullptr;
  QToolButton* menu_ = nullptr;
  StripWidget* strip_ = nullptr;
  QVBoxLayout* stripBox_ = nullptr;
  QPoint pressAt_;
  bool reordering_ = false;
};

// The card being dragged, drawn lifted over the list: a picture of it grown to 102 % about its
// centre with a soft shadow below, both rising from nothing as the lift eases out. It floats on
// the panel, whose padding leaves the growth room, and takes no pointer input.
class LiftedCard : public QWidget {
 public:
  static constexpr double kGrowth = 0.02;
  static constexpr int kRoom = 14;
  static constexpr std::chrono::milliseconds kLift{180};

  LiftedCard(PageCardWidget* card, PagesPanel& panel)
      : QWidget(&panel), card_(card), panel_(panel), picture_(card->grab()) {
    setObjectName(QStringLiteral("page-lifted"));
    // The grown card's shape in soft black, drawn below it.
    const QSize room = card->size() + QSize(2 * kRoom, 2 * kRoom);
    QImage shape(room, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
      QPainter painter(&shape);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0, 0, 0, 70));
      const QRectF at(kRoom, kRoom, card->width(), card->height());
      QRectF grown(0, 0, at.width() * (1 + kGrowth), at.height() * (1 + kGrowth));
      grown.moveCenter(at.center());
      painter.drawRoundedRect(grown, kItemRadius, kItemRadius);
    }
    shadow_ = kit::gaussianBlur(shape, 5);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lift = new QVariantAnimation(this);
    lift->setStartValue(0.0);
    lift->setEndValue(1.0);
    lift->setEasingCurve(QEasingCurve::OutCubic);
    lift->setDuration(kit::scaledMs(kLift));
    connect(lift, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      progress_ = value.toDouble();
      update();
    });
    place();
    show();
    raise();
    if (lift->duration() == 0) {
      progress_ = 1;
      delete lift;
    } else {
      lift->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }

  double scale() const { return 1 + kGrowth * progress_; }

  // Follows the card as the list scrolls under it.
  void place() {
    if (!card_) return;
    const QRect card(card_->mapTo(&panel_, QPoint(0, 0)), card_->size());
    setGeometry(card.adjusted(-kRoom, -kRoom, kRoom, kRoom));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!card_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Nothing outside the list shows, above or below it.
    const QRect list = panel_.listViewport().translated(-pos());
    painter.setClipRect(QRect(0, list.top(), width(), list.height()));
    const QRectF card(kRoom, kRoom, card_->width(), card_->height());
    QRectF grown(0, 0, card.width() * scale(), card.height() * scale());
    grown.moveCenter(card.center());
    painter.save();
    painter.setOpacity(progress_);
    painter.drawImage(QPointF(0, 4 * progress_), shadow_);
    painter.restore();
    QPainterPath outline;
    const double radius = kItemRadius * scale();
    outline.addRoundedRect(grown, radius, radius);
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.drawPixmap(grown, picture_, QRectF(QPointF(0, 0), QSizeF(picture_.size())));
  }

 private:
  QPointer<PageCardWidget> card_;
  PagesPanel& panel_;
  QPixmap picture_;
  QImage shadow_;
  double progress_ = 0;
};

// The page list: as tall as every card, with widgets only for the cards in sight. A screen
// reader meets the cards out of sight as the list's items; the ones in sight are widgets.
class CardList : public QWidget, public kit::AccessibleItems {
 public:
  explicit CardList(PagesPanel& panel) : panel_(panel) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    kit::installAccessibleItems(this);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return panel_.listHeight(width); }
  QSize sizeHint() const override { return {200, panel_.listHeight(width() > 0 ? width() : 200)}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

  int accessibleItemCount() const override {
    return static_cast<int>(panel_.view_.cards.size() - panel_.cards_.size());
  }
  QString accessibleItemKey(int index) const override { return QStringLiteral("page-%1").arg(pageOf(index)); }
  int accessibleItemIndex(const QString& key) const override {
    bool number = false;
    const std::int64_t page = key.startsWith(QStringLiteral("page-")) ? key.mid(5).toLongLong(&number) : -1;
    if (!number || page < 0 || static_cast<std::size_t>(page) >= panel_.view_.cards.size()) return -1;
    std::int64_t before = 0;
    for (const PageCardWidget* card : panel_.cards_) {
      if (card->view().index == page) return -1;
      if (card->view().index < page) ++before;
    }
    return static_cast<int>(page - before);
  }
  kit::AccessibleItem accessibleItem(int index) const override {
    const auto page = static_cast<std::size_t>(pageOf(index));
    const PageCardView& card = panel_.view_.cards.at(page);
    kit::AccessibleItem item = cardAccessible(card, qs(card.countText));
    if (page < panel_.cardTops_.size()) item.rect = QRect(0, panel_.cardTops_[page], width(), panel_.cardHeights_[page]);
    return item;
  }
  // Only the cards out of sight are items, so none is under a point in sight.
  int accessibleItemAt(QPoint) const override { return -1; }
  int accessibleCurrentItem() const override { return -1; }
  void doAccessibleItemAction(int index, const QString& action) override {
    const std::int64_t page = pageOf(index);
    if (action != QAccessibleActionInterface::showMenuAction()) return panel_.openPage(page);
    if (PageCardWidget* card = panel_.bringIntoSight(page)) card->menu()->click();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    panel_.layoutCards();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    panel_.watchScroller();
    // Shown in a window of its own styles, the header may measure anew.
    panel_.measureHeaders();
    panel_.layoutCards();
  }
  bool focusNextPrevChild(bool next) override {
    return panel_.moveFocusAcrossCards(next) || QWidget::focusNextPrevChild(next);
  }

 private:
  // The page of the index-th card out of sight.
  std::int64_t pageOf(int index) const {
    std::int64_t page = index;
    for (const PageCardWidget* card : panel_.cards_) {
      if (card->view().index <= page) ++page;
    }
    return page;
  }

  PagesPanel& panel_;
};

}  // namespace pages_detail

using pages_detail::CardHover;
using pages_detail::CardList;
using pages_detail::PageCardWidget;
using pages_detail::PanelRow;

PagesPanel::PagesPanel(FinishEditorController& editor, QWidget* screen, QWidget* parent)
    : QWidget(parent), editor_(editor), screen_(screen ? screen : this) {
  initPanelIcons();
  setObjectName(QStringLiteral("pages-panel"));
  const Theme& theme = themeOf(this);
  auto* column = new QVBoxLayout(this);
  column_ = column;
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(kItemGap);
  allRow_ = new PanelRow(*this, QStringLiteral("page-all"), QStringLiteral("photo_library_outlined"),
                         liveColour(&ColorScheme::primary), QStringLiteral("All photos"), QStringLiteral("all-count"));
  allRow_->press()->onRelease = [this](QMouseEvent*) {
    editor_.update([](FinishEditorState& state) { state.goTop(); });
  };
  column->addWidget(allRow_);
  binRow_ = new PanelRow(*this, QStringLiteral("page-bin"), QStringLiteral("delete_outline"),
                         liveColour(&ColorScheme::onSurfaceVariant), QStringLiteral("Rejected"), QStringLiteral("bin-count"));
  binRow_->press()->onRelease = [this](QMouseEvent*) {
    editor_.update([](FinishEditorState& state) { state.setBin(true); });
  };
  column->addWidget(binRow_);
  empty_ = styledLabel(qs(std::string(kNoPagesText)), theme.text.bodyMedium, this);
  empty_->setObjectName(QStringLiteral("pages-empty"));
  empty_->setTextFormat(Qt::PlainText);
  empty_->setWordWrap(true);
  // 16 px above and below, the column's gap included.
  empty_->setStyleSheet(QStringLiteral("QLabel#pages-empty { margin: 0px; padding: %1px 0px; }").arg(kPadding - kItemGap));
  column->addWidget(empty_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("pages-list"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new CardList(*this);
  list_->setObjectName(QStringLiteral("pages-list-content"));
  list_->setAttribute(Qt::WA_StyledBackground);
  list_->setStyleSheet(QStringLiteral("#pages-list-content { background: transparent; }"));
  scroll_->setWidget(list_);
  // A card that is never shown, to measure the header on.
  sample_ = new PageCardWidget(*this, list_);
  sample_->hide();
  measureHeaders();
  scroll_->setStyleSheet(QStringLiteral("QScrollArea#pages-list, QScrollArea#pages-list > QWidget > QWidget "
                                        "{ background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (lifted_) lifted_->place();
  });

  column->addSpacing(8 - kItemGap);
  outputNote_ = styledLabel(qs(std::string(kOutputMissingText)), theme.text.bodySmall, this);
  outputNote_->setObjectName(QStringLiteral("output-missing-note"));
  outputNote_->setTextFormat(Qt::PlainText);
  outputNote_->setWordWrap(true);
  setTone(outputNote_, true);
  column->addWidget(outputNote_);

  session_ = &EditorDragSession::of(editor_);
  session_->addTarget(this, this);
  connect(session_, &EditorDragSession::ended, this, &PagesPanel::dragEnded);

  autoScrollTimer_ = editor_.clock().makeTimer();
  connect(&editor_, &FinishEditorController::changed, this, &PagesPanel::refresh);
  refresh();
}

PagesPanel::~PagesPanel() {
  if (session_) session_->removeTarget(this);
  autoScrollTimer_.reset();
}

void PagesPanel::setWide(bool wide) {
  if (wide_ == wide) return;
  wide_ = wide;
  setAutoScroll(0);
  placeCards();
}

void PagesPanel::setBinRowShown(bool shown) {
  binRowShown_ = shown;
  binRow_->setVisible(shown);
}

void PagesPanel::placeCards() {
  // Beside the gallery the list scrolls by itself; below it the whole editor scrolls, so the
  // cards sit in the panel at their natural height and only when there are pages.
  const int at = column_->indexOf(wide_ ? static_cast<QWidget*>(list_) : static_cast<QWidget*>(scroll_));
  if (wide_ && scroll_->widget() != list_) {
    column_->removeWidget(list_);
    scroll_->setWidget(list_);
  } else if (!wide_ && scroll_->widget() == list_) {
    scroll_->takeWidget();
    column_->insertWidget(at, list_);
  }
  scroll_->setVisible(wide_);
  list_->setVisible(wide_ || !view_.cards.empty());
  watchScroller();
}

void PagesPanel::measureHeaders() {
  // Its fonts come with the style sheets of the window it is in.
  sample_->ensurePolished();
  PageCardView view;
  view.title = "Page";
  view.countText = photoCountText(1);
  view.canToggleStrip = true;
  for (const bool status : {false, true}) {
    view.status = status ? std::optional<std::string>("Empty") : std::nullopt;
    sample_->setView(view, stripSize_);
    headerHeight_[status] = sample_->headerHeight();
  }
  sample_->unbind();
}

int PagesPanel::cardHeight(const PageCardView& card, int width) const {
  const int header = headerHeight_[card.status ? 1 : 0];
  if (card.photos.empty()) return header;
  return header + stripHeight(width - 2 * kStripMargin, card.photos.size(), card.stripOpen, stripSize_) + kStripMargin;
}

int PagesPanel::listHeight(int width) const {
  if (width == listWidth_ && cardTops_.size() == view_.cards.size()) {
    return cardTops_.empty() ? 0 : cardTops_.back() + cardHeights_.back();
  }
  int height = 0;
  for (const PageCardView& card : view_.cards) height += cardHeight(card, width) + kItemGap;
  return view_.cards.empty() ? 0 : height - kItemGap;
}

void PagesPanel::layoutCards() {
  const int before = cardTops_.empty() ? 0 : cardTops_.back() + cardHeights_.back();
  listWidth_ = list_->width();
  const std::size_t count = view_.cards.size();
  cardTops_.resize(count);
  cardHeights_.resize(count);
  int top = 0;
  for (std::size_t i = 0; i < count; ++i) {
    cardTops_[i] = top;
    cardHeights_[i] = cardHeight(view_.cards[i], listWidth_);
    top += cardHeights_[i] + kItemGap;
  }
  if (listHeight(listWidth_) != before) {
    list_->updateGeometry();
    // The list's own scroll area sizes it from its height for width only when asked again.
    if (scroll_->widget() == list_) QCoreApplication::postEvent(scroll_, new QEvent(QEvent::LayoutRequest));
  }
  showCardsInSight();
}

pages_detail::PageCardWidget* PagesPanel::cardWidget(std::int64_t page) const {
  const auto found = std::lower_bound(cards_.begin(), cards_.end(), page,
                                      [](const PageCardWidget* card, std::int64_t at) { return card->view().index < at; });
  return found != cards_.end() && (*found)->view().index == page ? *found : nullptr;
}

void PagesPanel::showCardsInSight() {
  const std::size_t count = view_.cards.size();
  if (cardTops_.size() != count) return;  // laid out once the list has its width
  std::vector<bool> wanted(count, false);
  if (list_->isVisible()) {
    const QRect sight = inSight(list_);
    if (!sight.isEmpty()) {
      auto i = static_cast<std::size_t>(std::upper_bound(cardTops_.begin(), cardTops_.end(), sight.top()) - cardTops_.begin());
      if (i > 0) --i;
      for (; i < count && cardTops_[i] <= sight.bottom(); ++i) {
        if (cardTops_[i] + cardHeights_[i] > sight.top()) wanted[i] = true;
      }
    }
  } else {
    // Hidden, the list keeps what it showed until it is in sight again.
    for (const PageCardWidget* card : cards_) {
      if (static_cast<std::size_t>(card->view().index) < count) wanted[static_cast<std::size_t>(card->view().index)] = true;
    }
  }
  if (pinned_ && *pinned_ >= 0 && static_cast<std::size_t>(*pinned_) < count) wanted[static_cast<std::size_t>(*pinned_)] = true;
  // The card holding the keyboard focus keeps it while it scrolls away.
  QWidget* focus = QApplication::focusWidget();
  for (const PageCardWidget* card : cards_) {
    const auto at = static_cast<std::size_t>(card->view().index);
    if (focus && at < count && card->isAncestorOf(focus)) wanted[at] = true;
  }

  std::vector<PageCardWidget*> shown;
  std::vector<PageCardWidget*> kept;
  for (PageCardWidget* card : cards_) {
    const auto at = static_cast<std::size_t>(card->view().index);
    if (at < count && wanted[at]) {
      kept.push_back(card);
      continue;
    }
    card->hide();
    card->unbind();
    spare_.push_back(card);
  }
  bool changed = kept.size() != cards_.size();
  bool remeasured = false;
  auto next = kept.begin();
  for (std::size_t i = 0; i < count; ++i) {
    if (!wanted[i]) continue;
    PageCardWidget* card = nullptr;
    if (next != kept.end() && static_cast<std::size_t>((*next)->view().index) == i) {
      card = *next++;
    } else if (!spare_.empty()) {
      card = spare_.back();
      spare_.pop_back();
      changed = true;
    } else {
      card = new PageCardWidget(*this, list_);
      changed = true;
    }
    const PageCardView& view = view_.cards[i];
    const bool rebound = !card->shows(view, stripSize_);
    if (rebound) card->setView(view, stripSize_);
    card->setHover(hoverPage_ == view.index ? hoverKind_ : CardHover::none);
    card->strip()->setDragged(draggedPhotos_);
    card->setGeometry(0, cardTops_[i], listWidth_, cardHeights_[i]);
    if (card->isHidden()) card->show();
    shown.push_back(card);
    // A header shown taller or shorter than measured (a font changed) corrects every place.
    int& header = headerHeight_[view.status ? 1 : 0];
    if (rebound && card->headerHeight() != header) {
      header = card->headerHeight();
      remeasured = true;
    }
  }
  cards_ = std::move(shown);
  if (changed) kit::accessibleItemsChanged(list_);
  if (remeasured) layoutCards();
}

void PagesPanel::watchScroller() {
  QAbstractScrollArea* area = nullptr;
  for (QWidget* up = list_->parentWidget(); up && !area; up = up->parentWidget()) {
    area = qobject_cast<QAbstractScrollArea*>(up);
  }
  if (area == scroller_) return;
  if (scroller_) scroller_->viewport()->removeEventFilter(this);
  disconnect(scrolled_);
  scroller_ = area;
  if (!area) return;
  area->viewport()->installEventFilter(this);
  scrolled_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &PagesPanel::showCardsInSight);
}

bool PagesPanel::eventFilter(QObject* watched, QEvent* event) {
  if (scroller_ && watched == scroller_->viewport() && event->type() == QEvent::Resize) {
    QTimer::singleShot(0, this, &PagesPanel::showCardsInSight);
  }
  // Tab moves between the cards come through moveFocusAcrossCards; one that arrives on a card
  // from elsewhere lands wherever the pool's widgets sit in the focus chain, so it is taken on
  // to the first card in sight (the last for Shift+Tab).
  if (event->type() == QEvent::FocusIn && !movingFocus_) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
      // After the focus change is through, and only if nothing moved the focus on since.
      QMetaObject::invokeMethod(
          this,
          [this, reason, arrived = QPointer<QObject>(watched)] {
            if (arrived && QApplication::focusWidget() == arrived) enterCards(reason);
          },
          Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PagesPanel::focusCardControl(QWidget* control, Qt::FocusReason reason) {
  movingFocus_ = true;
  control->setFocus(reason);
  movingFocus_ = false;
}

void PagesPanel::enterCards(Qt::FocusReason reason) {
  if (!list_->isAncestorOf(QApplication::focusWidget())) return;
  const QRect sight = inSight(list_);
  std::vector<QWidget*> stops;
  for (const PageCardWidget* card : cards_) {
    if (!card->geometry().intersects(sight)) continue;
    const std::vector<QWidget*> own = card->focusables();
    stops.insert(stops.end(), own.begin(), own.end());
  }
  if (stops.empty()) return;
  QWidget* to = reason == Qt::TabFocusReason ? stops.front() : stops.back();
  if (to != QApplication::focusWidget()) focusCardControl(to, reason);
}

pages_detail::PageCardWidget* PagesPanel::bringIntoSight(std::int64_t page) {
  if (page < 0 || static_cast<std::size_t>(page) >= cardTops_.size()) return nullptr;
  auto* area = qobject_cast<QScrollArea*>(scroller_.data());
  const auto at = static_cast<std::size_t>(page);
  if (area && area->widget()) {
    const QPoint top = list_->mapTo(area->widget(), QPoint(0, cardTops_[at]));
    const int half = cardHeights_[at] / 2;
    area->ensureVisible(top.x(), top.y() + half, 0, half + 1);
  }
  showCardsInSight();
  return cardWidget(page);
}

bool PagesPanel::moveFocusAcrossCards(bool next) {
  QWidget* focus = QApplication::focusWidget();
  const auto holder = std::find_if(cards_.begin(), cards_.end(), [focus](const PageCardWidget* card) {
    return focus && card->isAncestorOf(focus);
  });
  if (holder == cards_.end()) return false;
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  const std::vector<QWidget*> own = (*holder)->focusables();
  const auto at = std::find(own.begin(), own.end(), focus);
  if (at == own.end()) return false;
  if (next ? at + 1 != own.end() : at != own.begin()) {
    focusCardControl(next ? *(at + 1) : *(at - 1), reason);
    return true;
  }
  const std::int64_t step = next ? 1 : -1;
  const auto count = static_cast<std::int64_t>(view_.cards.size());
  for (std::int64_t page = (*holder)->view().index + step; page >= 0 && page < count; page += step) {
    const PageCardView& card = view_.cards[static_cast<std::size_t>(page)];
    if (!card.canToggleStrip && !card.enabled) continue;
    PageCardWidget* to = bringIntoSight(page);
    if (!to) return false;
    const std::vector<QWidget*> theirs = to->focusables();
    if (theirs.empty()) continue;
    focusCardControl(next ? theirs.front() : theirs.back(), reason);
    return true;
  }
  // Past the last card (or before the first) the focus leaves the list for what follows it.
  QWidget* to = next ? list_->nextInFocusChain() : list_->previousInFocusChain();
  while (to && to != list_) {
    const bool ours = list_->isAncestorOf(to);
    if (!ours && to->isVisible() && to->isEnabled() && (to->focusPolicy() & Qt::TabFocus)) {
      to->setFocus(reason);
      return true;
    }
    to = next ? to->nextInFocusChain() : to->previousInFocusChain();
  }
  return false;
}

QRect PagesPanel::listViewport() const {
  const QWidget* shown = wide_ ? scroll_->viewport() : list_;
  return {shown->mapTo(this, QPoint(0, 0)), shown->size()};
}

void PagesPanel::refresh() {
  if (editor_.disposed()) return;
  const FinishEditorState& state = editor_.state();
  const DraftReport* report = editor_.state().report();
  if (!report) {
    view_ = {};
  } else {
    view_ = panelView(state, *report);
  }
  stripSize_ = FinishEditorState::stripSize;
  allRow_->setView(QStringLiteral("%1 not on a page").arg(view_.notOnPage), view_.allPhotosHighlighted);
  binRow_->setView(QStringLiteral("%1 rejected").arg(view_.binCount), view_.binHighlighted);
  empty_->setVisible(view_.noPages);
  outputNote_->setVisible(view_.outputMissing);

  const std::size_t count = view_.cards.size();
  // Every card's height for the list's places; the widgets only for the cards in sight.
  layoutCards();
  placeCards();
  for (PageCardWidget* card : cards_) card->strip()->refreshHover();

  // A page that shrank below the toggle's minimum closes its strip after this frame.
  const bool stale = std::any_of(state.stripPages.begin(), state.stripPages.end(), [&](std::int64_t page) {
    return page < 0 || static_cast<std::size_t>(page) >= count ||
           view_.cards[static_cast<std::size_t>(page)].photos.size() < kOpenStripMinimum;
  });
  if (stale && !pruneQueued_) {
    pruneQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      pruneQueued_ = false;
      if (editor_.disposed()) return;
      if (!pruneStrips(editor_.state())) return;
      editor_.update([](FinishEditorState&) {});
    });
  }
}

QString PagesPanel::thumbPath(const std::string& photo) const {
  const auto& thumbs = editor_.state().thumbs;
  const auto found = thumbs.find(photo);
  return found == thumbs.end() ? QString() : QString::fromStdString(found->second);
}

void PagesPanel::openPage(std::int64_t page) {
  editor_.update([page](FinishEditorState& state) { state.openFolder(page); });
}

void PagesPanel::toggleStrip(std::int64_t page) {
  editor_.update([page](FinishEditorState& state) { pages::toggleStrip(state, page); });
}

void PagesPanel::stripPressed(std::int64_t page, const std::string& photo, Qt::KeyboardModifiers modifiers) {
  emit galleryFocusRequested();
  const KeyModifiers keys = modifiersOf(modifiers);
  const StripClick click =
      editor_.update([&](FinishEditorState& state) { return clickStripPhoto(state, page, photo, keys); });
  if (!click.ensureVisible) return;
  const qint64 index = *click.ensureVisible;
  QPointer<PagesPanel> self(this);
  QTimer::singleShot(0, this, [self, index] {
    if (self && self->isVisible()) emit self->ensureVisibleRequested(index);
  });
}

std::optional<PagesPanel::Target> PagesPanel::targetAt(QPoint pos) const {
  const QRect viewport = listViewport();
  if (wide_ && editor_.state().dragging && scroll_->verticalScrollBar()->maximum() > 0) {
    if (viewport.contains(pos)) {
      if (pos.y() < viewport.top() + kEdgeZone) return Target{DropTarget::edge, -1};
      if (pos.y() >= viewport.bottom() + 1 - kEdgeZone) return Target{DropTarget::edge, 1};
    }
  }
  if (allRow_->isVisible() && allRow_->geometry().contains(pos)) return Target{DropTarget::allPhotos, 0};
  if (binRow_->isVisible() && binRow_->geometry().contains(pos)) return Target{DropTarget::bin, 0};
  if (!list_->isVisible() || !viewport.contains(pos)) return std::nullopt;
  const QPoint at = list_->mapFrom(this, pos);
  if (at.x() < 0 || at.x() >= list_->width()) return std::nullopt;
  const auto below = std::upper_bound(cardTops_.begin(), cardTops_.end(), at.y());
  if (below == cardTops_.begin()) return std::nullopt;
  const auto page = static_cast<std::size_t>(below - cardTops_.begin() - 1);
  if (at.y() >= cardTops_[page] + cardHeights_[page]) return std::nullopt;  // the gap between cards
  return Target{DropTarget::page, static_cast<std::int64_t>(page)};
}

void PagesPanel::markHover(const std::optional<Target>& target, const EditorDragPayload* drag) {
  const FinishEditorState& state = editor_.state();
  const DraftReport* report = editor_.state().report();
  const auto on = [&](DropTarget kind, std::int64_t page) {
    return drag && report && target && target->target == kind && target->page == page &&
           accepts(state, *report, kind, page, *drag);
  };
  allRow_->setHover(on(DropTarget::allPhotos, 0));
  binRow_->setHover(on(DropTarget::bin, 0));
  hoverPage_.reset();
  hoverKind_ = CardHover::none;
  if (drag && report && target && target->target == DropTarget::page) {
    const std::int64_t page = target->page;
    if (on(DropTarget::page, page)) {
      hoverKind_ = CardHover::accepted;
    } else if (refusedAsFull(state, *report, page, *drag)) {
      hoverKind_ = CardHover::full;
    }
    if (hoverKind_ != CardHover::none) hoverPage_ = page;
  }
  for (PageCardWidget* card : cards_) card->setHover(hoverPage_ == card->view().index ? hoverKind_ : CardHover::none);
}

bool PagesPanel::dragHover(QPoint pos, const EditorDragPayload& drag) {
  const std::optional<Target> target = targetAt(pos);
  hovered_ = target;
  markHover(target, &drag);
  if (target && target->target == DropTarget::edge) {
    setAutoScroll(static_cast<double>(target->page));
    return true;
  }
  setAutoScroll(0);
  const DraftReport* report = editor_.state().report();
  return target && report && accepts(editor_.state(), *report, target->target, target->page, drag);
}

void PagesPanel::editorDragLeave() {
  // The place is kept: a release leaves before it drops.
  markHover(std::nullopt, nullptr);
  setAutoScroll(0);
}

void PagesPanel::dragLeave() {
  hovered_.reset();
  editorDragLeave();
}

bool PagesPanel::dropAt(QPoint pos, const EditorDragPayload& drag) {
  const std::optional<Target> target = hovered_ ? hovered_ : targetAt(pos);
  dragLeave();
  if (!target) return false;
  const DraftReport* report = editor_.state().report();
  if (!report) return false;
  return editor_.update([&](FinishEditorState& state) { return drop(state, *report, target->target, target->page, drag); });
}

void PagesPanel::cancelDrag() {
  if (session_) session_->cancel();
}

void PagesPanel::dragEnded() {
  setAutoScroll(0);
  delete lifted_.data();
  pinned_.reset();
  draggedPhotos_.clear();
  for (PageCardWidget* card : cards_) card->strip()->setDragged({});
  showCardsInSight();
}

QPixmap PagesPanel::photosGhost(const PhotoIds& photos) const {
  // The strips' own pictures: the ones in sight are decoded already.
  std::vector<QImage> firstTwo;
  for (std::size_t i = 0; i < std::min<std::size_t>(photos.size(), 2); ++i) {
    const QString path = thumbPath(photos[i]);
    firstTwo.push_back(path.isEmpty() ? QImage() : stripCache().cached(path, kThumbDecodeWidth));
  }
  return photoGhost(firstTwo, static_cast<int>(photos.size()), themeOf(this));
}

void PagesPanel::beginDrag(QWidget* source, std::optional<std::int64_t> page, const std::string& pressedPhoto,
                           QPoint globalPos) {
  if (!session_ || session_->active() || !editor_.state().draft()) return;  // one drag at a time
  if (page) {
    const QPixmap ghost = pageGhost(qs(editor_.state().draft()->titleOf(*page)), themeOf(this));
    pinned_ = page;
    if (!session_->start(DragPage{*page}, source, ghost, kPageGhostOffset, globalPos)) {
      pinned_.reset();
      return;
    }
    delete lifted_.data();
    if (PageCardWidget* card = cardWidget(*page)) lifted_ = new pages_detail::LiftedCard(card, *this);
    return;
  }
  const std::optional<std::int64_t> from = static_cast<pages_detail::StripWidget*>(source)->page;
  // The strip the drag starts from keeps its widget, which holds the pointer, till it ends.
  pinned_ = from;
  PhotoIds photos;
  editor_.update([&](FinishEditorState& state) {
    photos = stripDragPhotos(state, pressedPhoto);
    prepareStripDrag(state, pressedPhoto);
  });
  const QPixmap ghost = photosGhost(photos);
  const PhotoIdSet carried(photos.begin(), photos.end());
  if (!session_->start(DragPhotos{std::move(photos), from}, source, ghost, kPhotoGhostOffset, globalPos)) {
    pinned_.reset();
    return;
  }
  draggedPhotos_ = carried;
  for (PageCardWidget* card : cards_) card->strip()->setDragged(carried);
}

void PagesPanel::moveDrag(QPoint globalPos) {
  if (session_) session_->move(globalPos);
}

void PagesPanel::releaseDrag(QPoint globalPos) {
  if (session_) session_->release(globalPos);
}

void PagesPanel::setAutoScroll(double speed) {
  autoScrollSpeed_ = speed;
  if (speed == 0) {
    autoScrollTimer_->stop();
    return;
  }
  if (autoScrollTimer_->isActive()) return;
  autoScrollTimer_->start(std::chrono::milliseconds(kAutoScrollTickMs), [this] {
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(static_cast<int>(autoScrollStep(bar->value(), autoScrollSpeed_, bar->maximum())));
  }, true);
}

int PagesPanel::pageListOffset() const { return scroll_->verticalScrollBar()->value(); }

QWidget* PagesPanel::liftedCard() const { return lifted_; }

double PagesPanel::liftedScale() const { return lifted_ ? lifted_->scale() : 1.0; }

QString PagesPanel::keyAt(QPoint pos) const {
  for (PageCardWidget* card : cards_) {
    pages_detail::StripWidget* strip = card->strip();
    if (!strip->isVisible()) continue;
    const QPoint local = strip->mapFrom(this, pos);
    if (!strip->rect().contains(local)) continue;
    const QString prefix = QStringLiteral("page-%1-").arg(card->view().index);
    if (const auto at = strip->photoAt(local)) {
      return prefix + QStringLiteral("photo-") + qs(strip->photos()[*at]);
    }
    return prefix + QStringLiteral("thumbs");
  }
  return {};
}

QRect PagesPanel::rectForKey(const QString& key) const {
  for (PageCardWidget* card : cards_) {
    pages_detail::StripWidget* strip = card->strip();
    const QString prefix = QStringLiteral("page-%1-").arg(card->view().index);
    if (!key.startsWith(prefix)) continue;
    const QPoint origin = strip->mapTo(this, QPoint(0, 0));
    if (key == prefix + QStringLiteral("thumbs")) return QRect(origin, strip->size());
    const std::string photo = key.mid(prefix.size() + 6).toStdString();
    const auto& photos = strip->photos();
    const auto found = std::find(photos.begin(), photos.end(), photo);
    if (found == photos.end()) return {};
    return strip->tileRect(static_cast<std::size_t>(found - photos.begin())).toAlignedRect().translated(origin);
  }
  return {};
}

void PagesPanel::contextMenuEvent(QContextMenuEvent* event) {
  kit::startFlow("Size menu", this, openSizeMenu(event->globalPos()));
  event->accept();
}

void PagesPanel::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(theme.surfaces.line), 1));
  painter.setBrush(QColor(theme.surfaces.cardBackground));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QCoro::Task<> PagesPanel::openPageMenu(std::int64_t page, QPoint globalPos) {
  QPointer<PagesPanel> self(this);
  if (editor_.state().busy()) co_return;
  const kit::MenuColors colours = kit::menuColors(this);
  std::vector<kit::WinMenuItem> items;
  for (const PageMenuEntry& entry : pageMenu(editor_.state(), page)) {
    if (entry.value.empty()) {
      items.push_back(kit::winMenuDivider(this));
      continue;
    }
    const QColor tint = entry.danger ? colours.error : colours.onSurface;
    kit::WinMenuItem item = kit::winMenuItem(this, kit::tintedIcon(assets::kIconFolder, qs(entry.icon), tint),
                                             qs(entry.label), qs(entry.value));
    item.danger(entry.danger).checked(entry.checked);
    if (!entry.key.empty()) item.key(qs(entry.key));
    items.push_back(std::move(item));
  }
  auto choosing = kit::showWinMenu<QString>(screen_ ? screen_.data() : this, globalPos, std::move(items));
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen || editor_.disposed()) co_return;
  const std::string value = chosen->toStdString();
  const pages::MenuOutcome outcome =
      editor_.update([&](FinishEditorState& state) { return choosePageMenu(state, page, value); });
  if (outcome == pages::MenuOutcome::renamePage) co_await renamePage(page);
}

QCoro::Task<> PagesPanel::renamePage(std::int64_t page) {
  QPointer<PagesPanel> self(this);
  auto renaming = renamePageFlow(&editor_, screen_ ? screen_.data() : this, page);
  const bool renamed = co_await renaming;
  if (self && renamed) emit galleryFocusRequested();
}

QCoro::Task<> PagesPanel::openSizeMenu(QPoint globalPos) {
  QPointer<PagesPanel> self(this);
  const kit::MenuColors colours = kit::menuColors(this);
  std::vector<kit::WinMenuItem> items;
  for (const SizeMenuEntry& entry : sizeMenu()) {
    kit::WinMenuItem item = kit::winMenuItem(this, kit::tintedIcon(assets::kIconFolder, qs(entry.icon), colours.onSurface),
                                             qs(entry.label), static_cast<int>(entry.size));
    item.checked(entry.checked).key(qs(entry.key));
    items.push_back(std::move(item));
  }
  auto choosing = kit::showWinMenu<int>(screen_ ? screen_.data() : this, globalPos, std::move(items));
  const std::optional<int> chosen = co_await choosing;
  if (!self || !chosen || editor_.disposed()) co_return;
  const auto size = static_cast<ViewSize>(*chosen);
  editor_.update([size](FinishEditorState&) { FinishEditorState::stripSize = size; });
}

}  // namespace sorvia::ui
