#include "ui/account/busy_button.h"

#include <algorithm>
#include <chrono>

#include <QPainter>
#include <QVariantAnimation>

#include "ui/kit/animation.h"

namespace sorvia::ui {

BusyCircle::BusyCircle(int diameter, QWidget* parent, qreal stroke)
    : QWidget(parent), stroke_(stroke), turning_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("busy-circle"));
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  turning_->setStartValue(0);
  turning_->setEndValue(360);
  turning_->setLoopCount(-1);
  connect(turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    angle_ = value.toInt();
    update();
  });
}

void BusyCircle::setColour(const QColor& colour) {
  colour_ = colour;
  update();
}

void BusyCircle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = colour_.isValid() ? colour_ : palette().color(QPalette::ButtonText);
  painter.setPen(QPen(colour, stroke_, Qt::SolidLine, Qt::RoundCap));
  const qreal inset = stroke_ / 2 + 0.5;
  const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void BusyCircle::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const int period = kit::scaledMs(std::chrono::milliseconds(1000));
  if (period <= 0) return;
  turning_->setDuration(period);
  turning_->start();
}

void BusyCircle::hideEvent(QHideEvent* event) {
  turning_->stop();
  QWidget::hideEvent(event);
}

BusyButton::BusyButton(const QString& text, int circle, QWidget* parent)
    : QPushButton(text, parent), label_(text), circle_(new BusyCircle(circle, this)) {
  circle_->hide();
}

void BusyButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  // The button keeps the width its text gave it while the circle stands in for the text.
  if (busy) {
    widthBefore_ = minimumWidth();
    setMinimumWidth(std::max(widthBefore_, sizeHint().width()));
    setText(QString());
  } else {
    setText(label_);
    setMinimumWidth(widthBefore_);
  }
  circle_->setColour(palette().color(QPalette::ButtonText));
  circle_->setVisible(busy);
  place();
}

void BusyButton::setLabel(const QString& text) {
  label_ = text;
  if (!busy_) setText(text);
}

void BusyButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  place();
}

void BusyButton::place() { circle_->move((width() - circle_->width()) / 2, (height() - circle_->height()) / 2); }

}  // namespace sorvia::ui
