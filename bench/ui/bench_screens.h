#pragma once
// What the benches of the editor's screens share: the application's look as the program sets
// it, painting what is pending, and thumbnail files for many photos.

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <QStyleFactory>

#include "assets/assets.h"
#include "ui/kit/animation.h"
#include "ui/theme/app_font.h"

namespace sorvia::bench {

// After the QApplication: the style, icons and font of the program, no animations.
inline void setUpScreens() {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  ui::installApplicationFont();
  kit::setAnimationScale(0);
}

// Paints what is pending now: the regions marked dirty, as the window system would.
inline void paintNow() { QCoreApplication::processEvents(); }

// A few distinct JPEG pictures at the processor's thumbnail width, hard-linked under one name
// per photo, so every photo is a picture of its own to the image cache (decoded and held once
// per path) without writing thousands of files.

// Photo id -> thumbnail path, for every id, in folder.
inline std::unordered_map<std::string, std::string> makeThumbnails(const std::filesystem::path& folder,
                                                                   const std::vector<std::string>& ids,
                                                                   int distinct = 24) {
  std::filesystem::create_directories(folder);
  std::vector<std::filesystem::path> sources;
  for (int k = 0; k < distinct; ++k) {
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 400, 300);
    fill.setColorAt(0, QColor::fromHsv((k * 37) % 360, 160, 220));
    fill.setColorAt(1, QColor::fromHsv((k * 37 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), fill);
    painter.setBrush(QColor::fromHsv((k * 71) % 360, 90, 250));
    painter.drawEllipse(QPoint(80 + k * 11, 150), 60, 90);
    painter.end();
    sources.push_back(folder / ("source-" + std::to_string(k) + ".jpg"));
    image.save(QString::fromStdString(sources.back().string()), "JPEG", 85);
  }
  std::unordered_map<std::string, std::string> out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::filesystem::path path = folder / (ids[i] + ".jpg");
    std::filesystem::create_hard_link(sources[i % sources.size()], path);
    out.emplace(ids[i], path.string());
  }
  return out;
}

}  // namespace sorvia::bench
