/*
 * Draws a dashboard status as a rounded pill: a tinted icon and a label over a faint fill of the
 * same colour. Text, icon and colour are looked up from the status, so setStatus has only to
 * refresh what depends on it. The size hints and paintEvent build on the same padding, icon and
 * gap constants and must change together, or the label no longer fits its box. The rendered icon
 * is kept between paints.
 */
#include "ui/projects/status_pill.h"

#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "assets/assets.h"
#include "ui/kit/icons.h"

namespace sorvia::ui {

namespace {

// A string_view need not end in a null character, so its length is passed along.
QString text(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }

}  // namespace

StatusPillLook statusPillLook(DashboardStatus status, Brightness brightness) {
  const QColor colour = QColor::fromRgb(dashboardStatusColor(status, brightness));
  QColor faint = colour;
  faint.setAlphaF(brightness == Brightness::dark ? 0.16f : 0.12f);
  return {colour, faint};
}

StatusPill::StatusPill(DashboardStatus status, QWidget* parent) : QWidget(parent), status_(status) {
  // The pill may be squeezed below its size hint, where the label is elided, but it does not
  // stretch to fill a row.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setToolTip(label());
}

void StatusPill::setStatus(DashboardStatus status) {
  if (status == status_) return;
  status_ = status;
  // An invalid colour never equals the look's foreground, so the next paint renders the icon anew
  // even if both statuses share a colour.
  iconColour_ = QColor();  // another icon
  setToolTip(label());
  updateGeometry();
  update();
}

QString StatusPill::label() const { return text(dashboardStatusLabel(status_)); }

QSize StatusPill::sizeHint() const {
  const QFontMetricsF metrics(font());
  const int height = 2 * kPaddingY + std::max(kIcon, static_cast<int>(std::ceil(metrics.height())));
  // Rounded up: the painter elides a label whose fractional width passes the box by a hair.
  const int text = static_cast<int>(std::ceil(metrics.horizontalAdvance(label())));
  // A label 60.2 wide takes 61, giving 24 + 18 + 8 + 61 = 111.
  return {2 * kPaddingX + kIcon + kGap + text, height};
}

// Room for the padding and the icon alone, 24 + 18 = 42 wide.
QSize StatusPill::minimumSizeHint() const { return {2 * kPaddingX + kIcon, sizeHint().height()}; }

void StatusPill::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

void StatusPill::paintEvent(QPaintEvent*) {
  const StatusPillLook look = statusPillLook(status_, brightnessOf(palette()));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.fillPath(shape, look.background);

  const QRect inner = rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
  const QRect iconBox(inner.left(), inner.center().y() - kIcon / 2, kIcon, kIcon);
  // The pixel ratio is compared too, since moving the window to a screen with another scale would
  // otherwise leave a blurred icon.
  if (iconColour_ != look.foreground || iconRatio_ != devicePixelRatioF()) {
    iconColour_ = look.foreground;
    iconRatio_ = devicePixelRatioF();
    icon_ = kit::renderIcon(assets::kIconFolder, text(dashboardStatusIcon(status_)), {kIcon, kIcon}, look.foreground,
                            iconRatio_);
  }
  if (!icon_.isNull()) painter.drawPixmap(iconBox, icon_);

  const QRect textBox = inner.adjusted(kIcon + kGap, 0, 0, 0);
  painter.setPen(look.foreground);
  painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font()).elidedText(label(), Qt::ElideRight, textBox.width()));
}

}  // namespace sorvia::ui
