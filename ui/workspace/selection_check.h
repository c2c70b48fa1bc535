#pragma once
// The project list's "Check for selections": one run shares one relay client and one import
// store; each project is checked by a short-lived selection workflow without arrange services.

#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "core/project/project_repository.h"
#include "ui/projects/project_list_page.h"
#include "ui/workspace/selection_imports.h"
#include "ui/workspace/selection_relay_access.h"

namespace sorvia::ui {

// Whether the project's folder is still there.
using ProjectExists = std::function<QCoro::Task<bool>(std::string projectId)>;

// A project that is gone is skipped, so nothing is imported into or acknowledged for it.
SelectionChecker selectionChecker(SelectionImports imports, RelayAccess relay, ProjectExists exists);

// Over the repository's projects root and the shell's account.
SelectionCheckerFactory selectionCheckerFactory(ProjectRepository repository);

}  // namespace sorvia::ui
