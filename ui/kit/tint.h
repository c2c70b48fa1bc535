#pragma once
// The surface of the tinted message boxes, drawn alike on every screen: the box's colour, faint,
// in a rectangle with rounded corners, and a ring in the full colour while the box has focus.

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QWidget>

namespace sorvia::kit {

inline constexpr int kTintRadius = 8;
inline constexpr double kTintOpacity = 0.12;

// For the box's paintEvent.
inline void paintTint(QWidget* box, const QColor& colour) {
  QColor faint = colour;
  faint.setAlphaF(kTintOpacity);
  QPainter painter(box);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(faint);
  painter.drawRoundedRect(QRectF(box->rect()), kTintRadius, kTintRadius);
  if (box->hasFocus()) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(box->rect()).adjusted(1, 1, -1, -1), kTintRadius - 1, kTintRadius - 1);
  }
}

}  // namespace sorvia::kit
