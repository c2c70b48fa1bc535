/*
 * Draws a turning three-quarter arc and swaps it in for a push button's icon. A looping animation
 * feeds an angle to the paint code and is started on show and stopped on hide, so a hidden circle
 * costs no repaints. setBusyIcon makes the circle a child of the button and marks it with a
 * dynamic property, by which busyIconOf finds it again; a helper object moves it when the button's
 * size or font changes.
 */
#include "ui/kit/busy_circle.h"

#include <chrono>

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include "ui/kit/animation.h"

namespace sorvia::kit {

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
  // Half of the pen's width falls outside the path it follows, so the ring shrinks by that much
  // plus half a pixel for the smoothed edge; a stroke of 2 gives an inset of 1.5.
  const qreal inset = stroke_ / 2 + 0.5;
  const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Qt takes arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes the
  // arc turn clockwise.
  painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void BusyCircle::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const int period = scaledMs(std::chrono::milliseconds(1000));
  if (period <= 0) return;
  turning_->setDuration(period);
  turning_->start();
}

void BusyCircle::hideEvent(QHideEvent* event) {
  turning_->stop();
  QWidget::hideEvent(event);
}

namespace {

constexpr char kIconSpot[] = "sorviaIconSpot";

// Keeps the circle over the spot where the button draws its icon: icon, a 4 px gap and the
// text, centred together as the push button's label is.
class IconSpot : public QObject {
 public:
  // As a child of the circle it is deleted along with it, and Qt then drops the event filter too.
  IconSpot(QPushButton* button, BusyCircle* circle) : QObject(circle), button_(button), circle_(circle) {
    button->installEventFilter(this);
    place();
  }
  void place() {
    const QSize icon = button_->iconSize();
    const QString text = button_->text();
    // A 16 px icon and 40 px of text make a label of 60, so on a 100 px wide button the circle
    // starts at x = 20.
    const int label = icon.width() + (text.isEmpty() ? 0 : 4 + button_->fontMetrics().horizontalAdvance(text));
    circle_->move((button_->width() - label) / 2, (button_->height() - icon.height()) / 2);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) place();
    return false;
  }

 private:
  QPushButton* button_;
  BusyCircle* circle_;
};

}  // namespace

BusyCircle* busyIconOf(const QPushButton* button) {
  for (BusyCircle* circle : button->findChildren<BusyCircle*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (circle->property(kIconSpot).toBool()) return circle;
  }
  return nullptr;
}

void setBusyIcon(QPushButton* button, bool busy, const QIcon& icon, const QColor& colour) {
  BusyCircle* circle = busyIconOf(button);
  if (!busy) {
    delete circle;
    button->setIcon(icon);
    return;
  }
  // An empty icon of the same size keeps the label where it was.
  QPixmap blank(button->iconSize());
  blank.fill(Qt::transparent);
  button->setIcon(QIcon(blank));
  // A second busy call keeps the circle already there, so its turn does not start over.
  if (!circle) {
    circle = new BusyCircle(button->iconSize().height(), button);
    circle->setProperty(kIconSpot, true);
    new IconSpot(button, circle);
  }
  circle->setColour(colour);
  circle->show();
}

}  // namespace sorvia::kit
