/*
 * Runs posted and periodic tasks from one queue ordered by due time, on a real or a hand-moved
 * clock. Tasks enter through push; the background loop or advance takes a due entry with takeDue
 * under the lock, lets the lock go and calls run, which queues a periodic entry again. Cancelling
 * only sets a flag shared with the timer's entries, tested when an entry is taken, before its task
 * and after it.
 */
#include "core/util/scheduler.h"

#include <atomic>

namespace sorvia {

struct QueuedScheduler::TimerState {
  std::atomic<bool> cancelled{false};
  Duration interval{0};
};

namespace {

class TimerHandle : public PeriodicTimer {
 public:
  explicit TimerHandle(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
  ~TimerHandle() override { cancel(); }
  void cancel() override { cancelled_->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace

std::unique_ptr<PeriodicTimer> QueuedScheduler::schedulePeriodic(std::chrono::milliseconds interval, std::function<void()> task) {
  auto timer = std::make_shared<TimerState>();
  timer->interval = interval;
  {
    MutexLock lock(mutex_);
    push(Entry{now() + timer->interval, 0, timer, std::make_shared<std::function<void()>>(std::move(task))});
  }
  // The handle shares only the flag, through an aliasing pointer into the timer state.
  return std::make_unique<TimerHandle>(std::shared_ptr<std::atomic<bool>>(timer, &timer->cancelled));
}

void QueuedScheduler::post(std::function<void()> task) {
  MutexLock lock(mutex_);
  push(Entry{now(), 0, nullptr, std::make_shared<std::function<void()>>(std::move(task))});
}

void QueuedScheduler::push(Entry entry) {
  entry.sequence = sequence_++;
  queue_.push(std::move(entry));
  added();
}

bool QueuedScheduler::takeDue(Duration until, Entry& out) {
  while (!queue_.empty()) {
    if (queue_.top().due > until) return false;
    out = queue_.top();
    queue_.pop();
    // A cancelled timer's entry stays in the queue until its due time brings it here.
    if (out.timer && out.timer->cancelled.load()) continue;
    return true;
  }
  return false;
}

void QueuedScheduler::run(const Entry& entry) {
  if (entry.timer && entry.timer->cancelled.load()) return;
  (*entry.task)();
  if (entry.timer && !entry.timer->cancelled.load()) {
    MutexLock lock(mutex_);
    // Counting from the due time, not from now, avoids drift: with a 10 ms interval, a tick due at
    // 10 that ends at 35 is followed at once by those due at 20 and 30.
    push(Entry{entry.due + entry.timer->interval, 0, entry.timer, entry.task});
  }
}

ThreadScheduler::ThreadScheduler() : start_(std::chrono::steady_clock::now()), thread_([this] { loop(); }) {}

ThreadScheduler::~ThreadScheduler() {
  {
    MutexLock lock(mutex_);
    // Set under the lock, so it cannot fall between the loop's test of stopping_ and its wait,
    // where the notification would be lost.
    stopping_ = true;
  }
  wake_.notifyAll();
  // The last owner may be a task on this very thread.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

QueuedScheduler::Duration ThreadScheduler::now() const { return std::chrono::steady_clock::now() - start_; }

void ThreadScheduler::loop() {
  MutexLock lock(mutex_);
  while (!stopping_) {
    Entry entry;
    if (takeDue(now(), entry)) {
      lock.unlock();
      run(entry);
      lock.lock();
      continue;
    }
    if (queue_.empty()) {
      wake_.wait(mutex_);
    } else {
      wake_.waitUntil(mutex_, start_ + queue_.top().due);
    }
  }
}

void ManualScheduler::runPending() { advance(std::chrono::milliseconds(0)); }

void ManualScheduler::advance(std::chrono::milliseconds by) {
  Duration target;
  {
    MutexLock lock(mutex_);
    target = clock_ + by;
  }
  while (true) {
    Entry entry;
    {
      MutexLock lock(mutex_);
      if (!takeDue(target, entry)) {
        clock_ = target;
        return;
      }
      // Each task finds the clock at its due time: advance(25) from 0 runs a 10 ms timer at 10 and
      // 20. What a task posts is due at once and still runs in this call.
      if (entry.due > clock_) clock_ = entry.due;
    }
    run(entry);
  }
}

QueuedScheduler::Duration ManualScheduler::elapsed() const {
  MutexLock lock(mutex_);
  return clock_;
}

// Callers already hold mutex_, so this takes no lock, unlike elapsed.
QueuedScheduler::Duration ManualScheduler::now() const { return clock_; }

std::shared_ptr<Scheduler> applicationScheduler() {
  // Never destroyed: joining at exit would wait for a request in flight.
  static auto* scheduler = new std::shared_ptr<Scheduler>(std::make_shared<ThreadScheduler>());
  return *scheduler;
}

}  // namespace sorvia
