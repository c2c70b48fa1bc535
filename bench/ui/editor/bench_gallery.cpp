// Finish editor gallery bench: a gallery over many photos, offscreen. Prints the time of the
// first paint (building the gallery and painting its first screen), one selection change
// (the state's change and its repaint), one scroll step's repaint and one rubber-band move
// over the whole grid, with the tiles each repaint painted, and the grid's own paint of one
// screen. Medians over the rounds.
//
//   bench_gallery [photos] [rounds]
//
// Defaults: 5,000 photos, 50 rounds. Run with QT_QPA_PLATFORM=offscreen.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollBar>
#include <QStyleFactory>

#include "assets/assets.h"
#include "tests/ui/editor/gallery_fixtures.h"
#include "ui/editor/gallery_widget.h"
#include "ui/kit/animation.h"
#include "ui/theme/app_font.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Paints what is pending now: the regions marked dirty, as the window system would.
void paintNow(QWidget&) { QCoreApplication::processEvents(); }

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int photos = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);

  // A fifth of the photos on 6 pages (one row of page tiles), the rest at the top level.
  test::PageList pages(6);
  for (int n = 1; n <= photos / 5; ++n) pages[static_cast<std::size_t>(n % 6)].push_back(n);
  test::LoadedEditor loaded(photos, pages, {}, {}, 1000);

  std::vector<double> first;
  std::vector<double> select;
  std::vector<double> scroll;
  std::vector<double> band;
  std::vector<double> render;
  std::int64_t firstTiles = 0;
  std::int64_t selectTiles = 0;
  std::int64_t scrollTiles = 0;
  for (int round = 0; round < rounds; ++round) {
    QWidget window;
    window.resize(1280, 720);
    auto start = Steady::now();
    auto* gallery = new GalleryWidget(*loaded.editor, &window);
    gallery->setGeometry(24, 16, 856, 688);
    window.show();
    paintNow(window);
    first.push_back(msSince(start));
    firstTiles = gallery->grid()->paintedTiles();

    // The grid's own painting of one screen, without the window's backing store.
    QImage image(gallery->grid()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    start = Steady::now();
    gallery->grid()->viewport()->render(&image);
    render.push_back(msSince(start));

    // One photo of the first screen's photos becomes the selected one.
    const std::string id = loaded.state().shownIds.at(static_cast<std::size_t>(round % 8));
    start = Steady::now();
    loaded.editor->update([&id](FinishEditorState& s) { s.selected = {id}; });
    paintNow(window);
    select.push_back(msSince(start));
    selectTiles = gallery->grid()->paintedTiles();

    start = Steady::now();
    QScrollBar* bar = gallery->grid()->verticalScrollBar();
    bar->setValue(bar->value() + 120);
    paintNow(window);
    scroll.push_back(msSince(start));
    scrollTiles = gallery->grid()->paintedTiles();

    // The band's decision over every item of the grid, as one pointer move computes it.
    const GalleryGrid grid = gallery->grid()->layout();
    GalleryPointer pointer;
    bandDown(loaded.state(), pointer, grid, QPointF(4, 4), PressKind::primaryMouse, {});
    start = Steady::now();
    bandMove(loaded.state(), pointer, grid, QPointF(grid.width - 4, 400), grid.contentHeight() - 400, 600,
             grid.contentHeight(), {});
    band.push_back(msSince(start));
    bandUp(loaded.state(), pointer, {});
    delete gallery;
  }
  std::printf("photos %d, pages 6, rounds %d, gallery 856 x 688, medium size\n", photos, rounds);
  std::printf("first paint (build and paint the first screen): %.2f ms, %lld tiles\n", median(first),
              static_cast<long long>(firstTiles));
  std::printf("paint of one screen of the grid (into an image):  %.3f ms\n", median(render));
  std::printf("selection change (state and repaint):           %.3f ms, %lld tiles repainted\n", median(select),
              static_cast<long long>(selectTiles));
  std::printf("scroll step of 120 px (repaint):                %.3f ms, %lld tiles repainted\n", median(scroll),
              static_cast<long long>(scrollTiles));
  std::printf("band over the whole grid (one move):            %.3f ms, %zu selected\n", median(band),
              loaded.state().selected.size());
  return 0;
}
