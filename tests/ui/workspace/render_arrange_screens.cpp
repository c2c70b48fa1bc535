// Renders the arrange and undo flows' dialogs, the progress dialog counting and stopping, and the
// arrangements list with a run in every state, light and dark, into PNG files for a person to
// look at:
//
//   render_arrange_screens <output folder>
//
// Run offscreen (scripts/screenshots.sh). Everything shown is fixture data, answered by the
// in-memory records.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

#include "assets/assets.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"
#include "ui/workspace/arrange_flows.h"
#include "ui/workspace/arrangements_list.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

const Timestamp kFinished{std::chrono::seconds{1'781'000'000}};

Project project() {
  Project p;
  p.projectId = "prj_" + std::string(32, 'c');
  p.projectName = "Anna & Ben";
  return p;
}

ArrangePlan planOf(std::vector<ArrangeIssue> issues = {}) {
  ArrangePlan plan;
  plan.selected = 40;
  plan.runFolder = "Anna_Ben_selection_2026-06-09";
  plan.sheets.resize(12);
  plan.issues = std::move(issues);
  return plan;
}

bool save(QWidget& window, const QString& folder, const QString& name) {
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_arrange_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// A window with a stand-in of the workspace behind the dialogs.
struct Scene {
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  QWidget window;
  QWidget* screen = new QWidget(&window);
  QCoro::Task<> flow;

  explicit Scene(QSize size) {
    window.setAutoFillBackground(true);
    window.resize(size);
    screen->resize(size);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(32, 32, 32, 32);
    const Theme& theme = themeOf(screen);
    column->addWidget(styledLabel("Anna & Ben — Wedding", theme.text.headlineSmall, screen));
    column->addWidget(styledLabel("Selection received on 2026-06-09: 40 photos on 12 pages.", theme.text.bodyLarge, screen));
    auto* arrange = new QPushButton("Arrange photos", screen);
    arrange->setProperty(kVariantProperty, QStringLiteral("filled"));
    column->addWidget(arrange, 0, Qt::AlignLeft);
    column->addStretch(1);
    window.show();
    settleEvents();
  }
  // The fakes fail what is still open as they go; the flows then find their screen gone.
  ~Scene() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    settleEvents();
  }

  static QCoro::Task<> arranging(Scene* scene) {
    auto running = runArrangeFlow(scene->screen, IssuedPackageRecord{}, std::nullopt, project(), ImportedSelection{},
                                  scene->fake.arrange());
    co_await running;
  }
  static QCoro::Task<> undoing(Scene* scene, ArrangementInfo run) {
    auto running = runUndoFlow(scene->screen, std::move(run), project(), scene->fake.arrange());
    co_await running;
  }
  void arrange() {
    flow = arranging(this);
    settleEvents();
  }
  void savedFolder(bool present) {
    fake.outputFolder.answer(std::string("D:/Albums/2026"));
    settleEvents();
    fake.isDirectory.answer(present);
    settleEvents();
  }
};

using Render = std::function<bool(const QString& folder, const QString& name, QSize size)>;

bool missingOutput(const QString& folder, const QString& name, QSize size) {
  Scene scene(size);
  scene.arrange();
  scene.savedFolder(false);
  return save(scene.window, folder, name);
}

bool outputProblem(const QString& folder, const QString& name, QSize size) {
  Scene scene(size);
  scene.arrange();
  scene.savedFolder(true);
  scene.fake.preflight.answer(planOf({ArrangeIssue::make(ArrangeIssueCode::insufficientSpace, {"Needs 1.2 GB, 310 MB free"})}));
  settleEvents();
  return save(scene.window, folder, name);
}

bool confirm(const QString& folder, const QString& name, QSize size) {
  Scene scene(size);
  scene.arrange();
  scene.savedFolder(true);
  scene.fake.preflight.answer(planOf({ArrangeIssue::make(ArrangeIssueCode::namesShortened, {"IMG_0001.JPG"}),
                                      ArrangeIssue::make(ArrangeIssueCode::alreadyArranged)}));
  settleEvents();
  return save(scene.window, folder, name);
}

bool progress(const QString& folder, const QString& name, QSize size, bool stopping) {
  Scene scene(size);
  scene.arrange();
  scene.savedFolder(true);
  scene.fake.preflight.answer(planOf());
  settleEvents();
  scene.window.findChild<QPushButton*>("arrange-go")->click();
  settleEvents();
  scene.fake.execute.progress(17, 40);
  settleEvents();
  if (stopping) {
    scene.window.findChild<QPushButton*>("arrange-cancel")->click();
    settleEvents();
  }
  return save(scene.window, folder, name);
}

ArrangementInfo runIn(std::string id, ArrangementState state) {
  ArrangementInfo info;
  info.id = std::move(id);
  info.state = state;
  info.submissionId = "sub_1";
  info.runFolder = "Anna_Ben_selection_2026-06-09";
  info.finishedAt = kFinished;
  if (state == ArrangementState::active) {
    info.present = true;
    info.arrangedPath = "D:/Albums/2026/Anna_Ben_selection_2026-06-09";
  }
  if (state == ArrangementState::undone) {
    info.undonePath = "D:/Albums/2026/.tervane_undone/" + info.id;
    info.keepUntil = kFinished + std::chrono::hours(24 * 7);
  }
  return info;
}

UndoResult changedOutside(int conflicts) {
  UndoResult result;
  result.outcome = UndoOutcome::refused;
  result.refusal = UndoRefusal::externalChanges;
  for (int i = 0; i < conflicts; ++i) {
    const UndoConflictKind kind = i % 3 == 0 ? UndoConflictKind::modifiedFile
                                  : i % 3 == 1 ? UndoConflictKind::extraFile
                                               : UndoConflictKind::missingFile;
    result.conflicts.push_back({kind, "Sheet_0" + std::to_string(i + 1) + "/0" + std::to_string(i + 1) + "_IMG.JPG"});
  }
  return result;
}

bool undoConfirm(const QString& folder, const QString& name, QSize size) {
  Scene scene(size);
  scene.flow = Scene::undoing(&scene, runIn("arr_1", ArrangementState::active));
  settleEvents();
  UndoResult available;
  available.outcome = UndoOutcome::available;
  scene.fake.checkUndo.answer(available);
  settleEvents();
  return save(scene.window, folder, name);
}

bool undoUnavailable(const QString& folder, const QString& name, QSize size) {
  Scene scene(size);
  scene.flow = Scene::undoing(&scene, runIn("arr_1", ArrangementState::active));
  settleEvents();
  scene.fake.checkUndo.answer(changedOutside(8));
  settleEvents();
  return save(scene.window, folder, name);
}

// The list of a project with a run in every state, the blocked one first on screen.
bool list(const QString& folder, const QString& name, QSize size) {
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  UndoResult available;
  available.outcome = UndoOutcome::available;
  QWidget window;
  window.setAutoFillBackground(true);
  auto* area = new QScrollArea(&window);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(32, 24, 32, 24);
  auto* arrangements = new ArrangementsList(project(), fake.arrange(), std::nullopt, 0, false, [](ArrangeFlowResult) {});
  column->addWidget(arrangements);
  column->addStretch(1);
  area->setWidget(page);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(area);
  window.resize(size);
  window.show();
  settleEvents();
  ArrangementInfo gone = runIn("arr_gone", ArrangementState::active);
  gone.present = false;
  fake.listArrangements.answer(std::vector<ArrangementInfo>{
      runIn("arr_attention", ArrangementState::needsAttention), runIn("arr_interrupted", ArrangementState::interrupted),
      runIn("arr_rolled", ArrangementState::rolledBack), runIn("arr_undone", ArrangementState::undone),
      gone, runIn("arr_active", ArrangementState::active), runIn("arr_blocked", ArrangementState::active)});
  settleEvents();
  UndoResult missing;
  missing.refusal = UndoRefusal::folderMissing;
  fake.checkUndo.answer(missing);
  settleEvents();
  fake.checkUndo.answer(available);
  settleEvents();
  fake.checkUndo.answer(changedOutside(3));
  settleEvents();
  return save(window, folder, name);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_arrange_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);

  const std::vector<std::pair<QString, Render>> renders{
      {"arrange-output-missing", missingOutput},
      {"arrange-output-problem", outputProblem},
      {"arrange-confirm", confirm},
      {"arrange-progress-counting", [](const QString& f, const QString& n, QSize s) { return progress(f, n, s, false); }},
      {"arrange-progress-stopping", [](const QString& f, const QString& n, QSize s) { return progress(f, n, s, true); }},
      {"undo-confirm", undoConfirm},
      {"undo-unavailable", undoUnavailable},
      {"arrangements-list", list},
  };
  bool ok = true;
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const Theme& theme = buildTheme(brightness);
    QApplication::setPalette(themePalette(theme));
    application.setStyleSheet(themeStyleSheet(theme));
    const QString suffix = brightness == Brightness::light ? "light" : "dark";
    for (const auto& [name, render] : renders) {
      ok = render(folder, name + "-1280-" + suffix, QSize(1280, 720)) && ok;
      ok = render(folder, name + "-900-" + suffix, QSize(900, 700)) && ok;
    }
  }
  return ok ? 0 : 1;
}
