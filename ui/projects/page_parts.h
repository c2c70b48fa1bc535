#pragma once
// Small pieces the project pages build from: the theme of a widget, labels in a text style,
// bare columns and the danger-coloured message line.

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/theme/theme.h"

namespace sorvia::ui {

const Theme& themeOf(const QWidget* widget);

QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent);

// A column without margins filling box.
QVBoxLayout* columnOf(QWidget* box, int spacing);

// Wrapping plain text in the danger colour, for failures that may quote the user's input.
QLabel* dangerText(const QString& key, QWidget* parent);

}  // namespace sorvia::ui
