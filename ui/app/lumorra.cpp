#include "ui/app/lumorra.h"

#include <QApplication>
#include <QVBoxLayout>

#include "ui/kit/animation.h"
#include "ui/projects/project_list_page.h"

namespace sorvia::app {

Lumorra::Lumorra(std::shared_ptr<ProjectRepository> repository, std::optional<ArrangeStartupReport> arrangeReport,
                 std::optional<FinishDraftStartupReport> finishDraftReport,
                 std::optional<RetentionReport> retentionReport, std::shared_ptr<AccountService> account,
                 std::shared_ptr<AppPreferences> preferences, std::shared_ptr<UpdatePolicy> updatePolicy,
                 ui::SystemColorScheme& systemScheme, kit::Clock& clock, QWidget* parent)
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
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The update and account gates come around the shell; the project list is the stack's home screen.
  auto home = [this, &clock] {
    return ui::makeProjectListPage(*repository_, ui::StartupRecovery{arrangeReport_, finishDraftReport_},
                                   retentionReport_, account_, clock);
  };
  shell_ = new ui::AppShell(controller_, account_, preferences_, home, clock, {}, this);
  layout->addWidget(shell_, 1);
}

Lumorra::~Lumorra() { controller_->dispose(); }

}  // namespace sorvia::app
