#pragma once
// How the workspace's records reach the core: short calls on the screens' pool, long ones as
// jobs of the registry whose work runs on the pool.

#include <any>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "ui/kit/job_registry.h"
#include "ui/kit/pool.h"
#include "ui/projects/busy_projects.h"
#include "ui/workspace/workspace_jobs.h"

namespace sorvia::ui {

// fn is copied into the coroutine's frame, so the task owns what the work reads.
template <class F>
QCoro::Task<kit::detail::PoolResult<F>> pooled(F fn) {
  auto result = kit::onPool(std::move(fn));
  if constexpr (std::is_void_v<kit::detail::PoolResult<F>>) {
    co_await result;
  } else {
    co_return co_await result;
  }
}

// The same for work that writes a record or a setting: closing the window waits for it.
template <class F>
QCoro::Task<kit::detail::PoolResult<F>> pooledWrite(F fn) {
  return pooled(kit::detail::holdingWrite(std::move(fn)));
}

// Starts the key's job unless one runs: work(context) runs on the pool and gives the job's
// value. onCancel, when set, is the job's cancel hook (run on the UI thread). The key is a
// project id; the project stays busy while the job runs, so the project list does not delete
// it under a job that outlived its page.
template <class Work>
JobStart startPooledJob(kit::JobRegistry& jobs, kit::JobSpec spec, Work work, std::function<void()> onCancel = {}) {
  auto shared = std::make_shared<const Work>(std::move(work));
  auto busy = std::make_shared<BusyProjects::Hold>(BusyProjects::instance().hold(spec.key.toStdString()));
  auto body = [shared, busy, onCancel = std::move(onCancel)](kit::JobContext context) -> QCoro::Task<std::any> {
    if (onCancel) context.onCancel(onCancel);
    auto running = kit::onPool([shared, context] { return (*shared)(context); });
    co_return co_await running;
  };
  return jobs.start(std::move(spec), std::move(body));
}

inline kit::JobSpec workspaceJob(const std::string& projectId, std::string_view kind, kit::OnSwitch onSwitch) {
  return {QString::fromStdString(projectId), QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())),
          onSwitch};
}

}  // namespace sorvia::ui
