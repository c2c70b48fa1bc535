/*
 * Implements one clock interface twice: over system time with QTimer, and over a stored time that
 * moves only through advance(). Timers of the stored-time clock enter themselves in its list and
 * leave it when destroyed, while the clock clears their back pointers if it goes first, so either
 * side may be destroyed before the other.
 */
#include "ui/kit/clock.h"

#include <algorithm>
#include <QTimer>

namespace sorvia::kit {

namespace {
class QtTimer : public Timer {
 public:
  QtTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // A copy: the callback may restart or destroy this timer.
      auto call = onTimeout_;
      if (call) call();
    });
  }
  void start(std::chrono::milliseconds interval, std::function<void()> onTimeout, bool repeat) override {
    onTimeout_ = std::move(onTimeout);
    timer_.setSingleShot(!repeat);
    timer_.start(interval);
  }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> onTimeout_;
};

class SystemClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  std::unique_ptr<Timer> makeTimer() override { return std::make_unique<QtTimer>(); }
};
}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

class FakeClock::FakeTimer : public Timer {
 public:
  explicit FakeTimer(FakeClock* clock) : clock_(clock) { clock_->timers_.push_back(this); }
  ~FakeTimer() override {
    if (clock_) std::erase(clock_->timers_, this);
  }
  void start(std::chrono::milliseconds interval, std::function<void()> onTimeout, bool repeat) override {
    interval_ = interval;
    onTimeout_ = std::move(onTimeout);
    repeat_ = repeat;
    active_ = true;
    // Once the clock is gone the timer still reports itself active, but no advance() can reach it.
    due_ = clock_ ? clock_->now_.addMSecs(interval.count()) : QDateTime();
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }

  FakeClock* clock_;
  std::chrono::milliseconds interval_{0};
  std::function<void()> onTimeout_;
  bool repeat_ = false;
  bool active_ = false;
  QDateTime due_;
};

FakeClock::FakeClock(QDateTime start) : now_(std::move(start)) {}

FakeClock::~FakeClock() {
  for (auto* timer : timers_) timer->clock_ = nullptr;
}

QDateTime FakeClock::now() const { return now_; }

std::unique_ptr<Timer> FakeClock::makeTimer() { return std::make_unique<FakeTimer>(this); }

void FakeClock::advance(std::chrono::milliseconds by) {
  const QDateTime end = now_.addMSecs(by.count());
  for (;;) {
    // The search starts afresh after each callback, since a callback may add, restart or destroy
    // timers.
    FakeTimer* next = nullptr;
    for (auto* timer : timers_) {
      // The strict comparison lets timers due at the same moment fire in the order they were
      // created.
      if (timer->active_ && timer->due_ <= end && (!next || timer->due_ < next->due_)) next = timer;
    }
    if (!next) break;
    now_ = std::max(now_, next->due_);
    // Rescheduled before the callback runs, so the callback can still stop or restart the timer. A
    // 100 ms repeat advanced by 250 ms fires at 100 and 200 and is next due at 300. A repeat with
    // no interval fires once, as it would otherwise stay due and the loop would never end.
    if (next->repeat_ && next->interval_.count() > 0) {
      next->due_ = next->due_.addMSecs(next->interval_.count());
    } else {
      next->active_ = false;
    }
    auto call = next->onTimeout_;  // the callback may destroy the timer
    if (call) call();
  }
  now_ = end;
}

}  // namespace sorvia::kit
