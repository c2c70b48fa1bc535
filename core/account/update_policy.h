#pragma once
// The server's version policy for this platform, cached in "update_policy.json" so that a
// too-old installation stays blocked offline. Checked at start and every six hours.
//
// Thread-safe; the lock is never held across the request, the file access or a listener
// call. Make it with std::make_shared: the timer holds it weakly.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/account/listeners.h"
#include "core/account/sorvia_api.h"
#include "core/util/mutex.h"
#include "core/util/scheduler.h"

namespace sorvia {

inline constexpr const char* kUpdatePolicyFile = "update_policy.json";

class UpdatePolicy : public std::enable_shared_from_this<UpdatePolicy> {
 public:
  static constexpr std::chrono::seconds kCheckInterval{21600};

  UpdatePolicy(std::shared_ptr<SorviaApi> client, std::filesystem::path dataFolder,
               std::shared_ptr<Scheduler> scheduler = applicationScheduler());
  UpdatePolicy(const UpdatePolicy&) = delete;
  UpdatePolicy& operator=(const UpdatePolicy&) = delete;

  // Reads the cache file. Never fails; notifies nobody.
  void load();
  // Starts the periodic checks and posts one check at once.
  void start();
  // One check; returns at once when another is running. Never fails.
  void check();

  // True while the cached minimum version is above the installed one.
  bool blocked() const;
  std::optional<SorviaAppVersion> cachedPolicy() const;
  bool checking() const;

  // Called when a check starts and when it ends.
  ListenerList::Id addListener(ListenerList::Listener listener) { return listeners_.add(std::move(listener)); }
  void removeListener(ListenerList::Id id) { listeners_.remove(id); }

 private:
  const std::shared_ptr<SorviaApi> client_;
  const std::filesystem::path folder_;
  const std::shared_ptr<Scheduler> scheduler_;

  mutable Mutex mutex_;
  std::optional<SorviaAppVersion> cached_ GUARDED_BY(mutex_);
  bool checking_ GUARDED_BY(mutex_) = false;
  std::unique_ptr<PeriodicTimer> timer_ GUARDED_BY(mutex_);

  ListenerList listeners_;
};

}  // namespace sorvia
