#pragma once
// Periodic and deferred work (the six-hourly session and update checks). Services take a
// Scheduler, so tests drive time with ManualScheduler instead of waiting.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace sorvia {

// Stops a periodic task. Destroying the handle cancels too. A tick already running is not
// interrupted; none starts after cancel returns.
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
  virtual Duration now() const = 0;
  // Called under the lock after an entry was added.
  virtual void added() {}

  // Takes the earliest entry due at or before `until`, skipping cancelled timers.
  bool takeDue(Duration until, Entry& out);
  // Runs a taken entry and puts a periodic one back for its next tick.
  void run(const Entry& entry);
  void push(Entry entry);

  mutable std::mutex mutex_;
  std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
  std::uint64_t sequence_ = 0;
};

// Runs every task on one background thread of its own.
class ThreadScheduler : public QueuedScheduler {
 public:
  ThreadScheduler();
  ~ThreadScheduler() override;
  ThreadScheduler(const ThreadScheduler&) = delete;
  ThreadScheduler& operator=(const ThreadScheduler&) = delete;

 protected:
  Duration now() const override;
  void added() override { wake_.notify_all(); }

 private:
  void loop();

  std::condition_variable wake_;
  bool stopping_ = false;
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
  Duration now() const override;

 private:
  Duration clock_{0};
};

// The process's scheduler for the application's services.
std::shared_ptr<Scheduler> applicationScheduler();

}  // namespace sorvia
