// Renders the finish editor's page in the program's window in each load state, its action bar
// with each reason that refuses the main actions, and the dialogs that follow one another from
// its two main actions (the round made after the correction's note, the question whether the
// project is finished after arranging), at both window sizes, light and dark
// (scripts/screenshots.sh). Everything shown is fixture data, answered by the in-memory records.

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <memory>

#include "tests/ui/editor/editor_page_scene.h"
#include "ui/kit/animation.h"
#include "ui/kit/testing.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using kit::settleEvents;
namespace fs = std::filesystem;

enum class Load { loading, packageMissing, draftUnusable, loaded };

// The page over a selection of 14 photos, two of them rejected, one a highlight and one for a
// creation, in the load state asked.
struct Scene : EditorPageScene {
  // Publishing the correction rounds, when the services have it.
  testing::FakeOp<void, Project, std::int64_t, std::string> publish;

  Scene(sorvia::test::RenderHarness& harness, Load load, bool publishes = false) {
    if (load == Load::draftUnusable) {
      const fs::path drafts = projectFolder() / "finish_drafts" / "sub_1";
      fs::create_directories(drafts);
      std::ofstream(drafts / "draft.json") << "{";
    }
    ImportedSelection selection = makeSelection(14, {13, 14});
    selection.submission.photos[0].highlight = true;
    selection.submission.photos[4].creation = true;
    ArrangeServices services = fake.arrange();
    if (publishes) services.publishReview = publish.member();
    open(harness, std::move(selection), services);
    if (load == Load::loading) return;
    this->load(load == Load::packageMissing ? std::nullopt : std::optional(makeIssued(2, 5)));
  }
  // Clicks the button named key, as the photographer would, and lets what it starts settle.
  void press(const char* key) {
    if (auto* button = find<QPushButton>(key)) button->click();
    settleEvents();
  }
};

using Render = std::function<void(sorvia::test::RenderHarness& harness, const QString& name)>;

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

void pages(FinishEditorState& s, std::vector<std::vector<int>> content) {
  for (std::size_t i = 0; i < content.size(); ++i) {
    s.addPage();
    if (!content[i].empty()) s.putOnPage(ids(content[i]), static_cast<std::int64_t>(i));
  }
}

// The dialogs fade at their real length while one follows another: what the second one's backdrop
// takes in of the first is what the photographer sees.
struct RealFades {
  RealFades() { kit::setAnimationScale(1); }
  ~RealFades() { kit::setAnimationScale(0); }
  RealFades(const RealFades&) = delete;
  RealFades& operator=(const RealFades&) = delete;
};

bool fading(QWidget& window) {
  const auto dialogs = window.findChildren<kit::BlurredDialog*>();
  if (dialogs.size() > 1) return true;  // one of them is on its way out
  for (const auto* dialog : dialogs) {
    if (!dialog->findChildren<QAbstractAnimation*>().isEmpty()) return true;
  }
  return false;
}

// Runs the event loop until the dialogs' fades are over (at most a few seconds: a fade that never
// ends shows in the picture).
void waitForFades(QWidget& window) {
  QElapsedTimer waited;
  waited.start();
  while (fading(window) && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  settleEvents();
}

void ready(FinishEditorState& s) { pages(s, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}); }

// "Send for correction" with a note; the picture as "Round 1 is ready" takes the note's place.
void correctionThenRound(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness, Load::loaded, true);
  scene.controller().update(ready);
  settleEvents();
  const RealFades fades;
  scene.press("send-correction");
  waitForFades(scene.window->window());
  scene.find<QPlainTextEdit>("send-correction-note")->setPlainText("Please check pages 2 and 3");
  scene.press("send-correction-go");
  scene.publish.answer();
  settleEvents();
  waitForFades(scene.window->window());
  scene.window->shoot(name);
}

// "Arrange Photos" through its dialogs to the end of the run; the picture as "Is this project
// finished?" takes the progress dialog's place over the editor's "Done" notice.
void arrangeThenFinished(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness, Load::loaded);
  scene.controller().update(ready);
  settleEvents();
  const std::string output = "D:/Albums/2026";
  const RealFades fades;
  scene.press("arrange-photos");
  scene.fake.outputFolder.answer(output);
  settleEvents();
  scene.fake.isDirectory.answer(true);
  settleEvents();
  ArrangePlan plan;
  plan.selected = 12;
  plan.runFolder = "Anna_Ben_selection_2026-06-09";
  plan.sheets.resize(3);
  scene.fake.preflight.answer(plan);
  settleEvents();
  waitForFades(scene.window->window());
  scene.press("arrange-go");
  scene.fake.execute.progress(7, 12);
  settleEvents();
  waitForFades(scene.window->window());
  ArrangeResult done;
  done.outcome = ArrangeOutcome::committed;
  done.copiedCount = 12;
  done.finalPath = output + "/" + plan.runFolder;
  scene.fake.execute.answer(done);
  settleEvents();
  // The folder read again after the run; the question opens while its presence is tested.
  scene.fake.outputFolder.answer(output);
  settleEvents();
  waitForFades(scene.window->window());
  scene.window->shoot(name);
  scene.fake.isDirectory.answer(true);
  settleEvents();
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();

  const std::vector<std::pair<QString, Render>> renders{
      {"editor-loading", state(Load::loading)},
      {"editor-package-missing", state(Load::packageMissing)},
      {"editor-draft-unusable", state(Load::draftUnusable)},
      {"editor-no-pages", state(Load::loaded)},
      {"editor-unassigned", bar([](FinishEditorState& s) { pages(s, {{1, 2, 3}}); })},
      {"editor-page-below-minimum", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11}, {12}});
       })},
      {"editor-page-above-maximum", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12}});
       })},
      {"editor-empty-page", bar([](FinishEditorState& s) { pages(s, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {}}); })},
      {"editor-ready-with-notices", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
         s.selected = {"p1", "p2", "p5"};
         s.cut = {"p2"};
         s.error = "The change couldn't be saved. Check the disk and try again.";
         s.notice = "Done. 12 photos were copied into 3 sheet folders.";
         s.arrangedPath = "/albums/Anna_Ben_selection_1";
       })},
      {"editor-round-open", bar([](FinishEditorState& s) {
         pages(s, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
         ReviewRoundRecord round;
         round.round = 2;
         round.createdAt = Timestamp{std::chrono::seconds{1'781'000'000}};  // 2026-06-09 10:13 UTC
         s.openRound = round;
       })},
      {"editor-correction-round-ready", correctionThenRound},
      {"editor-arrange-project-finished", arrangeThenFinished},
  };
  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look&) {
    for (const auto& [name, render] : renders) render(harness, name);
  });
  return harness.exitCode();
}
