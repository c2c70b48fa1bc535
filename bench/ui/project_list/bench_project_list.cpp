// Project list bench: makes a projects root of many projects whose previews the core's own
// processor made, then opens the project list page over it and prints how long the first
// painted row and the last summary took, and the peak memory.
//
//   bench_project_list [data folder] [projects] [photos per project]
//
// The data folder (default: ./bench-project-list, keep it in the git-ignored build folder) is
// made afresh by a child run of this program ("--make"), so that the peak memory printed is
// the list's own, and removed at the end. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "core/project/project_repository.h"
#include "core/util/files.h"
#include "tests/ui/projects/project_fixtures.h"
#include "ui/kit/animation.h"
#include "ui/kit/clock.h"
#include "ui/projects/project_card.h"
#include "ui/projects/project_list_page.h"
#include "ui/projects/project_services.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;
using namespace sorvia::ui;

// Peak resident memory of this process so far, in KiB.
long peakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Every project previews the same photo folder; every third one also has a package file.
void makeProjects(const fs::path& root, int projects, int photos) {
  const fs::path photoFolder = root / "photos";
  const fs::path projectsRoot = root / "projects";
  // Camera-sized, so that the previews cost what real ones do.
  test::writePhotos(photoFolder, photos, QSize(2000, 1333));
  ProjectRepository repository(projectsRoot, systemNow);
  for (int i = 0; i < projects; ++i) {
    NewProject fields;
    fields.projectName = "Wedding " + std::to_string(i + 1);
    fields.customerName = i % 4 == 0 ? "" : "Customer " + std::to_string(i + 1);
    fields.eventName = "Ceremony";
    fields.sheetMin = 1;
    fields.sheetMax = 10;
    fields.highlightMax = fields.creationMax = 2;
    const Project p = repository.updateSourceFolder(repository.create(fields).projectId, pathToUtf8(photoFolder));
    test::makePreviews(projectsRoot, p.projectId, photoFolder);
    if (i % 3 == 0) {
      const fs::path packages = projectsRoot / p.projectId / "packages";
      fs::create_directories(packages);
      std::ofstream(packages / (p.projectId + "_r1.qvet")) << "package";
    }
  }
}

// Notes the first paint of a project row anywhere in the application.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QElapsedTimer& clock) : clock_(clock) {}
  qint64 at = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && at < 0 && qobject_cast<ProjectCard*>(watched)) at = clock_.elapsed();
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer& clock_;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool maker = argc > 1 && std::string(argv[1]) == "--make";
  const int first = maker ? 2 : 1;
  const fs::path root = fs::absolute(argc > first ? argv[first] : "bench-project-list");
  const int projectCount = argc > first + 1 ? std::atoi(argv[first + 1]) : 500;
  const int photosPerProject = argc > first + 2 ? std::atoi(argv[first + 2]) : 4;
  if (maker) {
    makeProjects(root, projectCount, photosPerProject);
    return 0;
  }

  fs::remove_all(root);
  QElapsedTimer making;
  making.start();
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--make", QString::fromStdString(pathToUtf8(root)), QString::number(projectCount), QString::number(photosPerProject)});
  if (!child.waitForFinished(-1) || child.exitCode() != 0) {
    std::fprintf(stderr, "making the projects failed\n");
    return 1;
  }
  std::printf("made %d projects of %d photos with previews in %.2f s\n", projectCount, photosPerProject,
              making.elapsed() / 1000.0);
  assets::initAssets();
  kit::setAnimationScale(0);
  const long peakBefore = peakKib();

  QElapsedTimer clock;
  clock.start();
  const fs::path projectsRoot = root / "projects";
  FirstPaint firstPaint(clock);
  app.installEventFilter(&firstPaint);

  QWidget window;
  window.resize(1280, 720);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  ProjectRepository repository(projectsRoot, systemNow);
  auto* page = new ProjectListPage(realProjectListServices(repository, nullptr), {}, std::nullopt, {},
                                   kit::systemClock(), &window);
  layout->addWidget(page);

  // Done when the list is in and no listed row is still checking.
  qint64 listed = -1;
  qint64 lastSummary = -1;
  std::size_t failed = 0;
  std::size_t rows = 0;
  const auto check = [&] {
    const ProjectListState& state = page->controller()->state();
    if (!state.projects) return;
    if (listed < 0) listed = clock.elapsed();
    std::size_t pending = 0;
    failed = 0;
    for (const Project& p : *state.projects) {
      const SummaryState summary = state.summaryOf(p.projectId);
      pending += std::holds_alternative<SummaryLoading>(summary) ? 1 : 0;
      failed += std::holds_alternative<SummaryFailed>(summary) ? 1 : 0;
    }
    rows = state.projects->size();
    if (pending == 0 && lastSummary < 0) {
      lastSummary = clock.elapsed();
      QTimer::singleShot(0, &app, [] { QCoreApplication::quit(); });
    }
  };
  QObject::connect(page->controller(), &ProjectListController::changed, &app, check);
  QObject::connect(page->controller(), &ProjectListController::summaryChanged, &app, check);
  window.show();
  page->start();
  app.exec();

  std::printf("projects listed:         %lld ms\n", static_cast<long long>(listed));
  std::printf("first painted row:       %lld ms\n", static_cast<long long>(firstPaint.at));
  std::printf("every summary in:        %lld ms (%zu rows, %zu failed)\n", static_cast<long long>(lastSummary), rows,
              failed);
  std::printf("peak memory (VmHWM):     %ld KiB (%ld KiB before the list)\n", peakKib(), peakBefore);
  fs::remove_all(root);
  return failed == 0 ? 0 : 1;
}
