#pragma once
// The worker helpers every place that fans work out goes through.
//
// Each call starts its own threads and joins them before it returns, so no thread outlives
// its job. Buffers a worker reuses from one item to the next belong in the caller's frame,
// one per worker index, never in thread_local or static storage: they go when the job does.
// The caller's thread is always worker 0, so what only that thread may touch can go to worker
// 0. An exception reaches the caller with its own type and message (std::exception_ptr); when
// several jobs fail, the caller gets the failure of the lowest-numbered one, so which error
// wins does not depend on which thread got there first.

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/util/mutex.h"

namespace sorvia {

// The failure a group of threads hands to the one that waits for them: the exception of the
// lowest-numbered job, or among equal numbers the one recorded first. Thread-safe.
class FirstFailure {
 public:
  void record(std::exception_ptr error, std::size_t job = 0);
  bool failed() const noexcept { return failed_.load(); }
  // Rethrows the kept exception, if there is one.
  void rethrowIfFailed() const;

 private:
  mutable Mutex mutex_;
  std::atomic<bool> failed_{false};  // read without the lock, so a loop can poll it cheaply
  std::size_t job_ GUARDED_BY(mutex_) = 0;
  std::exception_ptr error_ GUARDED_BY(mutex_);
};

// Runs job(worker) once for every worker in [0, workers): worker 0 on the calling thread, the
// others on threads started by this call; returns when all have returned (at once for 0). An
// exception ends only the job that threw; the others run on, and then the failure of the
// lowest-numbered worker is rethrown. A thread the system refuses to start is left out with
// the workers after it: their share falls to the ones running.
void runWorkers(unsigned workers, const std::function<void(unsigned worker)>& job);

// Runs work(item, worker) for every item in [0, count) on up to `workers` workers (at least
// one, at most one per item), started as by runWorkers. Items go out in increasing order, each
// to the next free worker, which starts it at once; `worker` lets a job use state of its own
// worker. Once an item has thrown no further item starts; the running ones finish, and the
// exception of the lowest-numbered item that failed is rethrown. Every item below that one has
// run, so it is the exception a plain loop over the items would have met first.
void parallelFor(std::size_t count, unsigned workers,
                 const std::function<void(std::size_t item, unsigned worker)>& work);
void parallelFor(std::size_t count, unsigned workers, const std::function<void(std::size_t item)>& work);

namespace detail {
void runOnNewThread(const std::function<void()>& job);
}  // namespace detail

// Runs fn on a thread of its own while the caller waits: one job per worker, sharing nothing
// with the caller's thread but what fn carries. Returns fn's value or rethrows its exception.
template <typename Fn>
std::invoke_result_t<Fn&> runOnWorker(Fn fn) {
  using Result = std::invoke_result_t<Fn&>;
  if constexpr (std::is_void_v<Result>) {
    detail::runOnNewThread([&fn] { fn(); });
  } else {
    std::optional<Result> result;
    detail::runOnNewThread([&fn, &result] { result.emplace(fn()); });
    return std::move(*result);
  }
}

}  // namespace sorvia
