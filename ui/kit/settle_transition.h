#pragma once
// The screen stack's settle: the new picture fades in over the old one while sliding up by
// 1.5 % of the height. It paints snapshots only, so the live screens underneath are already in
// their final state and nothing lays out during the animation.

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace sorvia::kit {

class SettleTransition : public QWidget {
  Q_OBJECT
 public:
  explicit SettleTransition(QWidget* parent);
  // Runs for 250 ms scaled by the animation scale; at scale 0 it does not show at all.
  void play(QPixmap before, QPixmap after);
  bool running() const;

  // The picture's vertical offset and opacity at progress t in [0, 1].
  static double offsetAt(double t, int height);
  static double opacityAt(double t);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap before_;
  QPixmap after_;
  QVariantAnimation animation_;
};

}  // namespace sorvia::kit
