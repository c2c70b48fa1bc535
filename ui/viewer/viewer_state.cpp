/*
 * Holds the browsed photos as positions into one fixed photo vector, and moves an index, a zoom
 * and a culling message in response to input. Pure functions do the zoom, pan and filmstrip
 * arithmetic; the state methods compare their results with what is held and notify only on a
 * difference. Moving to another photo goes through show(), whether it starts from a key, a culling
 * decision or undo. Culling status is never stored here: the list is recomputed from the caller's
 * isRejected hook after a change that can alter it.
 */
#include "ui/viewer/viewer_state.h"

#include <algorithm>
#include <cmath>

namespace sorvia::ui {

namespace {

// Keeps the scaled picture covering the axis. With length 800 and scale 2.5 the offset may run
// from -1200, where the right edge meets 800, to 0. The scale must be at least 1, or std::clamp
// would get reversed bounds.
double clampAxis(double offset, double length, double scale) {
  return std::clamp(offset, -length * (scale - 1), 0.0);
}

}  // namespace

ViewerZoom zoomAbout(const ViewerZoom& zoom, QPointF focal, double scale, QSizeF area) {
  const double s = std::clamp(scale, viewer::kMinScale, viewer::kMaxScale);
  // Just above 1 the picture is fitted: no sliver of zoom is left to pan.
  if (s <= 1.001) return {};
  // The fitted-picture point now under focal. From scale 1 to 2.5 at x = 400 in a width of 800, it
  // is 400 and the new offset is 400 - 1000 = -600. Near an edge the clamp wins over holding that
  // point still.
  const QPointF scene = (focal - zoom.offset) / zoom.scale;
  const QPointF offset = focal - scene * s;
  return {s, QPointF(clampAxis(offset.x(), area.width(), s), clampAxis(offset.y(), area.height(), s))};
}

ViewerZoom panBy(const ViewerZoom& zoom, QPointF delta, QSizeF area) {
  if (zoom.identity()) return zoom;
  const QPointF offset = zoom.offset + delta;
  return {zoom.scale, QPointF(clampAxis(offset.x(), area.width(), zoom.scale),
                              clampAxis(offset.y(), area.height(), zoom.scale))};
}

QSizeF pictureArea(QSizeF overlay) {
  const QSizeF size = overlay.isEmpty() ? viewer::kDefaultSize : overlay;
  // The default 800 x 600 leaves 800 x 424; a window lower than the two bands gives height 0, not
  // a negative one.
  return {size.width(), std::max(0.0, size.height() - viewer::kTopBar - viewer::kBottomBand)};
}

double filmstripExtent(int count, double viewportWidth) {
  return std::max(0.0, 2 * viewer::kStripPadding + count * viewer::kStripItem - viewportWidth);
}

// Twenty items in a viewport 800 wide have an extent of 48 + 1680 - 800 = 928. Item 10 wants 840 -
// 358 = 482; item 0 wants -358 and gets 0, item 19 wants 1238 and gets 928.
double filmstripOffset(int index, int count, double viewportWidth) {
  const double wanted = index * viewer::kStripItem - (viewportWidth - viewer::kStripItem) / 2;
  return std::clamp(wanted, 0.0, filmstripExtent(count, viewportWidth));
}

std::optional<std::string> picturePath(const ViewerPhoto& photo) { return photo.preview ? photo.preview : photo.thumb; }

std::optional<std::string> pictureFallback(const ViewerPhoto& photo, const std::string& failedPath) {
  // A thumbnail that has itself just failed is not offered again, so retrying ends.
  if (photo.thumb && *photo.thumb != failedPath) return photo.thumb;
  return std::nullopt;
}

std::optional<std::string> stripPath(const ViewerPhoto& photo) { return photo.thumb ? photo.thumb : photo.preview; }

PhotoViewerState::PhotoViewerState(std::vector<ViewerPhoto> photos, int initialIndex,
                                   std::optional<ViewerCulling> culling)
    : photos_(std::move(photos)), culling_(std::move(culling)) {
  const int start = std::clamp(initialIndex, 0, std::max(0, static_cast<int>(photos_.size()) - 1));
  list_ = belonging();
  auto found = std::find(list_.begin(), list_.end(), start);
  if (found == list_.end()) {
    // Opened on a photo outside the browsed set: browse everything rather than show another.
    list_.clear();
    for (int i = 0; i < static_cast<int>(photos_.size()); ++i) list_.push_back(i);
    index_ = start;
  } else {
    // start counts in photos_, index_ in list_: with photos 1 and 2 of five left out, the list is
    // 0, 3, 4 and start 3 becomes index 1.
    index_ = static_cast<int>(found - list_.begin());
  }
}

std::string PhotoViewerState::positionText() const {
  return std::to_string(index_ + 1) + " / " + std::to_string(count());
}

std::vector<int> PhotoViewerState::neighbours() const {
  std::vector<int> out;
  if (index_ - 1 >= 0) out.push_back(index_ - 1);
  if (index_ + 1 < count()) out.push_back(index_ + 1);
  return out;
}

void PhotoViewerState::setOverlaySize(QSizeF size) {
  const QSizeF area = pictureArea(size);
  if (area == area_) return;
  area_ = area;
  // A smaller area narrows the bounds; a zoom outside them would leave a gap.
  zoom_ = panBy(zoom_, {}, area_);
  changed();
}

void PhotoViewerState::go(int position) {
  const int target = std::clamp(position, 0, count() - 1);
  if (target != index_) show(list_, target);
}

void PhotoViewerState::zoomTo(QPointF focal, double scale) {
  const ViewerZoom next = zoomAbout(zoom_, focal, scale, area_);
  if (next == zoom_) return;
  zoom_ = next;
  changed();
}

void PhotoViewerState::resetZoom() {
  if (zoom_.identity()) return;
  zoom_ = {};
  changed();
}

void PhotoViewerState::wheel(QPointF focal, bool up) {
  zoomTo(focal, up ? zoom_.scale * viewer::kWheelStep : zoom_.scale / viewer::kWheelStep);
}

void PhotoViewerState::doubleTap(QPointF focal) {
  // A zoom between 1 and 1.05 does not count as zoomed, so a double tap there zooms in.
  if (zoomed()) {
    resetZoom();
  } else {
    zoomTo(focal, viewer::kDoubleTapScale);
  }
}

void PhotoViewerState::pan(QPointF delta) {
  const ViewerZoom next = panBy(zoom_, delta, area_);
  if (next == zoom_) return;
  zoom_ = next;
  changed();
}

std::vector<int> PhotoViewerState::belonging() const {
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(photos_.size()); ++i) {
    if (!culling_ || culling_->isRejected(photos_[static_cast<std::size_t>(i)].id) == culling_->inBin) out.push_back(i);
  }
  return out;
}

int PhotoViewerState::positionOf(const std::vector<int>& list, const std::string& id) const {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (photos_[static_cast<std::size_t>(list[i])].id == id) return static_cast<int>(i);
  }
  return -1;
}

void PhotoViewerState::show(std::vector<int> list, int position) {
  const int before = list_[static_cast<std::size_t>(index_)];
  list_ = std::move(list);
  index_ = position;
  const int shown = list_[static_cast<std::size_t>(index_)];
  // Compares positions in photos_, not in the list, so a photo that merely changes its place in a
  // new list keeps its zoom.
  if (shown != before) zoom_ = {};
  changed();
  if (onIndexChanged) onIndexChanged(shown);
  if (onShown) onShown();
}

void PhotoViewerState::refresh(const std::optional<std::string>& id) {
  std::vector<int> list = belonging();
  // list_ is left as it was, so photo() still works until the caller removes the viewer.
  if (list.empty()) {
    if (onClose) onClose();
    return;
  }
  int position = id ? positionOf(list, *id) : -1;
  if (position < 0) position = positionOf(list, photo().id);
  // The shown photo has left the list, so its successor has slid into the same index. Removing the
  // last of five, index 4, shows index 3.
  if (position < 0) position = std::clamp(index_, 0, static_cast<int>(list.size()) - 1);
  show(std::move(list), position);
}

void PhotoViewerState::cull(bool keep) {
  if (!culling_) return;
  const ViewerPhoto shown = photo();
  if (keep) {
    culling_->keep(shown.id);
  } else {
    culling_->reject(shown.id);
  }
  // The caller refused: nothing moved, so nothing is said.
  if (culling_->isRejected(shown.id) == keep) return;
  message_ = shown.name + (keep ? ": kept" : ": rejected");
  // The photo no longer belongs to the browsed set: kept while in the bin, or rejected outside it.
  if (keep == culling_->inBin) {
    refresh();
  } else {
    // Needed for the message, because go() notifies nobody when the last photo is already shown.
    changed();
    go(index_ + 1);
  }
}

void PhotoViewerState::history(bool redo) {
  if (!culling_) return;
  // The hook must run before refresh(), which reads the rejected states it changes. Without an id,
  // the shown photo stays if it still belongs.
  const std::optional<std::string> id = redo ? culling_->redo() : culling_->undo();
  message_.reset();
  refresh(id);
}

bool PhotoViewerState::key(ViewerKey key, KeyModifiers modifiers, bool repeat) {
  const double centreScale = zoom_.scale;
  const QPointF centre(area_.width() / 2, area_.height() / 2);
  switch (key) {
    case ViewerKey::up:
    case ViewerKey::down:
      if (!culling_) return false;
      // Holding the key culls one photo, not a run of them.
      if (!repeat) cull(key == ViewerKey::up);
      return true;
    case ViewerKey::z:
      if (!culling_ || !modifiers.ctrl) return false;
      history(modifiers.shift);
      return true;
    case ViewerKey::y:
      if (!culling_ || !modifiers.ctrl) return false;
      history(true);
      return true;
    case ViewerKey::escape:
      if (onClose) onClose();
      return true;
    case ViewerKey::right:
      go(index_ + 1);
      return true;
    case ViewerKey::left:
      go(index_ - 1);
      return true;
    case ViewerKey::home:
      go(0);
      return true;
    case ViewerKey::end:
      go(count() - 1);
      return true;
    case ViewerKey::zoomIn:
      // From 1, five presses reach about 5.38 and the sixth is clamped to 6.
      zoomTo(centre, centreScale * viewer::kKeyStep);
      return true;
    case ViewerKey::zoomOut:
      zoomTo(centre, centreScale / viewer::kKeyStep);
      return true;
    case ViewerKey::zoomReset:
      resetZoom();
      return true;
    case ViewerKey::other:
      return false;
  }
  return false;
}

void PhotoViewerState::changed() {
  if (onChanged) onChanged();
}

}  // namespace sorvia::ui
