#pragma once
// For the tests of the real records: a data folder of its own with a project and generated
// photos, and a way to run a record's task or job to its end.

#include <QCoreApplication>
#include <QSemaphore>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "core/project/project_repository.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/pool.h"
#include "ui/kit/testing.h"

namespace sorvia::ui::testing {

using kit::finish;

// The job's value once it has ended; its error is rethrown.
template <typename T>
T finishJob(const std::shared_ptr<kit::Job>& job) {
  kit::settleEvents();
  if (job->running()) throw std::logic_error("the job is still running");
  if (job->error()) std::rethrow_exception(job->error());
  const T* value = job->result<T>();
  if (!value) throw std::logic_error("the job holds another type");
  return *value;
}

// Holds every worker of the screens' pool until released, so work queued meanwhile starts
// only afterwards.
class PoolHold {
 public:
  PoolHold() {
    const int workers = kit::uiPool().maxThreadCount();
    for (int i = 0; i < workers; ++i) {
      kit::uiPool().start([this] {
        started_.release();
        release_.acquire();
      });
    }
    started_.acquire(workers);
  }
  ~PoolHold() { release(); }
  void release() {
    if (released_) return;
    released_ = true;
    release_.release(kit::uiPool().maxThreadCount());
  }

 private:
  QSemaphore started_;
  QSemaphore release_;
  bool released_ = false;
};

// A projects root in a fresh folder, with one project whose photo folder holds photos.
struct DataFolder {
  sorvia::test::TempDir dir;
  std::filesystem::path root = dir / "TervaneDovrique/projects";
  std::filesystem::path photos = dir / "Photos/Hochzeit";
  ProjectRepository repository{root, systemNow};

  // A new project pointed at the photo folder, which gets photoCount small photos.
  Project project(int photoCount) {
    sorvia::test::writePhotos(photos, photoCount, QSize(320, 240));
    const Project made = repository.create(NewProject{"Hochzeit", "Anna", "", 2, 10, 2, 2});
    return repository.updateSourceFolder(made.projectId, pathToUtf8(photos));
  }
};

}  // namespace sorvia::ui::testing
