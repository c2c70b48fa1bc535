#pragma once
// A result that a fake service hands out and the test completes when it chooses; the waiting
// coroutine resumes at once, inside resolve or fail.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

namespace sorvia::ui::test {

template <typename T>
class Pending {
 public:
  bool done() const { return value_.has_value() || failure_; }
  bool awaited() const { return bool(waiter_); }

  void resolve(T value) {
    value_ = std::move(value);
    wake();
  }
  template <typename E>
  void fail(E failure) {
    failure_ = std::make_exception_ptr(std::move(failure));
    wake();
  }

  // The awaiter refers to this result: QCoro's tasks copy what they await.
  struct Awaiter {
    Pending* pending;
    bool await_ready() const { return pending->done(); }
    void await_suspend(std::coroutine_handle<> waiter) { pending->waiter_ = waiter; }
    T await_resume() {
      if (pending->failure_) std::rethrow_exception(pending->failure_);
      return std::move(*pending->value_);
    }
  };
  Awaiter operator co_await() { return Awaiter{this}; }

 private:
  void wake() {
    if (waiter_) std::exchange(waiter_, {}).resume();
  }

  std::optional<T> value_;
  std::exception_ptr failure_;
  std::coroutine_handle<> waiter_;
};

// The task a fake returns: it waits on a shared pending result, so the fake may go first.
template <typename T>
QCoro::Task<T> awaitPending(std::shared_ptr<Pending<T>> pending) {
  co_return co_await *pending;
}

}  // namespace sorvia::ui::test
