#include "ui/app/lumorra.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace sorvia::app {

Lumorra::Lumorra(std::shared_ptr<ProjectRepository> repository, std::optional<ArrangeStartupReport> arrangeReport,
                 std::optional<FinishDraftStartupReport> finishDraftReport,
                 std::optional<RetentionReport> retentionReport, std::shared_ptr<AccountService> account,
                 std::shared_ptr<AppPreferences> preferences, std::shared_ptr<UpdatePolicy> updatePolicy,
                 QWidget* parent)
    : QWidget(parent),
      repository_(std::move(repository)),
      arrangeReport_(std::move(arrangeReport)),
      finishDraftReport_(std::move(finishDraftReport)),
      retentionReport_(std::move(retentionReport)),
      account_(std::move(account)),
      preferences_(std::move(preferences)),
      updatePolicy_(std::move(updatePolicy)),
      self_(std::make_shared<Lumorra*>(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The gates and the shell (ui/shell) go here, around the screen stack whose home is the
  // project list: until they are merged the view holds an empty content area.
  layout->addWidget(new QWidget(this), 1);

  // The preferences notify on the thread that made the change; the view follows on its own.
  std::weak_ptr<Lumorra*> weak = self_;
  preferencesListener_ = preferences_->addListener([weak] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
          if (auto self = weak.lock()) (*self)->applyThemeMode();
        },
        Qt::QueuedConnection);
  });
  applyThemeMode();
}

Lumorra::~Lumorra() { preferences_->removeListener(preferencesListener_); }

void Lumorra::applyThemeMode() {
  themeMode_ = preferences_->themeMode();
  // The theme of ui/theme is applied for this mode here once merged.
}

}  // namespace sorvia::app
