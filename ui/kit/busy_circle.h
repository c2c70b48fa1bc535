#pragma once
// A turning progress circle, and the way a push button shows one in place of its icon while
// its work runs.

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPushButton;
class QVariantAnimation;

namespace sorvia::kit {

// An arc turning once a second (standing still when animations are off), in the button-text
// colour of its parent unless given one. Its object name is "busy-circle".
class BusyCircle : public QWidget {
  Q_OBJECT
 public:
  explicit BusyCircle(int diameter, QWidget* parent = nullptr, qreal stroke = 2.0);
  void setColour(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QColor colour_;
  qreal stroke_;
  int angle_ = 0;
  QVariantAnimation* turning_;
};

// Shows icon on the button, or while busy a BusyCircle of the icon's size in colour where the
// icon is drawn; the text and the button's width stay as they are.
void setBusyIcon(QPushButton* button, bool busy, const QIcon& icon, const QColor& colour);

// The button's circle while it is busy, else null.
BusyCircle* busyIconOf(const QPushButton* button);

}  // namespace sorvia::kit
