#pragma once
// The root view: holds the long-lived services and the start-up reports for the screens, applies
// the theme choice of the preferences to the application, and builds the gate chain: the update
// gate around the account gate around the shell, whose stack's home is the project list.

#include <QPointer>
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
#include "ui/app/account_gate.h"
#include "ui/app/update_gate.h"
#include "ui/kit/clock.h"
#include "ui/kit/job_registry.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_controller.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme_controller.h"

namespace sorvia::app {

class Lumorra : public QWidget {
  Q_OBJECT

 public:
  // The services are never null; the reports are absent where their start-up pass failed. The
  // system's colour scheme, which theme mode "system" follows, the screens' clock and the long
  // jobs (the process's registry in the program) must outlive the view.
  Lumorra(std::shared_ptr<ProjectRepository> repository, std::optional<ArrangeStartupReport> arrangeReport,
          std::optional<FinishDraftStartupReport> finishDraftReport, std::optional<RetentionReport> retentionReport,
          std::shared_ptr<AccountService> account, std::shared_ptr<AppPreferences> preferences,
          std::shared_ptr<UpdatePolicy> updatePolicy, ui::SystemColorScheme& systemScheme, kit::Clock& clock,
          kit::JobRegistry& jobs, QWidget* parent = nullptr);
  ~Lumorra() override;

  const std::shared_ptr<ProjectRepository>& repository() const { return repository_; }
  const std::optional<ArrangeStartupReport>& arrangeReport() const { return arrangeReport_; }
  const std::optional<FinishDraftStartupReport>& finishDraftReport() const { return finishDraftReport_; }
  const std::optional<RetentionReport>& retentionReport() const { return retentionReport_; }
  const std::shared_ptr<AccountService>& account() const { return account_; }
  const std::shared_ptr<AppPreferences>& preferences() const { return preferences_; }
  const std::shared_ptr<UpdatePolicy>& updatePolicy() const { return updatePolicy_; }

  const ui::ThemeController& theme() const { return *theme_; }
  ui::ShellController* controller() const { return controller_; }
  // The shell while a gate lets the application through, else none.
  ui::AppShell* shell() const { return shell_; }
  UpdateGate* updateGate() const { return updateGate_; }
  // The account gate while the version is not blocked, else none.
  AccountGate* accountGate() const { return accountGate_; }

 private:
  // The session ended or the version was blocked: the next shell starts at the project list.
  void shellDropped();

  const std::shared_ptr<ProjectRepository> repository_;
  const std::optional<ArrangeStartupReport> arrangeReport_;
  const std::optional<FinishDraftStartupReport> finishDraftReport_;
  const std::optional<RetentionReport> retentionReport_;
  const std::shared_ptr<AccountService> account_;
  const std::shared_ptr<AppPreferences> preferences_;
  const std::shared_ptr<UpdatePolicy> updatePolicy_;
  // Follows the preferences, which it needs alive: declared after them, so destroyed first.
  std::unique_ptr<ui::ThemeController> theme_;
  // Made once for the life of the view; disposed with it.
  ui::ShellController* controller_ = nullptr;
  QPointer<ui::AppShell> shell_;
  QPointer<UpdateGate> updateGate_;
  QPointer<AccountGate> accountGate_;
};

}  // namespace sorvia::app
