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
  // A modal view (a dialog) covers everything beneath it for a screen reader too, as a modal
  // window does: while one is shown, the window's other content and the views stacked below it
  // are not in the accessibility tree.
  void setModal(QWidget* view, bool modal);
  // Whether a screen reader is kept from widget, one of the window's or the host's children.
  bool hiddenByModal(const QWidget* widget) const;

  // The overlay of the window that holds widget, made on first use.
  static OverlayHost* of(QWidget* widget);
  // Whether widget lies under view (one of an overlay's views) in view's window: outside the
  // overlay, or in a view stacked below it.
  static bool isBeneath(const QWidget* view, const QWidget* widget);
  // Whether event is a shortcut that belongs to a widget beneath view; a modal view swallows
  // those while it is open.
  static bool isShortcutBeneath(const QWidget* view, QObject* receiver, const QEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void follow();
  void updateVisibility();
};

}  // namespace sorvia::kit
