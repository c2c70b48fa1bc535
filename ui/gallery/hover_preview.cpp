/*
 * Decides when the enlarged picture appears and where it goes. Entering a thumbnail, by rectangle
 * or through the event filter, stores its place and file and starts a rest timer; when that fires,
 * show maps the place into the window, asks hoverPreviewRect for a square and builds a frame
 * there. Leaving, a press, a changed file or another entry goes through hide, which drops timer
 * and frame together.
 */
#include "ui/gallery/hover_preview.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme/theme.h"

namespace sorvia::ui {
namespace h = hover_metrics;

// Takes the right side when the square and its gap fit there or when that side is roomier, else
// the left. In an 800 by 600 layer with edge 320 and a thumbnail from x 700 to 760, the right has
// 40 and needs 330, so x is 700 - 10 - 320 = 370.
std::optional<QRectF> hoverPreviewRect(QSizeF layer, const QRectF& child, double edge) {
  const double W = layer.width();
  const double H = layer.height();
  const double most = std::min(W, H) - h::kWindowMargin;
  if (most < h::kMinEdge) return std::nullopt;
  const double e = std::clamp(edge, h::kMinEdge, most);
  const double roomRight = W - child.right();
  const double roomLeft = child.left();
  double x = roomRight >= e + h::kGap || roomRight > roomLeft ? child.right() + h::kGap : child.left() - h::kGap - e;
  // The bounds cannot cross: e is at most the shorter side less 24, so W - e - 8 is at least 16.
  // With too little room on both sides the square ends up overlapping the thumbnail.
  x = std::clamp(x, h::kInside, W - e - h::kInside);
  const double y = std::clamp(child.center().y() - e / 2, h::kInside, H - e - h::kInside);
  return QRectF(x, y, e, e);
}

HoverPreviewFrame::HoverPreviewFrame(QWidget* layer, kit::ImageCache& cache, const QString& path)
    : QWidget(layer), image_(new kit::CachedImage(cache, this)) {
  setObjectName("hover-preview");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 8);
  shadow->setColor(QColor(0, 0, 0, 60));
  setGraphicsEffect(shadow);
  // Connected before the load, so that a change signalled from within load also repaints.
  connect(image_, &kit::CachedImage::changed, this, qOverload<>(&QWidget::update));
  image_->load(path, h::kDecodeWidth);
}

void HoverPreviewFrame::paintEvent(QPaintEvent*) {
  const Theme& theme = buildTheme(brightnessOf(palette()));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage& image = image_->current();
  const bool drawn = !image.isNull() && !image_->unreadable();
  // The frame hugs the picture at its own aspect ratio, centred in the square; with nothing to
  // show yet it is the square's.
  const QRectF room = QRectF(rect()).adjusted(h::kPadding, h::kPadding, -h::kPadding, -h::kPadding);
  QRectF target = room;
  if (drawn) {
    target = QRectF(QPointF(0, 0), QSizeF(image.size()).scaled(room.size(), Qt::KeepAspectRatio));
    target.moveCenter(room.center());
  }
  // Half a pixel short of the full padding, so the 1 px line stays inside the widget.
  const QRectF outer = target.adjusted(-h::kPadding + 0.5, -h::kPadding + 0.5, h::kPadding - 0.5, h::kPadding - 0.5);
  p.setPen(QPen(QColor::fromRgb(theme.surfaces.line), 1));
  p.setBrush(QColor::fromRgb(theme.surfaces.cardBackground));
  p.drawRoundedRect(outer, h::kRadius, h::kRadius);
  if (!drawn) return;
  QPainterPath clip;
  clip.addRoundedRect(target, h::kImageRadius, h::kImageRadius);
  p.setClipPath(clip);
  p.drawImage(target, image);
}

HoverPreview::HoverPreview(QWidget* host, kit::Clock& clock, kit::ImageCache& cache, double edge)
    : QObject(host), host_(host), clock_(clock), cache_(cache), edge_(edge) {}

HoverPreview::~HoverPreview() { hide(); }

void HoverPreview::enter(const QRect& rect, std::optional<QString> path) {
  hide();
  rect_ = rect;
  path_ = std::move(path);
  if (!enabled_ || !path_) return;
  timer_ = clock_.makeTimer();
  timer_->start(h::kRest, [this] { show(); });
}

// The frame is a child of the window, not of this object, so it is deleted here. If the window
// went first, the guarded pointer is null and the delete does nothing.
void HoverPreview::hide() {
  timer_.reset();
  delete frame_.data();
}

// This never arms a preview: after a new file or a return to enabled, the pointer has to enter
// again.
void HoverPreview::update(bool enabled, std::optional<QString> path) {
  const bool same = enabled && path == path_;
  enabled_ = enabled;
  if (same) return;
  path_ = std::move(path);
  hide();
}

void HoverPreview::show() {
  timer_.reset();
  if (!host_ || !host_->isVisible() || !enabled_ || !path_ || rect_.isEmpty()) return;
  // The window itself is the layer: the overlay host takes pointer input, which would take
  // the pointer off the thumbnail and hide the preview at once.
  QWidget* layer = host_->window();
  const QRect child(host_->mapTo(layer, rect_.topLeft()), rect_.size());
  const auto place = hoverPreviewRect(QSizeF(layer->size()), QRectF(child), edge_);
  if (!place) return;
  auto* frame = new HoverPreviewFrame(layer, cache_, *path_);
  frame->setGeometry(place->toRect());
  frame->show();
  frame->raise();
  frame_ = frame;
}

void HoverPreview::watch(QWidget* thumbnail, std::optional<QString> path) {
  if (watched_) watched_->removeEventFilter(this);
  watched_ = thumbnail;
  path_ = std::move(path);
  thumbnail->installEventFilter(this);
}

bool HoverPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_ && host_) {
    switch (event->type()) {
      case QEvent::Enter:
        // mapTo needs the host to be an ancestor of the thumbnail, or the thumbnail itself.
        enter(QRect(watched_->mapTo(host_, QPoint(0, 0)), watched_->size()), path_);
        break;
      case QEvent::Leave:
      case QEvent::MouseButtonPress:
      case QEvent::Hide:
        hide();
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace sorvia::ui
