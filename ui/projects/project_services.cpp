/*
 * Binds the list's and the create page's steps to the repository, the folder openers and the
 * account. Each function fills in callables that own copies of what they need, and most pass their
 * work through pooled, which runs it on the pool and hands the result back as a task. Deleting a
 * share is the exception: it is started and left to itself.
 */
#include "ui/projects/project_services.h"

#include <QtDebug>

#include "core/account/account_service.h"
#include "core/project/folder_opener.h"
#include "core/project/retention.h"
#include "ui/kit/pool.h"
#include "ui/projects/summary_loader.h"

namespace sorvia::ui {

namespace {

// fn is copied into the coroutine's frame, so the task owns what the work reads.
template <class F>
QCoro::Task<kit::detail::PoolResult<F>> pooled(F fn) {
  // QCoro tasks start when called, so the work is handed to the pool at once, not at the caller's
  // first co_await.
  auto result = kit::onPool(std::move(fn));
  co_return co_await result;
}

}  // namespace

ProjectListServices realProjectListServices(ProjectRepository repository, std::shared_ptr<AccountService> account) {
  ProjectListServices services;
  services.list = [repository] { return pooled([repository] { return repository.list(); }); };
  // The loader is built once and kept in the callable, not made anew for each project.
  services.loadSummary = [loader = ProjectSummaryLoader(repository.projectsRoot())](Project project) {
    return loader.load(std::move(project));
  };
  // This lambda is no coroutine itself; it moves the project into the work that pooled keeps. A
  // coroutine lambda would read its captures through the lambda object, which may be gone after a
  // suspension.
  services.eraseProject = [repository](Project project) {
    return pooled([repository, project = std::move(project)] { return eraseProjectFolder(repository, project); });
  };
  services.setCompleted = [repository](std::string projectId, std::optional<Timestamp> completedAt) {
    return pooled(kit::detail::holdingWrite([repository, projectId = std::move(projectId), completedAt]() mutable {
      return repository.setCompleted(projectId, completedAt);
    }));
  };
  services.openFolder = [](std::string folder) {
    return pooled([folder = std::move(folder)] { return openFolderInExplorer(folder); });
  };
  services.openPackageFolder = [](std::string packagePath) {
    return pooled([path = std::move(packagePath)] { return openPackageFolder(path); });
  };
  // Without an account the step stays unset, so a caller has to test it before calling.
  if (account) {
    services.deleteProjectShare = [account](std::string projectId) {
      // Not awaited: a share left on the server does no harm to the deleted project.
      kit::onPool([account, projectId = std::move(projectId)] { account->deleteProjectShare(projectId); });
    };
  }
  return services;
}

CreateProjectCall realCreateProject(ProjectRepository repository) {
  return [repository](NewProject values) {
    return pooled([repository, values = std::move(values)]() mutable { return repository.create(values); });
  };
}

}  // namespace sorvia::ui
