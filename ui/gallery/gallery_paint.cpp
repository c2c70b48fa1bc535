/*
 * Paints folder icons, photo placeholders, photo marks and drag ghosts, and hands out the editor's
 * image cache. A folder is built from photo cards, a card without an image falls back to the
 * placeholder, and the placeholder and marks take their glyphs from editorIcon. Icons and whole
 * folders are kept in QPixmapCache under keys listing what shapes the picture, so a new input to
 * the drawing must also enter the key. Functions that receive a painter leave its state as they
 * found it. QPixmapCache ties the drawing to the application's main thread.
 */
#include "ui/gallery/gallery_paint.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QPainterPath>
#include <QPixmapCache>

#include "assets/assets.h"
#include "ui/editor/editor_controller.h"
#include "ui/kit/icons.h"

namespace sorvia::ui {
namespace {

// The object name under which the cache is stored on the controller and found again.
constexpr char kCacheName[] = "editor-image-cache";
// Enough for a few screens of grid thumbnails at 400 px and the previews around them.
constexpr std::int64_t kCacheBudget = 192ll * 1024 * 1024;

// Fills the rect without distorting the image: it is scaled until both sides are covered, centred,
// and the overflow is clipped. A 400x300 image in a 100x100 rect becomes about 133x100 and loses
// some 17 px at the left and at the right.
void paintCover(QPainter& p, const QRectF& rect, const QImage& image, double radius, const Theme& theme) {
  if (image.isNull()) {
    paintPlaceholder(p, rect, theme, radius);
    return;
  }
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(rect, radius, radius);
  p.setClipPath(clip);
  const QSizeF cover = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
  QRectF target(QPointF(0, 0), cover);
  target.moveCenter(rect.center());
  p.drawImage(target, image);
  p.restore();
}

// A photo card: a white frame 2 px wide around the image, with a soft shadow under it.
void paintCard(QPainter& p, const QRectF& rect, const QImage& image, const Theme& theme) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  // Grown by half a pixel and moved down 1.5, the shadow reaches 2 px below the card and half a
  // pixel out at the sides; the white frame then covers the rest.
  p.drawRoundedRect(rect.translated(0, 1.5).adjusted(-0.5, -0.5, 0.5, 0.5), 3, 3);
  p.setBrush(Qt::white);
  p.drawRoundedRect(rect, 3, 3);
  p.restore();
  paintCover(p, rect.adjusted(2, 2, -2, -2), image, 2, theme);
}

}  // namespace

QPixmap editorIcon(const QString& name, QSize size, const QColor& colour, double dpr) {
  // The colour goes in with its alpha and the ratio is part of the key, so a translucent shadow
  // glyph and its opaque twin, or two screens of different density, do not share a pixmap.
  const QString key = QStringLiteral("editor-icon:%1:%2x%3:%4:%5")
                          .arg(name)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(colour.rgba(), 0, 16)
                          .arg(dpr);
  QPixmap out;
  if (QPixmapCache::find(key, &out)) return out;
  out = kit::renderIcon(assets::kIconFolder, name, size, colour, dpr);
  // An icon that failed to render is not stored, so the next call tries again.
  if (!out.isNull()) QPixmapCache::insert(key, out);
  return out;
}

kit::ImageCache& installEditorImageCache(FinishEditorController& editor, kit::ImageCache::Decoder decoder) {
  if (auto* found = editor.findChild<kit::ImageCache*>(kCacheName, Qt::FindDirectChildrenOnly)) return *found;
  // The controller is the parent and deletes the cache, so the returned reference must not outlive
  // the controller.
  auto* cache = new kit::ImageCache(kCacheBudget, std::move(decoder), &editor);
  cache->setObjectName(kCacheName);
  return *cache;
}

kit::ImageCache& editorImageCache(FinishEditorController& editor) {
  // The standard decoder takes effect only when no cache exists yet; one installed earlier keeps
  // its own.
  return installEditorImageCache(editor, kit::decodeAtWidth);
}

void paintPlaceholder(QPainter& p, const QRectF& rect, const Theme& theme, double radius) {
  QColor tint = QColor::fromRgb(theme.scheme.primary);
  tint.setAlphaF(0.08);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(rect, radius, radius);
  // The glyph takes 30% of the shorter side, held between 12 and 40 px: a 100x75 rect gives 22, a
  // 30 px square gives 12 rather than 9.
  const int edge = static_cast<int>(std::clamp(std::min(rect.width(), rect.height()) * 0.3, 12.0, 40.0));
  const QPixmap icon = editorIcon(QStringLiteral("image_outlined"), QSize(edge, edge), QColor::fromRgb(theme.scheme.primary),
                                  p.device()->devicePixelRatioF());
  if (!icon.isNull()) {
    QRectF at(QPointF(0, 0), QSizeF(edge, edge));
    at.moveCenter(rect.center());
    p.drawPixmap(at.toRect(), icon);
  }
  p.restore();
}

void paintMark(QPainter& p, const QRectF& rect, bool highlight, bool shadow) {
  const QString name = highlight ? QStringLiteral("star") : QStringLiteral("auto_awesome");
  const QSize size = rect.size().toSize();
  const double dpr = p.device()->devicePixelRatioF();
  if (shadow) {
    const QPixmap dark = editorIcon(name, size, QColor(0, 0, 0, 178), dpr);
    if (!dark.isNull()) {
      p.save();
      p.setOpacity(0.7);
      // Four faded copies, all shifted downwards, overlap into a soft edge; the amber mark is
      // drawn afterwards and covers their middle.
      for (const QPointF off : {QPointF(0, 1), QPointF(1, 1), QPointF(-1, 1), QPointF(0, 2)}) {
        p.drawPixmap(rect.translated(off).toRect(), dark);
      }
      p.restore();
    }
  }
  const QPixmap mark = editorIcon(name, size, QColor::fromRgba(kMarkAmber), dpr);
  if (!mark.isNull()) p.drawPixmap(rect.toRect(), mark);
}

namespace {

// Draws back, cards and front in that order, so the front hides the lower part of the cards.
// Points are given as fractions of the width a and the height 0.8 a: with a = 100, at(0.5, 1) lies
// 50 to the right of o and 80 below it.
void drawFolderIcon(QPainter& p, QPointF o, double a, const std::vector<QImage>& photos, const Theme& theme) {
  const double b = 0.8 * a;
  const auto at = [&](double x, double y) { return QPointF(o.x() + x * a, o.y() + y * b); };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QPainterPath back;
  back.moveTo(at(0.04, 0.14));
  back.quadTo(at(0.04, 0), at(0.18, 0));
  back.lineTo(at(0.36, 0));
  back.quadTo(at(0.42, 0), at(0.46, 0.1));
  back.lineTo(at(0.5, 0.18));
  back.lineTo(at(0.86, 0.18));
  back.quadTo(at(0.96, 0.18), at(0.96, 0.3));
  back.lineTo(at(0.96, 0.9));
  back.quadTo(at(0.96, 1), at(0.86, 1));
  back.lineTo(at(0.14, 1));
  back.quadTo(at(0.04, 1), at(0.04, 0.9));
  back.closeSubpath();
  p.setBrush(QColor(0xE0, 0xA1, 0x1B));
  p.drawPath(back);

  const std::size_t cards = std::min<std::size_t>(photos.size(), 3);
  // Lowest first: the third (left, turned back), the second (right, turned), the first on top.
  struct Pose {
    double shift;
    double turn;
  };
  const Pose poses[3] = {{0, 0}, {0.13, 0.13}, {-0.13, -0.15}};
  // Testing before decrementing lets an unsigned counter run down to 0: three cards give 2, 1, 0,
  // and no cards skip the loop.
  for (std::size_t k = cards; k-- > 0;) {
    // With a = 100 and before turning, the first card spans x 23 to 77, the second 36 to 90 and
    // the third 10 to 64.
    const QRectF card(o.x() + (0.23 + poses[k].shift) * a, o.y() + 0.02 * b, 0.54 * a, 0.56 * b);
    p.save();
    // The origin moves to the card's centre so that it turns about its middle; the turns are in
    // radians, 0.13 being about 7.4 degrees.
    p.translate(card.center());
    p.rotate(poses[k].turn * 180.0 / M_PI);
    paintCard(p, QRectF(-card.width() / 2, -card.height() / 2, card.width(), card.height()), photos[k], theme);
    p.restore();
  }

  // An open folder's front starts lower, at 0.4 of the height instead of 0.3, which leaves more of
  // the cards in view.
  const double frontTop = cards == 0 ? 0.3 : 0.4;
  const QRectF front(at(0.04, frontTop), at(0.96, 1));
  QLinearGradient fill(front.topLeft(), front.bottomLeft());
  fill.setColorAt(0, QColor(0xFF, 0xE0, 0x82));
  fill.setColorAt(1, QColor(0xF5, 0xB7, 0x2A));
  p.setBrush(fill);
  p.drawRoundedRect(front, 0.06 * a, 0.06 * a);
  p.restore();
}

}  // namespace

void paintFolderIcon(QPainter& p, QPointF o, double a, const std::vector<QImage>& photos, const Theme& theme) {
  const std::size_t cards = std::min<std::size_t>(photos.size(), 3);
  const QTransform& transform = p.transform();
  // The stored picture is laid down pixel for pixel, which fits a painter that at most translates.
  // One that scales, rotates or fades draws the shapes directly, as does a width that is not
  // positive.
  if (transform.type() > QTransform::TxTranslate || p.opacity() < 1.0 || a <= 0) {
    drawFolderIcon(p, o, a, photos, theme);
    return;
  }
  // Its paths and gradient are filled span by span (Qt hands tall fills to its threads, and the
  // hand-offs cost more than the fills), so a grid of folders is drawn from pictures made once
  // per size, place within a pixel, theme and first photos.
  const double dpr = p.device()->devicePixelRatioF();
  const QPointF device = transform.map(o) * dpr;
  // Rounding down, also for negative positions, keeps the phase from 0 up to but not including 1:
  // a device x of 15.45 splits into 15 and 0.45, and -0.25 into -1 and 0.75. The key rounds the
  // phase to eighths, so 0.45 is filed under 4, and places that share a picture differ by at most
  // an eighth of a pixel.
  const QPointF base(std::floor(device.x()), std::floor(device.y()));
  const QPointF phase = device - base;
  // Room for the cards turned over the folder's edges.
  const int margin = static_cast<int>(std::ceil(0.12 * a * dpr));
  QString key = QStringLiteral("editor-folder:%1:%2:%3:%4:%5:%6")
                    .arg(a)
                    .arg(dpr)
                    .arg(std::round(phase.x() * 8))
                    .arg(std::round(phase.y() * 8))
                    .arg(theme.scheme.primary, 0, 16)
                    .arg(cards);
  for (std::size_t k = 0; k < cards; ++k) {
    // The image's cacheKey changes with its content, and 0 stands for a missing one, so a folder
    // drawn with a placeholder is drawn anew once the thumbnail is there.
    key += QLatin1Char(':') + QString::number(photos[k].isNull() ? 0 : photos[k].cacheKey());
  }
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    // The extra pixel takes up the phase. With a = 100 at ratio 1 the margin is 12 and the picture
    // is 125x105.
    const QSize size(static_cast<int>(std::ceil(a * dpr)) + 2 * margin + 1,
                     static_cast<int>(std::ceil(0.8 * a * dpr)) + 2 * margin + 1);
    picture = QPixmap(size);
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(dpr);
    {
      // The inner scope ends this painter before the pixmap is stored and drawn.
      QPainter painter(&picture);
      drawFolderIcon(painter, (QPointF(margin, margin) + phase) / dpr, a, photos, theme);
    }
    QPixmapCache::insert(key, picture);
  }
  p.save();
  // The base already contains the painter's translation, so the transform is dropped to avoid
  // applying it twice.
  p.resetTransform();
  p.drawPixmap((base - QPointF(margin, margin)) / dpr, picture);
  p.restore();
}

QPixmap photoGhost(const std::vector<QImage>& firstTwo, int count, const Theme& theme) {
  const QSizeF card(104, 78);
  const double extra = 8;
  QFont font = theme.text.labelMedium.font();
  const QFontMetricsF metrics(font);
  const QString label = QString::number(count);
  const QSizeF badge(metrics.horizontalAdvance(label) + 14, metrics.height() + 4);
  // Room for the badge 8 px beyond the first card's top right corner, and for the shadows.
  const double left = 4;
  const double top = badge.height() / 2 + 8;
  const QSize size(static_cast<int>(left + card.width() + extra + badge.width() / 2 + 8 + 4),
                   static_cast<int>(top + card.height() + extra + 6));
  QPixmap out(size);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF first(QPointF(left, top), card);
  // Drawn first so that it lies under the first card; a missing image yields a placeholder card.
  if (count > 1) paintCard(p, first.translated(extra, extra), firstTwo.size() > 1 ? firstTwo[1] : QImage(), theme);
  paintCard(p, first, firstTwo.empty() ? QImage() : firstTwo[0], theme);
  if (count > 1) {
    QRectF pill(QPointF(0, 0), badge);
    pill.moveTopRight(QPointF(first.right() + 8, first.top() - 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(theme.scheme.primary));
    p.drawRoundedRect(pill, 10, 10);
    p.setPen(QColor::fromRgb(theme.scheme.onPrimary));
    p.setFont(font);
    p.drawText(pill, Qt::AlignCenter, label);
  }
  return out;
}

QPixmap pageGhost(const QString& title, const Theme& theme) {
  QFont font = theme.text.labelLarge.font();
  const QFontMetricsF metrics(font);
  const double icon = 16;
  // The pill is at most 260 px wide, which leaves 212 for the text after the sides, the icon and
  // the gap; a longer title is elided below.
  const double textWidth = std::min(metrics.horizontalAdvance(title), 260.0 - 24 - icon - 8);
  // The 4 px at the right and bottom are room for the shadow and are taken off again for the pill.
  const QSize size(static_cast<int>(std::ceil(24 + icon + 8 + textWidth)) + 4,
                   static_cast<int>(std::ceil(std::max(icon, metrics.height()) + 16)) + 4);
  QPixmap out(size);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF pill = QRectF(out.rect()).adjusted(0, 0, -4, -4);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawRoundedRect(pill.translated(1, 2), 8, 8);
  p.setBrush(QColor::fromRgb(theme.scheme.primary));
  p.drawRoundedRect(pill, 8, 8);
  const QColor on = QColor::fromRgb(theme.scheme.onPrimary);
  const QPixmap folder = editorIcon(QStringLiteral("folder"), QSize(16, 16), on, 1.0);
  const double y = pill.center().y();
  if (!folder.isNull()) p.drawPixmap(QPointF(12, y - icon / 2), folder);
  p.setPen(on);
  p.setFont(font);
  const QRectF text(12 + icon + 8, pill.top(), textWidth, pill.height());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(title, Qt::ElideRight, textWidth));
  return out;
}

}  // namespace sorvia::ui
