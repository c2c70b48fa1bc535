/*
 * Ties the workspace page's operations to the project code that does the work. Scanning, previews
 * and packaging run as jobs in the registry, each keyed to its project. Reading the disk and
 * opening the package folder go through the pool without a job. The closures copy what they need,
 * but hold the registry by pointer, so it must outlive the services.
 */
#include "ui/workspace/workspace_services.h"

#include "core/package/package.h"
#include "core/photos/processor.h"
#include "core/project/folder_opener.h"
#include "core/util/cancel_token.h"
#include "ui/workspace/pooled.h"

namespace sorvia::ui {

WorkspaceServices WorkspaceServices::real(ProjectRepository repository, TokenGetter token, kit::JobRegistry& jobs,
                                          std::shared_ptr<kit::FolderPicker> picker, FileQuestion ask,
                                          SigningAddresses signing) {
  const std::filesystem::path root = repository.projectsRoot();
  WorkspaceServices services;
  // A coroutine lambda reads its captures from the closure, not from its own frame, so picker is
  // used only before the co_await. An answer without a folder passes on as nullopt.
  services.pickFolder = [picker](QWidget* parent) -> QCoro::Task<std::optional<std::string>> {
    auto asking = picker->pickFolder(parent, QString(), QString());
    const std::optional<QString> chosen = co_await asking;
    if (!chosen) co_return std::nullopt;
    co_return chosen->toStdString();
  };
  services.scan = [jobs = &jobs](Project project, std::string folder) {
    auto spec = workspaceJob(project.projectId, jobkind::scan, kit::OnSwitch::cancel);
    return startPooledJob(*jobs, std::move(spec), [folder = std::move(folder)](const kit::JobContext& context) {
      ScanOptions options;
      options.isCancelled = [context] { return context.cancelled(); };
      options.onProgress = [context](int checked) { context.progress(checked, 0); };
      return PhotoScanner().scan(folder, options);
    });
  };
  services.processPreviews = [root, jobs = &jobs](Project project, ScanResult scan) {
    // One token for each run, shared by the work and the stop callback at the end. The processor
    // watches this token and not the job context, so that callback has to carry a cancel over to
    // it.
    auto cancel = std::make_shared<CancelToken>();
    auto spec = workspaceJob(project.projectId, jobkind::previews, kit::OnSwitch::cancel);
    return startPooledJob(
        *jobs, std::move(spec),
        [root, cancel, projectId = project.projectId, scan = std::move(scan)](const kit::JobContext& context) {
          // The folder that was scanned, not the project's current setting.
          return ProjectProcessor(root).process(
              *cancel, [context](int done, int total) { context.progress(done, total); }, scan.photos, projectId,
              scan.sourceFolder);
        },
        [cancel] { cancel->cancel(); });
  };
  services.createPackage = [root, token = std::move(token), signing = std::move(signing), jobs = &jobs](Project project) {
    // The session as it stands when the package is asked for.
    std::optional<std::string> session = token ? token() : std::nullopt;
    // Copied when the package is asked for, so later edits to the project do not reach a build
    // already running.
    const PackageLimits limits{project.sheetMin, project.sheetMax, project.highlightMax, project.creationMax};
    // Once started the build cannot stop, so a gate switch waits for it.
    auto spec = workspaceJob(project.projectId, jobkind::package, kit::OnSwitch::wait);
    return startPooledJob(*jobs, std::move(spec),
                          [root, limits, signing, session = std::move(session), projectId = project.projectId](
                              const kit::JobContext&) {
                            return createPackageInIsolate(session, limits, projectId, root, signing);
                          });
  };
  services.readDisk = [repository](Project project) {
    return pooled([repository, project = std::move(project)] { return _readDisk(repository, project); });
  };
  services.openPackageFolder = [](std::string packagePath) {
    return pooled([path = std::move(packagePath)] { return sorvia::openPackageFolder(path); });
  };
  services.imports = SelectionImports::real(root, jobs, std::move(ask));
  // picker is moved away here, so the copy for pickFolder above has to be taken first.
  services.arrange = ArrangeServices::real(repository, jobs, std::move(picker));
  // Copied from arrange, so it has to follow that assignment; both then open folders the same way.
  services.openFolder = services.arrange.openFolder;
  return services;
}

}  // namespace sorvia::ui
