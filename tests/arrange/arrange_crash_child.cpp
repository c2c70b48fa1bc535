// The program that the SIGKILL crash test runs and kills. It plays the application: it takes
// the data folder's single-instance lock, then either arranges a project's selection for
// real and undoes the result, or undoes an arrangement made before, or runs the start-up recovery and prints its report.
//
//   arrange_crash_child arrange <projects root> <project id> <output folder>
//   arrange_crash_child arrange-and-stall <projects root> <project id> <output folder>
//                       (says "copying" after the first photo's copy and waits there to be killed)
//   arrange_crash_child undo <projects root> <project id>     (its one committed arrangement)
//   arrange_crash_child recover <projects root>
//   arrange_crash_child hold <data folder>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "core/arrange/arrange_executor.h"
#include "core/arrange/preflight.h"
#include "core/arrange/startup_recovery.h"
#include "core/arrange/undo.h"
#include "core/package/issued_packages.h"
#include "core/project/project_repository.h"
#include "core/selection/import_store.h"
#include "core/util/files.h"
#include "core/util/json.h"
#include "platform/platform.h"

namespace {

using namespace sorvia;
namespace fs = std::filesystem;

// Exit code when the lock can't be had. It stays apart from 1 (the run or undo did not end as
// wanted), 2 (an exception) and 64 (wrong arguments), so the parent can tell the cases apart.
constexpr int kLocked = 3;

Json list(const std::vector<std::string>& ids) {
  Json out = Json::array();
  for (const auto& id : ids) out.push_back(id);
  return out;
}

// Holds the lock in a local for the whole call, so the undo at the end still runs under it.
// Returns 0 only when the arrangement was committed and then undone.
int arrange(const fs::path& projectsRoot, const std::string& projectId, const std::string& output, bool stall) {
  const auto lock = platform::InstanceLock::tryAcquire(projectsRoot.parent_path());
  if (!lock) return kLocked;
  const ProjectRepository repository(projectsRoot, systemNow);
  const Project project = *repository.get(projectId);
  const fs::path folder = repository.projectDirectory(projectId);
  // The project needs at least one issued package and one imported selection. On an empty list
  // at(0) throws, and main turns that into exit code 2 before "ready" is printed.
  const IssuedPackageRecord record = IssuedPackageStore(folder).list().at(0);
  const ImportedSelection selection = SelectionImportStore::forProjectsRoot(projectsRoot).list(projectId).at(0);
  std::vector<std::vector<std::string>> pages;
  for (const auto& photo : selection.submission.photos) {
    if (photo.classification != "selected") continue;
    // A page is opened only when a photo needs one, so no page is ever empty: seven selected
    // photos give pages of 3, 3 and 1, and none selected gives no pages.
    if (pages.empty() || pages.back().size() == 3) pages.emplace_back();
    pages.back().push_back(photo.photoId);
  }
  const ArrangeRequest request{selection, record, output, pages, {}};
  const auto environment = std::make_shared<SystemArrangeEnvironment>();
  const ArrangePlan plan = ArrangePreflight{folder, project.projectName, project.sourceFolder, environment}.build(
      request.pages, request.binnedPhotoIds, request.outputFolder, request.record, request.selection);
  // Blockers are only printed here. The plan still goes to execute, whose result decides the exit
  // code.
  for (const ArrangeIssue& blocker : plan.blockers()) {
    std::cerr << "blocked: " << arrangeIssueCodeName(blocker.code);
    for (const auto& detail : blocker.details) std::cerr << "; " << detail;
    std::cerr << std::endl;
  }
  // The parent spreads its kills over what follows.
  std::cout << "ready" << std::endl;
  ArrangeExecutor executor = ArrangeExecutor::forProject(folder, project.projectName, project.sourceFolder);
  if (stall) {
    // The executor calls the hook in the middle of its run. As the hook never returns after the
    // first copied photo, execute stays there with the lock held and the work half done.
    executor.setStepHook([](ArrangeStep step, std::int64_t) {
      if (step != ArrangeStep::photoCopied) return;
      // endl flushes, which matters because output to a pipe is buffered and the parent would
      // otherwise wait for a word that never leaves this process.
      std::cout << "copying" << std::endl;
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    });
  }
  const ArrangeResult result = executor.execute(plan, request);
  std::cout << "arranged " << (result.committed() ? "committed" : "not committed") << ": " << result.message()
            << std::endl;
  // Without a commit there is no arrangement to undo, so this must come before the id is used.
  if (!result.committed()) return 1;
  const UndoResult undone = ArrangeUndo::forProject(folder).undo(*result.arrangementId);
  std::cout << "undo " << undoOutcomeName(undone.outcome) << ": " << undone.message() << std::endl;
  return undone.outcome == UndoOutcome::undone ? 0 : 1;
}

int undo(const fs::path& projectsRoot, const std::string& projectId) {
  const auto lock = platform::InstanceLock::tryAcquire(projectsRoot.parent_path());
  if (!lock) return kLocked;
  const fs::path folder = ProjectRepository(projectsRoot, systemNow).projectDirectory(projectId);
  // The name of a record folder is the arrangement's id. The first one listed is taken, so the
  // project should have just one; with none, at(0) throws.
  const std::string id = pathToUtf8(listRecordFolders(folder).at(0).filename());
  // Printed after the lookup and before the undo, so a kill that follows this word hits the undo
  // and not the preparation.
  std::cout << "ready" << std::endl;
  const UndoResult undone = ArrangeUndo::forProject(folder).undo(id);
  std::cout << "undo " << undoOutcomeName(undone.outcome) << ": " << undone.message() << std::endl;
  return undone.outcome == UndoOutcome::undone ? 0 : 1;
}

int recover(const fs::path& projectsRoot) {
  const auto lock = platform::InstanceLock::tryAcquire(projectsRoot.parent_path());
  if (!lock) return kLocked;
  // The recovery takes the acquired lock as an argument, so it can't be started here without
  // holding it.
  const ArrangeStartupReport report = recoverArrangementsOnStartup(projectsRoot, *lock);
  Json out = Json::object();
  out["rolledBack"] = list(report.rolledBack);
  out["resumed"] = list(report.resumed);
  out["completedRecord"] = list(report.completedRecord);
  out["undoCompleted"] = list(report.undoCompleted);
  out["undoAbandoned"] = list(report.undoAbandoned);
  Json attention = Json::array();
  // Each entry needs project, arrangement and detail together, so these become objects where the
  // other lists hold plain ids.
  for (const auto& a : report.attention) {
    attention.push_back(Json::object({{"project", a.project}, {"arrangement", a.arrangement}, {"detail", a.detail}}));
  }
  out["attention"] = std::move(attention);
  std::cout << toCompactJson(out) << std::endl;
  return 0;
}

// Locks the given folder itself, while the other commands lock the parent of their projects root.
// To stand in the way of a command on /d/projects, this one must be given /d.
int hold(const fs::path& dataFolder) {
  const auto lock = platform::InstanceLock::tryAcquire(dataFolder);
  if (!lock) return kLocked;
  std::cout << "locked" << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // The number of arguments must match exactly; a known command with one too many or too few
    // falls through to the usage text and 64.
    if (args.size() == 4 && (args[0] == "arrange" || args[0] == "arrange-and-stall")) {
      return arrange(utf8ToPath(args[1]), args[2], args[3], args[0] == "arrange-and-stall");
    }
    if (args.size() == 3 && args[0] == "undo") return undo(utf8ToPath(args[1]), args[2]);
    if (args.size() == 2 && args[0] == "recover") return recover(utf8ToPath(args[1]));
    if (args.size() == 2 && args[0] == "hold") return hold(utf8ToPath(args[1]));
  } catch (const std::exception& e) {
    std::cerr << "failed: " << e.what() << std::endl;
    return 2;
  }
  std::cerr << "usage: arrange_crash_child arrange|recover|hold ..." << std::endl;
  return 64;
}
