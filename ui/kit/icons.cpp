/*
 * Draws an icon by rendering its shape at the device's pixel size and then replacing the colour
 * while the shape's alpha stays. renderIcon, the QIcon engine and IconView all end in renderPath,
 * which has one of two bodies, chosen at compile time by SORVIA_PRERENDERED_ICON_SIZES. Nothing
 * rendered is kept here: the engine and the widget render again and ask their colour source at
 * each draw.
 */
#include "ui/kit/icons.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <utility>

#ifndef SORVIA_PRERENDERED_ICON_SIZES
#include <QSvgRenderer>
#endif

namespace sorvia::kit {

QPixmap tinted(const QPixmap& source, const QColor& colour) {
  if (source.isNull()) return source;
  QPixmap result = source;
  QPainter painter(&result);
  // SourceIn multiplies the fill's alpha by the alpha already there: a half-covered pixel filled
  // with a half-transparent colour ends at a quarter.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(result.rect(), colour);
  return result;
}

namespace {
QString iconPath(const QString& folder, const QString& name) { return folder + "/" + name + ".svg"; }

#ifdef SORVIA_PRERENDERED_ICON_SIZES
// A Qt without its SVG module (the Windows build's) gets each icon as PNG files rendered on the
// build host, "<name>.svg/<size>.png": the smallest one that covers the size asked for, scaled.
QPixmap renderPath(const QString& path, QSize size, const QColor& colour, double dpr) {
  if (!QFile::exists(path) || size.isEmpty()) return {};
  const QSize device = size * dpr;
  int chosen = 0;
  // The sizes must be listed in ascending order, as the first that covers the longer side wins.
  // With 16, 32 and 64, a 20 pixel icon at ratio 1.5 needs 30 and takes 32; a need of 100 falls
  // through to 64 and is scaled up.
  for (const int side : {SORVIA_PRERENDERED_ICON_SIZES}) {
    chosen = side;
    if (side >= std::max(device.width(), device.height())) break;
  }
  QImage image(path + QStringLiteral("/%1.png").arg(chosen));
  if (image.isNull()) return {};
  if (image.size() != device) image = image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  // Set after scaling, so the device pixels count as the logical size that was asked for.
  pixmap.setDevicePixelRatio(dpr);
  return tinted(pixmap, colour);
}
#else
QPixmap renderPath(const QString& path, QSize size, const QColor& colour, double dpr) {
  if (!QFile::exists(path)) return {};
  QSvgRenderer renderer(path);
  if (!renderer.isValid() || size.isEmpty()) return {};
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap's content is undefined; pixels the SVG leaves alone must have zero alpha, or
  // tinting would colour them too.
  pixmap.fill(Qt::transparent);
  {
    // The scope ends this painter before tinted() copies the pixmap and paints on the copy.
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  return tinted(pixmap, colour);
}
#endif

// A disabled control's icon fades as its text does, so the control looks as dead as it is.
constexpr double kDisabledOpacity = 0.38;

// Scales the colour's own alpha, so an opaque colour drops to 0.38 and a half-transparent one to
// 0.19. Other modes keep the colour as it is.
QColor inMode(QColor colour, QIcon::Mode mode) {
  if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * kDisabledOpacity);
  return colour;
}

// Renders at the size and ratio each paint asks for, so icons stay sharp on every screen.
class TintedEngine : public QIconEngine {
 public:
  TintedEngine(QString path, ColourSource colour) : path_(std::move(path)), colour_(std::move(colour)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, renderPath(path_, rect.size(), inMode(colour_(), mode), dpr));
  }
  // No paint device is known here, so the picture is made at ratio 1, with size taken as pixels.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    return renderPath(path_, size, inMode(colour_(), mode), 1.0);
  }
  QIconEngine* clone() const override { return new TintedEngine(path_, colour_); }

 private:
  QString path_;
  ColourSource colour_;
};
}  // namespace

QPixmap renderIcon(const QString& folder, const QString& name, QSize size, const QColor& colour, double dpr) {
  return renderPath(iconPath(folder, name), size, colour, dpr);
}

QIcon tintedIcon(const QString& folder, const QString& name, const QColor& colour) {
  return tintedIcon(folder, name, [colour] { return colour; });
}

// The file is looked for once, when the icon is made. The source is called without a check, so it
// must not be empty, and what it refers to must outlive the icon and its copies.
QIcon tintedIcon(const QString& folder, const QString& name, ColourSource colour) {
  const QString path = iconPath(folder, name);
  if (!QFile::exists(path)) return {};
  // QIcon takes ownership of the engine.
  return QIcon(new TintedEngine(path, std::move(colour)));
}

IconView::IconView(QString folder, QString name, QSize size, ColourSource colour, QWidget* parent)
    : QWidget(parent), path_(iconPath(folder, name)), size_(size), colour_(std::move(colour)) {
  setFixedSize(size);
}

// A file that cannot be rendered gives a null pixmap, and the widget stays blank at its fixed
// size.
void IconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(QPoint(0, 0), renderPath(path_, size_, colour_(), devicePixelRatioF()));
}

}  // namespace sorvia::kit
