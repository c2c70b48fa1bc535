// Workspace rebuild bench: the workspace page over a received selection of many photos, some
// of them set aside in the editor's bin, and the time of one page rebuild (what every change of
// the page's records and every progress tick of a step costs the UI thread), against one 60 Hz
// frame. The records are the in-memory ones of the tests, so only the page's own work counts.
//
//   bench_workspace_rebuild [selected photos] [set aside] [rounds]
//
// Defaults: 5,000 selected photos, 1,000 of them set aside, 200 rounds. Runs on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ui/bench_screens.h"
#include "bench/ui/bench_support.h"
#include "core/arrange/finish_draft.h"
#include "tests/ui/workspace/fake_page_services.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/workspace/workspace_controller.h"
#include "ui/workspace/workspace_page.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;

std::string photoId(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "ph_%05d", i);
  return id;
}

ImportedSelection selectionOf(const Project& project, int selected) {
  ImportedSelection selection;
  selection.intact = true;
  SelectionSubmissionV2& submission = selection.submission;
  submission.submissionId = "sub_bench";
  submission.projectId = project.projectId;
  submission.packageId = "pkg_bench";
  submission.manifestSha256 = std::string(64, 'a');
  submission.submissionMode = SubmissionMode::completeItMyself;
  selection.record.submissionId = submission.submissionId;
  selection.record.sourceSha256 = std::string(64, 'b');
  selection.record.projectId = submission.projectId;
  selection.record.packageId = submission.packageId;
  selection.record.revision = submission.revision;
  for (int i = 0; i < selected; ++i) {
    SubmissionPhotoV2 photo;
    photo.photoId = photoId(i);
    photo.originalFilename = "IMG_" + std::to_string(1000 + i) + ".jpg";
    photo.classification = "selected";
    submission.photos.push_back(std::move(photo));
  }
  return selection;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int selected = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int setAside = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 200;
  if (selected < 1 || setAside < 0 || setAside > selected || rounds < 1) {
    std::fprintf(stderr, "usage: bench_workspace_rebuild [selected photos] [set aside] [rounds]\n");
    return 2;
  }
  QApplication app(argc, argv);
  bench::setUpScreens();

  Project project;
  project.projectId = "prj_" + std::string(32, 'b');
  project.projectName = "Bench";
  const ImportedSelection selection = selectionOf(project, selected);

  kit::JobRegistry jobs;
  QTemporaryDir stores;  // the drafts the editor saved
  testing::FakeWorkspaceServices fake{jobs, std::filesystem::path(stores.path().toStdString())};
  // The photographer set the first photos aside in the editor.
  std::vector<std::string> bin;
  for (int i = 0; i < setAside; ++i) bin.push_back(photoId(i));
  fake.arrange().draftStore(project).save(
      selection, *FinishDraft::create(DraftIdentity::of(selection), {}, DraftExtras{bin}));

  DiskFacts disk;
  disk.manifestCount = selected;
  disk.package = DiskPackage{"/root/prj/packages/prj_r1.qvet", 4096, {}, selected};
  fake.readDisk.answerAlways(disk);
  fake.listImports.answerAlways({selection});
  fake.listArrangements.answerAlways({});
  fake.outputFolder.answerAlways(std::nullopt);
  fake.readIssuedPackage.answerAlways(std::nullopt);
  testing::FakeOp<Project, std::string, std::string> updateSourceFolder;
  testing::FakeOp<std::optional<std::string>, std::string> readAccessCode;
  readAccessCode.answerAlways(std::nullopt);

  QWidget window;
  window.resize(1280, 800);
  kit::FakeClock clock;
  kit::MessageBar bar(&window, clock);
  auto* stack = new kit::ScreenStack(&window);
  stack->resize(window.size());
  stack->pushScreen(new QWidget);
  WorkspacePageServices services = testing::fakePageServices(fake, updateSourceFolder, readAccessCode, jobs);
  auto* page = new ProjectWorkspacePage(project, std::move(services), clock);
  stack->pushScreen(page);
  window.show();
  WorkspaceController* controller = page->controller();
  while (controller->workflow()->loadCount() == 0) kit::settleEvents();
  kit::settleEvents();
  const SelectionFacts facts = controller->selectionFacts();
  if (!facts.latest || facts.latest->rejected != setAside) {
    std::fprintf(stderr, "the page does not count the set-aside photos as rejected\n");
    return 1;
  }

  std::vector<double> rebuilds;
  std::vector<double> counts;
  for (int i = 0; i < rounds; ++i) {
    auto start = bench::Steady::now();
    Q_EMIT controller->changed();
    rebuilds.push_back(bench::msSince(start));
    start = bench::Steady::now();
    const SelectionFacts again = controller->selectionFacts();
    counts.push_back(bench::msSince(start));
    if (again.latest->rejected != setAside) return 1;
    kit::settleEvents();
  }
  std::printf("%d selected photos, %d set aside, %d rounds\n", selected, setAside, rounds);
  bench::printTimes("selection facts (the counts)", counts);
  bench::printTimes("page rebuild", rebuilds);
  const double rebuild = bench::median(rebuilds);
  std::printf("page rebuild: %.2f frames (target <= 1 frame of %.1f ms: %s)\n", rebuild / bench::kFrameMs,
              bench::kFrameMs, rebuild <= bench::kFrameMs ? "met" : "MISSED");
  return 0;
}
