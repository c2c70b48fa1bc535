// After a change (work cut short by a kill, a failure, a step finished elsewhere, a folder
// chosen again) the real workspace page shows what a page opened fresh over the same disk
// shows, tells what the change itself reported, and the project folder holds nothing half
// written. One table: each row prepares the disk, changes it with or without the page open,
// and names the lines the page must and must not show.

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <functional>
#include <memory>

#include "assets/assets.h"
#include "core/package/crypto/access_code.h"
#include "core/package/issued_packages.h"
#include "core/package/package.h"
#include "core/package/unfinished_work.h"
#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/project/project_repository.h"
#include "core/review/review_round_store.h"
#include "platform/file_system.h"
#include "tests/package/package_fixture.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/projects/project_fixtures.h"
#include "tests/ui/workspace/page_steps.h"
#include "ui/kit/animation.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/projects/status_pill.h"
#include "ui/workspace/pooled.h"
#include "ui/workspace/selection_workflow.h"
#include "ui/workspace/workspace_page.h"

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

using testing::settleUntilIdle;

namespace {

const char* stageName(WorkspaceStage stage) {
  switch (stage) {
    case WorkspaceStage::chooseFolder: return "chooseFolder";
    case WorkspaceStage::findPhotos: return "findPhotos";
    case WorkspaceStage::createPreviews: return "createPreviews";
    case WorkspaceStage::createPackage: return "createPackage";
    case WorkspaceStage::packageReady: return "packageReady";
    case WorkspaceStage::selectionReceived: return "selectionReceived";
    case WorkspaceStage::finishPages: return "finishPages";
    case WorkspaceStage::arranging: return "arranging";
    case WorkspaceStage::arranged: return "arranged";
    case WorkspaceStage::arrangementUndone: return "arrangementUndone";
  }
  return "?";
}

const char* statusName(StepStatus status) {
  switch (status) {
    case StepStatus::waiting: return "waiting";
    case StepStatus::ready: return "ready";
    case StepStatus::inProgress: return "inProgress";
    case StepStatus::done: return "done";
    case StepStatus::needsAttention: return "needsAttention";
    case StepStatus::failed: return "failed";
  }
  return "?";
}

// The data folder, its project and the real services over it. Packages are signed here with
// the development key, without a server.
struct Disk {
  sorvia::test::TempDir dir;
  fs::path root = dir / "data/projects";
  fs::path photos = dir / "Photos/Wedding";
  ProjectRepository repository{root, systemNow};
  kit::JobRegistry jobs;
  Project project;
  // The folder the next "Choose photo folder" picks.
  std::string picked;
  // Runs inside each package creation, at each of its steps.
  PackageStepHook packageHook;

  fs::path projectDir() const { return repository.projectDirectory(project.projectId); }
  PackageLimits limits() const { return {project.sheetMin, project.sheetMax, project.highlightMax, project.creationMax}; }

  // A project over a photo folder of `count` photos.
  void makeProject(int count) {
    sorvia::test::writePhotos(photos, count, QSize(200, 150));
    const Project made = repository.create(NewProject{"Wedding Anna", "Anna K", "Wedding", 2, 8, 2, 3});
    project = repository.updateSourceFolder(made.projectId, pathToUtf8(photos));
  }
  // Photos IMG_<1000 + from> onwards join the folder.
  void addPhotos(int count, int from) {
    sorvia::test::writePhotos(dir / "incoming", from + count, QSize(200, 150));
    for (const auto& entry : fs::directory_iterator(dir / "incoming")) {
      if (!fs::exists(photos / entry.path().filename())) fs::copy_file(entry.path(), photos / entry.path().filename());
    }
    fs::remove_all(dir / "incoming");
  }

  ScanResult scan() const {
    return PhotoScanner().scan(pathToUtf8(photos));
  }
  // The previews of every photo in the folder, as a finished run leaves them.
  ProcessingResult makePreviews(DerivativeGenerator generator = {}) const {
    const ScanResult scanned = scan();
    return ProjectProcessor(root, std::move(generator), 1)
        .process(CancelToken{}, nullptr, scanned.photos, project.projectId, pathToUtf8(photos));
  }
  PackageResult makePackage(const PackageStepHook& hook = {}) const {
    sorvia::test::LocalSigner signer;
    const std::string code = AccessCodeStore::forProjectDirectory(projectDir()).loadOrCreate();
    return createPackage(code, limits(), project.projectId, root, signer, hook);
  }

  WorkspacePageServices services() {
    WorkspacePageServices services = realWorkspacePageServices(repository, {});
    services.jobs = &jobs;
    services.workspace.pickFolder = [this](QWidget*) -> QCoro::Task<std::optional<std::string>> { co_return picked; };
    services.workspace.createPackage = [this](Project p) {
      return startPooledJob(jobs, workspaceJob(p.projectId, jobkind::package, kit::OnSwitch::wait),
                            [this](const kit::JobContext&) { return makePackage(packageHook); });
    };
    return services;
  }

  // Every file or folder under the projects root that work cut short would leave.
  QStringList leftovers() const {
    QStringList found;
    if (!fs::exists(root)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".tmp") || name.ends_with(".part")) {
        found << QString::fromStdString(fs::relative(entry.path(), root).generic_string());
      }
    }
    for (const auto& entry : fs::directory_iterator(root)) {
      if (entry.is_directory() && !fs::exists(entry.path() / "local_project.json")) {
        found << QString::fromStdString(entry.path().filename().string()) + " (no project record)";
      }
    }
    return found;
  }
};

// Runs a job to its end and gives its value.
template <class T>
T ranToEnd(const JobStart& started) {
  if (!started.job || !started.fresh) throw std::logic_error("the job did not start");
  while (started.job->running()) kit::settleEvents();
  if (started.job->error()) std::rethrow_exception(started.job->error());
  return *started.job->result<T>();
}

// A project of three photos with previews and a package, and the photographer's own choice of
// every photo arranged on one sheet into <dir>/Albums by the real engine: the stage "Photos
// arranged".
void arrangedProject(Disk& d) {
  d.makeProject(3);
  d.makePreviews();
  d.makePackage();
  const ArrangeServices arrange = ArrangeServices::real(d.repository, d.jobs);
  const Project project = *d.repository.get(d.project.projectId);
  const IssuedPackageRecord record = *kit::finish(arrange.latestIssuedPackage(project));
  const ReviewRoundStore rounds = arrange.reviewStore(project);
  const std::string bytes = rounds.buildOwnChoiceSubmission(record).toFileBytes();
  const SelectionImportStoreResult stored = ranToEnd<SelectionImportStoreResult>(
      d.services().workspace.imports.importBytes(bytes, project.projectId, "your_own_choice.json"));
  QVERIFY(stored.selection);
  const ImportedSelection selection = *stored.selection;
  rounds.markOwnChoice(selection.submission.submissionId);
  std::vector<std::string> sheet;
  for (const SubmissionPhotoV2& photo : selection.submission.photos) {
    if (photo.classification == "selected") sheet.push_back(photo.photoId);
  }
  const DraftPages pages = std::vector<std::vector<std::string>>{sheet};
  const std::string output = pathToUtf8(d.dir / "Albums");
  fs::create_directories(d.dir / "Albums");
  kit::finish(arrange.saveOutputFolder(project, output));
  const ArrangePlan plan = kit::finish(arrange.preflight(project, selection, record, output, pages));
  QVERIFY(plan.blockers().empty());
  const ArrangeResult result = ranToEnd<ArrangeResult>(arrange.execute(project, selection, record, plan, output, pages));
  QVERIFY(result.committed());
}

// The page as the shell shows it: on a stack over a home screen, in a window of the program's
// default size.
struct OpenPage {
  QWidget window;
  kit::FakeClock clock;
  ProjectWorkspacePage* page = nullptr;
  WorkspaceController* controller = nullptr;

  explicit OpenPage(Disk& disk) {
    window.resize(1280, 720);
    auto* stack = new kit::ScreenStack(&window);
    stack->resize(window.size());
    stack->pushScreen(new QWidget);
    const Project current = *disk.repository.get(disk.project.projectId);
    page = new ProjectWorkspacePage(current, disk.services(), clock);
    stack->pushScreen(page);
    window.show();
    settleUntilIdle(page->controller());
    controller = page->controller();
  }

  QAbstractButton* button(const QString& name) const { return window.findChild<QAbstractButton*>(name); }
  void click(const QString& name) {
    QAbstractButton* target = button(name);
    QVERIFY2(target, qPrintable(name));
    QVERIFY2(target->isEnabled(), qPrintable(name));
    QTest::mouseClick(target, Qt::LeftButton);
    settleUntilIdle(controller);
  }
};

void describe(const QWidget* widget, const QWidget* top, QStringList& lines) {
  for (const QObject* child : widget->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (!w || !w->isVisibleTo(top)) continue;
    const QString name = w->objectName().isEmpty() ? QString() : " #" + w->objectName();
    if (const auto* pill = qobject_cast<const StatusPill*>(w)) {
      lines << "pill " + pill->label() + name;
    } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
      if (!label->text().isEmpty()) lines << "text " + label->text() + name;
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      lines << "button " + button->text() + (button->isEnabled() ? "" : " (disabled)") + name;
    } else if (const auto* bar = qobject_cast<const QProgressBar*>(w)) {
      lines << "progress " + QString::number(bar->value()) + name;
    } else if (!w->accessibleName().isEmpty()) {
      lines << "named " + w->accessibleName() + name;
    }
    describe(w, top, lines);
  }
}

// What the page shows, one line per fact: its stage and steps as it derives them, then every
// visible text, button (with its state), progress bar, status pill and named element, in the
// order of the widget tree.
QStringList snapshot(const OpenPage& open) {
  QStringList lines;
  const WorkspaceViewState view = open.controller->view();
  lines << QString("stage ") + stageName(open.controller->stage());
  for (const StepView& step : view.steps) {
    lines << QString("step %1 %2: %3").arg(int(step.key)).arg(statusName(step.status), QString::fromStdString(step.text));
  }
  if (view.primaryAction) lines << "primary " + QString::fromStdString(view.primaryAction->label);
  describe(open.page, open.page, lines);
  return lines;
}

bool anyContains(const QStringList& lines, const QString& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
}

// Fails the test unless a line of the page holds the text.
void expectShown(const OpenPage& page, const QString& text) {
  const QStringList lines = snapshot(page);
  QVERIFY2(anyContains(lines, text), qPrintable(text + "\n" + lines.join('\n')));
}

// After an arrangement's "Done." the stage card's "Undo", its dialog answered by the button.
void undoFromTheStageCard(OpenPage& page, const QString& answer) {
  page.controller->workflow()->setArrangeResult("Done. 3 photos were copied into 1 sheet folders.", false);
  settleUntilIdle(page.controller);
  expectShown(page, "Done. 3 photos");
  page.click("stage-undo");
  QTRY_VERIFY_WITH_TIMEOUT(page.button(answer), 10000);
  page.click(answer);
}

// One change. before: the disk as it stands when the program starts (start-up then removes
// what work cut short left); change: what happens with the page open (it may check what the
// page reports on the way); fresh: what the fresh page is asked to do before the two are
// compared (a scan, when the change scanned). shows and hides: texts that must and must not
// be part of the page after the change.
struct TruthRow {
  std::function<void(Disk&)> before;
  std::function<void(Disk&, OpenPage&)> change;
  std::function<void(OpenPage&)> fresh;
  QStringList shows;
  QStringList hides;
};

}  // namespace

Q_DECLARE_METATYPE(TruthRow)

class TruthAfterChangeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }
  void pageEqualsAFreshOne_data();
  void pageEqualsAFreshOne();
};

void TruthAfterChangeTest::pageEqualsAFreshOne_data() {
  QTest::addColumn<TruthRow>("row");

  // Killed while making the previews of 30 photos, after the snapshot of the first 25: the
  // manifest holds those, their files and two half-written ones lie around, and the package
  // was made of the 5 photos the folder held before.
  QTest::newRow("preview run killed midway") << TruthRow{
      [](Disk& d) {
        d.makeProject(5);
        d.makePreviews();
        d.makePackage();
        d.addPhotos(25, 5);
        std::optional<std::string> snapshot;
        int made = 0;
        d.makePreviews([&](const std::string& source, const std::string& preview, const std::string& thumbnail,
                           const DerivativeConfig& config) {
          // Photos handled before the first 25 are reused, so count the ones made.
          if (++made == 22) snapshot = readFileBytes(d.projectDir() / "manifest.json");
          return generateDerivativesInIsolate(source, preview, thumbnail, config);
        });
        QVERIFY(snapshot);
        writeFileDirect(d.projectDir() / "manifest.json", *snapshot);
        writeFileDirect(d.projectDir() / "manifest.json.tmp", "{\"schema_version\": 2, \"pho");
        const std::string id = d.scan().photos.back().photoId;
        writeFileDirect(d.projectDir() / "previews" / (id + ".jpg.tmp"), "\xFF\xD8");
        writeFileDirect(d.projectDir() / "thumbnails" / (id + ".jpg.tmp"), "");
      },
      {},
      {},
      {"step 2 needsAttention: 5 photos have no preview yet", "primary Create missing previews",
       "pill Needs attention", "(out of date)"},
      {"Previews ready", "photos ready", "Ready to send"}};

  // Killed while a new package replaced one made before three more photos got previews: the
  // new one's record was written, its container never took its name.
  QTest::newRow("package replacement killed before its rename") << TruthRow{
      [](Disk& d) {
        d.makeProject(5);
        d.makePreviews();
        d.makePackage();
        d.addPhotos(3, 5);
        d.makePreviews();
        fs::path keptContainer, keptRecord, container, record;
        try {
          d.makePackage([&](const PackageStep& step) {
            if (step.name != "rename") return;
            container = fs::path(step.finalPath).concat(".tmp");
            record = IssuedPackageStore(d.projectDir()).fileFor(step.packageId);
            keptContainer = d.dir / "container";
            keptRecord = d.dir / "record";
            fs::copy_file(container, keptContainer);
            fs::copy_file(record, keptRecord);
            throw std::runtime_error("killed");
          });
        } catch (const std::runtime_error&) {
        }
        QVERIFY(!keptRecord.empty());
        fs::rename(keptContainer, container);
        fs::rename(keptRecord, record);
      },
      [](Disk& d, OpenPage&) { QCOMPARE(IssuedPackageStore(d.projectDir()).list().size(), 1u); },
      {},
      {"stage packageReady", "This package is out of date", "(out of date)"},
      {}};

  // The arrangement found the photo folder gone; the photographer chooses it where it went.
  QTest::newRow("photo folder chosen again") << TruthRow{
      [](Disk& d) {
        d.makeProject(4);
        d.makePreviews();
        d.makePackage();
        const fs::path moved = d.dir / "Moved/Wedding";
        fs::create_directories(moved.parent_path());
        fs::rename(d.photos, moved);
        d.photos = moved;
        d.picked = pathToUtf8(moved);
      },
      [](Disk& d, OpenPage& page) {
        const std::string gone = pathToUtf8(d.dir / "Photos/Wedding");
        page.controller->workflow()->setArrangeResult("The project's photo folder can't be found. " + gone, true);
        settleUntilIdle(page.controller);
        expectShown(page, "can't be found");
        // As the "More" menu's "Change photo folder" does.
        kit::startFlow("Choosing the photo folder", page.page, page.controller->chooseFolder());
        settleUntilIdle(page.controller);
        page.click("change-folder-confirm");
      },
      [](OpenPage& page) { page.click("card-primary"); },
      {"step 1 done: 4 photos found", "(created from the previous folder)", "pill Needs attention"},
      {"can't be found", "No package"}};

  // The inline editor's finished question answered "Mark complete": the editor saves the
  // completion through the services the page gave it; the page then shows that record.
  QTest::newRow("completed in the editor") << TruthRow{
      arrangedProject,
      [](Disk& d, OpenPage& page) {
        expectShown(page, "button Mark project complete");
        const Project project = *d.repository.get(d.project.projectId);
        kit::finish(page.controller->editorServices().setCompleted(project, systemNow()));
      },
      {},
      {"stage arranged", "Project complete. Its information is kept until", "button Reopen project"},
      {"Mark project complete"}};

  // The stage card's "Undo", then "Keep it": the flow ends without a message, and the last
  // arrangement's "Done." is no longer what the page has to say.
  QTest::newRow("undo kept") << TruthRow{
      arrangedProject,
      [](Disk&, OpenPage& page) { undoFromTheStageCard(page, "undo-keep"); },
      {},
      {"stage arranged", "button Undo"},
      {"Done."}};

  // The arranged folder was changed, so the undo explains why not and the photographer reads it.
  QTest::newRow("undo explained, OK") << TruthRow{
      [](Disk& d) {
        arrangedProject(d);
        for (const auto& run : fs::directory_iterator(d.dir / "Albums")) {
          if (run.is_directory() && !run.path().filename().string().starts_with(".")) {
            writeFileDirect(run.path() / "notes.txt", "mine");
          }
        }
      },
      [](Disk&, OpenPage& page) { undoFromTheStageCard(page, "undo-unavailable-ok"); },
      {},
      {"stage arranged"},
      {"Done."}};

  // The disk fills while the package is written.
  QTest::newRow("package fails on a full disk") << TruthRow{
      [](Disk& d) {
        d.makeProject(3);
        d.makePreviews();
      },
      [](Disk& d, OpenPage& page) {
        {
          sorvia::test::FullDiskUnder full(d.projectDir() / "packages");
          platform::ScopedFileSystem scoped(full);
          page.click("card-primary");
        }
        expectShown(page, "step 3 failed: We couldn't create the project package because the disk is full. Free up "
                          "disk space and try again.");
        QCOMPARE(d.leftovers(), QStringList());
        // Space freed, the same button again.
        page.click("card-primary");
      },
      {},
      {"stage packageReady", "Ready to send"},
      {"failed"}};
}

void TruthAfterChangeTest::pageEqualsAFreshOne() {
  QFETCH(TruthRow, row);
  Disk disk;
  row.before(disk);
  if (QTest::currentTestFailed()) return;
  removeUnfinishedWork(disk.root);

  QStringList after;
  {
    OpenPage page(disk);
    if (row.change) row.change(disk, page);
    if (QTest::currentTestFailed()) return;
    settleUntilIdle(page.controller);
    after = snapshot(page);
  }
  OpenPage fresh(disk);
  if (row.fresh) row.fresh(fresh);
  if (QTest::currentTestFailed()) return;
  const QStringList opened = snapshot(fresh);

  for (const QString& text : row.shows) QVERIFY2(anyContains(after, text), qPrintable(text + "\n" + after.join('\n')));
  for (const QString& text : row.hides) QVERIFY2(!anyContains(after, text), qPrintable(text + "\n" + after.join('\n')));
  QCOMPARE(after.join('\n'), opened.join('\n'));
  QCOMPARE(disk.leftovers(), QStringList());
}

QTEST_MAIN(TruthAfterChangeTest)
#include "truth_after_change_test.moc"
