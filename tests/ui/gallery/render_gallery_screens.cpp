// Renders the finish editor's photo gallery on the editor's page in the program's window, from
// fixture data: the top level with page tiles, a filter, a search with no result, a selection,
// the three menus, a drag over a full page tile, the hover preview, inside a page and the
// Rejected view, at both window sizes, light and dark (scripts/screenshots.sh). The photos are
// pictures drawn here.

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <functional>

#include "tests/ui/editor/editor_page_scene.h"
#include "tests/ui/window_pointer.h"
#include "ui/gallery/editor_drag.h"
#include "ui/gallery/gallery_widget.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
using namespace std::chrono_literals;

// A landscape-like picture of its own colour for each photo.
void writePicture(const QString& file, int n) {
  // QImage leaves its pixels uninitialised; the gradient fill over the whole rectangle below sets
  // each of them, so no random memory shows in a picture.
  QImage image(400, 300, QImage::Format_RGB32);
  QPainter p(&image);
  // The hue steps by 37 degrees a photo and wraps at 360: photo 1 gets 37, photo 10 gets 370 - 360
  // = 10. As 37 and 360 share no factor, no two of the 30 photos get the same sky. The ground lies
  // 90 degrees further on.
  const QColor sky = QColor::fromHsv((n * 37) % 360, 90, 235);
  const QColor ground = QColor::fromHsv((n * 37 + 90) % 360, 140, 120);
  QLinearGradient fill(0, 0, 0, 300);
  fill.setColorAt(0, sky);
  fill.setColorAt(0.6, sky.lighter(115));
  // Two stops a hundredth apart make a sharp horizon instead of a blend: at a height of 300 the
  // colour changes between y 180 and 183.
  fill.setColorAt(0.61, ground);
  fill.setColorAt(1, ground.darker(130));
  p.fillRect(image.rect(), fill);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 250, 220, 220));
  // The sun's centre stays between x 80 and 319, so with its radius of 26 it is never cut off.
  // Photo 5: 5 * 53 = 265, 265 % 240 = 25, so x is 105.
  p.drawEllipse(QPointF(80 + (n * 53) % 240, 70), 26, 26);
  p.setBrush(ground.darker(150));
  p.drawEllipse(QPointF(200 + (n * 29) % 150, 250), 140, 60);
  p.end();
  image.save(file, "PNG");
}

// The editor's page over 30 photos, some of them highlights, for a creation or with a caption,
// with the given pages and bin and a sheet maximum of 8.
struct Scene : EditorPageScene {
  GalleryWidget* gallery = nullptr;

  // The order matters: the gallery is looked up once the page is open and the issue loaded, and
  // settle() uses the pointer without a check. The photos' marks are set before that, as the
  // selection is moved into open().
  Scene(sorvia::test::RenderHarness& harness, const PageList& pages, const std::vector<int>& bin = {}) {
    ImportedSelection selection = makeSelection(30);
    for (SubmissionPhotoV2& photo : selection.submission.photos) {
      // The id is one letter and the number, so "p12" gives 12; std::stoi throws if no digits
      // follow the letter.
      const int n = std::stoi(photo.photoId.substr(1));
      // With 30 photos the highlights are 3, 10, 17 and 24, the creations 4, 13 and 22, and the
      // captions go to 2, 10, 18 and 26. Photo 10 carries both a highlight and a caption. Scenes
      // that put photos on pages or in the bin by number draw on these.
      photo.highlight = n % 7 == 3;
      photo.creation = n % 9 == 4;
      if (n % 8 == 2) photo.caption = "Please make this one a little brighter";
    }
    open(harness, std::move(selection));
    load(makeIssued(1, 8));
    gallery = window->window().findChild<GalleryWidget*>();
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    // The draft is built from the selection the state already holds, and each picture is on disk
    // before its path goes into the state. Thumbnail and preview share one file.
    controller().update([&](FinishEditorState& s) {
      s.setLoadedDraft(makeDraft(s.selection(), pages, bin));
      for (int n = 1; n <= 30; ++n) {
        const QString file = pictures + QStringLiteral("/p%1.png").arg(n);
        writePicture(file, n);
        s.thumbs[photoId(n)] = file.toStdString();
        s.previews[photoId(n)] = file.toStdString();
      }
      s.thumbs.erase(photoId(6));  // one photo without a thumbnail
    });
    settle();
  }
  // Runs a fixed four rounds and checks no condition: each round handles pending events, refreshes
  // the gallery and then handles what the refresh itself has posted.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      kit::settleEvents();
      gallery->refresh();
      QCoreApplication::processEvents();
    }
  }
  // Settles after the change, so the caller may ask for tile positions or take the picture
  // straight away.
  void update(const std::function<void(FinishEditorState&)>& change) {
    controller().update(change);
    settle();
  }
  GalleryGridView* grid() const { return gallery->grid(); }
  // The scenes use this point as a position in the grid's viewport. Ask for it after the last
  // update(), since a change of state can move the tiles.
  QPoint centre(const QString& key) const { return grid()->rectForKey(key).center(); }
  void shoot(const QString& name) { window->shoot(name); }
};

using Render = std::function<void(sorvia::test::RenderHarness& harness, const QString& name)>;

void renderTopLevel(sorvia::test::RenderHarness& harness, const QString& name) {
  // Against a maximum of 8 the pages hold four, one, no and nine photos, the last being one over.
  // Photo 6, the one without a thumbnail, is on none of them.
  Scene s(harness, {{1, 2, 3, 4}, {5}, {}, {7, 8, 9, 10, 11, 12, 13, 14, 15}});
  // renamePage() gives back a draft with the new name, which has to be loaded again for the state
  // to show it.
  s.update([](FinishEditorState& st) { st.setLoadedDraft(st.draft()->renamePage(0, "Ceremony")); });
  s.shoot(name);
}

void renderSelection(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene s(harness, {{1, 2}, {3, 4, 5}});
  s.update([](FinishEditorState& st) {
    // The selection has gaps on purpose: the cut photo 10 lies between the selected 9 and 11, so
    // the two looks stand side by side.
    st.selected = {photoId(7), photoId(9), photoId(11)};
    st.selectedPage = 1;
    st.cut = {photoId(10)};
  });
  s.shoot(name);
}

void renderFiltered(sorvia::test::RenderHarness& harness, const QString& name) {
  // Eight of the 30 photos are on a page, so the filter has something to keep and something to
  // leave out.
  Scene s(harness, {{1, 2, 3, 10, 11, 12}, {13, 14}});
  s.update([](FinishEditorState& st) { st.filter = GalleryFilter::onPage; });
  s.shoot(name);
}

void renderSearchNothing(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene s(harness, {{1, 2}});
  // The one caption text the fixture uses does not contain this word.
  s.update([](FinishEditorState& st) { st.search = "beach"; });
  s.shoot(name);
}

void renderInsidePage(sorvia::test::RenderHarness& harness, const QString& name) {
  // Eight photos fill the page exactly to the maximum; photo 6 among them has no thumbnail.
  Scene s(harness, {{4, 5, 6, 7, 8, 9, 10, 11}});
  s.update([](FinishEditorState& st) { st.openFolder(0); });
  s.shoot(name);
}

void renderRejected(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene s(harness, {{1, 2}}, {3, 9, 12});
  s.update([](FinishEditorState& st) { st.setBin(true); });
  s.shoot(name);
}

void renderPhotoMenu(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene s(harness, {{1, 2}});
  click(s.grid()->viewport(), Qt::RightButton, {}, s.centre("mark-p4"));
  s.settle();
  s.shoot(name);
}

void renderFolderMenu(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene s(harness, {{1, 2}, {3}});
  // Selected before the click, so the menu opens on a page tile while two photos outside the pages
  // are selected.
  s.update([](FinishEditorState& st) { st.selected = {photoId(8), photoId(9)}; });
  click(s.grid()->viewport(), Qt::RightButton, {}, s.centre("folder-1"));
  s.settle();
  s.shoot(name);
}

void renderBackgroundMenu(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene s(harness, {});
  QWidget* viewport = s.grid()->viewport();
  const QPoint at(6, viewport->height() - 20);  // the left inset: no tile there
  press(viewport, Qt::RightButton, {}, at);
  release(viewport, Qt::RightButton, {}, at);
  s.settle();
  s.shoot(name);
}

// Pages are keyed from zero, so "folder-0" is the one with eight photos, already at the maximum.
// The drag starts on photo 12, which is part of the selection.
void renderDragOverFullPage(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene s(harness, {{1, 2, 3, 4, 5, 6, 7, 8}, {9}});
  s.update([](FinishEditorState& st) { st.selected = {photoId(12), photoId(13)}; });
  QWidget* viewport = s.grid()->viewport();
  const QPoint start = s.centre("mark-p12");
  press(viewport, Qt::LeftButton, {}, start);
  // The pointer first leaves the pressed spot by 14 pixels each way and only then goes to the
  // tile, as a hand would drag.
  moveTo(viewport, start + QPoint(14, 14));
  moveTo(viewport, s.centre("folder-0"));
  s.settle();
  s.shoot(name);
  // The picture is taken while the drag is on. The session is cancelled before the button goes up,
  // so the release over the tile finds no drag to finish, and no button stays down for the next
  // scene.
  EditorDragSession::of(s.controller()).cancel();
  release(viewport, Qt::LeftButton, {}, s.centre("folder-0"));
}

void renderHoverPreview(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene s(harness, {{1, 2}});
  moveTo(s.grid()->viewport(), s.centre("mark-p5"));
  // The scene's clock is moved on rather than waited for, so the picture does not depend on the
  // machine's speed.
  s.clock.advance(450ms);
  s.settle();
  s.shoot(name);
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();
  const std::vector<std::pair<QString, Render>> renders{
      {"gallery-top", renderTopLevel},
      {"gallery-selection", renderSelection},
      {"gallery-filter", renderFiltered},
      {"gallery-search-none", renderSearchNothing},
      {"gallery-page", renderInsidePage},
      {"gallery-rejected", renderRejected},
      {"gallery-photo-menu", renderPhotoMenu},
      {"gallery-folder-menu", renderFolderMenu},
      {"gallery-background-menu", renderBackgroundMenu},
      {"gallery-drag-full", renderDragOverFullPage},
      {"gallery-hover", renderHoverPreview},
  };
  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look&) {
    // Each entry builds a scene of its own, so no state passes from one picture or look to the
    // next.
    for (const auto& [name, render] : renders) render(harness, name);
  });
  return harness.exitCode();
}
