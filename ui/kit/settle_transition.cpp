#include "ui/kit/settle_transition.h"

#include <chrono>
#include <QEasingCurve>
#include <QPainter>

#include "ui/kit/animation.h"

namespace sorvia::kit {

using namespace std::chrono_literals;

SettleTransition::SettleTransition(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    hide();
    before_ = {};
    after_ = {};
  });
}

void SettleTransition::play(QPixmap before, QPixmap after) {
  animation_.stop();
  const int ms = scaledMs(250ms);
  if (ms <= 0 || after.isNull()) {
    hide();
    return;
  }
  before_ = std::move(before);
  after_ = std::move(after);
  setGeometry(parentWidget()->rect());
  raise();
  show();
  animation_.setDuration(ms);
  animation_.start();
}

bool SettleTransition::running() const { return animation_.state() == QAbstractAnimation::Running; }

double SettleTransition::offsetAt(double t, int height) { return (1.0 - t) * 0.015 * height; }

double SettleTransition::opacityAt(double t) { return t; }

void SettleTransition::paintEvent(QPaintEvent*) {
  const double t = animation_.currentValue().toDouble();
  QPainter painter(this);
  if (!before_.isNull()) painter.drawPixmap(0, 0, before_);
  painter.setOpacity(opacityAt(t));
  painter.drawPixmap(QPointF(0, offsetAt(t, height())), after_);
}

}  // namespace sorvia::kit
