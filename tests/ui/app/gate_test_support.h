#pragma once
// A long job for the gates' tests: it runs until the test ends it, or until it is cancelled when
// a switch cancels it (as its own Stop would).

#include <any>
#include <memory>

#include <QString>

#include "ui/kit/async.h"
#include "ui/kit/job_registry.h"

namespace sorvia::app::test {

class HeldJob {
 public:
  HeldJob(kit::JobRegistry& jobs, const QString& key, kit::OnSwitch onSwitch) {
    kit::Deferred<int> ending = ending_;
    job = jobs.start({key, QStringLiteral("held"), onSwitch}, [ending](kit::JobContext context) -> QCoro::Task<std::any> {
                 kit::Deferred<int> mine = ending;
                 context.onCancel([mine]() mutable { mine.resolve(0); });
                 co_await mine;
                 co_return std::any();
               }).job;
  }
  // Settled jobs are no longer waited for; ending a finished one does nothing.
  ~HeldJob() { end(); }
  HeldJob(const HeldJob&) = delete;
  HeldJob& operator=(const HeldJob&) = delete;

  void end() { ending_.resolve(0); }

  std::shared_ptr<kit::Job> job;

 private:
  kit::Deferred<int> ending_;
};

}  // namespace sorvia::app::test
