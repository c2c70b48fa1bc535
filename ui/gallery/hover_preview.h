#pragma once
// An enlarged picture of a thumbnail that floats beside it once the mouse has rested on it for
// 450 ms, until the pointer leaves or presses. It works for a thumbnail widget (watch) and for
// an area that a widget paints itself (enter and leave by rectangle), such as a grid's tile.

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include "ui/kit/clock.h"
#include "ui/kit/image_cache.h"

namespace sorvia::ui {

namespace hover_metrics {
inline constexpr std::chrono::milliseconds kRest{450};
inline constexpr double kMinEdge = 120;
inline constexpr double kWindowMargin = 24;  // the edge leaves this much of the shorter side
inline constexpr double kGap = 10;
inline constexpr double kInside = 8;
inline constexpr int kDecodeWidth = 900;
inline constexpr int kRadius = 10;
inline constexpr int kPadding = 6;
inline constexpr int kImageRadius = 6;
}  // namespace hover_metrics

// The preview's square in a layer of the given size for a thumbnail at child (both in the
// layer's coordinates); nothing when the layer is too small for the smallest preview.
std::optional<QRectF> hoverPreviewRect(QSizeF layer, const QRectF& child, double edge);

// The floating frame, keyed "hover-preview"; it takes no pointer input.
class HoverPreviewFrame : public QWidget {
  Q_OBJECT
 public:
  HoverPreviewFrame(QWidget* layer, kit::ImageCache& cache, const QString& path);
  const QImage& image() const { return image_->current(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  kit::CachedImage* image_;
};

class HoverPreview : public QObject {
  Q_OBJECT
 public:
  // The preview floats over host's window.
  HoverPreview(QWidget* host, kit::Clock& clock, kit::ImageCache& cache, double edge);
  ~HoverPreview() override;

  // The pointer entered the thumbnail at rect (host coordinates) showing path (or nothing).
  void enter(const QRect& rect, std::optional<QString> path);
  // The pointer left, pressed, or the host went away.
  void hide();
  // New values: a preview stays only while it stays enabled for the same file.
  void update(bool enabled, std::optional<QString> path);
  bool enabled() const { return enabled_; }

  bool armed() const { return timer_ && timer_->isActive(); }
  HoverPreviewFrame* frame() const { return frame_; }

  // Watches a thumbnail widget: entering arms, leaving and presses hide.
  void watch(QWidget* thumbnail, std::optional<QString> path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show();

  QPointer<QWidget> host_;
  kit::Clock& clock_;
  kit::ImageCache& cache_;
  double edge_;
  bool enabled_ = true;
  std::optional<QString> path_;
  QRect rect_;
  std::unique_ptr<kit::Timer> timer_;
  QPointer<HoverPreviewFrame> frame_;
  QPointer<QWidget> watched_;
};

}  // namespace sorvia::ui
