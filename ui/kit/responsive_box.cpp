#include "ui/kit/responsive_box.h"

#include <QResizeEvent>

namespace sorvia::kit {

ResponsiveBox::ResponsiveBox(int breakpoint, QWidget* parent, int spacing)
    : QWidget(parent), breakpoint_(breakpoint), box_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
  box_->setContentsMargins(0, 0, 0, 0);
  box_->setSpacing(spacing);
}

// Items side by side line up at their tops, so one that grows (a field showing its error) does
// not push its neighbour down.
void ResponsiveBox::addWidget(QWidget* widget, int stretch) { box_->addWidget(widget, stretch, Qt::AlignTop); }

void ResponsiveBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = isWideAt(event->size().width(), breakpoint_);
  if (wide == wide_) return;
  wide_ = wide;
  box_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  emit wideChanged(wide);
}

}  // namespace sorvia::kit
