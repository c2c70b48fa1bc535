#pragma once
// Periodic and deferred work (the six-hourly session and update checks). Services take a
// Scheduler, so tests drive time with ManualScheduler instead of waiting.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <thread>
#include <vector>

#include "core/util/mutex.h"

namespace sorvia {

// Stops a periodic task. Destroying the handle cancels too. Cancel never waits for a tick: the
// services cancel under their own locks, which a running tick (a network call) may be waiting
// for. So a tick that another thread is starting or running when cancel is called may still
// run to its end; the ticks check their service's state after each wait. Once that tick has
// ended, none runs again, and none ever starts on the thread that cancelled after cancel
// returns.
class PeriodicTimer {
 public:
  virtual ~PeriodicTimer() = default;
  virtual void cancel() = 0;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;

  // Runs the task every interval, the first time one interval from now.
  virtual std::unique_ptr<PeriodicTimer> schedulePeriodic(std::chrono::milliseconds interval, std::function<void()> task) = 0;
  // Runs the task once, as soon as the scheduler gets to it, not on the caller's thread of
  // work.
  virtual void post(std::function<void()> task) = 0;
};

// The time-ordered queue shared by both schedulers. Tasks never run under its lock, so a
// task may schedule, post or cancel.
class QueuedScheduler : public Scheduler {
 public:
  using Duration = std::chrono::nanoseconds;

  std::unique_ptr<PeriodicTimer> schedulePeriodic(std::chrono::milliseconds interval, std::function<void()> task) override;
  void post(std::function<void()> task) override;

 protected:
  struct TimerState;
  struct Entry {
    Duration due;
    std::uint64_t sequence;
    std::shared_ptr<TimerState> timer;  // none for a posted task
    std::shared_ptr<std::function<void()>> task;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
  };

  // Current time on this scheduler's clock.
  virtual Duration now() const REQUIRES(mutex_) = 0;
  // Called under the lock after an entry was added.
  virtual void added() REQUIRES(mutex_) {}

  // Takes the earliest entry due at or before `until`, skipping cancelled timers.
  bool takeDue(Duration until, Entry& out) REQUIRES(mutex_);
  // Runs a taken entry and puts a periodic one back for its next tick.
  void run(const Entry& entry) EXCLUDES(mutex_);
  void push(Entry entry) REQUIRES(mutex_);

  mutable Mutex mutex_;
  std::priority_queue<Entry, std::vector<Entry>, Later> queue_ GUARDED_BY(mutex_);
  std::uint64_t sequence_ GUARDED_BY(mutex_) = 0;
};

// Runs every task on one background thread of its own.
class ThreadScheduler : public QueuedScheduler {
 public:
  ThreadScheduler();
  ~ThreadScheduler() override;
  ThreadScheduler(const ThreadScheduler&) = delete;
  ThreadScheduler& operator=(const ThreadScheduler&) = delete;

 protected:
  Duration now() const REQUIRES(mutex_) override;
  void added() REQUIRES(mutex_) override { wake_.notifyAll(); }

 private:
  void loop() EXCLUDES(mutex_);

  CondVar wake_;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::chrono::steady_clock::time_point start_;
  std::thread thread_;
};

// A fake clock for tests: nothing runs until the test advances time, and then every task
// due runs on the test's thread, in time order.
class ManualScheduler : public QueuedScheduler {
 public:
  // Runs what is due now (posted tasks included).
  void runPending();
  // Moves the clock forward, running each task at its due time.
  void advance(std::chrono::milliseconds by);
  Duration elapsed() const;

 protected:
  Duration now() const REQUIRES(mutex_) override;

 private:
  Duration clock_ GUARDED_BY(mutex_) = Duration{0};
};

// The process's scheduler for the application's services.
std::shared_ptr<Scheduler> applicationScheduler();

}  // namespace sorvia
