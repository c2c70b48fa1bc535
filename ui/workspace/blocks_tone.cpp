#include "ui/workspace/blocks_tone.h"

#include <QLabel>
#include <QPalette>
#include <QVariant>

#include "assets/assets.h"
#include "ui/kit/icons.h"
#include "ui/projects/page_parts.h"

namespace sorvia::ui {

namespace {

constexpr const char* kTextTone = "sorviaTextTone";
constexpr const char* kIconTone = "sorviaIconTone";
constexpr const char* kIconName = "sorviaIconName";

void applyText(QWidget* widget, const Theme& theme) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, toneColour(theme, static_cast<Tone>(widget->property(kTextTone).toInt())));
  widget->setPalette(palette);
}

void applyIcon(QLabel* label, const Theme& theme) {
  const QColor colour = toneColour(theme, static_cast<Tone>(label->property(kIconTone).toInt()));
  label->setPixmap(kit::renderIcon(assets::kIconFolder, label->property(kIconName).toString(), label->size(), colour,
                                   label->devicePixelRatioF()));
}

}  // namespace

QColor toneColour(const Theme& theme, Tone tone) {
  switch (tone) {
    case Tone::primary:
      return QColor(theme.scheme.primary);
    case Tone::warning:
      return QColor(theme.status.warning);
    case Tone::danger:
      return QColor(theme.status.danger);
    case Tone::success:
      return QColor(theme.status.success);
    case Tone::muted:
      return QColor(theme.scheme.onSurfaceVariant);
    case Tone::outline:
      return QColor(theme.scheme.outline);
  }
  return QColor(theme.scheme.onSurface);
}

QLabel* toneText(const QString& text, const TextStyle& style, QWidget* parent, bool wrap) {
  QLabel* label = styledLabel(text, style, parent);
  label->setTextFormat(Qt::PlainText);  // the blocks show file names and server texts too
  label->setWordWrap(wrap);
  if (style.color) setTextTone(label, Tone::muted);
  return label;
}

QColor faint(QColor colour, double opacity) {
  colour.setAlphaF(opacity);
  return colour;
}

void setTextTone(QWidget* widget, Tone tone) {
  widget->setProperty(kTextTone, static_cast<int>(tone));
  // Inside a button a label would take the button's text colour.
  widget->setForegroundRole(QPalette::WindowText);
  applyText(widget, themeOf(widget));
}

QLabel* toneIcon(QWidget* parent, const QString& name, int size, Tone tone) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  label->setProperty(kIconTone, static_cast<int>(tone));
  label->setProperty(kIconName, name);
  applyIcon(label, themeOf(parent));
  return label;
}

void retone(QWidget* root) {
  const Theme& theme = themeOf(root);
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (widget->property(kTextTone).isValid()) applyText(widget, theme);
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->property(kIconTone).isValid()) applyIcon(label, theme);
  }
}

}  // namespace sorvia::ui
