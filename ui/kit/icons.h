#pragma once
// Single-colour SVG icons, drawn in whatever colour the caller asks for. The icons come from a
// resource folder (":/icons" and the like) that the caller names, one "<name>.svg" per icon.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace sorvia::kit {

// Every opaque pixel takes colour, keeping its coverage.
QPixmap tinted(const QPixmap& source, const QColor& colour);

// The icon's picture at size (device-independent pixels, drawn at ratio dpr) in colour; a null
// pixmap when the file is missing or not an SVG.
QPixmap renderIcon(const QString& folder, const QString& name, QSize size, const QColor& colour, double dpr = 1.0);

// The same as a QIcon, for buttons and menu rows; null when the file is missing.
QIcon tintedIcon(const QString& folder, const QString& name, const QColor& colour);

}  // namespace sorvia::kit
