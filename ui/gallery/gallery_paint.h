#pragma once
// Drawing shared by the gallery and the pages panel: the folder icon of a page, the photo
// placeholder, the marks of a photo and the drag images of photos and of a page. Every image
// comes from the editor's image cache, decoded on the pool at the width it is shown at.

#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include "ui/kit/image_cache.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

class FinishEditorController;

// The editor's pictures, one cache per editor (a child of its controller), shared by every
// part that shows thumbnails.
kit::ImageCache& editorImageCache(FinishEditorController& editor);
// Puts that cache in place with another decoder before any part asks for it, so tests and
// benches can count the decodes the screens ask for; an existing cache is kept.
kit::ImageCache& installEditorImageCache(FinishEditorController& editor, kit::ImageCache::Decoder decoder);

// An icon of the bundled set in a colour, drawn once per size and colour: tiles paint the same
// few icons over and over.
QPixmap editorIcon(const QString& name, QSize size, const QColor& colour, double dpr);

inline constexpr QRgb kMarkAmber = 0xFFFACC15;

// A page as a folder of width a (height 0.8 a): closed when it has no photos, else open with
// a card per photo, up to three. Null images draw as placeholders.
void paintFolderIcon(QPainter& painter, QPointF topLeft, double width, const std::vector<QImage>& photos,
                     const Theme& theme);
// A light tint of the primary colour with an image outline in the middle.
void paintPlaceholder(QPainter& painter, const QRectF& rect, const Theme& theme, double radius = 3);
// A rounded star (highlight) or a sparkle (creation) in amber, with a shadow when on a photo.
void paintMark(QPainter& painter, const QRectF& rect, bool highlight, bool shadow);

// The drag image of photos: the first photo's card, a second behind it, and the count when
// more than one photo moves. Drawn with its top left at the pointer plus ghostOffset.
QPixmap photoGhost(const std::vector<QImage>& firstTwo, int count, const Theme& theme);
inline constexpr QPoint kPhotoGhostOffset{14, 14};
// The drag image of a page: a pill with a folder icon and the title.
QPixmap pageGhost(const QString& title, const Theme& theme);
inline constexpr QPoint kPageGhostOffset{12, 12};

}  // namespace sorvia::ui
