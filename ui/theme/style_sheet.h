#pragma once
// The palette and the one style sheet that dress the stock widgets in a theme.
//
// Buttons are outlined unless their "variant" property says "filled" or "text" ("danger": an
// outlined button filled with the error colour); a widget whose "variant" is "card" is drawn as
// a card, "productCard" as the sign-in and update pages' card, "dialog" as a dialog's surface and "topBar" as a top bar (a plain QWidget needs
// Qt::WA_StyledBackground for that); a label whose "variant" is "danger" or "warning" is in that
// status colour, "warningChip" a warning chip; a tool button whose "variant" is "tinted" sits on
// a faint primary tint. A widget whose "tone" property is "primary", "success", "warning",
// "danger", "muted" (the on-surface-variant colour) or "outline" has its text in that colour.
// Surfaces and texts in the theme's colours take them from here rather than from a sheet of
// their own or a colour put into their palette, so they follow a theme change: the sheet's
// repolish puts back the palette a widget had when it was last polished, an old theme's colour.

#include <QHash>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/theme/theme.h"

namespace sorvia::ui {

inline constexpr const char* kVariantProperty = "variant";
inline constexpr const char* kToneProperty = "tone";

QPalette themePalette(const Theme& theme);

// Sets widget's "variant" and, when it changed, polishes the widget again so the sheet's rules
// for the new value apply; an empty variant removes the property.
void setVariant(QWidget* widget, const QString& variant);
// The same for the widget's "tone".
void setTone(QWidget* widget, const QString& tone);

// The style sheet with every role of the theme filled in.
QString themeStyleSheet(const Theme& theme);

// The parts themeStyleSheet is made of: a template naming roles as @role@, and the values of the
// roles for a theme (colours as #AARRGGBB or rgba(), sizes as plain numbers).
QString themeStyleTemplate();
QHash<QString, QString> themeStyleValues(const Theme& theme);

// Replaces every @name@ in the template by its value. A name without a value stays as it is and
// is added to missing (once per occurrence).
QString expandStyleTemplate(const QString& styleTemplate, const QHash<QString, QString>& values,
                            QStringList* missing);

}  // namespace sorvia::ui
