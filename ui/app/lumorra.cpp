/*
 * Builds the root view from nested factories: the update gate is made at once and given the
 * factory of the account gate, which in turn is given the factory of the shell. Services, theme
 * and shell controller belong to the root view and outlive each shell, so shellDropped() clears
 * what a dropped shell left in the controller. The editor hooks are set in the constructor and
 * emptied in the destructor.
 */
#include "ui/app/lumorra.h"

#include <QApplication>
#include <QVBoxLayout>

#include "ui/account/account_pages.h"
#include "ui/app/account_gate.h"
#include "ui/app/update_gate.h"
#include "ui/editor_page/finish_editor_page.h"
#include "ui/projects/project_list_page.h"
#include "ui/workspace/selection_check.h"
#include "ui/workspace/selection_workflow.h"
#include "ui/workspace/workspace_page.h"

namespace sorvia::app {

// The theme reads the member preferences_, since the parameter of that name has been moved from by
// then; the order of the members in the class has preferences_ ready first.
Lumorra::Lumorra(std::shared_ptr<ProjectRepository> repository, std::optional<ArrangeStartupReport> arrangeReport,
                 std::optional<FinishDraftStartupReport> finishDraftReport,
                 std::optional<RetentionReport> retentionReport, std::shared_ptr<AccountService> account,
                 std::shared_ptr<AppPreferences> preferences, std::shared_ptr<UpdatePolicy> updatePolicy,
                 ui::SystemColorScheme& systemScheme, kit::Clock& clock, kit::JobRegistry& jobs,
                 QWidget* parent)
    : QWidget(parent),
      repository_(std::move(repository)),
      arrangeReport_(std::move(arrangeReport)),
      finishDraftReport_(std::move(finishDraftReport)),
      retentionReport_(std::move(retentionReport)),
      account_(std::move(account)),
      preferences_(std::move(preferences)),
      updatePolicy_(std::move(updatePolicy)),
      theme_(std::make_unique<ui::ThemeController>(*qApp, *preferences_, systemScheme)),
      controller_(new ui::ShellController(this)) {
  // "Finish pages" in a workspace pushes the editor's page over the workspace.
  ui::setEditorOpener([&clock](QWidget* screen, Project project, ImportedSelection selection,
                               ui::ArrangeServices services) {
    return ui::openFinishEditorPage(screen, std::move(project), std::move(selection), std::move(services), clock);
  });
  // A workspace page shows it inline over its content instead.
  ui::setInlineEditorFactory([&clock](QWidget* parent, Project project, ImportedSelection selection,
                                      ui::ArrangeServices services, ui::EditorHost host, std::function<void()> onClose) {
    return ui::makeInlineFinishEditor(parent, std::move(project), std::move(selection), std::move(services),
                                      std::move(host), std::move(onClose), clock);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Reads the reports from the members at each call, so every new project list is given the same
  // start-up reports.
  auto home = [this, &clock] {
    return ui::makeProjectListPage(*repository_, ui::StartupRecovery{arrangeReport_, finishDraftReport_},
                                   retentionReport_, account_, clock, ui::workspacePageFactory(*repository_, clock),
                                   ui::selectionCheckerFactory(*repository_));
  };
  // Each gate builds what is inside it afresh when it lets the application through.
  auto shell = [this, home, &clock]() -> QWidget* {
    // shell_ is a QPointer and turns null by itself once the shell is deleted.
    shell_ = new ui::AppShell(controller_, account_, preferences_, home, clock,
                              [&clock](ui::AccountSection section) { return ui::makeAccountPage(section, clock); });
    return shell_;
  };
  // The inner factories are captured by value because they are still needed after the constructor
  // returns and its locals are gone; jobs and clock are references to objects that outlive the
  // view.
  auto accountGate = [this, &jobs, shell]() -> QWidget* {
    accountGate_ = new AccountGate(account_, jobs, shell);
    // Connected here because each call makes a new account gate; the update gate is made once and
    // connected once.
    connect(accountGate_, &AccountGate::childDropped, this, &Lumorra::shellDropped);
    return accountGate_;
  };
  updateGate_ = new UpdateGate(updatePolicy_, jobs, accountGate, ui::defaultBrowserOpener(), this);
  connect(updateGate_, &UpdateGate::childDropped, this, &Lumorra::shellDropped);
  layout->addWidget(updateGate_, 1);
}

void Lumorra::shellDropped() {
  // Without this reset the next shell would start with the account section and overlay of the last
  // one.
  controller_->setAccountSection(std::nullopt);
  controller_->setOverlay(nullptr);
}

Lumorra::~Lumorra() {
  // The hooks are not members of this view and hold a reference to its clock, so they must not
  // stay set after it.
  ui::setEditorOpener({});
  ui::setInlineEditorFactory({});
  // Runs while the members still exist: the controller itself is deleted later, with the other
  // children, by the QWidget destructor.
  controller_->dispose();
}

}  // namespace sorvia::app
