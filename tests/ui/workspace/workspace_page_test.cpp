// Wiring of the workspace page: keys as object names, the 1100 px breakpoint, the Stop of a
// running scan, what busy disables, the leaving guard and the ready card's send dialog.

#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "assets/assets.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/busy_circle.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/workspace/blocks.h"
#include "ui/workspace/workspace_page.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

namespace {

Project projectWith(std::optional<std::string> folder) {
  Project p;
  p.projectId = "prj_" + std::string(32, 'b');
  p.projectName = "Ben";
  p.sheetMin = 3;
  p.sheetMax = 15;
  p.sourceFolder = std::move(folder);
  return p;
}

ImportedSelection received(std::string id, int minute = 0) {
  ImportedSelection selection;
  selection.submission.submissionId = std::move(id);
  selection.submission.submissionMode = SubmissionMode::completeItMyself;
  selection.submission.submittedAt = Timestamp(std::chrono::seconds(1'773'482'400 + 60 * minute));
  selection.intact = true;
  return selection;
}

DiskFacts packaged() {
  DiskFacts disk;
  disk.manifestCount = 3;
  disk.package = DiskPackage{"/root/prj/packages/prj_r1.QVET", 4096, {}, 3};
  return disk;
}

struct Window {
  QWidget window;
  kit::FakeClock clock;
  kit::MessageBar bar{&window, clock};
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  FakeOp<Project, std::string, std::string> updateSourceFolder;
  FakeOp<std::optional<std::string>, std::string> readAccessCode;
  ProjectWorkspacePage* page = nullptr;

  Window(int width, Project project, DiskFacts disk = {}, std::vector<ImportedSelection> selections = {},
         std::vector<ArrangementInfo> arrangements = {}) {
    window.resize(width, 720);
    stack->resize(window.size());
    stack->pushScreen(new QWidget);
    fake.readDisk.answerAlways(disk);
    readAccessCode.answerAlways(std::nullopt);
    fake.listImports.answerAlways(std::move(selections));
    fake.listArrangements.answerAlways(std::move(arrangements));
    fake.outputFolder.answerAlways(std::nullopt);
    WorkspacePageServices services;
    services.workspace = fake.services();
    services.updateSourceFolder = updateSourceFolder.member();
    services.readAccessCode = readAccessCode.member();
    services.projectFolder = [](const std::string& id) { return "/root/" + id; };
    services.jobs = &jobs;
    page = new ProjectWorkspacePage(std::move(project), std::move(services), clock);
    stack->pushScreen(page);
    window.show();
    QApplication::setActiveWindow(&window);
    settleEvents();
  }
  ~Window() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    delete find("win-menu");
    failWhatIsOpen(fake.scan, fake.processPreviews, fake.createPackage, fake.pickFolder, fake.openPackageFolder,
                   updateSourceFolder, fake.setCompleted, fake.pickFile, fake.importBytes, fake.checkUndo);
  }
  template <typename W = QWidget>
  W* find(const QString& key) const {
    return window.findChild<W*>(key);
  }
  bool shown(const QString& key) const {
    QWidget* widget = find(key);
    return widget && widget->isVisibleTo(&window);
  }
  QStringList menuKeys() {
    page->openMoreMenu();
    settleEvents();
    QStringList keys;
    if (QWidget* menu = find("win-menu")) {
      for (QWidget* row : menu->findChildren<QWidget*>()) {
        if (row->objectName().startsWith("more-") && row->objectName() != "more-menu") {
          keys << row->objectName() + (row->isEnabled() ? "" : "!");
        }
      }
      delete menu;
      settleEvents();
    }
    return keys;
  }
};

}  // namespace

class WorkspacePageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }
  void keysOfAFreshProject();
  void breakpoint_data();
  void breakpoint();
  void stopCancelsTheScan();
  void backDuringAScanAsksFirst();
  void readyCardSendsThroughTheDialog();
  void arrangedCardMarksTheProjectComplete();
  void historyListsTheLatestSelectionsRuns();
  void allSelectionsDialogShowsThePanel();
  void panelsImportTurnsTheCircleWhileItRuns();
  void importOutcomeShowsOnThePage();
};

void WorkspacePageTest::keysOfAFreshProject() {
  Window w(1280, projectWith(std::nullopt));
  for (const char* key : {"more-menu", "card-primary", "workspace-status", "setup-rail",
                          "other-actions", "import-selection", "all-selections", "project-details", "stage-title"}) {
    QVERIFY2(w.find(key), key);
  }
  for (const char* key : {"rail-0", "rail-3"}) QVERIFY2(!w.find<SetupRail>("setup-rail")->rectForKey(key).isEmpty(), key);
  QVERIFY(!w.find("show-photo-folder"));
  QCOMPARE(w.find<QPushButton>("card-primary")->text(), QString("Choose photo folder"));
  QTest::mouseClick(w.find<QPushButton>("card-primary"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.fake.pickFolder.open(), 1);
  w.fake.pickFolder.answer(std::nullopt);
  settleEvents();
  // The details dialog of a fresh project.
  QTest::mouseClick(w.find("project-details"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.find("details-dialog"));
  QVERIFY(w.find("detail-value-3"));
  QVERIFY(!w.find("detail-value-4"));
}

void WorkspacePageTest::breakpoint_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("wide");
  QTest::newRow("1099: strip and the menu's middle group") << 1099 << false;
  QTest::newRow("1100: side panel") << 1100 << true;
}

void WorkspacePageTest::breakpoint() {
  QFETCH(int, width);
  QFETCH(bool, wide);
  Window w(width, projectWith("/photos"));
  QCOMPARE(w.page->isWide(), wide);
  QCOMPARE(w.shown("side-panel"), wide);
  QCOMPARE(w.shown("summary-strip"), !wide);
  QCOMPARE(w.menuKeys().contains("more-photofolder"), !wide);
  // Crossing the breakpoint switches at once.
  w.window.resize(wide ? 1099 : 1100, 720);
  settleEvents();
  QCOMPARE(w.page->isWide(), !wide);
  QCOMPARE(w.shown("side-panel"), !wide);
}

void WorkspacePageTest::stopCancelsTheScan() {
  Window w(1280, projectWith("/photos"));
  QTest::mouseClick(w.find<QPushButton>("card-primary"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.page->controller()->state().scanning);
  QVERIFY(!w.find("card-primary"));  // no buttons while a step runs
  QVERIFY(w.menuKeys().contains("more-folder!"));
  QTest::mouseClick(w.find<QPushButton>("progress-cancel"), Qt::LeftButton);
  settleEvents();
  QVERIFY(*w.fake.scan.oldest()->cancelled);
  w.fake.scan.fail(std::make_exception_ptr(ScanCancelledException()));
  settleEvents();
  QVERIFY(!w.page->controller()->state().scanning);
  QVERIFY(w.find("card-primary"));
}

void WorkspacePageTest::backDuringAScanAsksFirst() {
  Window w(1280, projectWith("/photos"));
  w.page->controller()->runScan();
  settleEvents();
  QTest::mouseClick(w.find<QToolButton>("workspace-back"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.find("stop-leave-dialog"));
  QTest::mouseClick(w.find<QPushButton>("stop-leave-keep"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.stack->depth(), 2);
  QVERIFY(w.page->controller()->state().scanning);
  w.fake.scan.answer(ScanResult{});
  settleEvents();
}

void WorkspacePageTest::readyCardSendsThroughTheDialog() {
  DiskFacts disk;
  disk.manifestCount = 3;
  disk.package = DiskPackage{"/root/prj/packages/prj_r1.QVET", 4096, {}, 3};
  Window w(1280, projectWith("/photos"), disk);
  QVERIFY(w.find("ready-card"));
  QVERIFY(!w.find("setup-rail"));
  QTest::mouseClick(w.find<QPushButton>("send-to-customer"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.find("send-dialog"));
  QTest::mouseClick(w.find<QPushButton>("send-show-folder"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(std::get<0>(w.fake.openPackageFolder.asked().at(0)), std::string("/root/prj/packages/prj_r1.QVET"));
}

void WorkspacePageTest::arrangedCardMarksTheProjectComplete() {
  ArrangementInfo active;
  active.id = "arr_1";
  active.state = ArrangementState::active;
  active.submissionId = "s1";
  active.arrangedPath = "/out/Ben";
  active.present = true;
  Window w(1280, projectWith("/photos"), packaged(), {received("s1")}, {active});
  QVERIFY(w.find("stage-open-arranged"));
  QVERIFY(!w.find("project-completed"));
  QTest::mouseClick(w.find<QPushButton>("project-complete"), Qt::LeftButton);
  settleEvents();
  QTest::mouseClick(w.find<QPushButton>("project-mark-complete"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.fake.setCompleted.asked().size(), std::size_t(1));
  QVERIFY(std::get<1>(w.fake.setCompleted.asked().at(0)).has_value());
  Project done = projectWith("/photos");
  done.completedAt = Timestamp(std::chrono::seconds(1'773'482'400));
  w.fake.setCompleted.answer(done);
  settleEvents();
  QVERIFY(w.find("project-completed"));
  QVERIFY(!w.find("project-complete"));
  QTest::mouseClick(w.find<QPushButton>("project-reopen"), Qt::LeftButton);
  settleEvents();
  QCOMPARE(w.fake.setCompleted.asked().size(), std::size_t(2));
  QVERIFY(!std::get<1>(w.fake.setCompleted.asked().at(1)).has_value());
  w.fake.setCompleted.answer(projectWith("/photos"));
  settleEvents();
  QVERIFY(w.find("project-complete"));
}

void WorkspacePageTest::historyListsTheLatestSelectionsRuns() {
  ArrangementInfo older;
  older.id = "arr_1";
  older.state = ArrangementState::undone;
  older.submissionId = "s1";
  ArrangementInfo latest;
  latest.id = "arr_2";
  latest.state = ArrangementState::active;
  latest.submissionId = "s2";
  latest.arrangedPath = "/out/Ben";
  latest.present = true;
  Window w(1280, projectWith("/photos"), packaged(), {received("s1"), received("s2", 5)}, {older, latest});
  UndoResult available;
  available.outcome = UndoOutcome::available;
  w.fake.checkUndo.answerAlways(available);
  QVERIFY(w.shown("history"));
  QVERIFY(!w.find("arrangements"));
  QTest::mouseClick(w.find<QPushButton>("history"), Qt::LeftButton);
  settleEvents();
  QVERIFY(w.shown("arrangement-arr_2"));
  QVERIFY(!w.find("arrangement-arr_1"));
  QVERIFY(w.find<QPushButton>("undo-arr_2")->isEnabled());
  // Kept open across the page's rebuilds.
  w.page->findChild<WorkspaceController*>()->workflow()->dismissOutcome();
  settleEvents();
  QVERIFY(w.shown("arrangement-arr_2"));
  QTest::mouseClick(w.find<QPushButton>("history"), Qt::LeftButton);
  settleEvents();
  QVERIFY(!w.find("arrangements"));
  // The all-selections panel lists every run of the project.
  QTest::mouseClick(w.find("all-selections"), Qt::LeftButton);
  settleEvents();
  QWidget* dialog = w.find("selections-dialog");
  QVERIFY(dialog);
  QVERIFY(dialog->findChild<QWidget*>("arrangement-arr_1"));
  QVERIFY(dialog->findChild<QWidget*>("arrangement-arr_2"));
}

void WorkspacePageTest::allSelectionsDialogShowsThePanel() {
  Window w(1280, projectWith("/photos"), packaged(), {received("s1"), received("s2", 5)});
  QTest::mouseClick(w.find("all-selections"), Qt::LeftButton);
  settleEvents();
  QWidget* dialog = w.find("selections-dialog");
  QVERIFY(dialog);
  QVERIFY(dialog->findChild<QWidget*>("received-selections"));
  QVERIFY(dialog->findChild<QWidget*>("arrange-pages-s2"));
  QTest::mouseClick(w.find<QPushButton>("selections-close"), Qt::LeftButton);
  settleEvents();
  QVERIFY(!w.find("selections-dialog"));
}

void WorkspacePageTest::panelsImportTurnsTheCircleWhileItRuns() {
  Window w(1280, projectWith("/photos"), packaged(), {received("s1")});
  QTest::mouseClick(w.find("all-selections"), Qt::LeftButton);
  settleEvents();
  const auto import = [&w] { return w.find("received-selections")->findChild<QPushButton*>("import-selection"); };
  QVERIFY(!kit::busyIconOf(import()));
  QTest::mouseClick(import(), Qt::LeftButton);
  settleEvents();
  QVERIFY(!import()->isEnabled());
  QVERIFY(kit::busyIconOf(import()) && kit::busyIconOf(import())->isVisible());
  w.fake.pickFile.answer(std::nullopt);  // the file dialog cancelled
  settleEvents();
  QVERIFY(import()->isEnabled());
  QVERIFY(!kit::busyIconOf(import()));
}

void WorkspacePageTest::importOutcomeShowsOnThePage() {
  Window w(1280, projectWith("/photos"), packaged());
  QVERIFY(!w.find("import-outcome"));
  QTest::mouseClick(w.find("import-selection"), Qt::LeftButton);
  settleEvents();
  w.fake.pickFile.answer(PickedSelectionFile{"selection.json", "{}"});
  settleEvents();
  SelectionImportStoreResult refused;
  refused.status = SelectionImportStatus::rejected;
  w.fake.importBytes.answer(refused);
  settleEvents();
  QVERIFY(w.shown("import-outcome"));
  QVERIFY(w.find("import-outcome")->findChild<ErrorBlock*>());
  QTest::mouseClick(w.find<QPushButton>("import-outcome-dismiss"), Qt::LeftButton);
  settleEvents();
  QVERIFY(!w.find("import-outcome"));
}

QTEST_MAIN(WorkspacePageTest)
#include "workspace_page_test.moc"
