// The editor over the real records: opened from the workspace of a project with an imported
// selection (as a page of its own, and inline over the workspace), the photos laid on pages
// (one taken back out of the bin just before), and arranged through the real flow; every
// sheet folder holds byte-for-byte copies of the originals in the photo folder.

#include <QCryptographicHash>
#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <map>

#include "assets/assets.h"
#include "core/project/project_repository.h"
#include "core/util/files.h"
#include "tests/arrange/world.h"
#include "tests/ui/window_pointer.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor_page/finish_editor_page.h"
#include "ui/kit/animation.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/workspace/completion.h"
#include "ui/workspace/inline_editor.h"
#include "ui/workspace/selection_workflow.h"
#include "ui/workspace/workspace_page.h"

using namespace sorvia;
using namespace sorvia::ui;
using sorvia::ui::test::click;
namespace fs = std::filesystem;

namespace {

QByteArray hashOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex();
}

// Runs the pool and the event loop until nothing is left to do and the condition holds.
template <class Done>
bool settleUntil(Done done) {
  for (int round = 0; round < 200 && !done(); ++round) kit::settleEvents();
  return done();
}

QAbstractButton* button(QWidget& window, const QString& key) {
  for (auto* found : window.findChildren<QAbstractButton*>(key)) {
    if (found->isVisibleTo(&window)) return found;
  }
  return nullptr;
}

// How the finished question after arranging is answered.
enum class Finished { notYet, markComplete };

// Lays the selection on two pages and arranges it through the editor's own buttons; every
// file in a sheet folder is an original, byte for byte, and every selected original is there.
void arrangeAndCheck(QWidget& window, FinishEditorController& editor, const sorvia::test::World& world,
                     Finished finished = Finished::notYet) {
  // Two pages of three; the last photo goes to the bin and its save lands first.
  const std::vector<std::string> selected = world.selectedIds();
  editor.update([&](FinishEditorState& s) {
    s.addPage();
    s.putOnPage({selected[0], selected[1], selected[2]}, 0);
    s.addPage();
    s.putOnPage({selected[3], selected[4]}, 1);
    s.binPhotos({selected[5]});
  });
  QVERIFY(settleUntil([] { return true; }));
  // Taken back out of the bin and pressed at once: the save still running is waited for.
  editor.update([&](FinishEditorState& s) {
    s.restore({selected[5]});
    s.putOnPage({selected[5]}, 1);
  });
  QAbstractButton* arrange = button(window, "arrange-photos");
  QVERIFY(arrange && arrange->isEnabled());
  click(arrange);

  QVERIFY(settleUntil([&] { return button(window, "arrange-go") != nullptr; }));
  click(button(window, "arrange-go"));
  const char* answer = finished == Finished::notYet ? "project-not-yet" : "project-mark-complete";
  QVERIFY(settleUntil([&] { return button(window, answer) != nullptr; }));
  click(button(window, answer));
  QVERIFY(settleUntil([&] { return !editor.state().arranging; }));
  QVERIFY2(editor.state().notice, editor.state().error ? editor.state().error->c_str() : "no notice");
  if (finished == Finished::markComplete) {
    QCOMPARE(*editor.state().notice, completedMessage(editor.project()).toStdString());
    return;
  }
  QCOMPARE(*editor.state().notice, std::string("Done. 6 photos were copied into 2 sheet folders."));
  QVERIFY(editor.state().arrangedPath);

  std::map<QByteArray, std::string> originals;
  for (const auto& photo : world.photos) originals.emplace(hashOf(world.originalOf(photo)), photo.photoId);
  std::multiset<std::string> copied;
  int sheets = 0;
  for (const auto& sheet : fs::directory_iterator(fs::u8path(*editor.state().arrangedPath))) {
    if (!sheet.is_directory()) continue;  // the run's index beside the sheets
    ++sheets;
    for (const auto& entry : fs::recursive_directory_iterator(sheet.path())) {
      if (!entry.is_regular_file()) continue;
      const auto found = originals.find(hashOf(entry.path()));
      QVERIFY2(found != originals.end(), entry.path().string().c_str());
      copied.insert(found->second);
    }
  }
  QCOMPARE(sheets, 2);
  QCOMPARE(copied, std::multiset<std::string>(selected.begin(), selected.end()));
}

sorvia::test::WorldOptions sixSelected() {
  sorvia::test::WorldOptions options;
  options.selectedCount = 6;
  options.rejectedCount = 2;
  options.sheetMin = 1;
  options.sheetMax = 4;
  return options;
}

// The workspace's real services over the world, arranging into its output folder.
WorkspacePageServices realServices(const sorvia::test::World& world, ProjectRepository& repository,
                                   kit::JobRegistry& jobs) {
  WorkspacePageServices services = realWorkspacePageServices(repository, {});
  services.jobs = &jobs;
  services.workspace.arrange = ArrangeServices::real(repository, jobs);
  const std::string output = pathToUtf8(world.outputFolder());
  services.workspace.arrange.pickOutputFolder = [output](QWidget*) -> QCoro::Task<std::optional<std::string>> {
    co_return output;
  };
  return services;
}

// A project with a selection of six over the real records.
struct RealRun {
  sorvia::test::World world{sixSelected()};
  ProjectRepository repository{world.projectsRoot(), systemNow};
  kit::JobRegistry jobs;
  kit::FakeClock clock;
  WorkspacePageServices services = realServices(world, repository, jobs);
};

// The workspace page of a project in a window, on a stack over the project list's place.
struct ShownWorkspace {
  QWidget window;
  kit::MessageBar bar;
  kit::ScreenStack* stack = new kit::ScreenStack(&window);
  ProjectWorkspacePage* workspace;

  ShownWorkspace(const Project& project, const WorkspacePageServices& services, kit::Clock& clock)
      : bar(&window, clock) {
    window.resize(1500, 900);
    stack->resize(window.size());
    stack->pushScreen(new QWidget);
    workspace = new ProjectWorkspacePage(project, services, clock);
    stack->pushScreen(workspace);
    window.show();
  }
};

}  // namespace

class EditorRealRunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }
  void arrangesFromTheWorkspace();
  void arrangesInlineInTheWorkspace();
  void completedInlineTheWorkspaceKnowsIt();
};

void EditorRealRunTest::arrangesFromTheWorkspace() {
  RealRun run;
  const sorvia::test::World& world = run.world;
  const WorkspacePageServices& services = run.services;
  kit::FakeClock& clock = run.clock;
  setEditorOpener([&clock](QWidget* screen, Project project, ImportedSelection selection, ArrangeServices arrange) {
    return openFinishEditorPage(screen, std::move(project), std::move(selection), std::move(arrange), clock);
  });

  ShownWorkspace shown(world.project, services, clock);
  QWidget& window = shown.window;
  kit::ScreenStack* stack = shown.stack;
  ProjectWorkspacePage* workspace = shown.workspace;

  // The stage card's "Arrange pages" opens the editor over the latest selection.
  const QString open = QStringLiteral("stage-edit-pages");
  QVERIFY(settleUntil([&] { return button(window, open) != nullptr; }));
  click(button(window, open));
  FinishEditorPage* page = nullptr;
  QVERIFY(settleUntil([&] {
    page = qobject_cast<FinishEditorPage*>(stack->top());
    return page && page->editor()->view() == EditorView::main;
  }));
  FinishEditorController& editor = page->editor()->controller();
  QCOMPARE(editor.selection().submission.submissionId, world.selection.submission.submissionId);
  arrangeAndCheck(window, editor, world);
  if (QTest::currentTestFailed()) return;

  // Back to the workspace once the editor is free.
  click(button(window, "arrange-close"));
  QVERIFY(settleUntil([&] { return stack->top() == workspace; }));
  // The workspace reloads once the editor has closed; that ends the opening step.
  kit::settleEvents();
  setEditorOpener({});
}

void EditorRealRunTest::arrangesInlineInTheWorkspace() {
  RealRun run;
  const sorvia::test::World& world = run.world;
  const WorkspacePageServices& services = run.services;
  kit::FakeClock& clock = run.clock;
  setInlineEditorFactory([&clock](QWidget* parent, Project project, ImportedSelection selection,
                                  ArrangeServices arrange, EditorHost host, std::function<void()> onClose) {
    return makeInlineFinishEditor(parent, std::move(project), std::move(selection), std::move(arrange),
                                  std::move(host), std::move(onClose), clock);
  });

  ShownWorkspace shown(world.project, services, clock);
  QWidget& window = shown.window;
  kit::ScreenStack* stack = shown.stack;
  ProjectWorkspacePage* workspace = shown.workspace;

  // The selection is the photographer's to arrange: its editor opens by itself over the page.
  FinishEditor* inlineEditor = nullptr;
  QVERIFY(settleUntil([&] {
    inlineEditor = qobject_cast<FinishEditor*>(workspace->inlineEditor());
    return inlineEditor && inlineEditor->view() == EditorView::main;
  }));
  QCOMPARE(stack->top(), workspace);
  QWidget* topBar = workspace->findChild<QWidget*>("workspace-top-bar");
  QVERIFY(settleUntil([&] { return topBar->isAncestorOf(inlineEditor->toolbarControls()); }));
  QVERIFY(button(window, "arrange-info"));
  QVERIFY(!button(window, "arrange-close"));
  FinishEditorController& editor = inlineEditor->controller();
  QCOMPARE(editor.selection().submission.submissionId, world.selection.submission.submissionId);
  arrangeAndCheck(window, editor, world);
  if (QTest::currentTestFailed()) return;

  // The project crumb closes it; arranged now, the page stays and shows the result.
  QWidget* crumb = workspace->findChild<QWidget*>(QStringLiteral("crumb-") + QString::fromStdString(world.project.projectName));
  QVERIFY(crumb);
  click(crumb);
  QVERIFY(settleUntil([&] { return !workspace->inlineEditor() && button(window, "stage-open-arranged"); }));
  QCOMPARE(stack->top(), workspace);
  setInlineEditorFactory({});
}

void EditorRealRunTest::completedInlineTheWorkspaceKnowsIt() {
  RealRun run;
  const sorvia::test::World& world = run.world;
  kit::FakeClock& clock = run.clock;
  setInlineEditorFactory([&clock](QWidget* parent, Project project, ImportedSelection selection,
                                  ArrangeServices arrange, EditorHost host, std::function<void()> onClose) {
    return makeInlineFinishEditor(parent, std::move(project), std::move(selection), std::move(arrange),
                                  std::move(host), std::move(onClose), clock);
  });
  ShownWorkspace shown(world.project, run.services, clock);
  QWidget& window = shown.window;
  ProjectWorkspacePage* workspace = shown.workspace;
  const auto openedEditor = [&]() -> FinishEditor* {
    FinishEditor* found = nullptr;
    settleUntil([&] {
      found = qobject_cast<FinishEditor*>(workspace->inlineEditor());
      return found && found->view() == EditorView::main;
    });
    return found;
  };
  FinishEditor* inlineEditor = openedEditor();
  QVERIFY(inlineEditor);
  arrangeAndCheck(window, inlineEditor->controller(), world, Finished::markComplete);
  if (QTest::currentTestFailed()) return;

  // Closed: the arranged card shows the completion the editor saved, not the button again.
  QWidget* crumb = workspace->findChild<QWidget*>(QStringLiteral("crumb-") + QString::fromStdString(world.project.projectName));
  QVERIFY(crumb);
  click(crumb);
  QVERIFY(settleUntil([&] { return !workspace->inlineEditor() && button(window, "stage-open-arranged"); }));
  QVERIFY(workspace->controller()->state().project.completedAt);
  QVERIFY(settleUntil([&] { return window.findChild<QWidget*>("project-completed") != nullptr; }));
  QVERIFY(!button(window, "project-complete"));

  // Opened again, as the sidebar's "Arrange Pages" does: arranging asks no second time. The
  // first arranged folder is moved away, so the second run may take its name.
  for (const auto& entry : fs::directory_iterator(world.outputFolder())) {
    if (entry.is_directory() && !entry.path().filename().string().starts_with(".")) {
      fs::rename(entry.path(), world.root() / entry.path().filename());
    }
  }
  workspace->controller()->openArrangeable();
  inlineEditor = openedEditor();
  QVERIFY(inlineEditor);
  FinishEditorController& editor = inlineEditor->controller();
  QVERIFY(editor.project().completedAt);
  QAbstractButton* arrange = nullptr;
  QVERIFY(settleUntil([&] {
    arrange = button(window, "arrange-photos");
    return arrange && arrange->isEnabled();
  }));
  click(arrange);
  QVERIFY(settleUntil([&] { return button(window, "arrange-go") != nullptr; }));
  click(button(window, "arrange-go"));
  QVERIFY(settleUntil([&] { return !editor.state().arranging; }));
  QVERIFY(!button(window, "project-not-yet"));
  QCOMPARE(editor.state().notice, std::optional<std::string>("Done. 6 photos were copied into 2 sheet folders."));
  setInlineEditorFactory({});
}

QTEST_MAIN(EditorRealRunTest)
#include "editor_real_run_test.moc"
