#pragma once
// The account views' progress circle, and a button that shows one instead of its text while
// its request runs.

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QVariantAnimation;

namespace sorvia::ui {

// An arc turning once a second (standing still when animations are off), in the text colour of
// its parent unless given one.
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
