#pragma once
// Pointer input for the screens' tests, sent through the widget's top-level window as the
// window system sends it: a press reaches the widget under the pointer, which then keeps the
// grab for the moves and the release, and a second press soon after the first arrives as a
// double click. Points are in the given widget's coordinates; a null point is its centre. The
// window must be shown and exposed.

#include <functional>

#include <QtTest>
#include <QWidget>
#include <QWindow>

namespace sorvia::ui::test {

inline QWindow* windowOf(const QWidget* widget) { return widget->window()->windowHandle(); }

inline QPoint inWindow(const QWidget* widget, QPoint at) {
  if (at.isNull()) at = widget->rect().center();
  return widget->mapTo(widget->window(), at);
}

inline void press(const QWidget* widget, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {},
                  QPoint at = {}) {
  QTest::mousePress(windowOf(widget), button, mods, inWindow(widget, at));
}

inline void release(const QWidget* widget, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {},
                    QPoint at = {}) {
  QTest::mouseRelease(windowOf(widget), button, mods, inWindow(widget, at));
}

inline void click(const QWidget* widget, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {},
                  QPoint at = {}) {
  QTest::mouseClick(windowOf(widget), button, mods, inWindow(widget, at));
}

// A move with the given buttons held, whatever was pressed before: a release that went to
// another window shows as a move with no button.
inline void moveHolding(const QWidget* widget, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers mods = {}) {
  QWindow* window = windowOf(widget);
  const QPoint local = inWindow(widget, at);
  ++QTest::lastMouseTimestamp;
  qt_handleMouseEvent(window, local, window->mapToGlobal(local), held, Qt::NoButton, QEvent::MouseMove, mods,
                      QTest::lastMouseTimestamp);
  QCoreApplication::processEvents();
}

// A move with the buttons pressed so far still held, and the given modifiers.
inline void moveTo(const QWidget* widget, QPoint at, Qt::KeyboardModifiers mods = {}) {
  if (!mods) return QTest::mouseMove(windowOf(widget), inWindow(widget, at));
  moveHolding(widget, at, QTestPrivate::qtestMouseButtons, mods);
}

// Two clicks at once, as a fast hand makes them: the second press arrives as the window's
// double click. between runs after the first release, so a test can move its clock there.
inline void doubleClick(const QWidget* widget, Qt::MouseButton button = Qt::LeftButton,
                        Qt::KeyboardModifiers mods = {}, QPoint at = {}, const std::function<void()>& between = {}) {
  QWindow* window = windowOf(widget);
  const QPoint local = inWindow(widget, at);
  if (!between) return QTest::mouseDClick(window, button, mods, local);
  // The steps of QTest::mouseDClick, one timestamp for all, with the pause between the clicks.
  ++QTest::lastMouseTimestamp;
  const QPointF global = window->mapToGlobal(local);
  const auto send = [&](QEvent::Type type, bool down) {
    QTestPrivate::qtestMouseButtons.setFlag(button, down);
    qt_handleMouseEvent(window, local, global, QTestPrivate::qtestMouseButtons, button, type, mods,
                        QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
  };
  send(QEvent::MouseButtonPress, true);
  send(QEvent::MouseButtonRelease, false);
  between();
  send(QEvent::MouseButtonPress, true);
  send(QEvent::MouseButtonRelease, false);
  // As QTest does after a release: the next press starts afresh.
  QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
}

}  // namespace sorvia::ui::test
