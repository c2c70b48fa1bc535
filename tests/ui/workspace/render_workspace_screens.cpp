// Renders the workspace page at its stages, before and after selections arrive, and the
// "All customer selections" dialog after each kind of import outcome, wide and narrow, light
// and dark, into PNG files for a person to look at:
//
//   render_workspace_screens <output folder>
//
// Run offscreen in UTC (scripts/screenshots.sh). The records are the in-memory fakes; the
// cover and the access code are real files in a temporary project folder.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>

#include "assets/assets.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/kit/animation.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme.h"
#include "ui/workspace/workspace_page.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

// picking: the import waits on its file dialog.
enum class Import { none, received, already, problem, picking };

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

ImportedSelection selectionOf(int index) {
  ImportedSelection selection;
  selection.submission.submissionId = "sub_" + std::to_string(index);
  selection.submission.submissionMode = index == 0 ? SubmissionMode::completeItMyself : SubmissionMode::photographerFinish;
  selection.submission.submittedAt = Timestamp(std::chrono::seconds(1'780'100'000 + 86'400 * index));
  for (int i = 0; i < 40; ++i) {
    SubmissionPhotoV2 photo;
    photo.photoId = "p_" + std::to_string(i);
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
  if (stage.folder) p.sourceFolder = "C:\\Users\\Lena\\Pictures\\Vineyard";
  if (stage.completed) p.completedAt = Timestamp(std::chrono::seconds(1'780'000'000));
  return p;
}

ScanResult scanOf(int photos) {
  ScanResult scan;
  scan.sourceFolder = "C:\\Users\\Lena\\Pictures\\Vineyard";
  scan.photos.resize(static_cast<std::size_t>(photos));
  return scan;
}

bool render(const QString& folder, const QString& name, const Stage& stage, QSize size, const fs::path& projectFolder) {
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fake(jobs);
  DiskFacts disk;
  if (stage.package) {
    disk.manifestCount = 120;
    disk.package = DiskPackage{(projectFolder / "packages" / "prj_r1_1a2b3c4d.qvet").string(), 58'720'256, {}, 120};
  }
  fake.readDisk.answerAlways(disk);
  std::vector<ImportedSelection> selections;
  for (int i = 0; i < stage.selections; ++i) selections.push_back(selectionOf(i));
  fake.listImports.answerAlways(selections);
  std::vector<ArrangementInfo> arrangements;
  if (stage.arranged) {
    ArrangementInfo active;
    active.id = "arr_1";
    active.state = ArrangementState::active;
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
  services.coverPath = [cover, stage](std::string) -> QCoro::Task<std::optional<std::string>> {
    if (!stage.package) co_return std::nullopt;
    co_return cover;
  };
  services.jobs = &jobs;

  QWidget window;
  window.resize(size);
  kit::FakeClock clock;
  kit::MessageBar bar(&window, clock);
  auto* stack = new kit::ScreenStack(&window);
  stack->resize(size);
  stack->pushScreen(new QWidget);
  auto* page = new ProjectWorkspacePage(project(stage), services, clock);
  stack->pushScreen(page);
  window.show();
  kit::settleEvents();
  if (stage.previewsRunning) {
    page->controller()->createPreviews();
    kit::settleEvents();
    fake.scan.answer(scanOf(120));
    kit::settleEvents();
    fake.processPreviews.progress(54, 120);
  }
  if (stage.import != Import::none) {
    page->controller()->workflow()->importSelection(page);
    kit::settleEvents();
  }
  if (stage.import != Import::none && stage.import != Import::picking) {
    fake.pickFile.answer(PickedSelectionFile{"selection.json", "{}"});
    kit::settleEvents();
    SelectionImportStoreResult result;
    result.status = stage.import == Import::received  ? SelectionImportStatus::imported
                    : stage.import == Import::already ? SelectionImportStatus::alreadyImported
                                                      : SelectionImportStatus::rejected;
    if (stage.import != Import::problem) result.selection = selections.front();
    fake.importBytes.answer(result);
  }
  kit::settleEvents();
  if (stage.history) {
    if (auto* toggle = window.findChild<QAbstractButton*>("history")) toggle->click();
    kit::settleEvents();
  }
  if (stage.dialog) {
    if (auto* tile = window.findChild<QAbstractButton*>("all-selections")) tile->click();
  }
  kit::settleEvents();
  const QString file = folder + "/" + name + ".png";
  const bool saved = window.grab().save(file);
  std::printf("%s\n", qPrintable(file));
  // Let the stand-in jobs and the open file dialog end before their fake goes.
  if (stage.import == Import::picking) {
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_workspace_screens <output folder>\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);

  QTemporaryDir temp;
  const fs::path projectFolder = fs::path(temp.path().toStdString()) / "prj";
  test::writePhotos(projectFolder / "thumbnails", 1, QSize(640, 427));
  std::ofstream(projectFolder / "access_code.json") << R"({"schema_version":1,"code":"K7PM3QXRT9WH"})";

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
  bool ok = true;
  for (const auto& [brightness, suffix] : {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    const Theme& theme = buildTheme(brightness);
    QApplication::setPalette(themePalette(theme));
    app.setStyleSheet(themeStyleSheet(theme));
    for (const QSize size : {QSize(1280, 720), QSize(900, 700)}) {
      for (const Stage& stage : stages) {
        const QString name =
            QString("workspace-%1-%2x%3-%4").arg(stage.name).arg(size.width()).arg(size.height()).arg(suffix);
        ok = render(folder, name, stage, size, projectFolder) && ok;
      }
    }
  }
  return ok ? 0 : 1;
}
