#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/util/scheduler.h"

namespace sorvia {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

TEST(ManualScheduler, RunsTasksInTimeOrderOnlyWhenTimeAdvances) {
  ManualScheduler scheduler;
  std::vector<std::string> ran;
  auto slow = scheduler.schedulePeriodic(hours(6), [&] { ran.push_back("6h"); });
  auto fast = scheduler.schedulePeriodic(hours(4), [&] { ran.push_back("4h"); });
  scheduler.post([&] { ran.push_back("posted"); });
  EXPECT_TRUE(ran.empty());

  scheduler.runPending();
  EXPECT_EQ(ran, std::vector<std::string>{"posted"});

  scheduler.advance(hours(6) - milliseconds(1));
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "4h"}));
  scheduler.advance(milliseconds(1));
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "4h", "6h"}));
  // To 12 h: the fast one at 8 h; at 12 h both, in the order in which they were rescheduled.
  scheduler.advance(hours(6));
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "4h", "6h", "4h", "6h", "4h"}));
  EXPECT_EQ(scheduler.elapsed(), hours(12));
}

TEST(ManualScheduler, CancelledOrDroppedTimersStop) {
  ManualScheduler scheduler;
  int ticks = 0;
  auto timer = scheduler.schedulePeriodic(hours(1), [&] { ++ticks; });
  scheduler.advance(hours(2));
  EXPECT_EQ(ticks, 2);
  timer->cancel();
  scheduler.advance(hours(2));
  EXPECT_EQ(ticks, 2);

  // A task may cancel its own timer and schedule more work.
  std::unique_ptr<PeriodicTimer> self;
  int selfTicks = 0;
  self = scheduler.schedulePeriodic(hours(1), [&] {
    ++selfTicks;
    self.reset();
    scheduler.post([&] { ++ticks; });
  });
  scheduler.advance(hours(3));
  EXPECT_EQ(selfTicks, 1);
  EXPECT_EQ(ticks, 3);
}

TEST(ThreadScheduler, RunsPostedAndPeriodicTasksOnItsThread) {
  std::promise<std::thread::id> posted;
  std::promise<void> ticked;
  int ticks = 0;
  ThreadScheduler scheduler;  // declared last: joined before the state its tasks touch goes
  scheduler.post([&] { posted.set_value(std::this_thread::get_id()); });
  EXPECT_NE(posted.get_future().get(), std::this_thread::get_id());

  auto timer = scheduler.schedulePeriodic(milliseconds(1), [&] {
    if (++ticks == 3) ticked.set_value();
  });
  ticked.get_future().wait();
  timer->cancel();
}


// A tick running on the scheduler's thread is neither interrupted nor waited for, and nothing
// runs after it: cancelling from another thread under a lock the tick wants must not deadlock.
TEST(ThreadScheduler, CancelDuringATickReturnsAtOnceAndNoTickFollows) {
  std::mutex serviceLock;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ticks{0};
  std::promise<void> witnessed;
  int witnessTicks = 0;
  ThreadScheduler scheduler;  // declared after the state its tasks touch: joined before it goes
  auto timer = scheduler.schedulePeriodic(milliseconds(1), [&] {
    if (ticks.fetch_add(1) == 0) {
      entered.set_value();
      released.wait();
    }
    const std::lock_guard<std::mutex> lock(serviceLock);
  });
  entered.get_future().wait();
  {
    const std::lock_guard<std::mutex> lock(serviceLock);
    timer->cancel();
  }
  release.set_value();
  std::promise<void> drained;
  scheduler.post([&] { drained.set_value(); });
  drained.get_future().wait();
  const int afterCancel = ticks.load();
  // A witness on the same thread and interval: the scheduler runs in time order, so a tick of
  // the cancelled timer would come before the witness's later ones.
  auto witness = scheduler.schedulePeriodic(milliseconds(1), [&] {
    if (++witnessTicks == 20) witnessed.set_value();
  });
  witnessed.get_future().wait();
  witness->cancel();
  EXPECT_EQ(ticks.load(), afterCancel);
  EXPECT_EQ(afterCancel, 1);
}

}  // namespace
}  // namespace sorvia
