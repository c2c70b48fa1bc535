#include "ui/theme/thread_relay.h"

#include <QMetaObject>
#include <utility>

namespace sorvia::ui {

ThreadRelay::ThreadRelay(QObject* target) : shared_(std::make_shared<Shared>()) { shared_->target = target; }

ThreadRelay::~ThreadRelay() {
  std::lock_guard lock(shared_->mutex);
  shared_->target = nullptr;
}

std::function<void()> ThreadRelay::wrap(std::function<void()> action) const {
  return [shared = shared_, action = std::move(action)] {
    // Posting under the lock keeps the target alive for the post; Qt drops the queued call if
    // the target is deleted before it runs.
    std::lock_guard lock(shared->mutex);
    if (shared->target != nullptr) QMetaObject::invokeMethod(shared->target, action, Qt::QueuedConnection);
  };
}

}  // namespace sorvia::ui
