#pragma once
// A mutex whose use the compiler checks. Members name the mutex that guards them
// (GUARDED_BY), functions what must be held when they are called (REQUIRES) or must not be
// (EXCLUDES: those that do I/O or call listeners), and clang's -Wthread-safety reports every
// access made without the lock (scripts/check-thread-safety.sh builds the core that way).
// Other compilers ignore the attributes: Mutex is then a plain std::mutex, MutexLock a
// lock_guard that can be let go and taken again, CondVar a std::condition_variable.
//
// The analysis does not look into a lambda called under the lock (a `when` predicate, say):
// such a lambda states its need itself, `[&]() REQUIRES(mutex_) { ... }`.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define SORVIA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define SORVIA_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) SORVIA_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY SORVIA_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) SORVIA_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) SORVIA_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) SORVIA_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) SORVIA_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) SORVIA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) SORVIA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) SORVIA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) SORVIA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) SORVIA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace sorvia {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds the mutex until the end of the scope; unlock and lock let a stretch in between (a
// task, a wait) run without it.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() {
    mutex_.unlock();
    held_ = false;
  }
  void lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }

 private:
  Mutex& mutex_;
  bool held_ = true;
};

// Waits release the mutex and hold it again when they return. Wakeups may be spurious, so
// callers test their condition in a loop around the wait, where the analysis sees it.
class CondVar {
 public:
  void wait(Mutex& mutex) REQUIRES(mutex) {
    Adopted lock(mutex);
    cv_.wait(lock.lock);
  }
  // False once the deadline has passed.
  template <typename Clock, typename Duration>
  bool waitUntil(Mutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline) REQUIRES(mutex) {
    Adopted lock(mutex);
    return cv_.wait_until(lock.lock, deadline) == std::cv_status::no_timeout;
  }
  void notifyOne() { cv_.notify_one(); }
  void notifyAll() { cv_.notify_all(); }

 private:
  // Lends the held mutex to the wait and leaves it held afterwards, even when the wait throws.
  struct Adopted {
    explicit Adopted(Mutex& mutex) : lock(mutex.mutex_, std::adopt_lock) {}
    ~Adopted() { lock.release(); }
    std::unique_lock<std::mutex> lock;
  };

  std::condition_variable cv_;
};

}  // namespace sorvia
