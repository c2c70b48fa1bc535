/*
 * Runs the start-up steps one after another on the calling thread. Each block over the projects
 * has its own try, so the next one runs even when it fails.
 */
#include "ui/app/startup_passes.h"

#include <QtGlobal>

#include <exception>

namespace sorvia::app {

namespace {

// The banners simply stay silent about a pass that failed; the log keeps why.
void logSkipped(const char* pass) {
  try {
    // Rethrows the exception being handled to sort it by type, so this may only be called inside a
    // catch block.
    throw;
  } catch (const std::exception& error) {
    qWarning("Start-up %s failed: %s", pass, error.what());
  } catch (...) {
    qWarning("Start-up %s failed", pass);
  }
}

}  // namespace

StartupReports runStartupPasses(StartupPasses& passes) {
  passes.restoreAccount();
  passes.loadPreferences();
  passes.loadUpdatePolicy();
  passes.startUpdateChecks();

  StartupReports reports;
  try {
    auto arrange = passes.recoverArrangements();
    auto finishDraft = passes.recoverFinishDrafts();
    // Stored only after both passes returned, so a throw from the second leaves neither report
    // set.
    reports.arrange = std::move(arrange);
    reports.finishDraft = std::move(finishDraft);
  } catch (...) {
    logSkipped("recovery");
  }
  try {
    reports.retention = passes.eraseExpiredProjects();
  } catch (...) {
    logSkipped("retention pass");
  }
  try {
    passes.removeUnfinishedWork();
  } catch (...) {
    logSkipped("removal of unfinished work");
  }
  return reports;
}

}  // namespace sorvia::app
