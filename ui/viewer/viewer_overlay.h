#pragma once
// The photo viewer over the whole window: the picture with zoom and pan, the top bar with the
// photo's name, position and marks, previous and next buttons, the caption, the culling hint
// and the filmstrip. It draws PhotoViewerState and turns input into its calls; its caller puts
// it over the window and removes it after onClose.

#include <chrono>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/kit/accessible_items.h"
#include "ui/kit/clock.h"
#include "ui/kit/image_cache.h"
#include "ui/viewer/viewer_state.h"

class QAbstractButton;
class QLabel;
class QPushButton;

namespace sorvia::kit {
class ElidedLabel;
}

namespace sorvia::ui {

// The viewer's pictures, process-wide: the large ones at screen width and the filmstrip's.
kit::ImageCache& viewerImageCache();

// The Qt key of a key event as the viewer knows it.
ViewerKey viewerKeyOf(int qtKey);

class ViewerPicture;
class ViewerFilmstrip;
class ViewerCaption;

class PhotoViewerOverlay : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    kit::ImageCache* cache = nullptr;  // viewerImageCache() when none
    kit::Clock* clock = nullptr;       // the system clock when none
    // Two presses on the picture within this are a double tap; the system's when none.
    std::optional<std::chrono::milliseconds> doubleTap;
    // The width the large pictures are decoded at; the screen's width in device pixels when 0.
    int pictureWidth = 0;
    // Off only to measure what loading the neighbours ahead saves.
    bool precache = true;
  };

  // photos must not be empty.
  PhotoViewerOverlay(std::vector<ViewerPhoto> photos, int initialIndex, std::optional<ViewerCulling> culling,
                     bool showClose, Options options, QWidget* parent = nullptr);
  PhotoViewerOverlay(std::vector<ViewerPhoto> photos, int initialIndex, std::optional<ViewerCulling> culling,
                     bool showClose, QWidget* parent = nullptr);
  ~PhotoViewerOverlay() override;

  // Set before the overlay is shown. onClose must not delete the overlay at once (deleteLater).
  std::function<void()> onClose;
  std::function<void(int)> onIndexChanged;

  PhotoViewerState& state() { return state_; }
  // The filmstrip's items by key ("viewer-thumb-3"), in the overlay's coordinates.
  QString keyAt(QPoint point) const;
  QRect rectForKey(const QString& key) const;
  double filmstripOffset() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void build(bool showClose);
  void rebuild();
  void place();
  void precacheNeighbours();
  int pictureWidth();

  PhotoViewerState state_;
  kit::ImageCache& cache_;
  kit::Clock& clock_;
  std::chrono::milliseconds doubleTap_;
  int pictureWidth_;
  bool precache_;
  bool centred_ = false;

  ViewerPicture* picture_ = nullptr;
  QWidget* topBar_ = nullptr;
  kit::ElidedLabel* name_ = nullptr;
  QLabel* position_ = nullptr;
  QLabel* page_ = nullptr;
  QLabel* highlight_ = nullptr;
  QLabel* creation_ = nullptr;
  QPushButton* fit_ = nullptr;
  QAbstractButton* close_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* done_ = nullptr;
  ViewerCaption* caption_ = nullptr;
  QAbstractButton* previous_ = nullptr;
  QAbstractButton* next_ = nullptr;
  ViewerFilmstrip* strip_ = nullptr;
};

// The picture area: the shown photo fitted, zoomed and panned; wheel, double tap and drag.
class ViewerPicture : public QWidget {
  Q_OBJECT
 public:
  ViewerPicture(PhotoViewerState& state, kit::ImageCache& cache, kit::Clock& clock, std::chrono::milliseconds doubleTap,
                QWidget* parent);

  // Loads the shown photo's picture unless it is the one loaded already.
  void follow(int decodeWidth);
  // The picture could not be had: the image-not-supported icon shows.
  bool missing() const { return missing_; }
  const QImage& image() const { return image_.current(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void loaded();

  PhotoViewerState& state_;
  kit::Clock& clock_;
  std::chrono::milliseconds doubleTap_;
  kit::CachedImage image_;
  std::optional<std::string> path_;
  int width_ = 0;
  int shownPhoto_ = -1;
  bool missing_ = false;
  std::optional<QPointF> dragFrom_;
  bool dragged_ = false;
  std::optional<QDateTime> lastPress_;
};

// The strip of every browsed photo along the bottom; items are drawn, not widgets. A screen
// reader meets them as a list's items (viewer_accessible.cpp).
class ViewerFilmstrip : public QWidget, public kit::AccessibleItems {
  Q_OBJECT
 public:
  ViewerFilmstrip(PhotoViewerState& state, kit::ImageCache& cache, QWidget* parent);

  double offset() const { return offset_; }
  // Centres the shown item, over 180 ms unless animate is false.
  void centre(bool animate);
  // The shown item changed: its highlight fades in over 120 ms.
  void shownChanged(int before);
  int itemAt(QPoint point) const;
  QRect itemRect(int position) const;
  // Items whose pictures are held now.
  std::size_t heldPictures() const { return images_.size(); }

  int accessibleItemCount() const override;
  QString accessibleItemKey(int index) const override;
  int accessibleItemIndex(const QString& key) const override;
  kit::AccessibleItem accessibleItem(int index) const override;
  void doAccessibleItemAction(int index, const QString& action) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setOffset(double offset);
  kit::CachedImage* imageFor(int photo);
  // Drops the pictures of items far out of view, so a long strip holds only what it shows.
  void forgetHidden(int first, int last);

  PhotoViewerState& state_;
  kit::ImageCache& cache_;
  double offset_ = 0;
  QVariantAnimation scroll_;
  QVariantAnimation fade_;
  int before_ = -1;
  // By position in photos, made as items come into view.
  std::unordered_map<int, kit::CachedImage*> images_;
};

}  // namespace sorvia::ui
