#pragma once
// One-shot results that a QCoro coroutine awaits on the UI thread: the pool helper, the screen
// stack, dialogs and menus all hand their answers through a Deferred. A waiting coroutine is
// always resumed from the event loop, never from inside the code that settles it, so a click
// handler may answer a dialog and return before the flow goes on (and perhaps deletes that
// dialog).

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

namespace sorvia::kit {

namespace detail {
// Runs fn on the application's (UI) thread from its event loop. Safe from any thread.
template <class F>
void postToUi(F fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}
}  // namespace detail

// The settling side and the awaiting side share this; both use it on the UI thread only.
// Settling twice keeps the first answer.
template <class T>
class Deferred {
 public:
  Deferred() : state_(std::make_shared<State>()) {}

  bool settled() const { return state_->value.has_value() || state_->error; }

  void resolve(T value) {
    if (settled()) return;
    state_->value.emplace(std::move(value));
    wake();
  }
  void fail(std::exception_ptr error) {
    if (settled()) return;
    state_->error = std::move(error);
    wake();
  }

  // The awaitable side; a copy shares the state.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    state_->waiter = waiter;
    if (settled()) wake();
  }
  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }

 private:
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
  };

  void wake() {
    if (!state_->waiter) return;
    auto waiter = std::exchange(state_->waiter, {});
    detail::postToUi([waiter] { waiter.resume(); });
  }

  std::shared_ptr<State> state_;
};

}  // namespace sorvia::kit
