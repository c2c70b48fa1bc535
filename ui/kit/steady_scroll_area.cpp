#include "ui/kit/steady_scroll_area.h"

#include <QEvent>
#include <QResizeEvent>

namespace sorvia::kit {

namespace {
// A bar that settles turns on or off once, and its content's layouts answer within a few
// nested resizes; more than this is the endless flip.
constexpr int kMostNestedResizes = 8;
}  // namespace

SteadyScrollArea::SteadyScrollArea(QWidget* parent) : QScrollArea(parent) {}

void SteadyScrollArea::setContent(QWidget* content) {
  release();
  setWidget(content);
}

bool SteadyScrollArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched != widget() || event->type() != QEvent::Resize) return QScrollArea::eventFilter(watched, event);
  if (nested_ >= kMostNestedResizes) {
    // With the bar always there the content keeps one width, so the next resize settles.
    if (!held_) {
      held_ = true;
      setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    return false;
  }
  ++nested_;
  const bool handled = QScrollArea::eventFilter(watched, event);
  --nested_;
  return handled;
}

void SteadyScrollArea::resizeEvent(QResizeEvent* event) {
  if (event->size() != event->oldSize()) release();
  QScrollArea::resizeEvent(event);
}

void SteadyScrollArea::release() {
  if (!held_) return;
  held_ = false;
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

}  // namespace sorvia::kit
