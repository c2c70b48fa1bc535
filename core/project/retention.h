#pragma once
// Erasing finished projects 30 days after their completion.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/project/project.h"
#include "core/project/project_repository.h"
#include "core/util/time.h"

namespace sorvia {

inline constexpr std::chrono::seconds kRetentionPeriod{2'592'000};
inline constexpr std::int64_t kRetentionWarningDays = 7;

struct RetentionReport {
  std::vector<std::string> erased;  // project names, in project-list order
  std::vector<std::string> failed;  // project names whose erase did not complete

  bool isEmpty() const { return erased.empty() && failed.empty(); }
};

// Completion time + the retention period; only for a completed project.
Timestamp eraseMoment(const Project& project);

// Whole days until the erase as the banner counts them: 0 once the moment has come, else the
// whole hours left divided by 24, rounded up. Only for a completed project.
std::int64_t retentionDaysLeft(const Project& project, Timestamp now);

// Erases every listed project whose erase moment has come. Listing errors propagate.
RetentionReport eraseExpiredProjects(const ProjectRepository& repository, const Clock& clock = systemNow);

// The completed projects whose erase is at most 7 days away (or overdue), earliest first.
std::vector<Project> projectsErasedSoon(const std::vector<Project>& projects, Timestamp now);

// True when the project's folder is gone. Refuses (false, nothing touched) anything that is
// not a project folder directly inside the projects root. Never follows a link; removes the
// record last, so a half-erased project is still listed and tried again.
bool eraseProjectFolder(const ProjectRepository& repository, const Project& project);

}  // namespace sorvia
