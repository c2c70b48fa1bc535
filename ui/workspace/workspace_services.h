#pragma once
// The workspace page's operations on the project: choose and scan the photo folder, make the
// previews and the package, read what is on disk, show folders; with the selection and the
// arrangement records inside.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/package/package.h"
#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/project/project.h"
#include "core/project/project_repository.h"
#include "ui/kit/folder_picker.h"
#include "ui/kit/job_registry.h"
#include "ui/workspace/arrange_services.h"
#include "ui/workspace/disk_facts.h"
#include "ui/workspace/selection_imports.h"
#include "ui/workspace/workspace_jobs.h"

namespace sorvia::ui {

// The session token to sign a package with, or nothing (then the development signer signs).
using TokenGetter = std::function<std::optional<std::string>()>;

struct WorkspaceServices {
  std::function<QCoro::Task<std::optional<std::string>>(QWidget* parent)> pickFolder;
  // Jobs for the project (see workspace_jobs.h): the scan of folder, reporting files checked
  // as done (total 0); the previews of a scan's photos from the folder it scanned, reporting
  // done and total; the package, which cannot stop.
  std::function<JobStart(Project, std::string folder)> scan;
  std::function<JobStart(Project, ScanResult)> processPreviews;
  std::function<JobStart(Project)> createPackage;
  std::function<QCoro::Task<DiskFacts>(Project)> readDisk;
  // The opener's failure text, or nothing.
  std::function<QCoro::Task<std::optional<std::string>>(std::string packagePath)> openPackageFolder;
  std::function<QCoro::Task<std::optional<std::string>>(std::string folder)> openFolder;
  SelectionImports imports;
  ArrangeServices arrange;

  static WorkspaceServices real(ProjectRepository repository, TokenGetter token,
                                kit::JobRegistry& jobs = kit::JobRegistry::instance(),
                                std::shared_ptr<kit::FolderPicker> picker = std::make_shared<kit::DialogFolderPicker>(),
                                FileQuestion ask = dialogFileQuestion(), SigningAddresses signing = {});
};

}  // namespace sorvia::ui
