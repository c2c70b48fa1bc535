// Renders the finish editor's page in the program's window in each load state and its action
// bar with each reason that refuses the main actions, at both window sizes, light and dark
// (scripts/screenshots.sh). Everything shown is fixture data, answered by the in-memory records.

#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <memory>

#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/render_harness.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor/finish_editor_page.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using kit::settleEvents;
namespace fs = std::filesystem;

// The first two values stop a scene short of a loaded editor: loading leaves the package read
// unanswered, packageMissing answers it with nothing. draftUnusable gets the same answers as
// loaded and differs only by a broken draft file on disk.
enum class Load { loading, packageMissing, draftUnusable, loaded };

struct Scene {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fake{jobs, fs::path(dir.path().toStdString())};
  kit::FakeClock clock;
  std::unique_ptr<sorvia::test::ShellWindow> window;
  FinishEditor* editor = nullptr;

  Scene(sorvia::test::RenderHarness& harness, Load load) {
    // The file is written before the page exists, so it is in place whenever the editor looks for
    // a draft. A lone "{" is an unclosed JSON object, which no parser accepts.
    if (load == Load::draftUnusable) {
      const fs::path drafts = fs::path(dir.path().toStdString()) / "proj" / "finish_drafts" / "sub_1";
      fs::create_directories(drafts);
      std::ofstream(drafts / "draft.json") << "{";
    }
    ImportedSelection selection = makeSelection(14, {13, 14});
    selection.submission.photos[0].highlight = true;
    selection.submission.photos[4].creation = true;
    Project project;
    project.projectId = "proj";
    project.projectName = "Anna & Ben";
    fake.listArrangements.answerAlways({});
    fake.checkUndo.answerAlways({});
    window = std::make_unique<sorvia::test::ShellWindow>(harness);
    auto* page = new FinishEditorPage(project, selection, fake.arrange(), clock);
    editor = page->editor();
    window->push(page);
    // Returning here keeps the package read pending for the scene's whole life; the destructor
    // ends it.
    if (load == Load::loading) return;
    // The std::optional wrapper gives both branches a common type with std::nullopt. Events run
    // before the next answer, so the page can react to the package first.
    fake.readIssuedPackage.answer(load == Load::packageMissing ? std::nullopt : std::optional(makeIssued(2, 5)));
    settleEvents();
    fake.outputFolder.answer(std::nullopt);
    settleEvents();
  }
  // Dialogs are dismissed while their window still exists, and the window goes before the pending
  // reads are failed, so no failure arrives while the window is still up.
  ~Scene() {
    for (auto* open : window->window().findChildren<kit::BlurredDialog*>()) open->dismiss();
    window.reset();
    testing::failWhatIsOpen(fake.readIssuedPackage, fake.outputFolder);
  }
  FinishEditorController& controller() { return editor->controller(); }
};

using Render = std::function<void(sorvia::test::RenderHarness& harness, const QString& name)>;

// Each call of the returned function builds its own Scene, so nothing carries over between shots.
// The constructor leaves early for Load::loading without settling, which makes the settleEvents
// here the only one that case gets.
Render state(Load load) {
  return [load](sorvia::test::RenderHarness& harness, const QString& name) {
    Scene scene(harness, load);
    settleEvents();
    scene.window->shoot(name);
  };
}

// The loaded editor with pages laid out by lay, then notices set by note.
Render bar(std::function<void(FinishEditorState&)> lay) {
  return [lay](sorvia::test::RenderHarness& harness, const QString& name) {
    Scene scene(harness, Load::loaded);
    scene.controller().update(lay);
    settleEvents();
    scene.window->shoot(name);
  };
}

// The loop index doubles as the page position, so s must start without pages. An empty inner list
// still adds its page: {{1, 2}, {}} gives page 0 two photos and leaves page 1 bare.
void pages(FinishEditorState& s, std::vector<std::vector<int>> content) {
  for (std::size_t i = 0; i < content.size(); ++i) {
    s.addPage();
    if (!content[i].empty()) s.putOnPage(ids(content[i]), static_cast<std::int64_t>(i));
  }
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();

  // The table holds only functions; no widget is built until the loop below calls them.
  const std::vector<std::pair<QString, Render>> renders{
      {"editor-loading", state(Load::loading)},
      {"editor-package-missing", state(Load::packageMissing)},
      {"editor-draft-unusable", state(Load::draftUnusable)},
      {"editor-no-pages", state(Load::loaded)},
      {"editor-unassigned", bar([](FinishEditorState& s) { pages(s, {{1, 2, 3}}); })},
      {"editor-page-below-minimum", bar([](FinishEditorState& s) {
         // 5 + 5 + 1 + 1 places photos 1 to 12, so what stands out is the two pages with one
         // photo, under the minimum of 2.
         pages(s, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11}, {12}});
       })},
      {"editor-page-above-maximum", bar([](FinishEditorState& s) {
         // Again all 12 are placed, but 7 on the first page exceeds the maximum of 5.
         pages(s, {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12}});
       })},
      {"editor-empty-page", bar([](FinishEditorState& s) { pages(s, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {}}); })},
      {"editor-ready-with-notices", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
         // p2 is both selected and cut while p1 and p5 are only selected, so one shot covers both
         // combinations.
         s.selected = {"p1", "p2", "p5"};
         s.cut = {"p2"};
         s.error = "The change couldn't be saved. Check the disk and try again.";
         // The counts match the layout above: 3 pages of 4 photos make 12.
         s.notice = "Done. 12 photos were copied into 3 sheet folders.";
         s.arrangedPath = "/albums/Anna_Ben_selection_1";
       })},
      {"editor-round-open", bar([](FinishEditorState& s) {
         // The same layout as the ready case, so the open round is what sets this shot apart.
         pages(s, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
         ReviewRoundRecord round;
         round.round = 2;
         // A fixed time keeps the picture the same from run to run.
         round.createdAt = Timestamp{std::chrono::seconds{1'781'000'000}};  // 2026-06-09 10:13 UTC
         s.openRound = round;
       })},
  };
  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look&) {
    for (const auto& [name, render] : renders) render(harness, name);
  });
  return harness.exitCode();
}
