// Renders the arrange and undo flows' dialogs, the progress dialog counting and stopping, and the
// arrangements list with a run in every state, in the program's window at both window sizes,
// light and dark (scripts/screenshots.sh). Everything shown is fixture data, answered by the
// in-memory records.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <set>

#include "tests/ui/render_harness.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"
#include "ui/workspace/arrange_flows.h"
#include "ui/workspace/arrangements_list.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;

// One fixed finish time for the runs built below, so the pictures don't change with the day they
// are made. It falls on 2026-06-09 in UTC, the date in the run folder's name.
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

// A window with a stand-in of the workspace behind the dialogs.
struct Scene {
  // The order of these members matters. The fake is built on the registry and so comes after it,
  // and window is a reference into the shell and so comes after that. Members go in reverse order,
  // which leaves the registry until last.
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  QWidget* screen = new QWidget;
  QCoro::Task<> flow;
  // Held by pointer so the destructor can take the window down at a moment of its choosing, while
  // the fake and the registry still exist.
  std::unique_ptr<sorvia::test::ShellWindow> shell;
  QWidget& window;

  explicit Scene(sorvia::test::RenderHarness& harness)
      : shell(std::make_unique<sorvia::test::ShellWindow>(harness)), window(shell->window()) {
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(32, 32, 32, 32);
    const Theme& theme = themeOf(screen);
    column->addWidget(styledLabel("Anna & Ben — Wedding", theme.text.headlineSmall, screen));
    column->addWidget(styledLabel("Selection received on 2026-06-09: 40 photos on 12 pages.", theme.text.bodyLarge, screen));
    auto* arrange = new QPushButton("Arrange photos", screen);
    arrange->setProperty(kVariantProperty, QStringLiteral("filled"));
    column->addWidget(arrange, 0, Qt::AlignLeft);
    column->addStretch(1);
    shell->push(screen);
  }
  // The fakes fail what is still open as they go; the flows then find their screen gone.
  ~Scene() {
    // The dialogs are dismissed while their window still stands, and the events that follow are
    // run before the shell goes. Resetting the shell first would leave nothing for them to close
    // in.
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    settleEvents();
    shell.reset();
  }

  // The coroutine keeps only the pointer it is given, so the scene has to stay where it is for as
  // long as the flow can resume. That is why each render holds its scene as a local until the
  // picture is taken.
  static QCoro::Task<> arranging(Scene* scene) {
    auto running = runArrangeFlow(scene->screen, IssuedPackageRecord{}, std::nullopt, project(), ImportedSelection{},
                                  scene->fake.arrange());
    co_await running;
  }
  // Starts at the undo flow at once: unlike arranging, it needs no saved folder, and the next
  // thing a caller answers is checkUndo.
  static QCoro::Task<> undoing(Scene* scene, ArrangementInfo run) {
    auto running = runUndoFlow(scene->screen, std::move(run), project(), scene->fake.arrange());
    co_await running;
  }
  // The task is kept in the scene instead of being dropped at the end of the call. Settling lets
  // the flow run up to its question about the output folder, which savedFolder answers next.
  void arrange() {
    flow = arranging(this);
    settleEvents();
  }
  // Answers the flow's first two questions in the order it asks them. The events are settled in
  // between because the second is asked only once the first answer has arrived. With present true
  // a caller goes on to answer preflight; with false no plan is needed.
  void savedFolder(bool present) {
    fake.outputFolder.answer(std::string("D:/Albums/2026"));
    settleEvents();
    fake.isDirectory.answer(present);
    settleEvents();
  }
};

using Render = std::function<bool(sorvia::test::RenderHarness& harness, const QString& name)>;

bool missingOutput(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness);
  scene.arrange();
  scene.savedFolder(false);
  settleEvents();
  return scene.shell->shoot(name);
}

bool outputProblem(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness);
  scene.arrange();
  scene.savedFolder(true);
  // This differs from confirm only in the issues of the plan, so the issue code alone decides
  // which dialog is pictured.
  scene.fake.preflight.answer(planOf({ArrangeIssue::make(ArrangeIssueCode::insufficientSpace, {"Needs 1.2 GB, 310 MB free"})}));
  settleEvents();
  settleEvents();
  return scene.shell->shoot(name);
}

bool confirm(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness);
  scene.arrange();
  scene.savedFolder(true);
  // One issue comes with a detail and one without, so both forms of the line are in the picture.
  scene.fake.preflight.answer(planOf({ArrangeIssue::make(ArrangeIssueCode::namesShortened, {"IMG_0001.JPG"}),
                                      ArrangeIssue::make(ArrangeIssueCode::alreadyArranged)}));
  settleEvents();
  settleEvents();
  return scene.shell->shoot(name);
}

// A run folder's name longer than the dialog's line.
bool confirmLongName(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness);
  scene.arrange();
  scene.savedFolder(true);
  ArrangePlan plan = planOf();
  // 76 characters, against 29 in the name planOf gives.
  plan.runFolder = "Anna_und_Benjamin_Hochzeit_im_Schlossgarten_Ludwigsburg_selection_2026-06-09";
  scene.fake.preflight.answer(plan);
  settleEvents();
  settleEvents();
  return scene.shell->shoot(name);
}

// Five originals changed size since the package; two of them no longer read as an image.
bool confirmChanged(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness);
  scene.arrange();
  scene.savedFolder(true);
  ArrangePlan plan = planOf({ArrangeIssue::make(ArrangeIssueCode::sourceChanged, {"sizes"})});
  // Only the first sheet gets photos; the other eleven stay empty and just count.
  plan.sheets[0].photos.resize(5);
  std::set<std::string> damaged;
  for (int i = 0; i < 5; ++i) {
    PlannedPhoto& photo = plan.sheets[0].photos[i];
    // The numbers run 4102, 4119, 4136, 4153 and 4170, so the five names are distinct.
    photo.source = "Ceremony/IMG_" + std::to_string(4102 + i * 17) + ".JPG";
    photo.sourcePath = "/Photos/Anna & Ben/" + photo.source;
    photo.status = OriginalStatus::changed;
    // Picks IMG_4119 and IMG_4170. The set holds full source paths, not the shorter names in
    // source, so an entry has to equal the photo's sourcePath exactly.
    if (i == 1 || i == 4) damaged.insert(photo.sourcePath);
  }
  scene.fake.preflight.answer(plan);
  settleEvents();
  // The question about damaged originals follows from the plan's changed photos, so it can be
  // answered only after the plan has been delivered and the events settled.
  scene.fake.damagedOriginals.answer(damaged);
  settleEvents();
  settleEvents();
  return scene.shell->shoot(name);
}

bool progress(sorvia::test::RenderHarness& harness, const QString& name, bool stopping) {
  Scene scene(harness);
  scene.arrange();
  scene.savedFolder(true);
  scene.fake.preflight.answer(planOf());
  settleEvents();
  // The button is looked up by object name and has to exist by now, which is why the events are
  // settled after the plan is answered. The click moves the flow from the question to the run.
  scene.window.findChild<QPushButton*>("arrange-go")->click();
  settleEvents();
  // The total is the plan's 40 selected photos. The run itself is never answered, so the dialog
  // stays open at 17 of 40 for the picture.
  scene.fake.execute.progress(17, 40);
  settleEvents();
  if (stopping) {
    // The run is still unanswered after this click, so the dialog is caught between the request to
    // stop and the end of the work.
    scene.window.findChild<QPushButton*>("arrange-cancel")->click();
    settleEvents();
  }
  settleEvents();
  return scene.shell->shoot(name);
}

// Fills in only the paths that go with the state: an active run has its arranged folder, an undone
// one the place it was moved to and a date. The other states get neither.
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
    // Seven days after kFinished, so 2026-06-16.
    info.keepUntil = kFinished + std::chrono::hours(24 * 7);
  }
  return info;
}

// A refusal with the given number of conflicts, the three kinds taking turns. Three conflicts give
// one of each; eight give three modified, three extra and two missing files.
UndoResult changedOutside(int conflicts) {
  UndoResult result;
  result.outcome = UndoOutcome::refused;
  result.refusal = UndoRefusal::externalChanges;
  for (int i = 0; i < conflicts; ++i) {
    const UndoConflictKind kind = i % 3 == 0 ? UndoConflictKind::modifiedFile
                                  : i % 3 == 1 ? UndoConflictKind::extraFile
                                               : UndoConflictKind::missingFile;
    // The first is Sheet_01/01_IMG.JPG. The zero is written in front without padding, so the names
    // keep two digits only up to nine conflicts.
    result.conflicts.push_back({kind, "Sheet_0" + std::to_string(i + 1) + "/0" + std::to_string(i + 1) + "_IMG.JPG"});
  }
  return result;
}

bool undoConfirm(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness);
  scene.flow = Scene::undoing(&scene, runIn("arr_1", ArrangementState::active));
  settleEvents();
  UndoResult available;
  available.outcome = UndoOutcome::available;
  scene.fake.checkUndo.answer(available);
  settleEvents();
  settleEvents();
  return scene.shell->shoot(name);
}

bool undoUnavailable(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness);
  scene.flow = Scene::undoing(&scene, runIn("arr_1", ArrangementState::active));
  settleEvents();
  scene.fake.checkUndo.answer(changedOutside(8));
  settleEvents();
  settleEvents();
  return scene.shell->shoot(name);
}

// The list of a project with a run in every state, the blocked one first on screen.
bool list(sorvia::test::RenderHarness& harness, const QString& name) {
  // No Scene here, because no flow is started: the list asks the fake itself. The window is
  // declared after the fake and the registry, so it goes before them.
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs};
  UndoResult available;
  available.outcome = UndoOutcome::available;
  auto* screen = new QWidget;
  auto* area = new QScrollArea(screen);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(32, 24, 32, 24);
  auto* arrangements = new ArrangementsList(project(), fake.arrange(), std::nullopt, 0, false, [](ArrangeFlowResult) {});
  column->addWidget(arrangements);
  column->addStretch(1);
  area->setWidget(page);
  auto* layout = new QVBoxLayout(screen);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(area);
  sorvia::test::ShellWindow window(harness);
  window.push(screen);
  ArrangementInfo gone = runIn("arr_gone", ArrangementState::active);
  // Still active in the records and with its path set, but its folder is no longer there.
  gone.present = false;
  fake.listArrangements.answer(std::vector<ArrangementInfo>{
      runIn("arr_attention", ArrangementState::needsAttention), runIn("arr_interrupted", ArrangementState::interrupted),
      runIn("arr_rolled", ArrangementState::rolledBack), runIn("arr_undone", ArrangementState::undone),
      gone, runIn("arr_active", ArrangementState::active), runIn("arr_blocked", ArrangementState::active)});
  settleEvents();
  // Three undo checks are answered below, as many as there are active runs in the list. The events
  // are settled after each one so that its answer is taken in before the next is given.
  UndoResult missing;
  missing.refusal = UndoRefusal::folderMissing;
  fake.checkUndo.answer(missing);
  settleEvents();
  fake.checkUndo.answer(available);
  settleEvents();
  fake.checkUndo.answer(changedOutside(3));
  settleEvents();
  settleEvents();
  return window.shoot(name);
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();
  // Each name becomes the picture's name. The two progress entries are lambdas because progress
  // takes one argument more than Render allows.
  const std::vector<std::pair<QString, Render>> renders{
      {"arrange-output-missing", missingOutput},
      {"arrange-output-problem", outputProblem},
      {"arrange-confirm", confirm},
      {"arrange-confirm-long-name", confirmLongName},
      {"arrange-confirm-changed-originals", confirmChanged},
      {"arrange-progress-counting", [](sorvia::test::RenderHarness& h, const QString& n) { return progress(h, n, false); }},
      {"arrange-progress-stopping", [](sorvia::test::RenderHarness& h, const QString& n) { return progress(h, n, true); }},
      {"undo-confirm", undoConfirm},
      {"undo-unavailable", undoUnavailable},
      {"arrangements-list", list},
  };
  // Each render builds its own window and fakes, so no look or dialog inherits anything from the
  // one before.
  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look&) {
    for (const auto& [name, render] : renders) render(harness, name);
  });
  return harness.exitCode();
}
