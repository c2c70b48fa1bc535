#pragma once
// A scroll area whose vertical bar cannot flip on and off without end. Content that grows
// taller when it is wider (a card that goes side by side at a breakpoint) can need the bar at
// the width without it and not at the width the bar leaves; a plain area then resizes it back
// and forth inside one resize until the stack runs out. Here the bar stays on once that
// starts, until the area's own size changes or new content is set.

#include <QScrollArea>

namespace sorvia::kit {

class SteadyScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit SteadyScrollArea(QWidget* parent = nullptr);

  // setWidget, starting again with the bar as needed.
  void setContent(QWidget* content);
  bool barHeld() const { return held_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void release();

  int nested_ = 0;
  bool held_ = false;
};

}  // namespace sorvia::kit
