#pragma once
// Long jobs belong to the process, not to the screen that started them. A job is keyed (for
// example by the id of what it writes); at most one job runs per key, so a second press, a
// second window or a screen built again never starts a second writer: it is handed the running
// job and attaches to it. A job keeps everything it works on alive itself and never touches a
// widget; screens follow it through its signals and read its progress and outcome.
//
// Starting:
//   auto [job, fresh] = JobRegistry::instance().start({key, kind, OnSwitch::cancel},
//       [data](JobContext ctx) -> QCoro::Task<std::any> { ...; co_return result; });
//   fresh false: refused, job is the one already running for key (see job->kind()).
// The body is a coroutine on the UI thread; its pool work may call ctx.progress(...) and
// ctx.cancelled() from any thread. ctx.onCancel(hook) names what a cancel does (for example
// setting a core cancel token); the hook runs on the UI thread, at most once.
//
// Attaching: running(key) gives the running job or null; connect to progressChanged() and
// finished(), or co_await whenFinished(). A finished job holds its value (result<T>()) or its
// error() for whoever still holds it; the registry forgets it before finished() is emitted, so
// a handler may start the key's next job.
//
// Gate switches: settleForSwitch() cancels the jobs that a switch cancels and then waits until
// every job has finished, those it waits for included.
//
// Everything here is used on the UI thread, except the JobContext calls named above.

#include <any>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "ui/kit/async.h"

namespace sorvia::kit {

// What a gate switch (sign-out, a forced update) does to a running job.
enum class OnSwitch {
  cancel,  // stopped as its own Stop button would
  wait,    // left to finish; the switch waits for it
};

struct JobSpec {
  QString key;
  QString kind;  // what the job does, for screens that attach to a key's job
  OnSwitch onSwitch = OnSwitch::wait;
};

class Job;

namespace detail {
// The part of a job its pool work may touch from a worker thread.
struct JobShared {
  std::atomic<bool> cancelled{false};
  std::atomic<long long> done{0};
  std::atomic<long long> total{0};
  std::atomic<bool> progressPosted{false};
  std::weak_ptr<Job> job;
};
}  // namespace detail

// Handed to a job's body; cheap to copy into pool work.
class JobContext {
 public:
  explicit JobContext(std::shared_ptr<detail::JobShared> shared) : shared_(std::move(shared)) {}

  // Any thread.
  bool cancelled() const { return shared_->cancelled.load(); }
  // Any thread. Reports are merged: a screen sees the latest, not every one.
  void progress(long long done, long long total) const;
  // UI thread. Runs at once when a cancel was already asked.
  void onCancel(std::function<void()> hook) const;

 private:
  std::shared_ptr<detail::JobShared> shared_;
};

class Job : public QObject {
  Q_OBJECT
 public:
  Job(JobSpec spec, std::shared_ptr<detail::JobShared> shared);
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  const QString& key() const { return spec_.key; }
  const QString& kind() const { return spec_.kind; }
  OnSwitch onSwitch() const { return spec_.onSwitch; }

  bool running() const { return running_; }
  bool cancelRequested() const { return shared_->cancelled.load(); }
  long long done() const { return done_; }
  long long total() const { return total_; }

  // The body's value once finished; null while running, after an error or for another type.
  template <class T>
  const T* result() const {
    return std::any_cast<T>(&result_);
  }
  std::exception_ptr error() const { return error_; }

  // Asks the job to stop; it still finishes through its body, usually soon.
  void cancel();

  // Settles when the job has finished (at once for a finished job).
  Deferred<std::monostate> whenFinished();

 signals:
  void progressChanged(long long done, long long total);
  void finished();

 private:
  friend class JobRegistry;
  friend class JobContext;

  void takeProgress();
  void setCancelHook(std::function<void()> hook);
  void finish(std::any value, std::exception_ptr error);

  JobSpec spec_;
  std::shared_ptr<detail::JobShared> shared_;
  std::function<void()> cancelHook_;
  bool running_ = true;
  long long done_ = 0;
  long long total_ = 0;
  std::any result_;
  std::exception_ptr error_;
  std::vector<Deferred<std::monostate>> waiters_;
};

class JobRegistry : public QObject {
  Q_OBJECT
 public:
  using Body = std::function<QCoro::Task<std::any>(JobContext)>;

  struct Started {
    std::shared_ptr<Job> job;
    bool fresh = false;  // false: the key's running job, this start was refused
  };

  // The process's registry; tests build their own.
  static JobRegistry& instance();
  JobRegistry() = default;
  JobRegistry(const JobRegistry&) = delete;
  JobRegistry& operator=(const JobRegistry&) = delete;

  Started start(JobSpec spec, Body body);
  std::shared_ptr<Job> running(const QString& key) const;
  bool idle() const { return jobs_.empty(); }

  QCoro::Task<> settleForSwitch();

 private:
  static QCoro::Task<> drive(JobRegistry* registry, std::shared_ptr<Job> job, Body body, JobContext context);
  void forget(const std::shared_ptr<Job>& job);

  std::map<QString, std::shared_ptr<Job>> jobs_;
};

}  // namespace sorvia::kit
