#pragma once
// A button that shows the kit's progress circle instead of its text while its request runs.

#include <QPushButton>

#include "ui/kit/busy_circle.h"

namespace sorvia::ui {

// The account views' name for the kit's circle.
using kit::BusyCircle;

// A push button whose text gives way to a centred BusyCircle (object name "busy-circle") while
// busy. It does not disable itself: the view decides that with the rest of its controls.
class BusyButton : public QPushButton {
  Q_OBJECT
 public:
  BusyButton(const QString& text, int circle, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  void setLabel(const QString& text);
  BusyCircle* circle() const { return circle_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QString label_;
  bool busy_ = false;
  int widthBefore_ = 0;
  BusyCircle* circle_;
};

}  // namespace sorvia::ui
