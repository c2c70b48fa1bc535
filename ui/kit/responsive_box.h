#pragma once
// A box that lays its children side by side from a width on, and stacked below it.

#include <QBoxLayout>
#include <QWidget>

namespace sorvia::kit {

// Wide from the breakpoint on (inclusive).
constexpr bool isWideAt(int width, int breakpoint) { return width >= breakpoint; }

class ResponsiveBox : public QWidget {
  Q_OBJECT
 public:
  explicit ResponsiveBox(int breakpoint, QWidget* parent = nullptr, int spacing = 16);

  void addWidget(QWidget* widget, int stretch = 0);
  bool isWide() const { return wide_; }
  QBoxLayout* box() const { return box_; }

 signals:
  void wideChanged(bool wide);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int breakpoint_;
  bool wide_ = false;
  QBoxLayout* box_;
};

}  // namespace sorvia::kit
