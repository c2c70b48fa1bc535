// Renders "Check for selections" on the project list, for a person to look at:
//
//   render_check_selections <output folder>
//
// The list of three packaged projects inside a shell scope with an account, wide, light and
// dark: while a check runs, and with each message a run can end with. Nothing reaches a server:
// every project's check is answered here.

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

#include "assets/assets.h"
#include "core/account/account_service.h"
#include "tests/ui/projects/fake_project_services.h"
#include "ui/kit/animation.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/projects/project_list_page.h"
#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_scope.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"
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

bool save(QWidget& window, const QString& folder, const QString& name) {
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_check_selections: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// One window with the list; outcomes answer the projects' checks in list order.
bool render(const QString& folder, const QString& name, const std::vector<SelectionCheckOutcome>& outcomes,
            bool leaveRunning) {
  QWidget window;
  window.resize(1280, 720);
  kit::FakeClock clock;
  kit::MessageBar bar(&window, clock);
  auto* stack = new kit::ScreenStack(&window);
  stack->resize(window.size());
  ShellController shell;
  auto account = std::make_shared<AccountService>(nullptr, nullptr, "", nullptr, std::string("Studio PC"));
  new ShellScope(&window, &shell, account, nullptr, stack);
  FakeListServices fake;
  Queue<SelectionCheckOutcome> checks;
  auto* page = new ProjectListPage(fake.services(), {}, std::nullopt, {}, clock);
  page->setSelectionCheckerFactory([&checks](std::shared_ptr<AccountService>) -> SelectionChecker {
    return [&checks](Project) { return next(checks); };
  });
  stack->pushScreen(page);
  window.show();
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
  const bool saved = save(window, folder, name);
  // The run ends before the fakes go.
  for (std::size_t i = outcomes.size(); i < checks.size(); ++i) answer(checks[i], SelectionCheckOutcome::nothing);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_check_selections <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);

  using O = SelectionCheckOutcome;
  bool ok = true;
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const Theme& theme = buildTheme(brightness);
    QApplication::setPalette(themePalette(theme));
    application.setStyleSheet(themeStyleSheet(theme));
    const QString suffix = brightness == Brightness::light ? "light" : "dark";
    ok &= render(folder, "check-selections-running-" + suffix, {O::nothing}, true);
    ok &= render(folder, "check-selections-none-" + suffix, {O::nothing, O::nothing, O::nothing}, false);
    ok &= render(folder, "check-selections-problem-" + suffix, {O::problem, O::nothing, O::nothing}, false);
    ok &= render(folder, "check-selections-one-" + suffix, {O::received, O::problem, O::nothing}, false);
    ok &= render(folder, "check-selections-several-" + suffix, {O::received, O::received, O::nothing}, false);
  }
  return ok ? 0 : 1;
}
