#pragma once
// The root view: holds the long-lived services and the start-up reports for the screens, and
// follows the theme choice of the preferences.

#include <QWidget>

#include <memory>
#include <optional>

#include "core/account/account_service.h"
#include "core/account/update_policy.h"
#include "core/arrange/finish_draft_store.h"
#include "core/arrange/startup_recovery.h"
#include "core/project/preferences.h"
#include "core/project/project_repository.h"
#include "core/project/retention.h"

namespace sorvia::app {

class Lumorra : public QWidget {
  Q_OBJECT

 public:
  // The services are never null; the reports are absent where their start-up pass failed.
  Lumorra(std::shared_ptr<ProjectRepository> repository, std::optional<ArrangeStartupReport> arrangeReport,
          std::optional<FinishDraftStartupReport> finishDraftReport, std::optional<RetentionReport> retentionReport,
          std::shared_ptr<AccountService> account, std::shared_ptr<AppPreferences> preferences,
          std::shared_ptr<UpdatePolicy> updatePolicy, QWidget* parent = nullptr);
  ~Lumorra() override;

  const std::shared_ptr<ProjectRepository>& repository() const { return repository_; }
  const std::optional<ArrangeStartupReport>& arrangeReport() const { return arrangeReport_; }
  const std::optional<FinishDraftStartupReport>& finishDraftReport() const { return finishDraftReport_; }
  const std::optional<RetentionReport>& retentionReport() const { return retentionReport_; }
  const std::shared_ptr<AccountService>& account() const { return account_; }
  const std::shared_ptr<AppPreferences>& preferences() const { return preferences_; }
  const std::shared_ptr<UpdatePolicy>& updatePolicy() const { return updatePolicy_; }

  // The theme mode the view shows: the preferences' choice, as of the last notification that
  // reached the UI thread.
  ThemeMode themeMode() const { return themeMode_; }

 private:
  void applyThemeMode();

  const std::shared_ptr<ProjectRepository> repository_;
  const std::optional<ArrangeStartupReport> arrangeReport_;
  const std::optional<FinishDraftStartupReport> finishDraftReport_;
  const std::optional<RetentionReport> retentionReport_;
  const std::shared_ptr<AccountService> account_;
  const std::shared_ptr<AppPreferences> preferences_;
  const std::shared_ptr<UpdatePolicy> updatePolicy_;

  ThemeMode themeMode_ = ThemeMode::system;
  AppPreferences::ListenerId preferencesListener_ = 0;
  // Expires with the view, so a notification still on its way from another thread finds no one.
  std::shared_ptr<Lumorra*> self_;
};

}  // namespace sorvia::app
