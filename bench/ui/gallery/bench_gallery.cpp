// Finish editor gallery bench: a gallery over many photos with a thumbnail file each,
// offscreen. Prints, as medians over the rounds: the first paint after opening (building the
// gallery and painting its first screen, cold and with the thumbnails cached), the grid's
// paint of one whole screen, a selection change, one scroll step at the top and at the
// bottom, and a band sweeping every tile (its decision and the repaint). With each frame the
// tiles it painted and the most the rows in sight allow, and the decodes the first screen
// asked for. Then the flat view of every photo scrolled through end to end, a screen at a
// time with its thumbnails decoded, and the peak resident memory.
//
//   bench_gallery [photos] [rounds]
//
// Defaults: 5,000 photos, 20 rounds. Run with QT_QPA_PLATFORM=offscreen.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include "bench/ui/bench_screens.h"
#include "bench/ui/bench_support.h"
#include "tests/ui/gallery/gallery_fixtures.h"
#include "ui/gallery/gallery_paint.h"
#include "ui/gallery/gallery_widget.h"
#include "ui/kit/testing.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using bench::median;
using bench::msSince;
using bench::paintNow;
using bench::Steady;

// Paints what is pending now: the regions marked dirty, as the window system would.

// Paints, lets the decodes the paint asked for come back, and paints their tiles.
void paintAndDecode() {
  paintNow();
  kit::settleEvents();
  paintNow();
}

// The most tiles one frame may paint: the rows in sight, one of them cut at each edge.
std::int64_t mostTiles(const GalleryGridView& grid) { return grid.layout().mostTilesIn(grid.viewport()->height()); }

struct Frame {
  std::vector<double> ms;
  std::int64_t tiles = 0;  // the most painted by one of them
  void add(double time, std::int64_t painted) {
    ms.push_back(time);
    tiles = std::max(tiles, painted);
  }
  void print(const char* what, std::int64_t most) const {
    std::printf("%-46s %8.3f ms (max %.3f), at most %lld tiles painted (bound %lld)\n", what, median(ms),
                bench::maximum(ms), static_cast<long long>(tiles), static_cast<long long>(most));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int photos = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  if (photos < 30 || rounds < 1) {
    std::fprintf(stderr, "usage: bench_gallery [photos >= 30] [rounds]\n");
    return 2;
  }
  bench::setUpScreens();

  // A fifth of the photos on 6 pages (one row of page tiles), the rest at the top level.
  test::PageList pages(6);
  for (int n = 1; n <= photos / 5; ++n) pages[static_cast<std::size_t>(n % 6)].push_back(n);
  test::LoadedEditor loaded(photos, pages, {}, {}, 1000);
  auto decodes = std::make_shared<std::atomic<std::int64_t>>(0);
  installEditorImageCache(*loaded.editor, [decodes](const QString& path, int width) {
    ++*decodes;
    return kit::decodeAtWidth(path, width);
  });
  QTemporaryDir folder;
  const auto thumbs = bench::makeThumbnails(std::filesystem::path(folder.path().toStdString()), loaded.state().selectedIds());
  loaded.editor->update([&thumbs](FinishEditorState& s) { s.thumbs = thumbs; });
  const long peakAtStart = bench::peakResidentKiB();
  const long residentAtStart = bench::residentKiB();

  Frame first, screen, select, scrollTop, scrollBottom, band;
  double coldFirst = 0;
  double coldComplete = 0;
  std::int64_t firstDecodes = 0;
  std::int64_t most = 0;
  std::size_t banded = 0;
  for (int round = 0; round < rounds; ++round) {
    QWidget window;
    window.resize(1280, 720);
    const std::int64_t decodesBefore = *decodes;
    auto start = Steady::now();
    auto* gallery = new GalleryWidget(*loaded.editor, &window);
    gallery->setGeometry(24, 16, 856, 688);
    window.show();
    paintNow();
    const double firstMs = msSince(start);
    GalleryGridView* grid = gallery->grid();
    most = mostTiles(*grid);
    kit::settleEvents();
    paintNow();
    if (round == 0) {
      // Nothing decoded yet: the first screen shows placeholders, then its thumbnails.
      coldFirst = firstMs;
      coldComplete = msSince(start);
      firstDecodes = *decodes - decodesBefore;
    } else {
      first.add(firstMs, grid->paintedTiles());
    }

    // The grid's own painting of one screen, thumbnails cached, without the window's backing store.
    QImage image(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    start = Steady::now();
    grid->viewport()->render(&image);
    screen.add(msSince(start), grid->paintedTiles());

    // One photo of the first screen's photos becomes the selected one.
    const std::string id = loaded.state().shownIds.at(static_cast<std::size_t>(round % 8));
    start = Steady::now();
    loaded.editor->update([&id](FinishEditorState& s) { s.selected = {id}; });
    paintNow();
    select.add(msSince(start), grid->paintedTiles());

    // One wheel step (120 px) down from the top, and one down onto the bottom, each with the
    // rows it brings into sight decoded beforehand as a user scrolling back would have them.
    QScrollBar* bar = grid->verticalScrollBar();
    for (const bool bottom : {false, true}) {
      const int from = bottom ? bar->maximum() - 120 : 0;
      bar->setValue(from + 120);
      paintAndDecode();
      bar->setValue(from);
      paintAndDecode();
      start = Steady::now();
      bar->setValue(from + 120);
      paintNow();
      (bottom ? scrollBottom : scrollTop).add(msSince(start), grid->paintedTiles());
    }
    bar->setValue(0);
    paintAndDecode();

    // A band from the top left corner over every item of the grid, as one pointer move
    // decides it, and the repaint of the screen it selects.
    const GalleryGrid layout = grid->layout();
    GalleryPointer pointer;
    loaded.editor->update([&](FinishEditorState& s) {
      bandDown(s, pointer, layout, QPointF(4, 4), PressKind::primaryMouse, {});
    });
    start = Steady::now();
    loaded.editor->update([&](FinishEditorState& s) {
      bandMove(s, pointer, layout, QPointF(layout.width - 4, 400), layout.contentHeight() - 400, 600,
               layout.contentHeight(), {});
    });
    paintNow();
    band.add(msSince(start), grid->paintedTiles());
    banded = loaded.state().selected.size();
    loaded.editor->update([&](FinishEditorState& s) {
      bandUp(s, pointer, {});
      s.selected.clear();
    });
    delete gallery;
  }

  std::printf("photos %d, pages 6, rounds %d, gallery 856 x 688, medium size, thumbnails 400 x 300 JPEG\n", photos,
              rounds);
  std::printf("%-46s %8.3f ms, complete with its thumbnails %.3f ms, %lld decodes\n",
              "first paint, cold (placeholders)", coldFirst, coldComplete, static_cast<long long>(firstDecodes));
  first.print("first paint (build and paint), cached", most);
  screen.print("paint of one screen of the grid (into an image)", most);
  select.print("selection change (state and repaint)", most);
  scrollTop.print("scroll step of 120 px at the top (repaint)", most);
  scrollBottom.print("scroll step of 120 px at the bottom (repaint)", most);
  band.print("band over the whole grid (decision, repaint)", most);
  std::printf("%-46s %zu selected\n", "band", banded);

  // The flat view of every photo, scrolled through a screen at a time.
  QWidget window;
  window.resize(1280, 720);
  auto* gallery = new GalleryWidget(*loaded.editor, &window);
  gallery->setGeometry(24, 16, 856, 688);
  window.show();
  loaded.editor->update([](FinishEditorState& s) { s.search = "img"; });
  paintAndDecode();
  GalleryGridView* grid = gallery->grid();
  QScrollBar* bar = grid->verticalScrollBar();
  const std::int64_t decodesBefore = *decodes;
  Frame step;
  int screens = 0;
  auto start = Steady::now();
  for (int at = 0; at < bar->maximum(); at = std::min(at + bar->pageStep(), bar->maximum())) {
    const auto shown = Steady::now();
    bar->setValue(std::min(at + bar->pageStep(), bar->maximum()));
    paintNow();
    step.add(msSince(shown), grid->paintedTiles());
    kit::settleEvents();
    paintNow();
    ++screens;
  }
  const double throughMs = msSince(start);
  std::printf("\nflat view of %zu photos scrolled end to end: %d screens in %.0f ms, %lld decodes\n",
              loaded.state().shownIds.size(), screens, throughMs, static_cast<long long>(*decodes - decodesBefore));
  step.print("one screen down (repaint, placeholders)", mostTiles(*grid));
  std::printf("image cache: %.1f MiB of %.1f MiB\n", static_cast<double>(editorImageCache(*loaded.editor).usedBytes()) / 1048576,
              static_cast<double>(editorImageCache(*loaded.editor).budgetBytes()) / 1048576);
  std::printf("resident: %.1f MiB after setup, %.1f MiB now; peak %.1f MiB after setup, %.1f MiB at the end\n",
              static_cast<double>(residentAtStart) / 1024, static_cast<double>(bench::residentKiB()) / 1024,
              static_cast<double>(peakAtStart) / 1024, static_cast<double>(bench::peakResidentKiB()) / 1024);
  delete gallery;
  return 0;
}
