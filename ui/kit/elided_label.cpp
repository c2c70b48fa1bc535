#include "ui/kit/elided_label.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace sorvia::kit {

ElidedLabel::ElidedLabel(QString text, QWidget* parent, Qt::TextElideMode mode) : QWidget(parent), text_(std::move(text)), mode_(mode) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

QString ElidedLabel::shownText() const {
  // Line breaks would show as boxes or break the line; the label is one line.
  QString line = text_;
  line.replace(QChar('\n'), QChar(' '));
  return fontMetrics().elidedText(line, mode_, contentsRect().width());
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // Rounded up: at a width below the text's exact advance the text would be cut.
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
  return QSize(textWidth + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(contentsRect(), static_cast<int>(alignment_) | Qt::TextSingleLine, shownText());
}

}  // namespace sorvia::kit
