/*
 * Puts fake operations in the place of the workspace's services, so a test can answer the calls
 * itself. The constructor ties the long-running ones to the job registry, and services() then
 * hands out callables, nesting the results of imports() and arrange(). The draft and review stores
 * are the exception: they are real stores in folders below storesRoot, running on a fixed clock.
 */
#include "tests/ui/workspace/fake_workspace_services.h"

#include "core/util/files.h"

namespace sorvia::ui::testing {

namespace {
QString projectKey(const Project& project) { return QString::fromStdString(project.projectId); }

// A constant clock makes whatever the stores stamp the same in each run.
Timestamp fixedTime() { return Timestamp{std::chrono::seconds{1'700'000'000}}; }
}  // namespace

// Each job is given its kind, what happens to it on a switch, and a function that derives its key
// from the call's arguments. Scans and previews are cancelled, while packages, imports,
// arrangements and undo are waited for.
FakeWorkspaceServices::FakeWorkspaceServices(kit::JobRegistry& jobs, std::filesystem::path storesRoot)
    : scan(jobs, jobkind::scan, kit::OnSwitch::cancel, [](const Project& p, const std::string&) { return projectKey(p); }),
      processPreviews(jobs, jobkind::previews, kit::OnSwitch::cancel,
                      [](const Project& p, const ScanResult&) { return projectKey(p); }),
      createPackage(jobs, jobkind::package, kit::OnSwitch::wait, [](const Project& p) { return projectKey(p); }),
      importBytes(jobs, jobkind::import, kit::OnSwitch::wait,
                  [](const std::string&, const std::string& projectId, const std::string&) {
                    // An import receives no Project, so its key comes from the second string, the
                    // project id.
                    return QString::fromStdString(projectId);
                  }),
      execute(jobs, jobkind::arrangement, kit::OnSwitch::wait,
              [](const Project& p, const ImportedSelection&, const IssuedPackageRecord&, const ArrangePlan&,
                 const std::string&, const DraftPages&) { return projectKey(p); }),
      undo(jobs, jobkind::undo, kit::OnSwitch::wait, [](const Project& p, const std::string&) { return projectKey(p); }),
      storesRoot_(std::move(storesRoot)) {}

WorkspaceServices FakeWorkspaceServices::services() {
  WorkspaceServices services;
  services.pickFolder = pickFolder.member();
  services.scan = scan.member();
  services.processPreviews = processPreviews.member();
  services.createPackage = createPackage.member();
  services.readDisk = readDisk.member();
  services.openPackageFolder = openPackageFolder.member();
  services.openFolder = openFolder.member();
  services.imports = imports();
  services.arrange = arrange();
  return services;
}

SelectionImports FakeWorkspaceServices::imports() {
  SelectionImports imports;
  imports.pickFile = pickFile.member();
  imports.importBytes = importBytes.member();
  imports.list = listImports.member();
  return imports;
}

ArrangeServices FakeWorkspaceServices::arrange() {
  ArrangeServices arrange;
  arrange.readIssuedPackage = readIssuedPackage.member();
  // The root is copied into the lambda, so it does not reach back into this object. Each call
  // builds a new store on the project's folder.
  arrange.draftStore = [root = storesRoot_](Project project) {
    return FinishDraftStore(root / utf8ToPath(project.projectId), fixedTime);
  };
  arrange.outputFolder = outputFolder.member();
  arrange.saveOutputFolder = saveOutputFolder.member();
  arrange.pickOutputFolder = pickOutputFolder.member();
  arrange.preflight = preflight.member();
  arrange.execute = execute.member();
  arrange.listArrangements = listArrangements.member();
  arrange.undo = undo.member();
  arrange.checkUndo = checkUndo.member();
  arrange.isDirectory = isDirectory.member();
  arrange.damagedOriginals = damagedOriginals.member();
  // This has a fake of its own, apart from the workspace's openFolder, so a test can tell which
  // side asked.
  arrange.openFolder = arrangeOpenFolder.member();
  arrange.setCompleted = setCompleted.member();
  // Drafts and review rounds of one project share the same folder.
  arrange.reviewStore = [root = storesRoot_](Project project) { return ReviewRoundStore(root / utf8ToPath(project.projectId), fixedTime); };
  arrange.latestIssuedPackage = latestIssuedPackage.member();
  return arrange;
}

}  // namespace sorvia::ui::testing
