// Renders the photo viewer from generated photos into PNG files, for a person to look at:
//
//   render_viewer_screens <output folder>
//
// Run offscreen (scripts/screenshots.sh): the viewer fitted and zoomed, with its filmstrip,
// caption and marks, a culling message, a photo that cannot be read, and the stand-alone window.

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "ui/editor/viewer_overlay.h"
#include "ui/editor/viewer_window.h"
#include "ui/kit/animation.h"
#include "ui/kit/testing.h"
#include "ui/theme/app_font.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;

bool save(QWidget& window, const QString& folder, const QString& name) {
  // The filmstrip asks for its pictures when it is first drawn; they arrive before the picture.
  window.grab();
  kit::settleEvents();
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_viewer_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// A landscape-like picture: a sky, hills and a sun, each photo in its own colours.
void writePhoto(const QString& path, int n, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Steps of 47 degrees give each of the 24 photos its own hue; photo 8 gets 376 % 360 = 16. The
  // sun takes the opposite hue, here 196.
  const int hue = (n * 47) % 360;
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor::fromHsv(hue, 120, 240));
  sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 255));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromHsv((hue + 180) % 360, 50, 255));
  painter.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.3), size.height() * 0.1, size.height() * 0.1);
  // The hills start at 0.55, 0.67 and 0.79 of the height and darken from 150 to 115 to 80. Each is
  // painted over the one before, so the lowest and darkest looks nearest.
  for (int hill = 0; hill < 3; ++hill) {
    painter.setBrush(QColor::fromHsv((hue + 90 + hill * 20) % 360, 140, 150 - hill * 35));
    QPainterPath path;
    path.moveTo(0, size.height());
    const double top = size.height() * (0.55 + hill * 0.12);
    path.cubicTo(size.width() * 0.3, top - size.height() * 0.2, size.width() * 0.6, top + size.height() * 0.1,
                 size.width(), top - size.height() * 0.05);
    path.lineTo(size.width(), size.height());
    painter.drawPath(path);
  }
  // A grid of fine lines shows how sharp a zoomed picture stays.
  painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
  // The lines are 40 px apart at any size, so a 1600 px wide preview has 40 of them and its 400 px
  // wide thumbnail only 10.
  for (int x = 0; x < size.width(); x += 40) painter.drawLine(x, 0, x, size.height());
  painter.end();
  image.save(path, "JPG", 90);
}

// Count must be at least 6, because the photos at index 2 and 5 are changed after the loop.
std::vector<ViewerPhoto> makePhotos(const QString& folder, int count) {
  std::vector<ViewerPhoto> photos;
  for (int n = 1; n <= count; ++n) {
    const QString preview = folder + QString("/preview_%1.jpg").arg(n);
    const QString thumb = folder + QString("/thumb_%1.jpg").arg(n);
    // Every fourth photo is upright. The thumbnail keeps the shape within 400 by 400, so an
    // upright one becomes 266 by 400.
    const QSize size = n % 4 == 0 ? QSize(1000, 1500) : QSize(1600, 1067);
    writePhoto(preview, n, size);
    writePhoto(thumb, n, size.scaled(400, 400, Qt::KeepAspectRatio));
    ViewerPhoto photo;
    photo.id = "p" + std::to_string(n);
    photo.name = "DSC_" + std::to_string(4800 + n) + ".jpg";
    photo.preview = preview.toStdString();
    photo.thumb = thumb.toStdString();
    photo.page = n <= 6 ? std::optional<std::string>("Ceremony") : std::nullopt;
    photos.push_back(photo);
  }
  // Index 2 is photo p3. It carries both marks and a long caption with emoji, so one view shows
  // them all.
  photos[2].highlight = true;
  photos[2].creation = true;
  photos[2].caption = "Could this one go on the first page, big? It's the moment we both laughed at the rings and "
                      "my grandmother finally stopped crying. \U0001F602\U0001F48D";
  // A photo whose files are gone: the icon, and a faint box in the strip.
  photos[5].preview = (folder + "/gone.jpg").toStdString();
  // Only the record changes: the two files written for p6 stay on disk, but nothing points to them
  // any more.
  photos[5].thumb = std::nullopt;
  return photos;
}

// Culling over a bin of ids kept here.
ViewerCulling culling(std::set<std::string>& bin) {
  // The hooks hold a reference to the caller's set, so the set must outlive the viewer that uses
  // them.
  ViewerCulling c;
  c.isRejected = [&bin](const std::string& id) { return bin.count(id) > 0; };
  c.keep = [&bin](const std::string& id) { bin.erase(id); };
  c.reject = [&bin](const std::string& id) { bin.insert(id); };
  // Neither hook has a step to offer, so undo and redo report nothing.
  c.undo = [] { return std::nullopt; };
  c.redo = [] { return std::nullopt; };
  return c;
}

struct Scene {
  QWidget window;
  PhotoViewerOverlay* overlay;
  // The photos and hooks arrive as copies and are moved on into the overlay, so the caller's list
  // serves for further scenes. The overlay is a child of the window and is deleted with it.
  Scene(std::vector<ViewerPhoto> photos, int start, std::optional<ViewerCulling> hooks, QSize size) {
    window.resize(size);
    PhotoViewerOverlay::Options options;
    options.pictureWidth = 1920;
    overlay = new PhotoViewerOverlay(std::move(photos), start, std::move(hooks), true, options, &window);
    overlay->onClose = [] {};
    // No layout manages the overlay, so it is given the window's size by hand, after the window
    // itself was resized.
    overlay->setGeometry(window.rect());
    window.show();
    kit::settleEvents();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_viewer_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  kit::setAnimationScale(0);
  assets::initAssets();
  ui::installApplicationFont();
  // Declared before the scenes, so the picture files exist until the last window is gone.
  QTemporaryDir files;
  const std::vector<ViewerPhoto> photos = makePhotos(files.path(), 24);
  bool ok = true;

  for (const QSize size : {QSize(1280, 720), QSize(900, 700)}) {
    const QString suffix = QString("_%1x%2").arg(size.width()).arg(size.height());
    // A new set for each size, so a photo rejected at one size is not already rejected at the
    // next.
    std::set<std::string> bin;
    {
      Scene scene(photos, 2, culling(bin), size);
      // With &= the right side always runs, so a failed picture does not keep the later ones from
      // being made.
      ok &= save(scene.window, folder, "viewer_fit" + suffix);
      const QSizeF area = scene.overlay->state().area();
      // The point is a share of the area, so it falls in the same place at both sizes: an area of
      // 1000 by 600 would give (700, 180).
      scene.overlay->state().zoomTo({area.width() * 0.7, area.height() * 0.3}, 2.5);
      kit::settleEvents();
      ok &= save(scene.window, folder, "viewer_zoomed" + suffix);
    }
    {
      Scene scene(photos, 10, culling(bin), size);
      // The key goes straight to the viewer's state, so the window needs no keyboard focus. Index
      // 10 is photo p11.
      scene.overlay->state().key(ViewerKey::down, {}, false);
      kit::settleEvents();
      ok &= save(scene.window, folder, "viewer_rejected" + suffix);
    }
    {
      // Index 5 is p6, the photo whose files cannot be found, shown here without culling hooks.
      Scene scene(photos, 5, std::nullopt, size);
      ok &= save(scene.window, folder, "viewer_missing_image" + suffix);
    }
  }

  // The stand-alone window, from a hand-off file and without one.
  {
    const std::filesystem::path handOffs = files.path().toStdString() + "/hand-offs";
    ViewerHandOff handOff;
    handOff.index = 3;
    // The first eight photos are copied and the copies changed: one page name for all, no captions
    // and no marks. The shared list keeps its own values.
    for (std::size_t n = 0; n < 8; ++n) {
      handOff.photos.push_back(photos[n]);
      handOff.photos.back().page = "Page 1";
      handOff.photos.back().caption.reset();
      handOff.photos.back().highlight = handOff.photos.back().creation = false;
    }
    // The file has to be written before the window opens, because the window gets only its path,
    // in the form of command line arguments. Both calls name the same folder.
    const std::filesystem::path handOffFile = writeHandOff(handOff, handOffs);
    QWidget window;
    window.resize(1280, 720);
    showPhotoViewerWindow({"--photo-viewer", handOffFile.string()}, window, [] {}, handOffs);
    window.show();
    kit::settleEvents();
    ok &= save(window, folder, "viewer_window_1280x720");
    QWidget empty;
    empty.resize(900, 700);
    // Without a file argument the window has no photos to show.
    showPhotoViewerWindow({"--photo-viewer"}, empty, [] {});
    empty.show();
    kit::settleEvents();
    ok &= save(empty, folder, "viewer_window_empty_900x700");
  }
  // 1 means that at least one picture could not be saved, while 2 above stands for a wrong call.
  return ok ? 0 : 1;
}
