/*
 * Spreads jobs over threads and brings their exceptions back to the caller. Jobs run inside a
 * catch that records into a FirstFailure; the threads are joined, and only then is the kept
 * exception rethrown. parallelFor builds on runWorkers: its workers draw item numbers from one
 * shared atomic counter and poll the failure flag before each draw.
 */
#include "core/util/parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace sorvia {

void FirstFailure::record(std::exception_ptr error, std::size_t job) {
  MutexLock lock(mutex_);
  // With job 5 kept, a later 7 or a second 5 is dropped, while a 2 replaces it.
  if (error_ && job_ <= job) return;
  error_ = std::move(error);
  job_ = job;
  failed_.store(true);
}

void FirstFailure::rethrowIfFailed() const {
  std::exception_ptr error;
  {
    MutexLock lock(mutex_);
    error = error_;
  }
  if (error) std::rethrow_exception(error);
}

void runWorkers(unsigned workers, const std::function<void(unsigned worker)>& job) {
  if (workers == 0) return;
  FirstFailure failure;
  auto run = [&](unsigned worker) {
    // An exception let out here would terminate the process on a started thread, and on worker 0
    // it would skip the joins.
    try {
      job(worker);
    } catch (...) {
      failure.record(std::current_exception(), worker);
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (unsigned worker = 1; worker < workers; ++worker) {
    try {
      threads.emplace_back(run, worker);
    } catch (const std::system_error&) {
      break;  // out of threads: fewer workers do the same work
    }
  }
  run(0);
  for (auto& t : threads) t.join();
  failure.rethrowIfFailed();
}

void parallelFor(std::size_t count, unsigned workers,
                 const std::function<void(std::size_t item, unsigned worker)>& work) {
  if (count == 0) return;
  // Eight workers for 3 items become 3, and 0 workers become 1. Comparing as size_t keeps a huge
  // count from being cut to unsigned first.
  const unsigned used = static_cast<unsigned>(std::min<std::size_t>(std::max(workers, 1u), count));
  // Numbered by item, while the one inside runWorkers is numbered by worker.
  FirstFailure failure;
  std::atomic<std::size_t> next{0};
  runWorkers(used, [&](unsigned worker) {
    while (!failure.failed()) {
      // Taken and started with nothing in between: an item below a failed one always runs.
      const std::size_t item = next.fetch_add(1);
      if (item >= count) return;
      try {
        work(item, worker);
      } catch (...) {
        failure.record(std::current_exception(), item);
      }
    }
  });
  failure.rethrowIfFailed();
}

void parallelFor(std::size_t count, unsigned workers, const std::function<void(std::size_t item)>& work) {
  parallelFor(count, workers, [&work](std::size_t item, unsigned) { work(item); });
}

namespace detail {

void runOnNewThread(const std::function<void()>& job) {
  FirstFailure failure;
  std::thread thread([&] {
    try {
      job();
    } catch (...) {
      failure.record(std::current_exception());
    }
  });
  thread.join();
  failure.rethrowIfFailed();
}

}  // namespace detail

}  // namespace sorvia
