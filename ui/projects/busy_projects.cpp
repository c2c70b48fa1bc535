/*
 * Counts the holds on each project under one mutex; a Hold adds one when made by hold() and takes
 * it back when it ends.
 */
#include "ui/projects/busy_projects.h"

#include <utility>

namespace sorvia::ui {

BusyProjects::Hold::Hold(BusyProjects* owner, std::string projectId)
    : owner_(owner), projectId_(std::move(projectId)) {}

// The source loses its owner, so one count is given back once, not by both destructors.
BusyProjects::Hold::Hold(Hold&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), projectId_(std::move(other.projectId_)) {}

BusyProjects::Hold& BusyProjects::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    projectId_ = std::move(other.projectId_);
  }
  return *this;
}

BusyProjects::Hold::~Hold() { release(); }

void BusyProjects::Hold::release() {
  // Cleared before the call, so a repeated release does nothing.
  if (owner_) std::exchange(owner_, nullptr)->release(projectId_);
}

BusyProjects& BusyProjects::instance() {
  static BusyProjects projects;
  return projects;
}

BusyProjects::Hold BusyProjects::hold(std::string projectId) {
  std::lock_guard lock(mutex_);
  // Must precede the move below, which empties projectId.
  ++holds_[projectId];
  return Hold(this, std::move(projectId));
}

bool BusyProjects::isBusy(std::string_view projectId) const {
  std::lock_guard lock(mutex_);
  return holds_.find(projectId) != holds_.end();
}

void BusyProjects::release(const std::string& projectId) {
  std::lock_guard lock(mutex_);
  const auto it = holds_.find(projectId);
  // Erased at zero because isBusy tests for presence.
  if (it != holds_.end() && --it->second == 0) holds_.erase(it);
}

}  // namespace sorvia::ui
