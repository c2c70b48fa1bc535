#pragma once
// The screen stack's settle. Forward (a push), the new picture fades in over the old one while
// sliding up by 1.5 % of the height; back (a pop), the leaving screen's picture fades out while
// sliding down over the screen below, which stays where it is. It paints snapshots only, so the
// live screens underneath are already in their final state and nothing lays out meanwhile.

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
  // The back direction: only leaving is painted, the live screen below shows through.
  void playBack(QPixmap leaving);
  bool running() const;

  // How far the picture has settled (0 away, 1 in place) at time t in [0, 1] of the transition:
  // forward eases out over its first 60 %, back eases in over its first 50 %.
  static double forwardAt(double t);
  static double backAt(double t);
  // The picture's vertical offset and opacity when it has settled by s in [0, 1].
  static double offsetAt(double s, int height);
  static double opacityAt(double s);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void start();

  QPixmap before_;
  QPixmap after_;
  bool back_ = false;
  QVariantAnimation animation_;
};

}  // namespace sorvia::kit
