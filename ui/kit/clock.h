#pragma once
// Time for the screens. Everything that waits (message bars, notices, hover delays) takes a
// Clock, so tests move time by hand instead of sleeping.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QDateTime>

namespace sorvia::kit {

// A single-shot or repeating timer. Destroying it stops it; its callback never runs after
// stop() or destruction. Used on the UI thread only.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void start(std::chrono::milliseconds interval, std::function<void()> onTimeout, bool repeat = false) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  virtual std::unique_ptr<Timer> makeTimer() = 0;
};

// Wall time and QTimer; one per process.
Clock& systemClock();

// Time that moves only when a test says so. Due timers fire in order of their deadlines while
// advance() runs; a timer started by a callback fires within the same advance if it falls due.
class FakeClock : public Clock {
 public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  QDateTime now() const override;
  std::unique_ptr<Timer> makeTimer() override;
  void advance(std::chrono::milliseconds by);

 private:
  class FakeTimer;
  friend class FakeTimer;
  QDateTime now_;
  std::vector<FakeTimer*> timers_;
};

}  // namespace sorvia::kit
