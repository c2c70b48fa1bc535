#pragma once
// The start-up passes over the real services and the projects root of this user.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/account/account_service.h"
#include "core/account/update_policy.h"
#include "core/project/preferences.h"
#include "config/server_config.h"
#include "platform/platform.h"
#include "ui/app/startup_passes.h"

namespace sorvia::app {

inline constexpr std::string_view kAnotherCopyRunningText = "Sorvia is already running.";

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

// Another process owns the data folder: this one must read and write nothing there.
class AnotherCopyRunning : public std::runtime_error {
 public:
  AnotherCopyRunning() : std::runtime_error(std::string(kAnotherCopyRunningText)) {}
};

class CoreStartupPasses final : public StartupPasses {
 public:
  // apiBaseUrl: the server of the account and the update checks.
  explicit CoreStartupPasses(std::filesystem::path projectsRoot,
                             std::string apiBaseUrl = std::string(config::kApiBaseUrl));

  // Takes the data folder's single-instance lock; false when another process holds it. The
  // first thing start-up does, before any pass reads the data folder. A lock file that cannot
  // be opened is no other copy: the passes over the projects then fail with that error.
  bool lockDataFolder();

  void restoreAccount() override;
  void loadPreferences() override;
  void loadUpdatePolicy() override;
  void startUpdateChecks() override;
  // Both passes over the projects need the data folder's single-instance lock, so that no
  // other copy's running work is taken for interrupted or erased under it; without it they throw.
  ArrangeStartupReport recoverArrangements() override;
  FinishDraftStartupReport recoverFinishDrafts() override;
  RetentionReport eraseExpiredProjects() override;
  void removeUnfinishedWork() override;

  StartedServices take(StartupReports reports);

 private:
  const platform::InstanceLock& heldLock();

  StartedServices started_;
  std::filesystem::path dataFolder_;
  std::string apiBaseUrl_;
  bool lockTried_ = false;
  bool otherCopy_ = false;
  std::string lockError_;
};

// Runs every start-up pass over projectsRootDirectory(), once the data folder's lock is held;
// throws AnotherCopyRunning, having touched nothing, when another process holds it. Blocks: for
// a worker thread.
StartedServices startCoreServices();
// The same over another projects root and server.
StartedServices startCoreServicesOver(std::filesystem::path projectsRoot, std::string apiBaseUrl);

}  // namespace sorvia::app
