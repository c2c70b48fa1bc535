// Finish editor frame bench: the editor as the program shows it (frame, gallery, pages panel,
// round banner) over a selection of many photos whose draft is saved on disk, on the fake
// services, offscreen, at a usual and at a large size in one run. Prints, as medians: opening
// (construction, the load chain on the pool with the draft read from disk, the first paint),
// a plain repaint of the whole frame with nothing changed, then through the controller with
// the frame repainting: one edit (a photo moved between pages), undo and redo, select all plus
// delete in the flat view and its undo; and the resident memory that 200 history steps add.
// Each step is set against its peer: the plain repaint, and the same step at the small size.
//
//   bench_editor_frame [small photos] [large photos] [per page] [rounds]
//
// Defaults: 500 and 5,000 photos, 15 per page (34 and 334 pages), 5 rounds. Run with
// QT_QPA_PLATFORM=offscreen.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include "bench/ui/bench_screens.h"
#include "bench/ui/bench_support.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor_page/finish_editor_page.h"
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

struct Figures {
  int photos = 0;
  std::int64_t pages = 0;
  double construct = 0, load = 0, firstPaint = 0, open = 0, plain = 0;
  double edit = 0, undo = 0, redo = 0, deleteAll = 0, deleteUndo = 0;
  long historyKiB = 0;
  std::size_t historySteps = 0;
};

std::optional<Figures> measure(int photos, int perPage, int rounds) {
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

  std::vector<double> construct, load, firstPaint, open, plain, edit, undo, redo, deleteAll, deleteUndo;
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

    // The peer of every step: the whole frame painted again with nothing changed.
    for (int i = 0; i < 20; ++i) {
      start = Steady::now();
      editor->update();
      paintNow();
      plain.push_back(msSince(start));
    }

    // One edit: a photo of a page goes to the end of the page half-way across, out of the first
    // half in even rounds and back in odd ones, as the saved draft carries the moves on.
    const long residentBefore = bench::residentKiB();
    const int steps = round == 0 ? 200 : 20;
    const auto half = static_cast<std::size_t>(pages / 2);
    const std::size_t base = round % 2 == 0 ? 0 : half;
    const std::size_t across = round % 2 == 0 ? half : 0;
    for (int i = 0; i < steps; ++i) {
      std::size_t from = static_cast<std::size_t>(i) % half;
      while (controller.state().draft()->page(base + from).size() < 2) from = (from + 1) % half;
      const std::string id = controller.state().draft()->page(base + from).front();
      start = Steady::now();
      controller.update([&](FinishEditorState& s) { s.moveTo({id}, static_cast<std::int64_t>(across + from)); });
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
      return std::nullopt;
    }
    start = Steady::now();
    controller.undo();
    paintNow();
    deleteUndo.push_back(msSince(start));
    waitForSaves(controller);
    delete editor;
    kit::settleEvents();
  }

  Figures out;
  out.photos = photos;
  out.pages = pages;
  out.construct = bench::median(construct);
  out.load = bench::median(load);
  out.firstPaint = bench::median(firstPaint);
  out.open = bench::median(open);
  out.plain = bench::median(plain);
  out.edit = bench::median(edit);
  out.undo = bench::median(undo);
  out.redo = bench::median(redo);
  out.deleteAll = bench::median(deleteAll);
  out.deleteUndo = bench::median(deleteUndo);
  out.historyKiB = historyKiB;
  out.historySteps = historySteps;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int small = argc > 1 ? std::atoi(argv[1]) : 500;
  const int large = argc > 2 ? std::atoi(argv[2]) : 5000;
  const int perPage = argc > 3 ? std::atoi(argv[3]) : 15;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  if (perPage < 1 || small < 2 * perPage || large < small || rounds < 1) {
    std::fprintf(stderr, "usage: bench_editor_frame [small photos] [large photos >= small] [per page] [rounds]\n");
    return 2;
  }
  bench::setUpScreens();
  std::vector<Figures> sizes;
  for (const int photos : {small, large}) {
    std::optional<Figures> figures = measure(photos, perPage, rounds);
    if (!figures) return 1;
    sizes.push_back(*figures);
  }

  const Figures& s = sizes.front();
  for (const Figures& f : sizes) {
    std::printf("\nphotos %d, %lld pages of %d, rounds %d, editor 1500 x 900 (gallery and pages panel side by side)\n",
                f.photos, static_cast<long long>(f.pages), perPage, rounds);
    const auto line = [&f](const char* what, double ms, double target) {
      bench::printRatio(what, ms, "plain repaint", f.plain, target);
    };
    line("construct and furnish", f.construct, 0);
    line("load chain (pool, draft read from disk)", f.load, 0);
    line("first paint after the load", f.firstPaint, 0);
    line("open to first paint", f.open, 0);
    line("plain repaint (nothing changed)", f.plain, 0);
    line("one edit (model, frame repaint)", f.edit, 2);
    line("undo (repaint)", f.undo, 2);
    line("redo (repaint)", f.redo, 2);
    line("select all + delete, flat view (repaint)", f.deleteAll, 4);
    line("undo of that (repaint)", f.deleteUndo, 4);
    std::printf("%zu history steps: resident %+ld KiB (saves finished)\n", f.historySteps, f.historyKiB);
  }

  const Figures& l = sizes.back();
  std::printf("\n%d photos against %d\n", l.photos, s.photos);
  const auto grows = [&s](const char* what, double ms, double peerMs, double target) {
    char peer[32];
    std::snprintf(peer, sizeof peer, "at %d", s.photos);
    bench::printRatio(what, ms, peer, peerMs, target);
  };
  grows("open to first paint", l.open, s.open, 2);
  grows("one edit (repaint)", l.edit, s.edit, 1.25);
  grows("undo (repaint)", l.undo, s.undo, 1.25);
  grows("redo (repaint)", l.redo, s.redo, 1.25);
  grows("plain repaint", l.plain, s.plain, 0);
  std::printf("%-46s %+9ld KiB against %+ld KiB at %d\n", "memory of the first 200 history steps", l.historyKiB,
              s.historyKiB, s.photos);
  return 0;
}
