#pragma once
// The cancel flag a screen hands to a scan or a preview run. It is set once and never cleared;
// the long operation polls it from whatever thread it runs on.

#include <atomic>

namespace sorvia {

class CancelToken {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
  bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace sorvia
