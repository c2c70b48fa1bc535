/*
 * Serialises work per project through one map entry: take() creates the entry or queues behind it,
 * and the end of a Turn calls pass(), which wakes the oldest waiter or erases the entry.
 */
#include "ui/workspace/mailbox_turns.h"

#include <utility>

namespace sorvia::ui {

MailboxTurns::Turn::Turn(Turn&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), projectId_(std::move(other.projectId_)) {}

MailboxTurns::Turn& MailboxTurns::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    projectId_ = std::move(other.projectId_);
  }
  return *this;
}

MailboxTurns::Turn::~Turn() { release(); }

void MailboxTurns::Turn::release() {
  // The owner is cleared first, so a turn is passed on once; a default or moved-from turn passes
  // nothing.
  if (auto* owner = std::exchange(owner_, nullptr)) owner->pass(projectId_);
}

MailboxTurns& MailboxTurns::instance() {
  static MailboxTurns turns;
  return turns;
}

QCoro::Task<MailboxTurns::Turn> MailboxTurns::take(std::string projectId) {
  auto found = queues_.find(projectId);
  if (found == queues_.end()) {
    queues_.emplace(projectId, std::deque<kit::Deferred<bool>>{});
    co_return Turn(this, std::move(projectId));
  }
  kit::Deferred<bool> mine;
  found->second.push_back(mine);
  // The turn is handed over still taken, so nobody slips in between.
  co_await mine;
  co_return Turn(this, std::move(projectId));
}

void MailboxTurns::pass(const std::string& projectId) {
  auto found = queues_.find(projectId);
  if (found == queues_.end()) return;
  if (found->second.empty()) {
    queues_.erase(found);
    return;
  }
  // Copied out because popping destroys the queue's element. The map entry stays, so the project
  // still counts as taken while the waiter resumes.
  auto next = found->second.front();
  found->second.pop_front();
  next.resolve(true);
}

}  // namespace sorvia::ui
