#pragma once
// The start-up passes over the real services and the projects root of this user.

#include <filesystem>
#include <memory>
#include <string>

#include "core/account/account_service.h"
#include "core/account/update_policy.h"
#include "core/project/preferences.h"
#include "config/server_config.h"
#include "platform/platform.h"
#include "ui/app/startup_passes.h"

namespace sorvia::app {

// What start-up made, for the root view. The lock is null when another process owns the data
// folder; it is held for as long as this object lives.
struct StartedServices {
  std::filesystem::path projectsRoot;
  std::unique_ptr<platform::InstanceLock> lock;
  std::shared_ptr<AccountService> account;
  std::shared_ptr<AppPreferences> preferences;
  std::shared_ptr<UpdatePolicy> updatePolicy;
  StartupReports reports;
};

class CoreStartupPasses final : public StartupPasses {
 public:
  // apiBaseUrl: the server of the account and the update checks.
  explicit CoreStartupPasses(std::filesystem::path projectsRoot,
                             std::string apiBaseUrl = std::string(config::kApiBaseUrl));

  void restoreAccount() override;
  void loadPreferences() override;
  void loadUpdatePolicy() override;
  void startUpdateChecks() override;
  // Both passes over the projects need the data folder's single-instance lock, so that no
  // other copy's running work is taken for interrupted or erased under it; without it they throw.
  ArrangeStartupReport recoverArrangements() override;
  FinishDraftStartupReport recoverFinishDrafts() override;
  RetentionReport eraseExpiredProjects() override;

  StartedServices take(StartupReports reports);

 private:
  const platform::InstanceLock& heldLock();

  StartedServices started_;
  std::filesystem::path dataFolder_;
  std::string apiBaseUrl_;
  bool lockTried_ = false;
};

// Runs every start-up pass over projectsRootDirectory(). Blocks: for a worker thread.
StartedServices startCoreServices();
// The same over another projects root and server.
StartedServices startCoreServicesOver(std::filesystem::path projectsRoot, std::string apiBaseUrl);

}  // namespace sorvia::app
