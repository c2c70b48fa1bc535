/*
 * Swaps the text for a centred circle while busy. label_ holds the real text throughout, so one
 * given to setLabel during a request appears once setBusy(false) puts it back.
 */
#include "ui/account/busy_button.h"

#include <algorithm>

namespace sorvia::ui {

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
    // Measured before the text goes: with a minimum of 0 and a hint of 92 the button keeps at
    // least 92, then returns to 0.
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
