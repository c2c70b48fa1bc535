#include "ui/workspace/blocks_tone.h"

#include <QLabel>
#include <QPalette>
#include <QVariant>

#include "assets/assets.h"
#include "ui/kit/icons.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

namespace {

QString toneName(Tone tone) {
  switch (tone) {
    case Tone::primary:
      return QStringLiteral("primary");
    case Tone::warning:
      return QStringLiteral("warning");
    case Tone::danger:
      return QStringLiteral("danger");
    case Tone::success:
      return QStringLiteral("success");
    case Tone::muted:
      return QStringLiteral("muted");
    case Tone::outline:
      return QStringLiteral("outline");
  }
  return {};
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
  // Inside a button a label would take the button's text colour.
  widget->setForegroundRole(QPalette::WindowText);
  // The sheet colours it, in whatever theme is shown when it is polished.
  setTone(widget, toneName(tone));
}

QWidget* toneIcon(QWidget* parent, const QString& name, int size, Tone tone) {
  // Drawn in the tone of the theme shown at each paint.
  return new kit::IconView(assets::kIconFolder, name, QSize(size, size),
                           liveColour([tone](const Theme& theme) { return toneColour(theme, tone).rgba(); }), parent);
}

}  // namespace sorvia::ui
