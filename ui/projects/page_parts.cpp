/*
 * Builds the small widgets and layouts the project pages share, each styled from the theme or by a
 * style sheet property.
 */
#include "ui/projects/page_parts.h"

#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

// The brightness is read from the widget's own palette, so the result follows a palette change
// when asked again.
const Theme& themeOf(const QWidget* widget) { return buildTheme(brightnessOf(widget->palette())); }

QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(style.font());
  return label;
}

QVBoxLayout* columnOf(QWidget* box, int spacing) {
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QLabel* dangerText(const QString& key, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  // Without this, QLabel would guess the format and could render quoted tags as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setProperty(kVariantProperty, QStringLiteral("danger"));
  return label;
}

}  // namespace sorvia::ui
