#pragma once
// Colours of the theme that the blocks and panels give their texts and icons, kept through a
// theme change, which rebuilds no widget: texts take theirs from the style sheet, icons read
// theirs at every paint. Nothing holds a colour of the theme it was built in.

#include <QColor>
#include <QString>

#include "ui/theme/theme.h"

class QLabel;
class QWidget;

namespace sorvia::ui {

enum class Tone { primary, warning, danger, success, muted, outline };

QColor toneColour(const Theme& theme, Tone tone);
// The colour at an opacity, for tinted surfaces.
QColor faint(QColor colour, double opacity);

// Plain text in a style; a style with its own colour (small body text) keeps it as a tone.
QLabel* toneText(const QString& text, const TextStyle& style, QWidget* parent, bool wrap = true);
// Text of the widget in the tone.
void setTextTone(QWidget* widget, Tone tone);
// The named icon at size in the tone.
QWidget* toneIcon(QWidget* parent, const QString& name, int size, Tone tone);

}  // namespace sorvia::ui
