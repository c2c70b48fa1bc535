/*
 * Turns a clock into the wait used between pops.
 */
#include "ui/shell/pop_to_projects.h"

#include "ui/kit/async.h"

namespace sorvia::ui {

namespace {

QCoro::Task<> waitOn(kit::Clock* clock, std::chrono::milliseconds duration) {
  kit::Deferred<bool> due;
  const std::unique_ptr<kit::Timer> timer = clock->makeTimer();
  timer->start(duration, [due]() mutable { due.resolve(true); });
  co_await due;
}

}  // namespace

PopDelay delayOn(kit::Clock& clock) {
  // Not itself a coroutine: waitOn receives the pointer by value, so a running wait does not
  // depend on this closure.
  return [clock = &clock](std::chrono::milliseconds duration) { return waitOn(clock, duration); };
}

}  // namespace sorvia::ui
