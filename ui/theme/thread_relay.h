#pragma once
// Hands callbacks from any thread (a core listener, a registry watch) to a QObject's thread, and
// drops them once the object is gone: the callback never sees a dead receiver.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace sorvia::ui {

class ThreadRelay {
 public:
  // target outlives the relay; destroy the relay on the target's thread.
  explicit ThreadRelay(QObject* target);
  ~ThreadRelay();
  ThreadRelay(const ThreadRelay&) = delete;
  ThreadRelay& operator=(const ThreadRelay&) = delete;

  // A callable that may be called on any thread, even after the relay is gone: each call
  // queues action on the target's thread while the relay lives.
  std::function<void()> wrap(std::function<void()> action) const;

 private:
  struct Shared {
    std::mutex mutex;
    QObject* target;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace sorvia::ui
