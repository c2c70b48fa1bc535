/*
 * Paints a fading, sliding picture over its parent while an animation runs from 0 to 1. play and
 * playBack store the pictures and the direction, then start fits, raises and runs the widget. Each
 * new value asks for a repaint, where paintEvent turns time into a settled amount and that into
 * offset and opacity. At the end the widget hides and drops its pictures.
 */
#include "ui/kit/settle_transition.h"

#include <algorithm>
#include <chrono>
#include <QEasingCurve>
#include <QPainter>

#include "ui/kit/animation.h"

namespace sorvia::kit {

using namespace std::chrono_literals;

namespace {

// The standard "ease in" cubic (0.42, 0, 1, 1).
QEasingCurve easeIn() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
  return curve;
}

}  // namespace

SettleTransition::SettleTransition(QWidget* parent) : QWidget(parent) {
  // Clicks go through to the live screen while the picture covers it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    hide();
    before_ = {};
    after_ = {};
  });
}

void SettleTransition::play(QPixmap before, QPixmap after) {
  // Stopping early does not emit finished, so a run cut short leaves its pictures to be replaced
  // here.
  animation_.stop();
  before_ = std::move(before);
  after_ = std::move(after);
  back_ = false;
  start();
}

void SettleTransition::playBack(QPixmap leaving) {
  animation_.stop();
  before_ = {};
  after_ = std::move(leaving);
  back_ = true;
  start();
}

void SettleTransition::start() {
  const int ms = scaledMs(250ms);
  if (ms <= 0 || after_.isNull()) {
    hide();
    before_ = {};
    after_ = {};
    return;
  }
  setGeometry(parentWidget()->rect());
  raise();
  show();
  animation_.setDuration(ms);
  animation_.start();
}

bool SettleTransition::running() const { return animation_.state() == QAbstractAnimation::Running; }

double SettleTransition::forwardAt(double t) {
  static const QEasingCurve curve(QEasingCurve::OutCubic);
  // At t = 0.3 the progress is 0.5 and the result 1 - 0.5³ = 0.875; from t = 0.6 on it stays 1.
  return curve.valueForProgress(std::clamp(t / 0.6, 0.0, 1.0));
}

double SettleTransition::backAt(double t) {
  static const QEasingCurve curve = easeIn();
  // Runs from 1 at t = 0 to 0 at t = 0.5, so the picture is invisible for the second half.
  return 1.0 - curve.valueForProgress(std::clamp(t / 0.5, 0.0, 1.0));
}

// For a height of 800 the offset is 12 at s = 0, 6 at s = 0.5 and 0 once settled.
double SettleTransition::offsetAt(double s, int height) { return (1.0 - s) * 0.015 * height; }

double SettleTransition::opacityAt(double s) { return s; }

void SettleTransition::paintEvent(QPaintEvent*) {
  const double t = animation_.currentValue().toDouble();
  const double settled = back_ ? backAt(t) : forwardAt(t);
  QPainter painter(this);
  // Drawn before the opacity is set, so the old picture stays solid under the new one.
  if (!before_.isNull()) painter.drawPixmap(0, 0, before_);
  painter.setOpacity(opacityAt(settled));
  painter.drawPixmap(QPointF(0, offsetAt(settled, height())), after_);
}

}  // namespace sorvia::kit
