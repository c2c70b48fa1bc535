#include "ui/kit/responsive_box.h"

#include <QResizeEvent>

namespace sorvia::kit {

ResponsiveBox::ResponsiveBox(int breakpoint, QWidget* parent, int spacing)
    : QWidget(parent), breakpoint_(breakpoint), box_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
  box_->setContentsMargins(0, 0, 0, 0);
  box_->setSpacing(spacing);
}

void ResponsiveBox::addWidget(QWidget* widget, int stretch) { box_->addWidget(widget, stretch); }

void ResponsiveBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = isWideAt(event->size().width(), breakpoint_);
  if (wide == wide_) return;
  wide_ = wide;
  box_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  emit wideChanged(wide);
}

}  // namespace sorvia::kit
