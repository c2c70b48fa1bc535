#pragma once
// The photo viewer without widgets: which photos are browsed and which one shows, the zoom
// and pan of the picture, the filmstrip's scroll offset, the keys, and keep/reject culling
// through the caller's hooks. The overlay draws it and turns input into its calls.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QSizeF>

#include "ui/editor/editor_state.h"

namespace sorvia::ui {

// One photo to show.
struct ViewerPhoto {
  std::string id;
  std::string name;
  std::optional<std::string> preview;  // the large image
  std::optional<std::string> thumb;
  bool highlight = false;
  bool creation = false;
  std::optional<std::string> page;  // the label of the page that holds it
  std::optional<std::string> caption;
};

// The caller's keep/reject hooks.
struct ViewerCulling {
  // The browsed set: the rejected photos when true, the others when false.
  bool inBin = false;
  std::function<bool(const std::string&)> isRejected;
  std::function<void(const std::string&)> keep;
  std::function<void(const std::string&)> reject;
  // Each gives the photo whose rejected state the step changed, or nothing.
  std::function<std::optional<std::string>()> undo;
  std::function<std::optional<std::string>()> redo;
};

namespace viewer {
inline constexpr double kMinScale = 1.0;
inline constexpr double kMaxScale = 6.0;
inline constexpr double kWheelStep = 1.15;
inline constexpr double kKeyStep = 1.4;
inline constexpr double kDoubleTapScale = 2.5;
// Above this the picture counts as zoomed: "Fit to window" shows, a double tap fits again.
inline constexpr double kZoomedAbove = 1.05;
inline constexpr double kTopBar = 64;
inline constexpr double kBottomBand = 112;
inline constexpr double kStripHeight = 104;
inline constexpr double kStripItem = 84;
inline constexpr double kStripPadding = 24;
inline constexpr double kStripVertical = 14;
inline constexpr int kStripDecodeWidth = 160;
inline constexpr QSizeF kDefaultSize{800, 600};
}  // namespace viewer

// The picture's transformation: a point p of the fitted picture shows at p * scale + offset.
struct ViewerZoom {
  double scale = 1;
  QPointF offset;

  bool identity() const { return scale == 1 && offset.isNull(); }
  bool operator==(const ViewerZoom&) const = default;
};

// Zooms to scale (clamped to 1 .. 6) about focal, a point of the picture area, so that the
// picture point under it stays there and the picture keeps covering the whole area.
ViewerZoom zoomAbout(const ViewerZoom& zoom, QPointF focal, double scale, QSizeF area);
// Moves a zoomed picture, within the same bounds; a fitted one stays put.
ViewerZoom panBy(const ViewerZoom& zoom, QPointF delta, QSizeF area);
// The picture area of an overlay of this size (800 x 600 before it has one).
QSizeF pictureArea(QSizeF overlay);
// The filmstrip's offset that centres the item, within 0 .. the strip's scroll extent.
double filmstripOffset(int index, int count, double viewportWidth);
double filmstripExtent(int count, double viewportWidth);
// The large picture's file: the preview, else the thumbnail.
std::optional<std::string> picturePath(const ViewerPhoto& photo);
// What to try after failedPath could not be read: the thumbnail when it is another file.
std::optional<std::string> pictureFallback(const ViewerPhoto& photo, const std::string& failedPath);
// The filmstrip's file: the thumbnail, else the preview.
std::optional<std::string> stripPath(const ViewerPhoto& photo);

enum class ViewerKey { up, down, z, y, escape, right, left, home, end, zoomIn, zoomOut, zoomReset, other };

class PhotoViewerState {
 public:
  // photos must not be empty; initialIndex is clamped into it.
  PhotoViewerState(std::vector<ViewerPhoto> photos, int initialIndex, std::optional<ViewerCulling> culling);
  PhotoViewerState(const PhotoViewerState&) = delete;
  PhotoViewerState& operator=(const PhotoViewerState&) = delete;

  // The caller closes the viewer: Esc, the close button, or culling that leaves nothing.
  std::function<void()> onClose;
  // The position in photos of every photo that becomes the shown one.
  std::function<void(int)> onIndexChanged;
  // After every change of what is drawn.
  std::function<void()> onChanged;
  // After another photo (or list) was shown: precache its neighbours, centre the filmstrip.
  std::function<void()> onShown;

  const std::vector<ViewerPhoto>& photos() const { return photos_; }
  bool culling() const { return culling_.has_value(); }
  // The browsed photos, as positions in photos.
  const std::vector<int>& list() const { return list_; }
  int index() const { return index_; }
  int count() const { return static_cast<int>(list_.size()); }
  const ViewerPhoto& photo() const { return photos_[static_cast<std::size_t>(list_[static_cast<std::size_t>(index_)])]; }
  const ViewerPhoto& at(int position) const { return photos_[static_cast<std::size_t>(list_[static_cast<std::size_t>(position)])]; }
  // "3 / 12"
  std::string positionText() const;
  bool hasPrevious() const { return index_ > 0; }
  bool hasNext() const { return index_ < count() - 1; }
  // The culling message: "IMG_1.jpg: kept" or "...: rejected".
  const std::optional<std::string>& message() const { return message_; }
  // Positions in list to load ahead: the ones either side of the shown photo.
  std::vector<int> neighbours() const;

  const ViewerZoom& zoom() const { return zoom_; }
  bool zoomed() const { return zoom_.scale > viewer::kZoomedAbove; }
  QSizeF area() const { return area_; }
  // The picture area follows the overlay's size; a zoom is kept within the new bounds.
  void setOverlaySize(QSizeF size);

  void go(int position);
  void zoomTo(QPointF focal, double scale);
  void resetZoom();
  // A wheel step at focal in the picture area; up zooms in.
  void wheel(QPointF focal, bool up);
  void doubleTap(QPointF focal);
  void pan(QPointF delta);

  void cull(bool keep);
  void history(bool redo);
  // key-down or repeat; false when the key is passed on.
  bool key(ViewerKey key, KeyModifiers modifiers, bool repeat);

 private:
  std::vector<int> belonging() const;
  void show(std::vector<int> list, int position);
  void refresh(const std::optional<std::string>& id = std::nullopt);
  void changed();
  int positionOf(const std::vector<int>& list, const std::string& id) const;

  std::vector<ViewerPhoto> photos_;
  std::optional<ViewerCulling> culling_;
  std::vector<int> list_;
  int index_ = 0;
  ViewerZoom zoom_;
  QSizeF area_ = pictureArea(viewer::kDefaultSize);
  std::optional<std::string> message_;
};

}  // namespace sorvia::ui
