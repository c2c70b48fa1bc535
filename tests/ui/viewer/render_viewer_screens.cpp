// Renders the photo viewer from generated photos, at both window sizes, light and dark
// (scripts/screenshots.sh): over the program's window, fitted and zoomed, with its filmstrip,
// caption and marks, a culling message and a photo that cannot be read; and the stand-alone
// viewer window, from a hand-off file and without one.

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTemporaryDir>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/render_harness.h"
#include "ui/kit/testing.h"
#include "ui/shell/shell_scope.h"
#include "ui/viewer/viewer_overlay.h"
#include "ui/viewer/viewer_window.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;

// The filmstrip asks for its pictures when it is first drawn; they arrive before the picture.
void drawOnce(QWidget& window) {
  window.grab();
  kit::settleEvents();
}

// A landscape-like picture: a sky, hills and a sun, each photo in its own colours.
void writePhoto(const QString& path, int n, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const int hue = (n * 47) % 360;
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor::fromHsv(hue, 120, 240));
  sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 255));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromHsv((hue + 180) % 360, 50, 255));
  painter.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.3), size.height() * 0.1, size.height() * 0.1);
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
  for (int x = 0; x < size.width(); x += 40) painter.drawLine(x, 0, x, size.height());
  painter.end();
  image.save(path, "JPG", 90);
}

std::vector<ViewerPhoto> makePhotos(const QString& folder, int count) {
  std::vector<ViewerPhoto> photos;
  for (int n = 1; n <= count; ++n) {
    const QString preview = folder + QString("/preview_%1.jpg").arg(n);
    const QString thumb = folder + QString("/thumb_%1.jpg").arg(n);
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
  photos[2].highlight = true;
  photos[2].creation = true;
  photos[2].caption = "Could this one go on the first page, big? It's the moment we both laughed at the rings and "
                      "my grandmother finally stopped crying. \U0001F602\U0001F48D";
  // A photo whose files are gone: the icon, and a faint box in the strip.
  photos[5].preview = (folder + "/gone.jpg").toStdString();
  photos[5].thumb = std::nullopt;
  return photos;
}

// Culling over a bin of ids kept here.
ViewerCulling culling(std::set<std::string>& bin) {
  ViewerCulling c;
  c.isRejected = [&bin](const std::string& id) { return bin.count(id) > 0; };
  c.keep = [&bin](const std::string& id) { bin.erase(id); };
  c.reject = [&bin](const std::string& id) { bin.insert(id); };
  c.undo = [] { return std::nullopt; };
  c.redo = [] { return std::nullopt; };
  return c;
}

// The viewer as the gallery opens it: the shell's overlay over the whole window.
struct Scene {
  sorvia::test::ShellWindow window;
  PhotoViewerOverlay* overlay;
  Scene(sorvia::test::RenderHarness& harness, std::vector<ViewerPhoto> photos, int start,
        std::optional<ViewerCulling> hooks)
      : window(harness) {
    PhotoViewerOverlay::Options options;
    options.pictureWidth = 1920;
    overlay = new PhotoViewerOverlay(std::move(photos), start, std::move(hooks), true, options);
    overlay->onClose = [] {};
    ShellScope::maybeOf(&window.stack())->setOverlay(overlay);
    kit::settleEvents();
  }
  void shoot(const QString& what) {
    drawOnce(window.window());
    window.shoot(what);
  }
};

// The stand-alone window, opened with arguments. It fills its screen's work area whatever size it
// was made at, and is dark in either theme.
void shootViewerWindow(sorvia::test::RenderHarness& harness, const std::vector<std::string>& arguments,
                       const std::filesystem::path& handOffs, const QString& what) {
  QWidget window;
  window.resize(sorvia::test::kWindowSizes.front());
  showPhotoViewerWindow(arguments, window, [] {}, handOffs);
  window.show();
  QCoreApplication::processEvents();  // the fit to the work area, once shown
  kit::settleEvents();
  drawOnce(window);
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  const QSize filled = window.screen()->availableGeometry().size() - (frame.size() - client.size());
  harness.shoot(window, sorvia::test::Look{filled, ThemeMode::dark}.name(what), filled);
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();
  QTemporaryDir files;
  const std::vector<ViewerPhoto> photos = makePhotos(files.path(), 24);

  // The stand-alone window's hand-off file.
  const std::filesystem::path handOffs = files.path().toStdString() + "/hand-offs";
  ViewerHandOff handOff;
  handOff.index = 3;
  for (std::size_t n = 0; n < 8; ++n) {
    handOff.photos.push_back(photos[n]);
    handOff.photos.back().page = "Page 1";
    handOff.photos.back().caption.reset();
    handOff.photos.back().highlight = handOff.photos.back().creation = false;
  }

  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look&) {
    std::set<std::string> bin;
    {
      Scene scene(harness, photos, 2, culling(bin));
      scene.shoot("viewer-fit");
      const QSizeF area = scene.overlay->state().area();
      scene.overlay->state().zoomTo({area.width() * 0.7, area.height() * 0.3}, 2.5);
      kit::settleEvents();
      scene.shoot("viewer-zoomed");
    }
    {
      Scene scene(harness, photos, 10, culling(bin));
      scene.overlay->state().key(ViewerKey::down, {}, false);
      kit::settleEvents();
      scene.shoot("viewer-rejected");
    }
    {
      Scene scene(harness, photos, 5, std::nullopt);
      scene.shoot("viewer-missing-image");
    }
  });
  // Last: the window dresses the whole application in the dark theme. From a hand-off file, and
  // without one.
  shootViewerWindow(harness, {"--photo-viewer", writeHandOff(handOff, handOffs).string()}, handOffs, "viewer-window");
  shootViewerWindow(harness, {"--photo-viewer"}, handOffs, "viewer-window-empty");
  return harness.exitCode();
}
