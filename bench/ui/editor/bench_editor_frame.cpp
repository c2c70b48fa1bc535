// Finish editor frame bench: the editor as the program shows it (frame, gallery, pages panel,
// round banner) over a selection of many photos whose draft is saved on disk, on the fake
// services, offscreen. Prints, as medians: opening (construction, the load chain on the pool
// with the draft read from disk, the first paint), then through the controller with the
// frame repainting: one edit (a photo moved between pages), undo and redo, select all plus
// delete in the flat view and its undo; and the resident memory that 200 history steps add.
//
//   bench_editor_frame [photos] [per page] [rounds]
//
// Defaults: 5,000 photos, 15 per page (334 pages), 5 rounds. Run with QT_QPA_PLATFORM=offscreen.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include "bench/ui/editor/bench_screens.h"
#include "bench/ui/editor/bench_support.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor/finish_editor_page.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/testing.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using bench::msSince;
using bench::paintNow;
using bench::Steady;

// Runs the pool and the event loop until every save asked so far has finished.
void waitForSaves(FinishEditorController& controller) {
  bool done = false;
  const auto waiting = [&controller, &done]() -> QCoro::Task<> {
    co_await controller.saved();
    done = true;
  };
  auto task = waiting();
  while (!done) {
    kit::uiPool().waitForDone();
    QCoreApplication::sendPostedEvents();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const auto args = bench::draftArgs(argc, argv, "bench_editor_frame", 5);
  if (!args) return 2;
  const int photos = args->photos;
  const int perPage = args->perPage;
  const int rounds = args->rounds;
  bench::setUpScreens();

  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fakes(jobs, std::filesystem::path(dir.path().toStdString()) / "stores");
  fakes.readIssuedPackage.answerAlways(test::makeIssued(1, perPage * 4));
  fakes.outputFolder.answerAlways(std::nullopt);
  fakes.listArrangements.answerAlways(std::vector<ArrangementInfo>{});
  kit::FakeClock clock;
  Project project;
  project.projectId = "proj";
  project.projectName = "Anna";
  const ImportedSelection selection = test::makeSelection(photos);
  const PhotoIds ids = FinishEditorState(selection).selectedIds();
  fakes.arrange().draftStore(project).save(selection, *FinishDraft::empty(selection)->autoFill(ids, perPage));
  const auto thumbs = bench::makeThumbnails(std::filesystem::path(dir.path().toStdString()) / "thumbs", ids);

  std::vector<double> construct, load, firstPaint, open, edit, undo, redo, deleteAll, deleteUndo;
  std::int64_t pages = 0;
  long historyKiB = 0;
  std::size_t historySteps = 0;
  for (int round = 0; round < rounds; ++round) {
    QWidget window;
    window.resize(1500, 900);
    auto start = Steady::now();
    QPointer<FinishEditor> editor = new FinishEditor(project, selection, fakes.arrange(), clock, &window);
    furnishFinishEditor(editor);
    editor->resize(window.size());
    construct.push_back(msSince(start));
    const auto loadStart = Steady::now();
    window.show();
    FinishEditorController& controller = editor->controller();
    while (controller.state().loading) {
      kit::uiPool().waitForDone();
      QCoreApplication::sendPostedEvents();
    }
    load.push_back(msSince(loadStart));
    const auto paintStart = Steady::now();
    paintNow();
    firstPaint.push_back(msSince(paintStart));
    open.push_back(msSince(start));
    pages = static_cast<std::int64_t>(controller.state().draft()->pageCount());

    // The pictures, as the manifest would have named them.
    controller.update([&thumbs](FinishEditorState& s) { s.thumbs = thumbs; });
    paintNow();
    kit::settleEvents();
    paintNow();

    // One edit: a photo of page i goes to the end of the page half-way across.
    const long residentBefore = bench::residentKiB();
    const int steps = round == 0 ? 200 : 20;
    for (int i = 0; i < steps; ++i) {
      const auto from = static_cast<std::size_t>(i % (pages / 2));
      const std::string id = controller.state().draft()->page(from).front();
      start = Steady::now();
      controller.update([&](FinishEditorState& s) { s.moveTo({id}, static_cast<std::int64_t>(from) + pages / 2); });
      paintNow();
      edit.push_back(msSince(start));
    }
    waitForSaves(controller);
    if (round == 0) {
      historyKiB = bench::residentKiB() - residentBefore;
      historySteps = controller.state().undoStack().size();
    }
    for (int i = 0; i < 20; ++i) {
      start = Steady::now();
      controller.undo();
      paintNow();
      undo.push_back(msSince(start));
    }
    for (int i = 0; i < 20; ++i) {
      start = Steady::now();
      controller.redo();
      paintNow();
      redo.push_back(msSince(start));
    }

    // Select all plus delete in the flat view of every photo, then undo it.
    controller.update([](FinishEditorState& s) { s.search = "img_"; });
    paintNow();
    start = Steady::now();
    controller.update([](FinishEditorState& s) {
      s.key(EditorKey::a, {.ctrl = true});
      s.key(EditorKey::del, {});
    });
    paintNow();
    deleteAll.push_back(msSince(start));
    if (controller.state().draft()->bin().size() != static_cast<std::size_t>(photos)) {
      std::fprintf(stderr, "select all plus delete rejected %zu photos, not %d\n", controller.state().draft()->bin().size(),
                   photos);
      return 1;
    }
    start = Steady::now();
    controller.undo();
    paintNow();
    deleteUndo.push_back(msSince(start));
    waitForSaves(controller);
    delete editor;
    kit::settleEvents();
  }

  std::printf("photos %d, %lld pages of %d, rounds %d, editor 1500 x 900 (gallery and pages panel side by side)\n",
              photos, static_cast<long long>(pages), perPage, rounds);
  bench::printTimes("construct and furnish", construct);
  bench::printTimes("load chain (pool, draft read from disk)", load);
  bench::printTimes("first paint after the load", firstPaint);
  bench::printTimes("open to first paint", open);
  bench::printTimes("one edit (model, frame repaint)", edit);
  bench::printTimes("undo (repaint)", undo);
  bench::printTimes("redo (repaint)", redo);
  bench::printTimes("select all + delete, flat view (repaint)", deleteAll);
  bench::printTimes("undo of that (repaint)", deleteUndo);
  std::printf("%zu history steps: resident %+ld KiB (saves finished)\n", historySteps, historyKiB);
  return 0;
}
