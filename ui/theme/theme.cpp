/*
 * Holds the colour and size tables for dark and light and assembles them into two constant Theme
 * objects. buildTheme() makes both through makeTheme(), which copies a generated scheme, replaces
 * its primary pair and adds surfaces, status colours, type scale and metrics. The theme on show is
 * not stored here: currentTheme() works it out from the application palette at each call, so
 * StatusColors::current() and the callables from liveColour() follow once the palette changes.
 * They are right only while the palette's window colour matches the brightness meant.
 */
#include "ui/theme/theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <utility>

namespace sorvia::ui {

namespace {

// Material 3 tonal-spot schemes of the seed 0xFF4F46E5 at standard contrast, computed once with
// the Material colour utilities and written down, so the look never depends on a generator.
constexpr ColorScheme kGeneratedDark{
    .brightness = Brightness::dark,
    .primary = 0xFFC3C0FF,
    .onPrimary = 0xFF2B2A60,
    .primaryContainer = 0xFF424178,
    .onPrimaryContainer = 0xFFE2DFFF,
    .secondary = 0xFFC7C4DD,
    .onSecondary = 0xFF2F2E42,
    .secondaryContainer = 0xFF464559,
    .onSecondaryContainer = 0xFFE3E0F9,
    .tertiary = 0xFFEAB9D1,
    .onTertiary = 0xFF472639,
    .tertiaryContainer = 0xFF603C50,
    .onTertiaryContainer = 0xFFFFD8EA,
    .error = 0xFFFFB4AB,
    .onError = 0xFF690005,
    .errorContainer = 0xFF93000A,
    .onErrorContainer = 0xFFFFDAD6,
    .surface = 0xFF131318,
    .onSurface = 0xFFE5E1E9,
    .surfaceDim = 0xFF131318,
    .surfaceBright = 0xFF39383F,
    .surfaceContainerLowest = 0xFF0E0E13,
    .surfaceContainerLow = 0xFF1B1B21,
    .surfaceContainer = 0xFF201F25,
    .surfaceContainerHigh = 0xFF2A292F,
    .surfaceContainerHighest = 0xFF35343A,
    .onSurfaceVariant = 0xFFC8C5D0,
    .outline = 0xFF928F9A,
    .outlineVariant = 0xFF47464F,
    .shadow = 0xFF000000,
    .scrim = 0xFF000000,
    .inverseSurface = 0xFFE5E1E9,
    .onInverseSurface = 0xFF313036,
    .inversePrimary = 0xFF5A5892,
    .surfaceTint = 0xFFC3C0FF,
};

// The two tables mirror each other in places: primary here is inversePrimary of the dark table and
// the other way round, so a new seed means replacing both together.
constexpr ColorScheme kGeneratedLight{
    .brightness = Brightness::light,
    .primary = 0xFF5A5892,
    .onPrimary = 0xFFFFFFFF,
    .primaryContainer = 0xFFE2DFFF,
    .onPrimaryContainer = 0xFF424178,
    .secondary = 0xFF5E5C71,
    .onSecondary = 0xFFFFFFFF,
    .secondaryContainer = 0xFFE3E0F9,
    .onSecondaryContainer = 0xFF464559,
    .tertiary = 0xFF7A5368,
    .onTertiary = 0xFFFFFFFF,
    .tertiaryContainer = 0xFFFFD8EA,
    .onTertiaryContainer = 0xFF603C50,
    .error = 0xFFBA1A1A,
    .onError = 0xFFFFFFFF,
    .errorContainer = 0xFFFFDAD6,
    .onErrorContainer = 0xFF93000A,
    .surface = 0xFFFCF8FF,
    .onSurface = 0xFF1B1B21,
    .surfaceDim = 0xFFDCD9E0,
    .surfaceBright = 0xFFFCF8FF,
    .surfaceContainerLowest = 0xFFFFFFFF,
    .surfaceContainerLow = 0xFFF6F2FA,
    .surfaceContainer = 0xFFF0ECF4,
    .surfaceContainerHigh = 0xFFEAE7EF,
    .surfaceContainerHighest = 0xFFE5E1E9,
    .onSurfaceVariant = 0xFF47464F,
    .outline = 0xFF787680,
    .outlineVariant = 0xFFC8C5D0,
    .shadow = 0xFF000000,
    .scrim = 0xFF000000,
    .inverseSurface = 0xFF313036,
    .onInverseSurface = 0xFFF3EFF7,
    .inversePrimary = 0xFFC3C0FF,
    .surfaceTint = 0xFF5A5892,
};

// Works on a copy, so the generated table stays as it was. Only this pair changes:
// primaryContainer, inversePrimary and surfaceTint keep their generated values.
constexpr ColorScheme withPrimary(ColorScheme scheme, QRgb primary, QRgb onPrimary) {
  scheme.primary = primary;
  scheme.onPrimary = onPrimary;
  return scheme;
}

// Filled by position, in the field order of SurfaceColors. Every field is a QRgb, so reordering
// them in the struct would swap colours here without a compile error.
constexpr SurfaceColors kSurfacesDark{0xFF0F0E15, 0xFF181720, 0xFF2B2938, 0xFF13121A, 0xFF2A2650};
constexpr SurfaceColors kSurfacesLight{0xFFF6F5FB, 0xFFFFFFFF, 0xFFE4E2F0, 0xFFFFFFFF, 0xFFE9E7FB};

constexpr StatusColors kStatusDark{0xFF4ADE80, 0xFFF87171, 0xFFFBBF24};
constexpr StatusColors kStatusLight{0xFF15803D, 0xFFB91C1C, 0xFFB45309};

constexpr ThemeMetrics kMetrics{
    .cardRadius = 12,
    .cardEdge = 1,
    .dialogRadius = 12,
    .buttonMinHeight = 40,
    .buttonRadius = 8,
    .fieldRadius = 8,
    .topBarHeight = 56,
};

// Must not reach currentTheme() or StatusColors::current(): it runs while buildTheme() initialises
// its statics, and entering buildTheme() again at that point is undefined. StatusColors::of()
// takes the brightness and avoids that.
Theme makeTheme(Brightness brightness) {
  const bool dark = brightness == Brightness::dark;
  const ColorScheme& generated = generatedScheme(brightness);
  return Theme{
      .brightness = brightness,
      .scheme = dark ? withPrimary(generated, 0xFF8B83F5, 0xFF14123A)
                     : withPrimary(generated, 0xFF3F37A8, 0xFFFFFFFF),
      .surfaces = dark ? kSurfacesDark : kSurfacesLight,
      .status = StatusColors::of(brightness),
      // The type scale takes its colours from the scheme before the overrides.
      .text = AppText::desktop(generated),
      .metrics = kMetrics,
  };
}

}  // namespace

const StatusColors& StatusColors::of(Brightness brightness) {
  return brightness == Brightness::dark ? kStatusDark : kStatusLight;
}

const StatusColors& StatusColors::current() { return of(currentTheme().brightness); }

const Theme& currentTheme() { return buildTheme(brightnessOf(QGuiApplication::palette())); }

// The role runs at each call of the returned function, not here. fromRgba() keeps the alpha byte,
// which the QColor constructor taking a QRgb ignores.
std::function<QColor()> liveColour(std::function<QRgb(const Theme&)> role) {
  return [role = std::move(role)] { return QColor::fromRgba(role(currentTheme())); };
}

// Reads the scheme after the overrides: &ColorScheme::primary gives 0xFF8B83F5 while the dark
// theme shows, not the generated 0xFFC3C0FF.
std::function<QColor()> liveColour(QRgb ColorScheme::*role) {
  return [role] { return QColor::fromRgba(currentTheme().scheme.*role); };
}

// A QFont has no place for height and color, so whoever draws the text applies those separately.
// For labelLarge, 13.5 logical pixels become 13.5 * 72 / 96 = 10.125 points.
QFont TextStyle::font() const {
  QFont font(QString::fromLatin1(kFontFamily));
  // Qt's logical pixel is 1/96 inch, and point sizes keep the half pixel of 13.5.
  font.setPointSizeF(size * 72.0 / 96.0);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

const ColorScheme& generatedScheme(Brightness brightness) {
  return brightness == Brightness::dark ? kGeneratedDark : kGeneratedLight;
}

// The numbers stand in the field order of TextStyle, so headlineMedium has lines of 24 * 1.25 = 30
// logical pixels. Only bodySmall carries its own colour, and the primary overrides do not touch
// that role.
TextTheme AppText::desktop(const ColorScheme& scheme) {
  return TextTheme{
      .headlineMedium = {24, 700, -0.2, 1.25, std::nullopt},
      .headlineSmall = {20, 700, -0.1, 1.3, std::nullopt},
      .titleLarge = {18, 700, 0, 1.3, std::nullopt},
      .titleMedium = {15, 600, 0, 1.35, std::nullopt},
      .titleSmall = {14, 600, 0, 1.35, std::nullopt},
      .bodyLarge = {14, 400, 0, 1.45, std::nullopt},
      .bodyMedium = {13, 400, 0, 1.45, std::nullopt},
      .bodySmall = {12, 400, 0, 1.4, scheme.onSurfaceVariant},
      .labelLarge = {13.5, 600, 0, 1.2, std::nullopt},
      .labelMedium = {12, 600, 0, 1.2, std::nullopt},
      .labelSmall = {11, 500, 0, 1.2, std::nullopt},
  };
}

// The first call builds both themes, whichever is asked for, and the language makes that
// initialisation thread-safe. A caller may keep the reference, but a kept one does not follow a
// theme change.
const Theme& buildTheme(Brightness brightness) {
  static const Theme dark = makeTheme(Brightness::dark);
  static const Theme light = makeTheme(Brightness::light);
  return brightness == Brightness::dark ? dark : light;
}

// Lightness is the mean of the largest and smallest channel: the dark window background 0xFF0F0E15
// gives (21 + 14) / 2 / 255, about 0.07, and the light 0xFFF6F5FB about 0.97. Exactly 0.5 counts
// as light.
Brightness brightnessOf(const QPalette& palette) {
  return palette.color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

}  // namespace sorvia::ui
