#pragma once
// The look of every screen, one constant table per brightness: the colour scheme, the shared
// surfaces, the status colours, the type scale and the metrics of stock controls. Stock widgets
// get it through the palette and style sheet (ui/theme/style_sheet.h); custom-painted widgets
// read the same tables.

#include <QColor>
#include <QFont>
#include <QRgb>
#include <functional>
#include <optional>

class QPalette;

namespace sorvia::ui {

enum class Brightness { light, dark };

// The roles of a Material 3 colour scheme.
struct ColorScheme {
  Brightness brightness;
  QRgb primary;
  QRgb onPrimary;
  QRgb primaryContainer;
  QRgb onPrimaryContainer;
  QRgb secondary;
  QRgb onSecondary;
  QRgb secondaryContainer;
  QRgb onSecondaryContainer;
  QRgb tertiary;
  QRgb onTertiary;
  QRgb tertiaryContainer;
  QRgb onTertiaryContainer;
  QRgb error;
  QRgb onError;
  QRgb errorContainer;
  QRgb onErrorContainer;
  QRgb surface;
  QRgb onSurface;
  QRgb surfaceDim;
  QRgb surfaceBright;
  QRgb surfaceContainerLowest;
  QRgb surfaceContainerLow;
  QRgb surfaceContainer;
  QRgb surfaceContainerHigh;
  QRgb surfaceContainerHighest;
  QRgb onSurfaceVariant;
  QRgb outline;
  QRgb outlineVariant;
  QRgb shadow;
  QRgb scrim;
  QRgb inverseSurface;
  QRgb onInverseSurface;
  QRgb inversePrimary;
  QRgb surfaceTint;
};

// Colours several screens share beyond the scheme.
struct SurfaceColors {
  QRgb windowBackground;  // every screen's background
  QRgb cardBackground;
  QRgb line;  // card, sidebar, menu and panel edges
  QRgb sidebarBackground;
  QRgb selectedNavBackground;
};

// Success, danger and warning, one instance per brightness.
struct StatusColors {
  QRgb success;
  QRgb danger;
  QRgb warning;

  static const StatusColors& of(Brightness brightness);
  // For the theme the application shows now (its palette), whatever the system shows.
  static const StatusColors& current();
};

struct TextStyle {
  qreal size;  // logical pixels
  int weight;  // 100 to 900
  qreal letterSpacing;  // logical pixels
  qreal height;  // line height as a multiple of the size
  std::optional<QRgb> color;  // none: the colour of the surroundings

  qreal lineHeight() const { return size * height; }
  // Inter at this size, weight and spacing.
  QFont font() const;
};

// The compact desktop type scale.
struct TextTheme {
  TextStyle headlineMedium;
  TextStyle headlineSmall;
  TextStyle titleLarge;
  TextStyle titleMedium;
  TextStyle titleSmall;
  TextStyle bodyLarge;
  TextStyle bodyMedium;
  TextStyle bodySmall;
  TextStyle labelLarge;
  TextStyle labelMedium;
  TextStyle labelSmall;
};

// Sizes of the stock controls, in logical pixels.
struct ThemeMetrics {
  int cardRadius;
  int cardEdge;
  int dialogRadius;
  int buttonMinHeight;
  int buttonRadius;
  int fieldRadius;
  int topBarHeight;
};

struct Theme {
  Brightness brightness;
  ColorScheme scheme;  // the generated scheme with the primary overrides
  SurfaceColors surfaces;
  StatusColors status;
  TextTheme text;
  ThemeMetrics metrics;
};

// The scheme as generated from the seed colour, before the primary overrides.
const ColorScheme& generatedScheme(Brightness brightness);

namespace AppText {
TextTheme desktop(const ColorScheme& scheme);
}

// The full theme for a brightness; the same constant object on every call.
const Theme& buildTheme(Brightness brightness);

// The brightness a palette was built for, by the lightness of its window colour.
Brightness brightnessOf(const QPalette& palette);

// The theme the application shows now (its palette), whatever the system shows.
const Theme& currentTheme();

// A role's colour in the theme the application shows when it is asked, for what is drawn
// later than it is made (icons), so it follows a theme change without being made again.
std::function<QColor()> liveColour(std::function<QRgb(const Theme&)> role);
std::function<QColor()> liveColour(QRgb ColorScheme::*role);

// The family name the theme's fonts use.
inline constexpr const char* kFontFamily = "Inter";

}  // namespace sorvia::ui
