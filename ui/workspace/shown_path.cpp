/*
 * Copies the path and swaps each "/" for "\" unless the style is posix; UTF-8 text becomes a
 * QString first.
 */
#include "ui/workspace/shown_path.h"

namespace sorvia::ui {

QString shownPath(const QString& path, PathStyle style) {
  if (style == PathStyle::posix) return path;
  QString shown = path;
  shown.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return shown;
}

QString shownPath(const std::string& utf8, PathStyle style) { return shownPath(QString::fromStdString(utf8), style); }

}  // namespace sorvia::ui
