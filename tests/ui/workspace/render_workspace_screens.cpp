// Renders the workspace page in the program's window at its stages, before and after selections
// arrive, and the "All customer selections" dialog after each kind of import outcome, at both
// window sizes, light and dark (scripts/screenshots.sh). The records are the in-memory fakes;
// the cover and the access code are real files in a temporary project folder.

#include <QAbstractButton>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>

#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/render_harness.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/kit/testing.h"
#include "ui/workspace/workspace_page.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

// picking: the import waits on its file dialog.
enum class Import { none, received, already, problem, picking };

// The table in main fills this by position, so the order of the fields is part of its meaning and
// a new field belongs at the end. For example {"arranged", true, false, true, false, 1, true} sets
// the folder, the package, one selection and its arrangement.
struct Stage {
  const char* name;
  bool folder = false;
  bool previewsRunning = false;
  bool package = false;
  bool completed = false;
  int selections = 0;    // customer selections received, the second one changed after import
  bool arranged = false;  // the newest selection has an active arrangement
  Import import = Import::none;
  bool dialog = false;  // the all-selections dialog is open
  bool history = false;  // the arranged card's history is open
};

// The first selection is intact, finished by the customer and has eight pages. The second is left
// for the photographer, has no pages and counts as changed since its import.
ImportedSelection selectionOf(int index) {
  ImportedSelection selection;
  selection.submission.submissionId = "sub_" + std::to_string(index);
  selection.submission.submissionMode = index == 0 ? SubmissionMode::completeItMyself : SubmissionMode::photographerFinish;
  // Each selection is a day (86,400 seconds) later than the one before, so the order of the
  // indexes is also the order in time.
  selection.submission.submittedAt = Timestamp(std::chrono::seconds(1'780'100'000 + 86'400 * index));
  for (int i = 0; i < 40; ++i) {
    SubmissionPhotoV2 photo;
    photo.photoId = "p_" + std::to_string(i);
    // 32 photos are selected and 8 rejected. The three highlights and the one creation have
    // indexes below 32, so they are among the selected.
    photo.classification = i < 32 ? "selected" : "rejected";
    photo.highlight = i < 3;
    photo.creation = i == 5;
    selection.submission.photos.push_back(photo);
  }
  if (index == 0) {
    for (int page = 1; page <= 8; ++page) selection.submission.pages.push_back({page, page, {}});
  }
  selection.intact = index != 1;
  return selection;
}

Project project(const Stage& stage) {
  Project p;
  p.projectId = "prj_" + std::string(32, 'c');
  p.projectName = "Vineyard wedding";
  p.customerName = "Lena Vogel";
  p.eventName = "Wedding";
  p.sheetMin = 3;
  p.sheetMax = 15;
  p.updatedAt = Timestamp(std::chrono::seconds(1'780'000'000));
  // Without this the project has no source folder at all, which is the state of the "empty" stage.
  if (stage.folder) p.sourceFolder = "C:\\Users\\Lena\\Pictures\\Vineyard";
  if (stage.completed) p.completedAt = Timestamp(std::chrono::seconds(1'780'000'000));
  return p;
}

// The photos are default-constructed; only their number counts.
ScanResult scanOf(int photos) {
  ScanResult scan;
  scan.sourceFolder = "C:\\Users\\Lena\\Pictures\\Vineyard";
  scan.photos.resize(static_cast<std::size_t>(photos));
  return scan;
}

bool render(test::RenderHarness& harness, const Stage& stage, const fs::path& projectFolder) {
  // The registry, the fake and the clock are declared before the window, so they outlive the page
  // that uses them.
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fake(jobs);
  DiskFacts disk;
  if (stage.package) {
    disk.manifestCount = 120;
    // The size is 56 MiB, and the 120 agrees with manifestCount. The package exists only as this
    // answer; main writes no such file.
    disk.package = DiskPackage{(projectFolder / "packages" / "prj_r1_1a2b3c4d.qvet").string(), 58'720'256, {}, 120};
  }
  // answerAlways gives the same reply however often the page asks, so the number and timing of its
  // reads don't matter. The calls a stage steps through one by one use answer instead.
  fake.readDisk.answerAlways(disk);
  std::vector<ImportedSelection> selections;
  for (int i = 0; i < stage.selections; ++i) selections.push_back(selectionOf(i));
  fake.listImports.answerAlways(selections);
  std::vector<ArrangementInfo> arrangements;
  if (stage.arranged) {
    ArrangementInfo active;
    active.id = "arr_1";
    active.state = ArrangementState::active;
    // Takes the newest selection, so a stage with arranged set needs at least one.
    active.submissionId = selections.back().submission.submissionId;
    active.arrangedPath = "D:\\Albums\\Vineyard wedding";
    active.present = true;
    active.finishedAt = Timestamp(std::chrono::seconds(1'780'200'000));
    arrangements.push_back(active);
  }
  fake.listArrangements.answerAlways(arrangements);
  fake.outputFolder.answerAlways(std::nullopt);
  UndoResult available;
  available.outcome = UndoOutcome::available;
  fake.checkUndo.answerAlways(available);
  WorkspacePageServices services;
  services.workspace = fake.services();
  services.projectFolder = [projectFolder](const std::string&) { return projectFolder.string(); };
  const std::string cover = (projectFolder / "thumbnails" / "IMG_1000.jpg").string();
  // The captures belong to the lambda object and not to the coroutine's frame. That holds here
  // because the body never waits: it returns at its first step.
  services.coverPath = [cover, stage](std::string) -> QCoro::Task<std::optional<std::string>> {
    if (!stage.package) co_return std::nullopt;
    co_return cover;
  };
  services.jobs = &jobs;

  kit::FakeClock clock;
  test::ShellWindow window(harness);
  auto* page = new ProjectWorkspacePage(project(stage), services, clock);
  window.push(page);
  if (stage.previewsRunning) {
    // Creating previews begins with a scan. Its answer has to arrive and be settled before the
    // preview job exists to report progress, here 54 of 120. That job stays unanswered so the page
    // is pictured while it runs.
    page->controller()->createPreviews();
    kit::settleEvents();
    fake.scan.answer(scanOf(120));
    kit::settleEvents();
    fake.processPreviews.progress(54, 120);
  }
  if (stage.import != Import::none) {
    // This leaves the import waiting for a file. The picking stage goes no further, and the others
    // get their file in the next block.
    page->controller()->workflow()->importSelection(page);
    kit::settleEvents();
  }
  if (stage.import != Import::none && stage.import != Import::picking) {
    // The content can be this small because the outcome is decided by the answer to importBytes
    // below.
    fake.pickFile.answer(PickedSelectionFile{"selection.json", "{}"});
    kit::settleEvents();
    SelectionImportStoreResult result;
    result.status = stage.import == Import::received  ? SelectionImportStatus::imported
                    : stage.import == Import::already ? SelectionImportStatus::alreadyImported
                                                      : SelectionImportStatus::rejected;
    // A rejected import has no selection to return, and the problem stage has none in its list, so
    // front() must not be reached there.
    if (stage.import != Import::problem) result.selection = selections.front();
    fake.importBytes.answer(result);
  }
  kit::settleEvents();
  if (stage.history) {
    if (auto* toggle = window.window().findChild<QAbstractButton*>("history")) toggle->click();
    kit::settleEvents();
  }
  if (stage.dialog) {
    // Opened only after the import has been answered and settled, so the dialog shows its outcome.
    if (auto* tile = window.window().findChild<QAbstractButton*>("all-selections")) tile->click();
  }
  kit::settleEvents();
  const bool saved = window.shoot(QString("workspace-%1").arg(stage.name));
  // Let the stand-in jobs and the open file dialog end before their fake goes.
  if (stage.import == Import::picking) {
    // No file, as when the dialog is closed without a choice, which lets the waiting import end.
    fake.pickFile.answer(std::nullopt);
    kit::settleEvents();
  }
  if (stage.previewsRunning) {
    fake.processPreviews.answer(ProcessingResult{});
    kit::settleEvents();
  }
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();

  // Deletes the folder when main returns, so it has to live until the last picture is taken.
  QTemporaryDir temp;
  const fs::path projectFolder = fs::path(temp.path().toStdString()) / "prj";
  // Comes before the access code because an ofstream creates no folders. The cover path in render
  // expects the one photo written here to be named IMG_1000.jpg.
  test::writePhotos(projectFolder / "thumbnails", 1, QSize(640, 427));
  // The unnamed stream closes at the end of this statement, so the file is complete before a page
  // reads it.
  std::ofstream(projectFolder / "access_code.json") << R"({"schema_version":1,"code":"K7PM3QXRT9WH"})";

  // Fields left out keep their defaults, so the first entry is a project with nothing in it.
  const Stage stages[] = {{"empty"}, {"previews-running", true, true}, {"package-ready", true, false, true},
                          {"completed", true, false, true, true},
                          {"received-one", true, false, true, false, 1, false, Import::received},
                          {"arranged", true, false, true, false, 1, true},
                          {"arranged-completed", true, false, true, true, 1, true},
                          {"arranged-history", true, false, true, false, 1, true, Import::none, false, true},
                          {"selections-one", true, false, true, false, 1, false, Import::none, true},
                          {"selections-two-tampered", true, false, true, false, 2, false, Import::none, true},
                          {"selections-received", true, false, true, false, 1, false, Import::received, true},
                          {"selections-already", true, false, true, false, 1, false, Import::already, true},
                          {"selections-problem", true, false, true, false, 0, false, Import::problem, true},
                          {"selections-importing", true, false, true, false, 1, false, Import::picking, true}};
  harness.everyLook(test::kWindowSizes, [&](const test::Look&) {
    for (const Stage& stage : stages) render(harness, stage, projectFolder);
  });
  return harness.exitCode();
}
