#pragma once
// Navigation inside a window: screens pushed on top of each other. A covered screen stays
// alive and hidden, so its state (scroll position, running steps) survives; a popped one goes
// through deleteLater. push() yields what the screen was popped with.

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/kit/async.h"

namespace sorvia::kit {

class SettleTransition;

class ScreenStack : public QWidget {
  Q_OBJECT
 public:
  // Asked before a maybePop; answers whether the screen may go.
  using PopGuard = std::function<QCoro::Task<bool>()>;

  explicit ScreenStack(QWidget* parent = nullptr);
  ~ScreenStack() override;

  // Takes ownership of screen and shows it on top. The result is the value given to pop(), or
  // none when the screen was popped without one or the stack went away first.
  Deferred<std::optional<QVariant>> pushScreen(QWidget* screen);
  template <class T>
  QCoro::Task<std::optional<T>> push(QWidget* screen) {
    auto result = co_await pushScreen(screen);
    if (!result || !result->template canConvert<T>()) co_return std::nullopt;
    co_return result->template value<T>();
  }

  // Removes the top screen unconditionally; the bottom one is never popped.
  void pop(std::optional<QVariant> result = std::nullopt);
  bool canPop() const;
  // Pops the top screen if it may go: its guard (if any) is asked first. Yields whether it
  // popped. A screen that is no longer on top when its guard answers is left alone.
  QCoro::Task<bool> maybePop(std::optional<QVariant> result = std::nullopt);
  // The guard lives as long as the screen.
  void setPopGuard(QWidget* screen, PopGuard guard);

  QWidget* top() const;
  int depth() const;
  // The stack a widget is shown in, or none.
  static ScreenStack* of(const QWidget* widget);

 signals:
  void topChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Entry {
    QPointer<QWidget> screen;
    Deferred<std::optional<QVariant>> result;
    PopGuard guard;
  };
  // Whether a change of screen is animated: shown, with animations running.
  bool settles() const;
  // animate: the forward settle from the picture before.
  void showTop(bool animate);

  std::vector<Entry> entries_;
  SettleTransition* settle_ = nullptr;
};

}  // namespace sorvia::kit
