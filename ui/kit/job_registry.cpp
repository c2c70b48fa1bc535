/*
 * Runs each job's body as a coroutine and keeps the job in jobs_ under its key until the body
 * ends. start() registers the job and hands it to drive(), which awaits the body, takes the job
 * off the map and then lets finish() publish the outcome. Worker threads reach a job through the
 * atomics in JobShared and a posted call; the other state belongs to the UI thread.
 */
#include "ui/kit/job_registry.h"

#include <QPointer>

namespace sorvia::kit {

void JobContext::progress(long long done, long long total) const {
  shared_->done.store(done);
  shared_->total.store(total);
  // One delivery in flight at a time; it reads whatever is latest when it runs.
  if (shared_->progressPosted.exchange(true)) return;
  // Holds the job weakly, so a delivery still queued does not keep a dropped job alive.
  detail::postToUi([weak = shared_->job] {
    if (auto job = weak.lock()) job->takeProgress();
  });
}

void JobContext::onCancel(std::function<void()> hook) const {
  if (auto job = shared_->job.lock()) job->setCancelHook(std::move(hook));
}

Job::Job(JobSpec spec, std::shared_ptr<detail::JobShared> shared)
    : spec_(std::move(spec)), shared_(std::move(shared)) {}

void Job::takeProgress() {
  // Cleared before the numbers are read: a report that comes in between posts another delivery, so
  // the latest values are not lost.
  shared_->progressPosted.store(false);
  if (!running_) return;
  const long long done = shared_->done.load();
  const long long total = shared_->total.load();
  if (done == done_ && total == total_) return;
  done_ = done;
  total_ = total;
  Q_EMIT progressChanged(done_, total_);
}

// A hook that comes after the cancel runs at once, and one set earlier is replaced. After the job
// has ended the hook is dropped.
void Job::setCancelHook(std::function<void()> hook) {
  if (!running_) return;
  if (cancelRequested()) {
    if (hook) hook();
    return;
  }
  cancelHook_ = std::move(hook);
}

// The exchange lets the first call through and turns later ones away. The job still counts as
// running until its body returns or throws.
void Job::cancel() {
  if (!running_ || shared_->cancelled.exchange(true)) return;
  if (auto hook = std::exchange(cancelHook_, {})) hook();
}

Deferred<std::monostate> Job::whenFinished() {
  Deferred<std::monostate> waiter;
  if (running_) waiters_.push_back(waiter);
  else waiter.resolve(std::monostate{});
  return waiter;
}

// The outcome is in place before waiters and finished() are told, so they can read it straight
// away. Dropping the hook also frees what it captured.
void Job::finish(std::any value, std::exception_ptr error) {
  running_ = false;
  cancelHook_ = {};
  result_ = std::move(value);
  error_ = std::move(error);
  for (auto& waiter : std::exchange(waiters_, {})) waiter.resolve(std::monostate{});
  Q_EMIT finished();
}

JobRegistry& JobRegistry::instance() {
  // Allocated and not deleted, so no static destructor runs on it at exit while jobs may still
  // refer to it.
  static JobRegistry* registry = new JobRegistry;
  return *registry;
}

JobRegistry::Started JobRegistry::start(JobSpec spec, Body body) {
  if (auto current = running(spec.key)) return {current, false};
  auto shared = std::make_shared<detail::JobShared>();
  auto job = std::make_shared<Job>(std::move(spec), shared);
  // A weak link back, since the job owns shared and a strong one would keep both alive for ever.
  shared->job = job;
  jobs_.emplace(job->key(), job);
  // The drive runs up to the body's first wait before returning; the job is registered first so
  // a body that ends at once is still seen to end.
  auto driving = drive(this, job, std::move(body), JobContext(shared));
  // The job may already have finished here, if its body ended without waiting.
  return {job, true};
}

std::shared_ptr<Job> JobRegistry::running(const QString& key) const {
  const auto found = jobs_.find(key);
  return found == jobs_.end() ? nullptr : found->second;
}

// Parameters are taken by value so that they live in the coroutine's frame. body must stay there
// while it runs, because a lambda coroutine reads its captures from the lambda object.
QCoro::Task<> JobRegistry::drive(JobRegistry* registry, std::shared_ptr<Job> job, Body body, JobContext context) {
  QPointer<JobRegistry> alive(registry);
  std::any value;
  std::exception_ptr error;
  try {
    auto running = body(context);
    value = co_await running;
  } catch (...) {
    error = std::current_exception();
  }
  // The registry may have been destroyed during the wait; the job is finished all the same.
  if (alive) alive->forget(job);
  job->finish(std::move(value), std::move(error));
}

void JobRegistry::forget(const std::shared_ptr<Job>& job) {
  const auto found = jobs_.find(job->key());
  if (found != jobs_.end() && found->second == job) jobs_.erase(found);
}

QCoro::Task<> JobRegistry::settleForSwitch() {
  QPointer<JobRegistry> self(this);
  // Jobs may start while the switch waits (a flow's last step); they are settled too.
  while (self && !self->jobs_.empty()) {
    // Walks a copy, because a cancel hook may end a job and so erase it from jobs_ during the
    // loop.
    for (const auto& [key, job] : std::map(self->jobs_)) {
      if (job->onSwitch() == OnSwitch::cancel) job->cancel();
    }
    // Waits for one job, then looks at the map afresh; cancelling a job a second time does
    // nothing.
    auto next = self->jobs_.begin()->second;
    auto ending = next->whenFinished();
    co_await ending;
  }
}

}  // namespace sorvia::kit
