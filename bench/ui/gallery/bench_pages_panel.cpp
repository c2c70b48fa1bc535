// Finish editor pages panel bench: the panel beside the gallery over a long draft, offscreen.
// Prints, as medians: opening the panel (building every card and painting the first screen),
// a selection change and an edit (one photo moved to another page) with their repaints, and
// a photo drag held over the page list's bottom edge while the auto-scroll runs through the
// whole list: each 16 ms tick of the injected timer with the drag's hit test and the repaint.
// A short and a long list in one run, the long one's figures set against the short one's.
//
//   bench_pages_panel [small photos] [large photos] [per page] [rounds]
//
// Defaults: 300 and 5,000 photos, 15 per page (20 and 334 pages), 5 rounds. Run with
// QT_QPA_PLATFORM=offscreen.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>

#include "bench/ui/bench_screens.h"
#include "bench/ui/bench_support.h"
#include "tests/ui/gallery/gallery_fixtures.h"
#include "ui/gallery/pages_panel.h"
#include "ui/kit/testing.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using bench::msSince;
using bench::paintNow;
using bench::Steady;

struct Figures {
  std::int64_t pages = 0;
  double open = 0, complete = 0, select = 0, edit = 0, undo = 0, tick = 0;
};

Figures measure(int photos, int perPage, int rounds) {

  // Every photo on a page, in order; the room of a page allows the edits below.
  test::PageList pages;
  for (int n = 1; n <= photos; ++n) {
    if ((n - 1) % perPage == 0) pages.emplace_back();
    pages.back().push_back(n);
  }
  test::LoadedEditor loaded(photos, pages, {}, {}, perPage * 4);
  QTemporaryDir folder;
  const auto thumbs = bench::makeThumbnails(std::filesystem::path(folder.path().toStdString()), loaded.state().selectedIds());
  loaded.editor->update([&thumbs](FinishEditorState& s) {
    s.thumbs = thumbs;
    s.issued = test::makeIssued(1, 4 * static_cast<std::int64_t>(s.draft()->page(0).size()));
  });
  const auto pageCount = static_cast<std::int64_t>(pages.size());

  std::vector<double> open, complete, select, edit, undo, tick;
  double coldOpen = 0;
  int ticks = 0;
  int listEnd = 0;
  for (int round = 0; round < rounds; ++round) {
    QWidget window;
    window.resize(1280, 720);
    auto start = Steady::now();
    auto* panel = new PagesPanel(*loaded.editor, &window, &window);
    panel->setWide(true);
    panel->setGeometry(880, 16, 380, 688);
    window.show();
    paintNow();
    if (round == 0) {
      coldOpen = msSince(start);
    } else {
      open.push_back(msSince(start));
    }
    kit::settleEvents();  // the thumbnails in sight decode and paint
    paintNow();
    complete.push_back(msSince(start));
    std::printf("round %d: open %.3f ms, with the thumbnails in sight %.3f ms\n", round, round == 0 ? coldOpen : open.back(),
                complete.back());
    std::fflush(stdout);

    for (int i = 0; i < 10; ++i) {
      const std::string id = test::photoId(1 + (i % perPage));
      start = Steady::now();
      loaded.editor->update([&id](FinishEditorState& s) { s.selected = {id}; });
      paintNow();
      select.push_back(msSince(start));

      // A photo of the first page goes to the last page, and back by undo.
      start = Steady::now();
      loaded.editor->update([&](FinishEditorState& s) { s.moveTo({id}, pageCount - 1); });
      paintNow();
      edit.push_back(msSince(start));
      start = Steady::now();
      loaded.editor->update([](FinishEditorState& s) { s.undo(); });
      paintNow();
      undo.push_back(msSince(start));
    }
    loaded.editor->update([](FinishEditorState& s) { s.selected.clear(); });
    paintNow();
    std::printf("round %d: selection change %.3f ms, edit %.3f ms, undo %.3f ms (medians so far)\n", round,
                bench::median(select), bench::median(edit), bench::median(undo));
    std::fflush(stdout);

    // A photo drag held 4 px above the bottom of the page list, in its bottom edge zone.
    loaded.editor->update([](FinishEditorState& s) { s.dragging = true; });
    const EditorDragPayload drag = DragPhotos{{test::photoId(1)}, std::nullopt};
    const QWidget* list = panel->findChild<QScrollArea*>(QStringLiteral("pages-list"))->viewport();
    const QPoint edge = list->mapTo(panel, QPoint(list->width() / 2, list->height() - 4));
    int previous = -1;
    ticks = 0;
    while (panel->pageListOffset() != previous) {
      previous = panel->pageListOffset();
      start = Steady::now();
      panel->dragHover(edge, drag);
      loaded.clock.advance(std::chrono::milliseconds(pages::kAutoScrollTickMs));
      paintNow();
      tick.push_back(msSince(start));
      ++ticks;
    }
    listEnd = panel->pageListOffset();
    std::printf("round %d: auto-scroll %d ticks to %d px, a tick %.3f ms (median so far)\n", round, ticks, listEnd,
                bench::median(tick));
    std::fflush(stdout);
    panel->dragLeave();
    loaded.editor->update([](FinishEditorState& s) { s.dragging = false; });
    delete panel;
    kit::settleEvents();
  }

  std::printf("photos %d, %lld pages of %d, rounds %d, panel 380 x 688 beside the gallery, strips small\n", photos,
              static_cast<long long>(pageCount), perPage, rounds);
  std::printf("%-44s %9.3f ms\n", "open (build and first paint), first time", coldOpen);
  bench::printTimes("open (build and first paint), again", open);
  bench::printTimes("open, with the thumbnails in sight", complete);
  bench::printTimes("selection change (state and repaint)", select);
  bench::printTimes("edit: a photo to the last page (repaint)", edit);
  bench::printTimes("undo of that edit (repaint)", undo);
  std::printf("auto-scroll to the end of the list: %d ticks of 16 ms, %d px\n", ticks, listEnd);
  bench::printTimes("one tick (hit test, scroll, repaint)", tick);
  std::fflush(stdout);
  return {pageCount,          bench::median(open), bench::median(complete), bench::median(select),
          bench::median(edit), bench::median(undo), bench::median(tick)};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int small = argc > 1 ? std::atoi(argv[1]) : 300;
  const int large = argc > 2 ? std::atoi(argv[2]) : 5000;
  const int perPage = argc > 3 ? std::atoi(argv[3]) : 15;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  if (perPage < 1 || small < 2 * perPage || large < small || rounds < 2) {
    std::fprintf(stderr, "usage: bench_pages_panel [small photos] [large photos >= small] [per page] [rounds >= 2]\n");
    return 2;
  }
  bench::setUpScreens();
  const Figures s = measure(small, perPage, rounds);
  const Figures l = measure(large, perPage, rounds);
  char peer[32];
  std::snprintf(peer, sizeof peer, "at %lld pages", static_cast<long long>(s.pages));
  std::printf("\n%lld pages against %lld\n", static_cast<long long>(l.pages), static_cast<long long>(s.pages));
  bench::printRatio("open (build and first paint)", l.open, peer, s.open, 1.5);
  bench::printRatio("open, with the thumbnails in sight", l.complete, peer, s.complete, 0);
  bench::printRatio("one edge-scroll tick", l.tick, peer, s.tick, 1.5);
  bench::printRatio("selection change", l.select, peer, s.select, 0);
  bench::printRatio("edit: a photo to the last page", l.edit, peer, s.edit, 0);
  bench::printRatio("undo of that edit", l.undo, peer, s.undo, 0);
  return 0;
}
