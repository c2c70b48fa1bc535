/*
 * Places items in rows that wrap at the available width. flowPlaces works out the rectangles from
 * sizes alone, and place() feeds it the size hints of the items that are not empty, then either
 * applies the result or only measures it. Measuring a height and setting the geometry therefore
 * share the same arithmetic and cannot disagree about where rows break.
 */
#include "ui/kit/flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace sorvia::kit {

std::vector<QRect> flowPlaces(const std::vector<QSize>& sizes, int width, int hSpacing, int vSpacing) {
  std::vector<QRect> places;
  places.reserve(sizes.size());
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  for (const QSize& size : sizes) {
    const int w = std::min(size.width(), std::max(width, 0));
    // The first item of a row never wraps, or a wide one would leave an empty row above it. At
    // width 100 and spacing 8, items 60 and 40 wide need 68 + 40 = 108, so the second opens a new
    // row.
    if (x > 0 && x + w > width) {
      x = 0;
      y += rowHeight + vSpacing;
      rowHeight = 0;
    }
    places.emplace_back(x, y, w, size.height());
    x += w + hSpacing;
    rowHeight = std::max(rowHeight, size.height());
  }
  return places;
}

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  for (auto* item : items_) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  // The caller owns the item from here on; the destructor deletes only those still in the list.
  return item;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (auto* item : items_) {
    // The largest single item decides, not a sum, because the others can wrap below it.
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  std::vector<QLayoutItem*> shown;
  std::vector<QSize> sizes;
  for (auto* item : items_) {
    if (item->isEmpty()) continue;
    shown.push_back(item);
    sizes.push_back(item->sizeHint());
  }
  const std::vector<QRect> places = flowPlaces(sizes, area.width(), hSpacing_, vSpacing_);
  int bottom = 0;
  for (size_t i = 0; i < places.size(); ++i) {
    // QRect::bottom() is the last row of pixels inside, hence the 1: an item 20 high at y = 0
    // gives 20. With nothing shown, only the margins remain.
    bottom = std::max(bottom, places[i].bottom() + 1);
    if (apply) shown[i]->setGeometry(places[i].translated(area.topLeft()));
  }
  const QMargins m = contentsMargins();
  return bottom + m.top() + m.bottom();
}

}  // namespace sorvia::kit
