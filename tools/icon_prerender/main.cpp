// icon_prerender <output folder> <sizes, comma-separated> <svg file>...
// Writes <output folder>/<file name>/<size>.png for every file and size, each drawn over the
// whole square as the SVG renderer of the screens draws it.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() < 4) {
    std::fprintf(stderr, "usage: icon_prerender <output folder> <sizes> <svg file>...\n");
    return 2;
  }
  const QDir output(arguments[1]);
  const QStringList sizes = arguments[2].split(u',');
  for (const QString& path : arguments.mid(3)) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
      std::fprintf(stderr, "icon_prerender: %s is not a valid SVG file\n", qPrintable(path));
      return 1;
    }
    const QString folder = QFileInfo(path).fileName();
    output.mkpath(folder);
    for (const QString& size : sizes) {
      const int side = size.toInt();
      QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, side, side));
      }
      if (!image.save(output.filePath(QStringLiteral("%1/%2.png").arg(folder, size)))) {
        std::fprintf(stderr, "icon_prerender: cannot write into %s\n", qPrintable(output.path()));
        return 1;
      }
    }
  }
  return 0;
}
