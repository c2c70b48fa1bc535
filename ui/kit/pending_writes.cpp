/*
 * Counts writes in progress through shared tokens: hold adds one, and the destruction of a token
 * takes it away, which at zero settles the waiters and then emits becameIdle.
 */
#include "ui/kit/pending_writes.h"

#include <utility>

namespace sorvia::kit {

struct PendingWrites::Hold::Token {
  std::weak_ptr<PendingWrites*> owner;
  ~Token() {
    if (auto alive = owner.lock()) (*alive)->release();
  }
};

PendingWrites& PendingWrites::instance() {
  static PendingWrites* writes = new PendingWrites;
  return *writes;
}

PendingWrites::Hold PendingWrites::hold() {
  ++held_;
  auto token = std::make_shared<Hold::Token>();
  token->owner = self_;
  return Hold(std::move(token));
}

void PendingWrites::release() {
  if (--held_ > 0) return;
  // The list is emptied before the loop, so a whenIdle call made while resolving cannot change the
  // vector being walked.
  for (auto& waiter : std::exchange(waiters_, {})) waiter.resolve(std::monostate{});
  Q_EMIT becameIdle();
}

Deferred<std::monostate> PendingWrites::whenIdle() {
  Deferred<std::monostate> waiter;
  if (idle()) waiter.resolve(std::monostate{});
  else waiters_.push_back(waiter);
  return waiter;
}

}  // namespace sorvia::kit
