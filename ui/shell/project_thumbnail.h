#pragma once
// The sidebar's project picture: the image file cropped to cover a square.

#include <QImage>
#include <QString>

namespace sorvia::ui {

// Decodes path so that its shorter side is side pixels, then keeps the centred square. A null
// image when the file is missing or cannot be decoded. Reads the disk: call it on the pool.
QImage decodeCoverSquare(const QString& path, int side);

}  // namespace sorvia::ui
