/*
 * Checks how work is spread over threads and how exceptions come back from them. Where the order
 * of events matters, the jobs hold each other with Signal and Gathering instead of sleeping, so
 * the tests do not depend on timing. A helper that ran too few jobs at once would therefore hang
 * in some of these tests rather than fail an expectation. Results are gathered under a mutex or in
 * atomics wherever several workers may write them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/util/parallel.h"

namespace sorvia {
namespace {

// A type of its own, so that catching it proves the exception was not reduced to
// std::runtime_error on its way to the caller.
class CustomError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Not derived from std::exception: only an exception_ptr carries it through unchanged.
struct PlainValue {
  int code;
};

// A flag one job raises and another waits for.
class Signal {
 public:
  // The flag is never lowered again, so a raise that comes before the wait is not lost, and one
  // raise releases present and later waiters.
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and returns at once if the flag is already up.
    changed_.wait(lock, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// Holds each arriving job until the given number have arrived. Not std::latch: its wait on
// MinGW's C++ library can miss the last arrival and sleep for ever.
class Gathering {
 public:
  explicit Gathering(unsigned count) : missing_(count) {}
  void arriveAndWait() {
    // fetch_sub returns the value before the subtraction, so with a count of 4 the arrivals see 4,
    // 3, 2 and 1, and exactly one of them raises the signal. Good for a single round of count
    // arrivals.
    if (missing_.fetch_sub(1) == 1) allArrived_.raise();
    allArrived_.wait();
  }

 private:
  std::atomic<unsigned> missing_;
  Signal allArrived_;
};

TEST(ParallelFor, RunsEveryItemOnceWithWorkerZeroOnTheCallingThread) {
  struct Case {
    std::size_t count;
    unsigned workers;
    unsigned mostWorkers;  // at least one, at most one per item
  };
  // No items means no worker is seen, three items use at most three of eight workers, and a
  // request for 0 workers still runs the items, on one.
  const Case cases[] = {{0, 4, 0}, {1, 1, 1}, {50, 1, 1}, {3, 8, 3}, {1000, 4, 4}, {7, 0, 1}};
  const auto caller = std::this_thread::get_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, " << c.workers << " workers");
    std::vector<std::atomic<int>> runs(c.count);
    std::mutex mutex;
    std::set<unsigned> workers;
    bool zeroElsewhere = false;
    parallelFor(c.count, c.workers, [&](std::size_t item, unsigned worker) {
      ++runs[item];
      std::lock_guard lock(mutex);
      workers.insert(worker);
      if (worker == 0 && std::this_thread::get_id() != caller) zeroElsewhere = true;
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << "item " << i;
    if (!workers.empty()) {
      // Worker numbers start at 0, so the highest one seen stays below the count. Only an upper
      // bound is checked, because a quick worker may take the items before another gets one.
      EXPECT_LT(*workers.rbegin(), c.mostWorkers);
    }
    EXPECT_FALSE(zeroElsewhere);
  }
}

TEST(ParallelFor, OneWorkerIsAPlainLoopOnTheCallingThread) {
  std::vector<std::size_t> order;
  std::set<std::thread::id> threads;
  // The job writes to both containers without a lock, which is sound only because one worker means
  // no second thread. It also takes just the item, without a worker number.
  parallelFor(20, 1, [&](std::size_t item) {
    order.push_back(item);
    threads.insert(std::this_thread::get_id());
  });
  std::vector<std::size_t> expected(20);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(ParallelFor, EveryWorkerIsAThreadOfItsOwn) {
  // Each item waits for all the others, so this returns only if four run at once.
  Gathering allRunning(4);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  parallelFor(4, 4, [&](std::size_t) {
    allRunning.arriveAndWait();
    std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(threads.size(), 4u);
  // The caller is one of the four, so only three threads are added to it.
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
}

TEST(ParallelFor, TheLowestFailedItemsExceptionReachesTheCallerWithItsType) {
  for (unsigned workers : {1u, 2u, 8u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    // With several workers, item 40 throws first; item 3 still wins, being earlier in order.
    Signal fortyThrew;
    auto work = [&](std::size_t item) {
      if (item == 3) {
        // With a single worker, item 3 comes before item 40 on the same thread, and waiting here
        // would never end. With more, another worker has to reach item 40 while this one is held.
        if (workers > 1) fortyThrew.wait();
        throw CustomError("item 3 failed");
      }
      if (item == 40) {
        fortyThrew.raise();
        throw std::logic_error("item 40 failed");
      }
    };
    try {
      parallelFor(100, workers, work);
      ADD_FAILURE() << "no exception";
    } catch (const CustomError& e) {
      EXPECT_STREQ(e.what(), "item 3 failed");
    }
  }
}

TEST(ParallelFor, AnExceptionOfAnyTypeComesThroughUnchanged) {
  try {
    // Catching by std::exception inside the helper would miss this type, and an exception leaving
    // a thread's function would end the program.
    parallelFor(10, 3, [](std::size_t item) {
      if (item == 6) throw PlainValue{42};
    });
    ADD_FAILURE() << "no exception";
  } catch (const PlainValue& v) {
    EXPECT_EQ(v.code, 42);
  }
}

TEST(ParallelFor, NoItemStartsAfterAnError) {
  std::vector<std::size_t> ran;
  // One worker makes the order fixed: items 0 to 4 run, item 4 throws, and items 5 to 9 must not
  // appear.
  EXPECT_THROW(parallelFor(10, 1,
                           [&](std::size_t item) {
                             ran.push_back(item);
                             if (item == 4) throw CustomError("stop");
                           }),
               CustomError);
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(ParallelFor, TheFailedWorkerTakesNoMoreAndTheRunningItemsFinishFirst) {
  // Item 0 holds one worker until item 1 has thrown on the other.
  Signal oneThrew;
  std::atomic<bool> zeroFinished{false};
  std::mutex mutex;
  std::thread::id failedThread;
  std::vector<std::size_t> onFailedThread;
  try {
    parallelFor(1000, 2, [&](std::size_t item) {
      if (item == 0) {
        // Waits before the mutex is taken. Waiting while holding it would block item 1, which
        // needs the lock before it can raise the signal.
        oneThrew.wait();
        zeroFinished = true;
        return;
      }
      std::lock_guard lock(mutex);
      if (item == 1) {
        failedThread = std::this_thread::get_id();
        oneThrew.raise();
        // Unwinding releases the lock, so the other worker can go on. The thread was noted under
        // the same lock, so later items compare against a complete value.
        throw CustomError("item 1 failed");
      }
      if (std::this_thread::get_id() == failedThread) onFailedThread.push_back(item);
    });
    ADD_FAILURE() << "no exception";
  } catch (const CustomError&) {
    // Checked as soon as the exception arrives: the call may throw only after item 0 has returned,
    // since running jobs still use the caller's locals by reference.
    EXPECT_TRUE(zeroFinished);
  }
  EXPECT_TRUE(onFailedThread.empty());
}

TEST(RunWorkers, RunsEachWorkerOnceOnAThreadOfItsOwn) {
  for (unsigned workers : {0u, 1u, 4u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    // Keeps the workers alive together until the last has started. Without it, one thread could
    // end before the next begins and its id could be reused, making the count of distinct ids too
    // low. With 0 workers nothing arrives and nothing waits.
    Gathering allRunning(workers);
    std::mutex mutex;
    std::vector<int> runs(workers);
    std::set<std::thread::id> threads;
    std::thread::id zeroThread;
    runWorkers(workers, [&](unsigned worker) {
      allRunning.arriveAndWait();
      std::lock_guard lock(mutex);
      ++runs[worker];
      threads.insert(std::this_thread::get_id());
      if (worker == 0) zeroThread = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(workers, 1));
    EXPECT_EQ(threads.size(), workers);
    if (workers > 0) {
      EXPECT_EQ(zeroThread, std::this_thread::get_id());
    }
  }
}

// The signals chain the workers 2, 1, 3, so all three must be running at once. Worker 1's error is
// expected although worker 2 failed earlier, and worker 3 must still reach its end after both
// failures.
TEST(RunWorkers, AFailureEndsOnlyItsWorkerAndTheLowestNumberedOneIsRethrown) {
  // Worker 2 throws first, worker 1 after it, and worker 3 finishes after both.
  Signal twoThrew, oneThrew;
  // A plain bool is enough: one worker writes it, and it is read after runWorkers has ended.
  bool threeFinished = false;
  try {
    runWorkers(4, [&](unsigned worker) {
      if (worker == 1) {
        twoThrew.wait();
        oneThrew.raise();
        throw CustomError("worker 1 failed");
      }
      if (worker == 2) {
        twoThrew.raise();
        throw std::logic_error("worker 2 failed");
      }
      if (worker == 3) {
        oneThrew.wait();
        threeFinished = true;
      }
    });
    ADD_FAILURE() << "no exception";
  } catch (const CustomError& e) {
    EXPECT_STREQ(e.what(), "worker 1 failed");
  }
  EXPECT_TRUE(threeFinished);
}

TEST(RunOnWorker, ReturnsTheValueMadeOnAnotherThread) {
  // A unique_ptr cannot be copied, so this compiles only if the result is moved out to the caller.
  auto made = runOnWorker([] { return std::make_unique<std::thread::id>(std::this_thread::get_id()); });
  ASSERT_TRUE(made);
  EXPECT_NE(*made, std::this_thread::get_id());

  std::thread::id ran;
  runOnWorker([&ran] { ran = std::this_thread::get_id(); });
  // A default-constructed id stands for no thread, so this shows that the job had already run when
  // the call returned.
  EXPECT_NE(ran, std::thread::id());
  EXPECT_NE(ran, std::this_thread::get_id());
}

TEST(RunOnWorker, RethrowsTheJobsExceptionWithItsType) {
  try {
    // The declared int return type selects the form that yields a value; a lambda that only throws
    // would return void, as the one below does.
    runOnWorker([]() -> int { throw CustomError("derivation failed"); });
    ADD_FAILURE() << "no exception";
  } catch (const CustomError& e) {
    EXPECT_STREQ(e.what(), "derivation failed");
  }
  EXPECT_THROW(runOnWorker([] { throw PlainValue{1}; }), PlainValue);
}

TEST(FirstFailure, KeepsTheLowestJobAndAmongEqualOnesTheFirstRecorded) {
  FirstFailure failure;
  EXPECT_FALSE(failure.failed());
  EXPECT_NO_THROW(failure.rethrowIfFailed());
  // Job 5 is held first, then replaced by the lower job 2. The second error of job 2 and that of
  // job 9 are dropped, as neither number is lower than the one held.
  failure.record(std::make_exception_ptr(std::runtime_error("job 5")), 5);
  failure.record(std::make_exception_ptr(std::runtime_error("job 2, first")), 2);
  failure.record(std::make_exception_ptr(std::runtime_error("job 2, second")), 2);
  failure.record(std::make_exception_ptr(std::runtime_error("job 9")), 9);
  EXPECT_TRUE(failure.failed());
  try {
    failure.rethrowIfFailed();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "job 2, first");
  }
}

}  // namespace
}  // namespace sorvia
