#pragma once
// Work that touches disk or network runs on one bounded pool; its result or exception comes
// back on the UI thread. The callback form delivers only while its receiver lives; the
// awaitable form always resumes its coroutine, which checks its own QPointer afterwards.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include "ui/kit/async.h"
#include "ui/kit/pending_writes.h"

namespace sorvia::kit {

// The screens' pool, at most max(2, ideal thread count) workers. Tests call waitForDone() on
// it and then deliver with QCoreApplication::sendPostedEvents().
QThreadPool& uiPool();

namespace detail {
void logEscaped(const char* where, std::exception_ptr error);

template <class F>
using PoolResult = std::invoke_result_t<std::decay_t<F>&>;

// fn with a write held for as long as it exists: it travels to the UI thread with the outcome
// and goes once that has been delivered.
template <class F>
auto holdingWrite(F&& fn) {
  return [hold = PendingWrites::instance().hold(), fn = std::forward<F>(fn)]() mutable -> PoolResult<F> {
    return fn();
  };
}

// Runs fn on the pool and hands its outcome, as a callable that returns the value or rethrows,
// to deliver on the UI thread. The job travels on to the UI thread, so fn, deliver and the value
// are destroyed there, never on the worker.
template <class F, class Deliver>
void runThenPost(F&& fn, Deliver deliver) {
  using R = PoolResult<F>;
  using Slot = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  struct Job {
    std::decay_t<F> fn;
    Deliver deliver;
    std::optional<Slot> value;
    std::exception_ptr error;
  };
  auto job = std::make_shared<Job>(Job{std::forward<F>(fn), std::move(deliver), std::nullopt, nullptr});
  uiPool().start([job]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        job->fn();
        job->value.emplace();
      } else {
        job->value.emplace(job->fn());
      }
    } catch (...) {
      job->error = std::current_exception();
    }
    postToUi([job = std::move(job)] {
      job->deliver([&job]() -> R {
        if (job->error) std::rethrow_exception(job->error);
        if constexpr (!std::is_void_v<R>) return std::move(*job->value);
      });
    });
  });
}
}  // namespace detail

// Runs fn on the pool; onResult(value) or onError(exception) runs on the UI thread if receiver
// still exists then. Exceptions thrown by the callbacks themselves are logged, never passed
// into Qt's event loop.
template <class F, class OnResult, class OnError>
void runOnPool(QObject* receiver, F&& fn, OnResult onResult, OnError onError) {
  using R = detail::PoolResult<F>;
  QPointer<QObject> alive(receiver);
  detail::runThenPost(std::forward<F>(fn), [alive, onResult = std::move(onResult),
                                            onError = std::move(onError)](auto outcome) mutable {
    if (!alive) return;
    try {
      if constexpr (std::is_void_v<R>) {
        std::exception_ptr error;
        try {
          outcome();
        } catch (...) {
          error = std::current_exception();
        }
        if (error) onError(error); else onResult();
      } else {
        std::exception_ptr error;
        std::optional<R> value;
        try {
          value.emplace(outcome());
        } catch (...) {
          error = std::current_exception();
        }
        if (error) onError(error); else onResult(std::move(*value));
      }
    } catch (...) {
      detail::logEscaped("pool callback", std::current_exception());
    }
  });
}

// co_await onPool(fn): the value of fn, or its exception rethrown with its own type, on the
// UI thread.
template <class F>
auto onPool(F&& fn) {
  using R = detail::PoolResult<F>;
  using Slot = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  Deferred<Slot> result;
  detail::runThenPost(std::forward<F>(fn), [result](auto outcome) mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        outcome();
        result.resolve(std::monostate{});
      } else {
        result.resolve(outcome());
      }
    } catch (...) {
      result.fail(std::current_exception());
    }
  });
  return result;
}

// The same for work that writes: the close path waits for it until its outcome is delivered,
// even when the receiver is gone by then.
template <class F, class OnResult, class OnError>
void runOnPoolWrite(QObject* receiver, F&& fn, OnResult onResult, OnError onError) {
  runOnPool(receiver, detail::holdingWrite(std::forward<F>(fn)), std::move(onResult), std::move(onError));
}

template <class F>
auto onPoolWrite(F&& fn) {
  return onPool(detail::holdingWrite(std::forward<F>(fn)));
}

}  // namespace sorvia::kit
