// Renders "Check for selections" on the project list in the program's window, at both window
// sizes, light and dark (scripts/screenshots.sh): the list of three packaged projects while a
// check runs, and with each message a run can end with. Nothing reaches a server: every
// project's check is answered here.


#include <memory>

#include "core/account/account_service.h"
#include "tests/ui/projects/fake_project_services.h"
#include "tests/ui/render_harness.h"
#include "ui/kit/clock.h"
#include "ui/kit/screen_stack.h"
#include "ui/projects/project_list_page.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_scope.h"
#include "ui/theme/theme.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

namespace {

Project packagedProject(char digit, std::string name, std::string customer) {
  Project p = project("prj_" + std::string(32, digit), std::move(name));
  p.customerName = std::move(customer);
  p.eventName = "Wedding";
  p.createdAt = Timestamp(std::chrono::seconds(1'781'000'000));
  p.updatedAt = p.createdAt;
  return p;
}

// One window with the list; outcomes answer the projects' checks in list order.
bool render(sorvia::test::RenderHarness& harness, const QString& name,
            const std::vector<SelectionCheckOutcome>& outcomes, bool leaveRunning) {
  kit::FakeClock clock;
  FakeListServices fake;
  Queue<SelectionCheckOutcome> checks;
  auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, clock);
  page->setSelectionCheckerFactory([&checks](std::shared_ptr<AccountService>) -> SelectionChecker {
    return [&checks](Project) { return next(checks); };
  });
  sorvia::test::ShellWindow window(harness);
  window.push(page);
  page->start();
  settleEvents();
  const std::vector<Project> projects{packagedProject('a', "Vineyard wedding", "Lena Vogel"),
                                      packagedProject('b', "Harbour engagement", "Noah & Ines"),
                                      packagedProject('c', "Garden party", "Mila Hart")};
  answer(fake.lists[0], projects);
  ProjectSummary summary;
  summary.hasSourceFolder = true;
  summary.photoCount = 24;
  summary.packagePath = "/projects/p.qvet";
  for (std::size_t i = 0; i < projects.size(); ++i) answer(fake.summaries[i], summary);
  page->controller()->checkSelections([&checks](Project) { return next(checks); });
  settleEvents();
  for (std::size_t i = 0; i < outcomes.size(); ++i) answer(checks[i], outcomes[i]);
  if (!leaveRunning && fake.lists.size() > 1) {
    answer(fake.lists[1], projects);
    // What the reload finds: the selections received by the run.
    for (std::size_t i = 0; i < projects.size(); ++i) {
      ProjectSummary after = summary;
      if (outcomes[i] == SelectionCheckOutcome::received) {
        after.selectionCount = 1;
        after.selectedCount = 18;
        after.rejectedCount = 6;
      }
      answer(fake.summaries[projects.size() + i], after);
    }
  }
  settleEvents();
  const bool saved = window.shoot(name);
  // The run ends before the fakes go.
  for (std::size_t i = outcomes.size(); i < checks.size(); ++i) answer(checks[i], SelectionCheckOutcome::nothing);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();
  using O = SelectionCheckOutcome;
  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look&) {
    render(harness, "check-selections-running", {O::nothing}, true);
    render(harness, "check-selections-none", {O::nothing, O::nothing, O::nothing}, false);
    render(harness, "check-selections-problem", {O::problem, O::nothing, O::nothing}, false);
    render(harness, "check-selections-one", {O::received, O::problem, O::nothing}, false);
    render(harness, "check-selections-several", {O::received, O::received, O::nothing}, false);
  });
  return harness.exitCode();
}
