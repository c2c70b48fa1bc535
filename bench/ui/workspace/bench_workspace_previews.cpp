// Workspace previews bench: generated photos of a given size, their previews made once by the
// bare core (scan, then the processor) and once started from the real workspace page (the
// page's scan and preview run as jobs, with its progress shown). Prints both times, the page's
// overhead over the bare run, and the longest gap between ticks of a 1 ms timer on the UI
// thread while the page's run goes on.
//
//   bench_workspace_previews [data folder] [photos] [megapixels] [rounds]
//
// Defaults: ./bench-workspace (keep it in the git-ignored build folder), 500 photos of 24
// megapixels, 2 rounds; the photos are made once and kept between runs, the projects afresh.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/project/project_repository.h"
#include "core/util/cancel_token.h"
#include "core/util/files.h"
#include "tests/ui/projects/project_fixtures.h"
#include "ui/kit/animation.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/workspace/workspace_page.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;
using namespace sorvia::ui;

// Photos in parts made side by side; each part's names start again, in its own folder.
void makePhotos(const fs::path& folder, int count, int megapixels) {
  const fs::path done = fs::path(pathToUtf8(folder) + ".done");
  if (fs::exists(done)) return;
  fs::remove_all(folder);
  const double side = std::sqrt(megapixels * 1e6 / 6.0);
  const QSize size(static_cast<int>(side * 3), static_cast<int>(side * 2));
  const int parts = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  std::vector<std::thread> makers;
  for (int part = 0; part < parts; ++part) {
    const int share = count / parts + (part < count % parts ? 1 : 0);
    makers.emplace_back([folder, part, share, size] {
      if (share > 0) test::writePhotos(folder / ("part" + std::to_string(part)), share, size);
    });
  }
  for (std::thread& maker : makers) maker.join();
  writeFileReplacing(done, "");
}

Project newProject(ProjectRepository& repository, const fs::path& photos) {
  Project project = repository.create({"Bench", "", "", 3, 15, 2, 2});
  return repository.updateSourceFolder(project.projectId, pathToUtf8(photos));
}

double bareRun(ProjectRepository& repository, const fs::path& photos) {
  const Project project = newProject(repository, photos);
  QElapsedTimer timer;
  timer.start();
  const std::string folder = pathToUtf8(photos);
  const ScanResult scan = PhotoScanner().scan(folder);
  ProjectProcessor(repository.projectsRoot()).process(CancelToken(), {}, scan.photos, project.projectId, folder);
  return timer.nsecsElapsed() / 1e9;
}

struct PageRun {
  double seconds = 0;
  double longestGapMs = 0;
};

PageRun pageRun(ProjectRepository& repository, const fs::path& photos) {
  const Project project = newProject(repository, photos);
  QWidget window;
  window.resize(1280, 720);
  kit::MessageBar bar(&window, kit::systemClock());
  auto* stack = new kit::ScreenStack(&window);
  stack->resize(window.size());
  stack->pushScreen(new QWidget);
  auto* page = new ProjectWorkspacePage(project, realWorkspacePageServices(repository, {}), kit::systemClock());
  stack->pushScreen(page);
  window.show();
  QCoreApplication::processEvents();
  WorkspaceController* controller = page->controller();

  QElapsedTimer gaps;
  qint64 lastTick = 0;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = gaps.nsecsElapsed();
    longest = std::max(longest, now - lastTick);
    lastTick = now;
  });

  QElapsedTimer timer;
  timer.start();
  gaps.start();
  ticker.start();
  controller->createPreviews();
  // The scan runs first; the run is over once previews exist and nothing runs.
  while (controller->state().busy() || !controller->state().previews) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  PageRun run{timer.nsecsElapsed() / 1e9, longest / 1e6};
  ticker.stop();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  assets::initAssets();
  kit::setAnimationScale(0);
  const fs::path data = argc > 1 ? fs::path(argv[1]) : fs::path("bench-workspace");
  const int count = argc > 2 ? std::atoi(argv[2]) : 500;
  const int megapixels = argc > 3 ? std::atoi(argv[3]) : 24;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 2;

  const fs::path photos = data / ("photos-" + std::to_string(count) + "x" + std::to_string(megapixels) + "mp");
  QElapsedTimer making;
  making.start();
  makePhotos(photos, count, megapixels);
  std::printf("photos: %d of %d MP in %s (%.1f s to make or find)\n", count, megapixels, pathToUtf8(photos).c_str(),
              making.nsecsElapsed() / 1e9);

  const fs::path root = data / "projects";
  fs::remove_all(root);
  ProjectRepository repository(root, systemNow);
  double bestBare = 1e300, bestPage = 1e300, longestGap = 0;
  for (int round = 0; round < rounds; ++round) {
    const double bare = bareRun(repository, photos);
    const PageRun page = pageRun(repository, photos);
    std::printf("round %d: bare %.2f s, page %.2f s, longest UI gap %.1f ms\n", round + 1, bare, page.seconds,
                page.longestGapMs);
    bestBare = std::min(bestBare, bare);
    bestPage = std::min(bestPage, page.seconds);
    longestGap = std::max(longestGap, page.longestGapMs);
  }
  std::printf("best bare run: %.2f s\nbest page run: %.2f s\npage overhead: %+.1f %% (target at most 5 %%)\n", bestBare,
              bestPage, (bestPage / bestBare - 1) * 100);
  std::printf("longest gap between 1 ms UI ticks: %.1f ms (target at most 16 ms)\n", longestGap);
  fs::remove_all(root);
  return 0;
}
