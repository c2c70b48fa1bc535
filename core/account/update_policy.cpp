/*
 * Keeps a cached version policy and answers from it whether the installed version is too old.
 * Loading fills the cache from disk, starting arms a timer, and every check that gets an answer
 * replaces the copy in memory first and the one on disk second. A repeated load or check can
 * therefore change what the getters return at any time.
 */
#include "core/account/update_policy.h"

#include "core/account/app_version.h"
#include "core/util/files.h"
#include "core/util/json.h"

namespace sorvia {

UpdatePolicy::UpdatePolicy(std::shared_ptr<SorviaApi> client, std::filesystem::path dataFolder, std::shared_ptr<Scheduler> scheduler)
    : client_(std::move(client)), folder_(std::move(dataFolder)), scheduler_(std::move(scheduler)) {}

void UpdatePolicy::load() {
  std::optional<SorviaAppVersion> read;
  bool keep = false;
  try {
    const Json value = parseJsonLenient(readFileBytes(folder_ / kUpdatePolicyFile));
    if (value.is_object()) {
      read = readAppVersion(value);
    } else {
      keep = true;
    }
  } catch (...) {
    read.reset();
  }
  MutexLock lock(mutex_);
  // Valid JSON that is not an object leaves the cache as it was, while an exception during reading
  // or parsing empties it.
  if (!keep) cached_ = std::move(read);
}

void UpdatePolicy::start() {
  std::weak_ptr<UpdatePolicy> weak = weak_from_this();
  auto tick = [weak] {
    if (auto self = weak.lock()) self->check();
  };
  {
    MutexLock lock(mutex_);
    timer_.reset();
  }
  auto timer = scheduler_->schedulePeriodic(kCheckInterval, tick);
  {
    MutexLock lock(mutex_);
    timer_ = std::move(timer);
  }
  scheduler_->post(tick);
}

void UpdatePolicy::check() {
  {
    MutexLock lock(mutex_);
    // Testing and setting the flag under one lock lets a single caller through; the others leave
    // without notifying listeners.
    if (checking_) return;
    checking_ = true;
  }
  listeners_.notify();
  try {
    SorviaAppVersion policy = client_->appVersion(std::string(kPlatformName));
    {
      MutexLock lock(mutex_);
      cached_ = policy;
    }
    createDirectories(folder_);
    writeFileDirect(folder_ / kUpdatePolicyFile, toCompactJson(appVersionToJson(policy)));
  } catch (...) {
    // A failed request keeps the old policy; a failed write keeps the new one in memory.
  }
  {
    MutexLock lock(mutex_);
    checking_ = false;
  }
  listeners_.notify();
}

bool UpdatePolicy::blocked() const {
  MutexLock lock(mutex_);
  // With no cached policy, or one without a minimum, the answer is false.
  return cached_ && cached_->minimum && compareAppVersions(*cached_->minimum) < 0;
}

std::optional<SorviaAppVersion> UpdatePolicy::cachedPolicy() const {
  MutexLock lock(mutex_);
  return cached_;
}

bool UpdatePolicy::checking() const {
  MutexLock lock(mutex_);
  return checking_;
}

}  // namespace sorvia
