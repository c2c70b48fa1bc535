#pragma once
// The project list's and the create page's steps over the core, each run on the screens' pool.

#include <memory>

#include "core/project/project_repository.h"
#include "ui/projects/create_project_controller.h"
#include "ui/projects/project_list_controller.h"

namespace sorvia {
class AccountService;
}

namespace sorvia::ui {

// account: none while the shell has no account service; then no share is deleted.
ProjectListServices realProjectListServices(ProjectRepository repository, std::shared_ptr<AccountService> account);

CreateProjectCall realCreateProject(ProjectRepository repository);

}  // namespace sorvia::ui
