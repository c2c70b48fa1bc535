#pragma once
// Projects with real previews for the screens' pictures and benches: photos with some structure,
// and previews made from them by the core's own processor.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <filesystem>
#include <string>

#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/util/cancel_token.h"
#include "core/util/files.h"

namespace sorvia::test {

// JPEG photos IMG_1000.jpg onwards of the given size, each coloured differently.
inline void writePhotos(const std::filesystem::path& folder, int count, QSize size) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor::fromHsv((i * 47) % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((i * 47 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    const int scale = size.width() / 100;
    for (int k = 0; k < 40; ++k) {
      painter.setBrush(QColor::fromHsv((k * 31 + i * 13) % 360, 180, 200));
      painter.drawEllipse(QPoint((k * 173) % image.width(), (k * 97) % image.height()), (60 + k * 3) * scale / 20,
                          (40 + k * 2) * scale / 20);
    }
    painter.end();
    const std::filesystem::path file = folder / ("IMG_" + std::to_string(1000 + i) + ".jpg");
    image.save(QString::fromStdString(pathToUtf8(file)), "JPG", 90);
  }
}

// The previews of every photo in the folder, for a project under the root.
inline void makePreviews(const std::filesystem::path& projectsRoot, const std::string& projectId,
                         const std::filesystem::path& photoFolder) {
  const std::string folder = pathToUtf8(photoFolder);
  const auto scanned = PhotoScanner().scan(folder);
  ProjectProcessor(projectsRoot).process(CancelToken(), {}, scanned.photos, projectId, folder);
}

}  // namespace sorvia::test
