/*
 * Builds the function that the project list calls to look for new selections, one project per
 * call. The factory sets up the relay client and the import store for an account, and the checker
 * passes copies of their access records to checkOne. checkOne first asks whether the project
 * exists, then runs a relay check on a temporary workflow and translates its outcome or failure
 * into a result.
 */
#include "ui/workspace/selection_check.h"

#include <utility>

#include "core/relay/selection_relay.h"
#include "ui/workspace/pooled.h"
#include "ui/workspace/selection_workflow.h"

namespace sorvia::ui {

namespace {

QCoro::Task<SelectionCheckOutcome> checkOne(SelectionImports imports, RelayAccess relay, ProjectExists exists,
                                            Project project) {
  auto looking = exists(project.projectId);
  const bool there = co_await looking;
  if (!there) co_return SelectionCheckOutcome::nothing;
  SelectionWorkflow workflow(std::move(imports), project, std::move(relay));
  // Silent keeps a failure out of the outcome, so it must be read from checkFailure below. A
  // problem outcome therefore means that the import refused at least one mailbox item.
  auto checking = workflow.checkForCustomerSelection(true);
  co_await checking;
  const auto outcome = workflow.outcome();
  const std::exception_ptr failure = workflow.checkFailure();
  workflow.dispose();
  // Without an access code there is no mailbox to read: nothing arrived, and nothing failed.
  if (failure && !isRelayUnavailable(failure)) throw SelectionCheckFailed(checkFailureText(failure));
  if (outcome == ImportOutcome::received) co_return SelectionCheckOutcome::received;
  if (outcome == ImportOutcome::problem) co_return SelectionCheckOutcome::problem;
  co_return SelectionCheckOutcome::nothing;
}

}  // namespace

SelectionChecker selectionChecker(SelectionImports imports, RelayAccess relay, ProjectExists exists) {
  return [imports = std::move(imports), relay = std::move(relay), exists = std::move(exists)](Project project) {
    return checkOne(imports, relay, exists, std::move(project));
  };
}

SelectionCheckerFactory selectionCheckerFactory(ProjectRepository repository) {
  return [repository](std::shared_ptr<AccountService> account) -> SelectionChecker {
    const std::filesystem::path root = repository.projectsRoot();
    auto relay = std::make_shared<SelectionRelay>(account, root);
    ProjectExists exists = [repository](std::string projectId) {
      return pooled([repository, projectId = std::move(projectId)] { return repository.get(projectId).has_value(); });
    };
    return selectionChecker(SelectionImports::real(root), RelayAccess::real(relay, account), std::move(exists));
  };
}

}  // namespace sorvia::ui
