#pragma once
// What a window shows, as the window system last received it from the window's backing store.
// Unlike QWidget::grab, which paints every widget afresh, a part of the window that was never
// repainted after a change shows here as it was: a screen's picture after a change can be held
// against a picture of the same screen built fresh.

#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace sorvia::ui::test {

inline QImage shownPicture(const QWidget& window) {
  QScreen* screen = window.windowHandle() ? window.windowHandle()->screen() : nullptr;
  if (!screen) return {};
  return screen->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The part of its window's picture that widget covers. A widget built fresh beside the one that
// went through a change, in the same window, is drawn in the same window state (active or not).
inline QImage shownPart(const QWidget* widget) {
  return shownPicture(*widget->window()).copy(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()));
}

}  // namespace sorvia::ui::test
