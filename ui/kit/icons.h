#pragma once
// Single-colour SVG icons, drawn in whatever colour the caller asks for. The icons come from a
// resource folder (":/icons" and the like) that the caller names, one "<name>.svg" per icon.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

namespace sorvia::kit {

// Every opaque pixel takes colour, keeping its coverage.
QPixmap tinted(const QPixmap& source, const QColor& colour);

// The icon's picture at size (device-independent pixels, drawn at ratio dpr) in colour; a null
// pixmap when the file is missing or not an SVG.
QPixmap renderIcon(const QString& folder, const QString& name, QSize size, const QColor& colour, double dpr = 1.0);

// The same as a QIcon, for buttons and menu rows; null when the file is missing.
QIcon tintedIcon(const QString& folder, const QString& name, const QColor& colour);

// The colour an icon is drawn in, asked each time it is drawn.
using ColourSource = std::function<QColor()>;

// As above in the colour the source gives when the icon is drawn, so an icon in a theme's
// colour follows a theme change without being set again.
QIcon tintedIcon(const QString& folder, const QString& name, ColourSource colour);

// One icon of a fixed size, drawn at every paint in the colour its source gives then: where a
// label would keep the picture it was given in the colours of its day.
class IconView : public QWidget {
 public:
  IconView(QString folder, QString name, QSize size, ColourSource colour, QWidget* parent = nullptr);
  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString path_;
  QSize size_;
  ColourSource colour_;
};

}  // namespace sorvia::kit
