#pragma once
// Change listeners of an observable service. Thread-safe; callers notify only after
// releasing their own lock, and a listener may add or remove listeners while being called.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/util/mutex.h"

namespace sorvia {

class ListenerList {
 public:
  using Listener = std::function<void()>;
  using Id = std::uint64_t;

  Id add(Listener listener) {
    MutexLock lock(mutex_);
    const Id id = ++last_;
    listeners_.emplace_back(id, std::move(listener));
    return id;
  }

  void remove(Id id) {
    MutexLock lock(mutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }

  void notify() const {
    std::vector<std::pair<Id, Listener>> snapshot;
    {
      MutexLock lock(mutex_);
      snapshot = listeners_;
    }
    for (const auto& [id, listener] : snapshot) listener();
  }

 private:
  mutable Mutex mutex_;
  std::vector<std::pair<Id, Listener>> listeners_ GUARDED_BY(mutex_);
  Id last_ GUARDED_BY(mutex_) = 0;
};

}  // namespace sorvia
