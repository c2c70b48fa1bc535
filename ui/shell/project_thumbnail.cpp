#include "ui/shell/project_thumbnail.h"

#include <algorithm>

#include <QImageReader>

namespace sorvia::ui {

QImage decodeCoverSquare(const QString& path, int side) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid()) {
    // Decoding at the reduced size saves memory for large photos; covering a square does not
    // depend on the orientation applied afterwards.
    size.scale(side, side, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(size);
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (std::min(image.width(), image.height()) != side) {
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  const int left = (image.width() - side) / 2;
  const int top = (image.height() - side) / 2;
  return image.copy(left, top, side, side);
}

}  // namespace sorvia::ui
