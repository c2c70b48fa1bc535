#pragma once
// The start-up passes that run before the first screen: account restore, preferences, the
// update policy, then the two guarded blocks over the projects root. The order and what a
// failure leaves out live here, apart from the services, so fakes can check both.

#include <optional>

#include "core/arrange/finish_draft_store.h"
#include "core/arrange/startup_recovery.h"
#include "core/project/retention.h"

namespace sorvia::app {

// One operation per start-up step. Every call blocks; all of them run on one worker thread.
class StartupPasses {
 public:
  virtual ~StartupPasses() = default;
  virtual void restoreAccount() = 0;
  virtual void loadPreferences() = 0;
  virtual void loadUpdatePolicy() = 0;
  // Starts the periodic update checks without waiting for the first one.
  virtual void startUpdateChecks() = 0;
  virtual ArrangeStartupReport recoverArrangements() = 0;
  virtual FinishDraftStartupReport recoverFinishDrafts() = 0;
  virtual RetentionReport eraseExpiredProjects() = 0;
  // Removes what work cut short left half written in the projects (no report: nothing the
  // user has to know of is lost).
  virtual void removeUnfinishedWork() = 0;
};

struct StartupReports {
  std::optional<ArrangeStartupReport> arrange;
  std::optional<FinishDraftStartupReport> finishDraft;
  std::optional<RetentionReport> retention;
};

// Runs the steps in order. A failure in either recovery pass leaves both recovery reports
// absent, one in the retention pass leaves its report absent, one in the removal of unfinished
// work leaves it for the next start; each such failure leaves one
// warning in the log and start-up goes on. The earlier steps handle their own failures, so
// whatever they throw reaches the caller.
StartupReports runStartupPasses(StartupPasses& passes);

}  // namespace sorvia::app
