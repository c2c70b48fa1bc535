// Renders the finish editor's photo gallery from fixture data into PNG files for a person to
// look at: the top level with page tiles, a filter, a search with no result, a selection, the
// three menus, a drag over a page tile, the hover preview, inside a page and the Rejected view,
// in the wide and the narrow editor, light and dark:
//
//   render_gallery_screens <output folder>
//
// Run offscreen (scripts/screenshots.sh). The photos are pictures drawn here.

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

#include "assets/assets.h"
#include "tests/ui/editor/gallery_fixtures.h"
#include "tests/ui/window_pointer.h"
#include "ui/editor/gallery_widget.h"
#include "ui/kit/animation.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using namespace std::chrono_literals;

// A landscape-like picture of its own colour for each photo.
void writePicture(const QString& file, int n) {
  // The hue moves 37 degrees per photo, so photos 1 to 30 all differ: photo 1 gets a sky hue of
  // 37, photo 10 gets 370 % 360 = 10. The ground is a quarter turn further on, 100 for photo 10.
  QImage image(400, 300, QImage::Format_RGB32);
  QPainter p(&image);
  const QColor sky = QColor::fromHsv((n * 37) % 360, 90, 235);
  const QColor ground = QColor::fromHsv((n * 37 + 90) % 360, 140, 120);
  QLinearGradient fill(0, 0, 0, 300);
  fill.setColorAt(0, sky);
  // The stops at 0.6 and 0.61 lie only 3 px apart in a 300 px high picture, so the blend between
  // them reads as a horizon at about y = 180.
  fill.setColorAt(0.6, sky.lighter(115));
  fill.setColorAt(0.61, ground);
  fill.setColorAt(1, ground.darker(130));
  p.fillRect(image.rect(), fill);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 250, 220, 220));
  // The remainder keeps the sun's centre between x = 80 and 319: photo 5 gives 80 + 265 % 240 =
  // 105.
  p.drawEllipse(QPointF(80 + (n * 53) % 240, 70), 26, 26);
  p.setBrush(ground.darker(150));
  p.drawEllipse(QPointF(200 + (n * 29) % 150, 250), 140, 60);
  p.end();
  image.save(file, "PNG");
}

// A failed write is reported and returned instead of ending the program, so the remaining pictures
// are still made. The path goes to stdout only once the file is written.
bool save(QWidget& window, const QString& folder, const QString& name) {
  const QString file = folder + "/" + name + ".png";
  // grab() paints the window and its child widgets, so a menu or preview is in the picture only if
  // it lives inside this window.
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_gallery_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

struct Scene {
  // Members are destroyed in reverse order: the window goes first and takes its child, the
  // gallery, with it, while the editor the gallery refers to and the picture files still exist.
  QTemporaryDir pictures;
  LoadedEditor loaded;
  QWidget window;
  GalleryWidget* gallery;

  // The editor's work area at this window width: the gallery beside a pages panel of 360 or
  // 320 px, or above it in a 420 px box when narrow.
  explicit Scene(QSize size, const PageList& pages, const std::vector<int>& bin = {})
      : loaded(30, pages, bin, {}, 8, [](SubmissionPhotoV2& photo) {
          // The number after the id's first letter decides the marks: highlights on 3, 10, 17 and
          // 24, creations on 4, 13 and 22, captions on 2, 10, 18 and 26. Photo 10 therefore has
          // both a highlight and a caption.
          const int n = std::stoi(photo.photoId.substr(1));
          photo.highlight = n % 7 == 3;
          photo.creation = n % 9 == 4;
          if (n % 8 == 2) photo.caption = "Please make this one a little brighter";
        }) {
    window.setAutoFillBackground(true);
    window.resize(size);
    // No panel is created; its place just stays blank. At 1280 px the gallery is 1280 - 48 - 360 -
    // 16 = 856 px wide, at 900 px it is 516, and at 700 px it takes the 652 px between the
    // margins.
    const int w = size.width();
    const int panel = w >= 1200 ? 360 : 320;
    gallery = new GalleryWidget(*loaded.editor, &window);
    if (w >= 760) {
      gallery->setGeometry(24, 16, w - 48 - panel - 16, size.height() - 32);
    } else {
      gallery->setGeometry(24, 16, w - 48, 420);
    }
    // The files are written before the window is first shown, so the paths already lead to
    // pictures when the gallery paints. One file serves as both thumbnail and preview.
    loaded.editor->update([this](FinishEditorState& s) {
      for (int n = 1; n <= 30; ++n) {
        const QString file = pictures.filePath(QStringLiteral("p%1.png").arg(n));
        writePicture(file, n);
        s.thumbs[photoId(n)] = file.toStdString();
        s.previews[photoId(n)] = file.toStdString();
      }
      s.thumbs.erase(photoId(6));  // one photo without a thumbnail
    });
    window.show();
    settle();
  }
  // Each pass runs waiting events, brings the gallery up to date and runs what that posted in
  // turn. The number of passes is fixed, so the loop ends even if something keeps posting events.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      kit::settleEvents();
      gallery->refresh();
      QCoreApplication::processEvents();
    }
  }
  GalleryGridView* grid() const { return gallery->grid(); }
  // The rectangle comes from the current layout, so ask for it after settle(); the constructor has
  // already settled once. The scenes use the point as a viewport position.
  QPoint centre(const QString& key) const { return grid()->rectForKey(key).center(); }
};

using Render = std::function<bool(const QString& folder, const QString& name, QSize size)>;

// The pages hold four, one, no and nine photos. Photo 6, the one without a thumbnail, is on no
// page, so it stays among the loose ones.
bool renderTopLevel(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2, 3, 4}, {5}, {}, {7, 8, 9, 10, 11, 12, 13, 14, 15}});
  s.loaded.editor->update([](FinishEditorState& st) { st.setLoadedDraft(st.draft()->renamePage(0, "Ceremony")); });
  s.settle();
  return save(s.window, folder, name);
}

bool renderSelection(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2}, {3, 4, 5}});
  // None of these photos is on a page. The cut photo 10 lies between the selected 9 and 11.
  s.loaded.editor->update([](FinishEditorState& st) {
    st.selected = {photoId(7), photoId(9), photoId(11)};
    st.selectedPage = 1;
    st.cut = {photoId(10)};
  });
  s.settle();
  return save(s.window, folder, name);
}

bool renderFiltered(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2, 3, 10, 11, 12}, {13, 14}});
  // Eight of the thirty photos are on a page, so the filter has 22 to leave out.
  s.loaded.editor->update([](FinishEditorState& st) { st.filter = GalleryFilter::onPage; });
  s.settle();
  return save(s.window, folder, name);
}

bool renderSearchNothing(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2}});
  // The one caption text the fixture uses does not contain this word.
  s.loaded.editor->update([](FinishEditorState& st) { st.search = "beach"; });
  s.settle();
  return save(s.window, folder, name);
}

bool renderInsidePage(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{4, 5, 6, 7, 8, 9, 10, 11}});
  // This page brings the special cases together: photo 4 is a creation, 6 has no thumbnail, and 10
  // has a highlight and a caption.
  s.loaded.editor->update([](FinishEditorState& st) { st.openFolder(0); });
  s.settle();
  return save(s.window, folder, name);
}

bool renderRejected(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2}}, {3, 9, 12});
  s.loaded.editor->update([](FinishEditorState& st) { st.setBin(true); });
  s.settle();
  return save(s.window, folder, name);
}

bool renderPhotoMenu(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2}});
  // Photo 4 is on no page, so its tile is at the top level.
  const QPoint at = s.centre("mark-p4");
  click(s.grid()->viewport(), Qt::RightButton, {}, at);
  s.settle();
  return save(s.window, folder, name);
}

bool renderFolderMenu(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2}, {3}});
  // The selection is set first, so the menu opens on a page tile while two loose photos are
  // selected.
  s.loaded.editor->update([](FinishEditorState& st) { st.selected = {photoId(8), photoId(9)}; });
  const QPoint at = s.centre("folder-1");
  click(s.grid()->viewport(), Qt::RightButton, {}, at);
  s.settle();
  return save(s.window, folder, name);
}

bool renderBackgroundMenu(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {});
  QWidget* viewport = s.grid()->viewport();
  const QPoint at(6, viewport->height() - 20);  // the left inset: no tile there
  press(viewport, Qt::RightButton, {}, at);
  release(viewport, Qt::RightButton, {}, at);
  s.settle();
  return save(s.window, folder, name);
}

bool renderDragOverFullPage(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2, 3, 4, 5, 6, 7, 8}, {9}});
  // The pressed photo is one of the two selected, and the tile it is dragged to already holds
  // eight photos.
  s.loaded.editor->update([](FinishEditorState& st) { st.selected = {photoId(12), photoId(13)}; });
  QWidget* viewport = s.grid()->viewport();
  const QPoint start = s.centre("mark-p12");
  press(viewport, Qt::LeftButton, {}, start);
  // A short step leaves the press point first, then the pointer goes on to the page tile.
  moveTo(viewport, start + QPoint(14, 14));
  moveTo(viewport, s.centre("folder-0"));
  s.settle();
  // The picture is taken while the button is still down. The session is cancelled before the
  // release, so the release does not end a live drag over the page, and no button stays pressed
  // for the next scene.
  const bool ok = save(s.window, folder, name);
  EditorDragSession::of(*s.loaded.editor).cancel();
  release(viewport, Qt::LeftButton, {}, s.centre("folder-0"));
  return ok;
}

bool renderHoverPreview(const QString& folder, const QString& name, QSize size) {
  Scene s(size, {{1, 2}});
  moveTo(s.grid()->viewport(), s.centre("mark-p5"));
  // The clock is moved by hand, so no real time passes. It has to move after the pointer has
  // reached the photo, since the wait counts from there.
  s.loaded.clock.advance(450ms);
  s.settle();
  return save(s.window, folder, name);
}

}  // namespace

int main(int argc, char** argv) {
  // QApplication removes the options it knows, such as -platform, from argc, so the check below
  // counts only the program's own arguments.
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_gallery_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  // Set before any scene exists, so no picture catches an animation halfway.
  kit::setAnimationScale(0);

  const std::vector<std::pair<QString, Render>> renders{
      {"gallery-top", renderTopLevel},          {"gallery-selection", renderSelection},   {"gallery-filter", renderFiltered},
      {"gallery-search-none", renderSearchNothing}, {"gallery-page", renderInsidePage},   {"gallery-rejected", renderRejected},
      {"gallery-photo-menu", renderPhotoMenu},  {"gallery-folder-menu", renderFolderMenu}, {"gallery-background-menu", renderBackgroundMenu},
      {"gallery-drag-full", renderDragOverFullPage}, {"gallery-hover", renderHoverPreview},
  };
  bool ok = true;
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // Palette and style sheet are in place before the scenes of this brightness are built, and
    // each render builds its widgets anew.
    const Theme& theme = buildTheme(brightness);
    QApplication::setPalette(themePalette(theme));
    application.setStyleSheet(themeStyleSheet(theme));
    const QString suffix = brightness == Brightness::light ? "light" : "dark";
    for (const auto& [name, render] : renders) {
      // The render stands left of && so that it runs even after an earlier failure; the other way
      // round, one failed picture would skip all later ones. The three widths each reach a
      // different layout in Scene.
      ok = render(folder, name + "-1280-" + suffix, QSize(1280, 720)) && ok;
      ok = render(folder, name + "-900-" + suffix, QSize(900, 700)) && ok;
      ok = render(folder, name + "-700-" + suffix, QSize(700, 520)) && ok;
    }
  }
  return ok ? 0 : 1;
}
