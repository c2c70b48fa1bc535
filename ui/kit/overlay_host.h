#pragma once
// A layer over the whole window for views that sit above everything (dialogs, menus, the
// photo viewer). It follows the window's size and hides when it holds nothing.

#include <QWidget>

namespace sorvia::kit {

class OverlayHost : public QWidget {
  Q_OBJECT
 public:
  // Covers parent (normally a top-level window) and keeps covering it as it resizes.
  explicit OverlayHost(QWidget* parent);

  // Takes ownership; the newest view is on top and fills the host.
  void insert(QWidget* view);
  // Takes the view out and deletes it later; does nothing for a stranger.
  void remove(QWidget* view);
  int count() const;

  // The overlay of the window that holds widget, made on first use.
  static OverlayHost* of(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void follow();
  void updateVisibility();
};

}  // namespace sorvia::kit
