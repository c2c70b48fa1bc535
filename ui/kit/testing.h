#pragma once
// For tests of the screens: runs the pool's work to its end and delivers everything it posted,
// including the coroutines it resumes and the screens popped with deleteLater.

#include <QCoreApplication>
#include <QEvent>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

#include "ui/kit/pool.h"

namespace sorvia::kit {

inline void settleEvents() {
  // Each round may post the next step (delivery, then the resumed coroutine, then its own
  // waits), so a few rounds reach the end of every short chain.
  for (int round = 0; round < 16; ++round) {
    uiPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Runs a task on the pool and the event loop until it ends; its exception is rethrown.
template <typename T>
T finish(QCoro::Task<T> task) {
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
  std::exception_ptr failure;
  auto run = [&]() -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
        value.emplace();
      } else {
        value.emplace(co_await task);
      }
    } catch (...) {
      failure = std::current_exception();
    }
  };
  auto running = run();
  settleEvents();
  if (failure) std::rethrow_exception(failure);
  // A task still waiting on something the test holds has no value to give.
  if (!value) throw std::logic_error("the task has not ended");
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace sorvia::kit
