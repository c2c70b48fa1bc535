#include "ui/app/lumorra.h"

#include <QApplication>
#include <QVBoxLayout>

#include "ui/kit/animation.h"

namespace sorvia::app {

Lumorra::Lumorra(std::shared_ptr<ProjectRepository> repository, std::optional<ArrangeStartupReport> arrangeReport,
                 std::optional<FinishDraftStartupReport> finishDraftReport,
                 std::optional<RetentionReport> retentionReport, std::shared_ptr<AccountService> account,
                 std::shared_ptr<AppPreferences> preferences, std::shared_ptr<UpdatePolicy> updatePolicy,
                 ui::SystemColorScheme& systemScheme, QWidget* parent)
    : QWidget(parent),
      repository_(std::move(repository)),
      arrangeReport_(std::move(arrangeReport)),
      finishDraftReport_(std::move(finishDraftReport)),
      retentionReport_(std::move(retentionReport)),
      account_(std::move(account)),
      preferences_(std::move(preferences)),
      updatePolicy_(std::move(updatePolicy)),
      theme_(std::make_unique<ui::ThemeController>(*qApp, *preferences_, systemScheme,
                                                   ui::ThemeController::Options{.animationScale = kit::animationScale})) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The gates and the shell go here, around the screen stack whose home is the project list:
  // until they are built the view holds an empty content area.
  layout->addWidget(new QWidget(this), 1);
}

Lumorra::~Lumorra() = default;

}  // namespace sorvia::app
