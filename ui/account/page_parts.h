#pragma once
// Small helpers of the account area's widgets.

#include <QString>
#include <QWidget>

#include "ui/kit/icons.h"

class QPushButton;

namespace sorvia::ui {


// Takes every child widget out of holder's layout and deletes it later: a child may be the
// button whose click led here. The children lose their keys at once, so lookups find only what
// replaces them.
void discardChildren(QWidget* holder);

// A widget whose layout is a column without margins, for parts built again on each change.
QWidget* partHolder(QWidget* parent, int spacing = 0);

// An outlined or filled button with an icon of the icons folder in colour.
void setButtonIcon(QPushButton* button, const QString& icon, const QColor& colour);
// The same in the colour the source gives when the icon is drawn.
void setButtonIcon(QPushButton* button, const QString& icon, kit::ColourSource colour);

}  // namespace sorvia::ui
