// Photo viewer bench: real 1600 px JPEG previews, offscreen. Pages through them with Right and
// prints the time from the key press until the next photo's full-size picture is decoded and
// painted, with the neighbours loaded ahead (the viewer waits on each photo until its
// neighbours are in) and without; then the process's peak memory (VmHWM) after paging through
// every preview with the viewer's own image cache. Medians and 90th percentiles.
//
//   bench_viewer [previews] [mode]
//
// Defaults: 500 previews, mode "both" ("precache" or "direct" runs one alone, so that the peak
// memory belongs to that mode). Run with QT_QPA_PLATFORM=offscreen.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>

#include "assets/assets.h"
#include "ui/kit/animation.h"
#include "ui/kit/image_cache.h"
#include "ui/theme/app_font.h"
#include "ui/viewer/viewer_overlay.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using Steady = std::chrono::steady_clock;

constexpr int kPreviewWidth = 1600;
constexpr int kPreviewHeight = 1067;
constexpr int kDistinctPictures = 16;

double msSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double percentile(std::vector<double> values, double at) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(at * static_cast<double>(values.size())))];
}

// The line "VmHWM:" of /proc/self/status, in MiB; 0 where there is none.
double peakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// A photograph-like picture: soft gradients and shapes under fine grain, so the JPEG carries
// about as much detail as a real preview.
QImage makePicture(int seed) {
  QImage image(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, kPreviewWidth, kPreviewHeight);
  sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
  sky.setColorAt(1, QColor::fromHsv((seed * 37 + 140) % 360, 200, 60));
  painter.fillRect(image.rect(), sky);
  std::mt19937 random(static_cast<unsigned>(seed));
  std::uniform_int_distribution<int> x(0, kPreviewWidth), y(0, kPreviewHeight), r(20, 300), hue(0, 359);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int n = 0; n < 60; ++n) {
    painter.setBrush(QColor::fromHsv(hue(random), 150, 200, 140));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(x(random), y(random)), r(random), r(random));
  }
  painter.end();
  std::uniform_int_distribution<int> grain(-12, 12);
  for (int row = 0; row < image.height(); ++row) {
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int column = 0; column < image.width(); ++column) {
      const int g = grain(random);
      const QRgb p = pixels[column];
      pixels[column] = qRgb(std::clamp(qRed(p) + g, 0, 255), std::clamp(qGreen(p) + g, 0, 255),
                            std::clamp(qBlue(p) + g, 0, 255));
    }
  }
  return image;
}

// previews JPEG files at quality 85: a few distinct pictures, each file its own copy, so every
// photo is its own file to read and decode.
std::vector<ViewerPhoto> makePreviews(const QString& folder, int previews, qint64& bytes) {
  std::vector<QString> distinct;
  for (int n = 0; n < kDistinctPictures; ++n) {
    distinct.push_back(folder + QStringLiteral("/picture-%1.jpg").arg(n));
    makePicture(n).save(distinct.back(), "JPEG", 85);
  }
  std::vector<ViewerPhoto> photos;
  bytes = 0;
  for (int n = 0; n < previews; ++n) {
    const QString file = folder + QStringLiteral("/IMG_%1.jpg").arg(n, 4, 10, QChar('0'));
    QFile::copy(distinct[static_cast<std::size_t>(n % kDistinctPictures)], file);
    bytes += QFileInfo(file).size();
    ViewerPhoto photo;
    photo.id = "p" + std::to_string(n);
    photo.name = QFileInfo(file).fileName().toStdString();
    photo.preview = file.toStdString();
    photos.push_back(std::move(photo));
  }
  return photos;
}

struct Timings {
  std::vector<double> steps;
  double peak = 0;
};

// Pages from the first photo to the last with Right. With precache, each step waits first
// until the next photo is in the cache, as it is for a photographer who looks at each photo.
Timings page(const std::vector<ViewerPhoto>& photos, bool precache, kit::ImageCache* cache) {
  QWidget window;
  window.resize(kPreviewWidth, 1000);
  PhotoViewerOverlay::Options options;
  options.cache = cache;
  options.pictureWidth = kPreviewWidth;
  options.precache = precache;
  auto* viewer = new PhotoViewerOverlay(photos, 0, std::nullopt, false, options, &window);
  viewer->setGeometry(window.rect());
  window.show();
  kit::ImageCache& used = cache ? *cache : viewerImageCache();
  auto* picture = viewer->findChild<ViewerPicture*>();
  const auto settle = [](auto done) {
    while (!done()) {
      QCoreApplication::processEvents();
      if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  settle([&] { return !picture->image().isNull(); });

  Timings timings;
  for (std::size_t next = 1; next < photos.size(); ++next) {
    const QString nextPath = QString::fromStdString(*photos[next].preview);
    if (precache) settle([&] { return used.contains(nextPath, kPreviewWidth); });
    const qint64 before = picture->image().cacheKey();
    const auto start = Steady::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer, &press);
    settle([&] { return picture->image().cacheKey() != before; });
    picture->repaint();
    timings.steps.push_back(msSince(start));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer, &release);
  }
  timings.peak = peakMiB();
  return timings;
}

void report(const char* label, const Timings& timings, double target) {
  std::printf("%-28s median %7.2f ms  p90 %7.2f ms  max %7.2f ms  (target under %.0f ms, %zu steps)  VmHWM %.0f MiB\n",
              label, percentile(timings.steps, 0.5), percentile(timings.steps, 0.9),
              percentile(timings.steps, 1.0), target, timings.steps.size(), timings.peak);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int previews = argc > 1 ? std::max(2, std::atoi(argv[1])) : 500;
  const std::string mode = argc > 2 ? argv[2] : "both";
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);

  QTemporaryDir folder;
  qint64 bytes = 0;
  const std::vector<ViewerPhoto> photos = makePreviews(folder.path(), previews, bytes);
  std::printf("%d previews of %dx%d px, %.0f KiB each on average; VmHWM before the viewer %.0f MiB\n", previews,
              kPreviewWidth, kPreviewHeight, static_cast<double>(bytes) / previews / 1024.0, peakMiB());

  if (mode == "both" || mode == "direct") {
    // A cache of its own, so that the run with precache starts from an empty one.
    kit::ImageCache cache(256ll * 1024 * 1024);
    report("next photo, no precache", page(photos, false, &cache), 150);
  }
  if (mode == "both" || mode == "precache") {
    report("next photo, precached", page(photos, true, nullptr), 50);
    std::printf("viewer cache holds %.0f MiB of its %.0f MiB budget\n",
                static_cast<double>(viewerImageCache().usedBytes()) / (1024.0 * 1024.0),
                static_cast<double>(viewerImageCache().budgetBytes()) / (1024.0 * 1024.0));
  }
  return 0;
}
