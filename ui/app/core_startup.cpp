/*
 * Makes the account, preferences and update services and tidies the projects folder, collecting
 * the results in one StartedServices that take() hands over at the end. The data folder's lock
 * governs the order: it is tried before the first pass, and each pass over the projects asks for
 * it again through heldLock(). It is tried only once and the outcome kept, so all these calls see
 * the same answer.
 */
#include "ui/app/core_startup.h"

#include <stdexcept>

#include "core/account/http_sorvia_api.h"
#include "core/package/unfinished_work.h"
#include "core/project/project_repository.h"

namespace sorvia::app {

// The data folder is the parent of the projects root: for /data/projects it is /data. It is read
// here before the body moves projectsRoot away.
CoreStartupPasses::CoreStartupPasses(std::filesystem::path projectsRoot, std::string apiBaseUrl)
    : dataFolder_(projectsRoot.parent_path()), apiBaseUrl_(std::move(apiBaseUrl)) {
  started_.projectsRoot = std::move(projectsRoot);
}

void CoreStartupPasses::restoreAccount() {
  started_.account = AccountService::forPlatform(dataFolder_, apiBaseUrl_);
  started_.account->restore();
}

void CoreStartupPasses::loadPreferences() {
  started_.preferences = std::make_shared<AppPreferences>(dataFolder_);
  started_.preferences->load();
}

void CoreStartupPasses::loadUpdatePolicy() {
  started_.updatePolicy = std::make_shared<UpdatePolicy>(std::make_shared<HttpSorviaApi>(apiBaseUrl_), dataFolder_);
  started_.updatePolicy->load();
}

// Needs loadUpdatePolicy() first, which makes the object used here.
void CoreStartupPasses::startUpdateChecks() { started_.updatePolicy->start(); }

bool CoreStartupPasses::lockDataFolder() {
  if (!lockTried_) {
    lockTried_ = true;
    try {
      started_.lock = platform::InstanceLock::tryAcquire(dataFolder_);
      // Null means another process has the lock, and the answer is false. After a filesystem_error
      // the answer is true although no lock is held, so heldLock() checks the pointer as well.
      otherCopy_ = started_.lock == nullptr;
    } catch (const std::filesystem::filesystem_error& error) {
      lockError_ = error.what();
    }
  }
  return !otherCopy_;
}

const platform::InstanceLock& CoreStartupPasses::heldLock() {
  if (!lockDataFolder()) throw std::runtime_error("another copy of Sorvia is using " + dataFolder_.string());
  if (!started_.lock) throw std::runtime_error(lockError_);
  return *started_.lock;
}

ArrangeStartupReport CoreStartupPasses::recoverArrangements() {
  return recoverArrangementsOnStartup(started_.projectsRoot, heldLock());
}

FinishDraftStartupReport CoreStartupPasses::recoverFinishDrafts() {
  heldLock();
  return recoverFinishDraftsOnStartup(started_.projectsRoot);
}

RetentionReport CoreStartupPasses::eraseExpiredProjects() {
  heldLock();
  const ProjectRepository repository(started_.projectsRoot, systemNow);
  return sorvia::eraseExpiredProjects(repository);
}

void CoreStartupPasses::removeUnfinishedWork() {
  heldLock();
  sorvia::removeUnfinishedWork(started_.projectsRoot);
}

// Must be the last call: the services and the lock move out with the result, so the lock outlives
// this object.
StartedServices CoreStartupPasses::take(StartupReports reports) {
  started_.reports = std::move(reports);
  return std::move(started_);
}

StartedServices startCoreServices() {
  return startCoreServicesOver(projectsRootDirectory(), std::string(config::kApiBaseUrl));
}

StartedServices startCoreServicesOver(std::filesystem::path projectsRoot, std::string apiBaseUrl) {
  CoreStartupPasses passes(std::move(projectsRoot), std::move(apiBaseUrl));
  if (!passes.lockDataFolder()) throw AnotherCopyRunning();
  StartupReports reports = runStartupPasses(passes);
  return passes.take(std::move(reports));
}

}  // namespace sorvia::app
