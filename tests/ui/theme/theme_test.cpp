// The theme tables, the style sheet, the timestamp format and the system-scheme decisions.

#include <QDBusVariant>
#include <QFontInfo>
#include <QtTest>
#include <cmath>
#include <optional>

#include "core/util/time.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/timestamp.h"

using namespace sorvia;
using namespace sorvia::ui;

// Checks the parts of the theme that work without a window, mostly as tables of inputs and
// expected results. A brightness selects a theme, and from that theme the tests follow colours,
// text styles, the palette and the style sheet, comparing them with fixed values or with each
// other. The remaining tests cover the decision chain from a portal reply to a system brightness
// to the resolved mode, and the local time format. The macros let the enums and optionals serve as
// test column types.
Q_DECLARE_METATYPE(sorvia::ui::Brightness)
Q_DECLARE_METATYPE(sorvia::ThemeMode)
Q_DECLARE_METATYPE(std::optional<quint32>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

using SchemeRole = QRgb ColorScheme::*;

// Pairs a role with its name, so a failure can say which one broke. The pointer to member isn't
// tied to an object, which lets one table read both the theme's scheme and the generated one.
struct NamedRole {
  const char* name;
  SchemeRole role;
};

// Every role of the scheme, so a role left at zero (transparent black) shows up.
constexpr NamedRole kSchemeRoles[] = {
    {"primary", &ColorScheme::primary},
    {"onPrimary", &ColorScheme::onPrimary},
    {"primaryContainer", &ColorScheme::primaryContainer},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
    {"secondary", &ColorScheme::secondary},
    {"onSecondary", &ColorScheme::onSecondary},
    {"secondaryContainer", &ColorScheme::secondaryContainer},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
    {"tertiary", &ColorScheme::tertiary},
    {"onTertiary", &ColorScheme::onTertiary},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
    {"error", &ColorScheme::error},
    {"onError", &ColorScheme::onError},
    {"errorContainer", &ColorScheme::errorContainer},
    {"onErrorContainer", &ColorScheme::onErrorContainer},
    {"surface", &ColorScheme::surface},
    {"onSurface", &ColorScheme::onSurface},
    {"surfaceDim", &ColorScheme::surfaceDim},
    {"surfaceBright", &ColorScheme::surfaceBright},
    {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
    {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
    {"surfaceContainer", &ColorScheme::surfaceContainer},
    {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
    {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
    {"outline", &ColorScheme::outline},
    {"outlineVariant", &ColorScheme::outlineVariant},
    {"shadow", &ColorScheme::shadow},
    {"scrim", &ColorScheme::scrim},
    {"inverseSurface", &ColorScheme::inverseSurface},
    {"onInverseSurface", &ColorScheme::onInverseSurface},
    {"inversePrimary", &ColorScheme::inversePrimary},
    {"surfaceTint", &ColorScheme::surfaceTint},
};

// WCAG 2 contrast ratio of two opaque colours.
double contrast(QRgb a, QRgb b) {
  // Relative luminance: 0 for black, 1 for white. Alpha is ignored, hence the need for opaque
  // colours.
  const auto luminance = [](QRgb rgb) {
    const auto channel = [](int value) {
      const double c = value / 255.0;
      // Undoes the sRGB curve, which is linear near black and a power above that. A channel of 10
      // gives 0.0392 and takes the linear branch; 11 gives 0.0431 and takes the power.
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white comes out as exactly the top of the range; green counts
    // most because the eye is most sensitive to it.
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  // The lighter colour goes on top, so the argument order doesn't matter and the result is at
  // least 1. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The parse result is dereferenced without a check, so pass only strings that parseIsoStrict
// accepts.
Timestamp utc(const char* iso) { return *parseIsoStrict(iso); }

}  // namespace

class ThemeTest : public QObject {
  Q_OBJECT

 private slots:
  // Shared rows for the tests that run once per brightness; their own _data functions forward
  // here. Qt Test never runs a slot whose name ends in _data as a test, so this one needs no
  // partner.
  void brightnesses_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::light;
    QTest::newRow("dark") << Brightness::dark;
  }

  void schemeHasEveryRoleOpaqueWithThePrimaryOverrides_data() { brightnesses_data(); }
  // The theme's scheme must be the generated one except for primary and onPrimary, which carry
  // fixed values of their own.
  void schemeHasEveryRoleOpaqueWithThePrimaryOverrides() {
    QFETCH(Brightness, brightness);
    const Theme& theme = buildTheme(brightness);
    const ColorScheme& generated = generatedScheme(brightness);
    QCOMPARE(theme.brightness, brightness);
    QCOMPARE(theme.scheme.brightness, brightness);
    QCOMPARE(generated.brightness, brightness);
    for (const NamedRole& role : kSchemeRoles) {
      QVERIFY2(qAlpha(theme.scheme.*role.role) == 255, role.name);
      // These two differ from the generated scheme on purpose, so they are compared with literals
      // after the loop; the opacity check above still covers them.
      if (role.role == &ColorScheme::primary || role.role == &ColorScheme::onPrimary) continue;
      QVERIFY2(theme.scheme.*role.role == generated.*role.role, role.name);
    }
    const bool dark = brightness == Brightness::dark;
    // Written as 0xAARRGGBB, so the leading FF is full opacity.
    QCOMPARE(theme.scheme.primary, dark ? 0xFF8B83F5u : 0xFF3F37A8u);
    QCOMPARE(theme.scheme.onPrimary, dark ? 0xFF14123Au : 0xFFFFFFFFu);
    // The two schemes are not one table written twice.
    QVERIFY(generatedScheme(Brightness::light).surface != generatedScheme(Brightness::dark).surface);
    // The same address on a second call shows that a theme is built once and shared, so callers
    // may keep the reference.
    QCOMPARE(&buildTheme(brightness), &theme);
  }

  // Each list is positional. Surfaces run window, card, line, sidebar, selected navigation; status
  // runs success, danger, warning. The test body must build its lists in the same order.
  void surfacesAndStatusColors_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<QList<uint>>("surfaces");
    QTest::addColumn<QList<uint>>("status");
    QTest::newRow("dark") << Brightness::dark
                          << QList<uint>{0xFF0F0E15, 0xFF181720, 0xFF2B2938, 0xFF13121A, 0xFF2A2650}
                          << QList<uint>{0xFF4ADE80, 0xFFF87171, 0xFFFBBF24};
    QTest::newRow("light") << Brightness::light
                           << QList<uint>{0xFFF6F5FB, 0xFFFFFFFF, 0xFFE4E2F0, 0xFFFFFFFF, 0xFFE9E7FB}
                           << QList<uint>{0xFF15803D, 0xFFB91C1C, 0xFFB45309};
  }
  void surfacesAndStatusColors() {
    QFETCH(Brightness, brightness);
    QFETCH(QList<uint>, surfaces);
    QFETCH(QList<uint>, status);
    const Theme& theme = buildTheme(brightness);
    const SurfaceColors& s = theme.surfaces;
    // The extra parentheses are needed: the preprocessor doesn't treat braces as grouping, so the
    // commas inside the list would split the macro's arguments.
    QCOMPARE((QList<uint>{s.windowBackground, s.cardBackground, s.line, s.sidebarBackground, s.selectedNavBackground}),
             surfaces);
    const StatusColors& c = StatusColors::of(brightness);
    QCOMPARE((QList<uint>{c.success, c.danger, c.warning}), status);
    // The status colours are reachable through the theme and through StatusColors::of, and both
    // routes must agree.
    QCOMPARE((QList<uint>{theme.status.success, theme.status.danger, theme.status.warning}), status);
  }

  void statusColorsFollowTheThemeNotTheSystem() {
    // The offscreen system is light; the application's dark theme still gets the dark row.
    const QPalette before = QGuiApplication::palette();
    QGuiApplication::setPalette(themePalette(buildTheme(Brightness::dark)));
    // current() takes no argument and has to work out the brightness from the application palette
    // set just above. Comparing addresses proves it picked the shared row.
    QCOMPARE(&StatusColors::current(), &StatusColors::of(Brightness::dark));
    QGuiApplication::setPalette(themePalette(buildTheme(Brightness::light)));
    QCOMPARE(&StatusColors::current(), &StatusColors::of(Brightness::light));
    // The palette belongs to the whole application, so it is put back for the tests that follow.
    QGuiApplication::setPalette(before);
  }

  // Rows take their colours from the built themes rather than from literals, so a later change to
  // a colour is measured again without touching this table.
  void textIsReadableOnEverySurface_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<uint>("text");
    QTest::addColumn<uint>("background");
    QTest::addColumn<double>("minimum");
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
      const Theme& t = buildTheme(b);
      const char* name = b == Brightness::dark ? "dark" : "light";
      const auto row = [&](const char* pair, QRgb text, QRgb background, double minimum) {
        // The brightness goes into the row name, as in "dark onSurface/card", because every pair
        // appears once per theme and the names should stay distinct.
        QTest::addRow("%s %s", name, pair) << b << uint(text) << uint(background)
                                           << minimum;
      };
      // Body text needs 4.5:1; icons and status marks, drawn large or beside text, 3:1.
      row("onSurface/window", t.scheme.onSurface, t.surfaces.windowBackground, 4.5);
      row("onSurface/card", t.scheme.onSurface, t.surfaces.cardBackground, 4.5);
      row("onSurface/sidebar", t.scheme.onSurface, t.surfaces.sidebarBackground, 4.5);
      row("onSurface/selectedNav", t.scheme.onSurface, t.surfaces.selectedNavBackground, 4.5);
      // The top bar is the one onSurface row measured against the scheme's surface instead of a
      // colour from the theme's surfaces.
      row("onSurface/topBar", t.scheme.onSurface, t.scheme.surface, 4.5);
      row("onSurfaceVariant/window", t.scheme.onSurfaceVariant, t.surfaces.windowBackground, 4.5);
      row("onSurfaceVariant/card", t.scheme.onSurfaceVariant, t.surfaces.cardBackground, 4.5);
      row("onPrimary/primary", t.scheme.onPrimary, t.scheme.primary, 4.5);
      row("primary/card", t.scheme.primary, t.surfaces.cardBackground, 4.5);
      row("primary/window", t.scheme.primary, t.surfaces.windowBackground, 4.5);
      row("error/card", t.scheme.error, t.surfaces.cardBackground, 4.5);
      row("onInverseSurface/inverseSurface", t.scheme.onInverseSurface, t.scheme.inverseSurface, 4.5);
      row("success/card", t.status.success, t.surfaces.cardBackground, 4.5);
      row("danger/card", t.status.danger, t.surfaces.cardBackground, 4.5);
      row("warning/card", t.status.warning, t.surfaces.cardBackground, 4.5);
      // The only row held to the lower limit: an outline is a graphic mark, not text.
      row("outline/card", t.scheme.outline, t.surfaces.cardBackground, 3.0);
    }
  }
  void textIsReadableOnEverySurface() {
    QFETCH(uint, text);
    QFETCH(uint, background);
    QFETCH(double, minimum);
    // For the light warning on a white card, 0xFFB45309 has a luminance of about 0.159, so the
    // ratio is 1.05 / 0.209, or about 5.02, and clears 4.5.
    const double ratio = contrast(text, background);
    QVERIFY2(ratio >= minimum, qPrintable(QString::number(ratio, 'f', 2)));
  }

  // Sizes and letter spacing are in pixels, weights use the 100 to 900 scale of QFont, and height
  // is a multiple of the size.
  void typeScale_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("height");
    QTest::newRow("headlineMedium") << "headlineMedium" << 24.0 << 700 << -0.2 << 1.25;
    QTest::newRow("headlineSmall") << "headlineSmall" << 20.0 << 700 << -0.1 << 1.3;
    QTest::newRow("titleLarge") << "titleLarge" << 18.0 << 700 << 0.0 << 1.3;
    QTest::newRow("titleMedium") << "titleMedium" << 15.0 << 600 << 0.0 << 1.35;
    QTest::newRow("titleSmall") << "titleSmall" << 14.0 << 600 << 0.0 << 1.35;
    QTest::newRow("bodyLarge") << "bodyLarge" << 14.0 << 400 << 0.0 << 1.45;
    QTest::newRow("bodyMedium") << "bodyMedium" << 13.0 << 400 << 0.0 << 1.45;
    QTest::newRow("bodySmall") << "bodySmall" << 12.0 << 400 << 0.0 << 1.4;
    QTest::newRow("labelLarge") << "labelLarge" << 13.5 << 600 << 0.0 << 1.2;
    QTest::newRow("labelMedium") << "labelMedium" << 12.0 << 600 << 0.0 << 1.2;
    QTest::newRow("labelSmall") << "labelSmall" << 11.0 << 500 << 0.0 << 1.2;
  }
  void typeScale() {
    QFETCH(QString, role);
    QFETCH(double, size);
    QFETCH(int, weight);
    QFETCH(double, spacing);
    QFETCH(double, height);
    // Turns the role name of a row into the member to read. A row whose name is absent here makes
    // at() throw instead of passing unnoticed.
    const std::map<QString, TextStyle TextTheme::*> roles{
        {"headlineMedium", &TextTheme::headlineMedium}, {"headlineSmall", &TextTheme::headlineSmall},
        {"titleLarge", &TextTheme::titleLarge},         {"titleMedium", &TextTheme::titleMedium},
        {"titleSmall", &TextTheme::titleSmall},         {"bodyLarge", &TextTheme::bodyLarge},
        {"bodyMedium", &TextTheme::bodyMedium},         {"bodySmall", &TextTheme::bodySmall},
        {"labelLarge", &TextTheme::labelLarge},         {"labelMedium", &TextTheme::labelMedium},
        {"labelSmall", &TextTheme::labelSmall},
    };
    // Both themes share one type scale, so each row is checked against both.
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
      const TextStyle& style = buildTheme(b).text.*roles.at(role);
      QCOMPARE(style.size, size);
      QCOMPARE(style.weight, weight);
      QCOMPARE(style.letterSpacing, spacing);
      QCOMPARE(style.height, height);
      // Body small alone carries a colour: the generated scheme's, not an override.
      if (role == QLatin1String("bodySmall")) {
        QCOMPARE(style.color, std::optional<QRgb>(generatedScheme(b).onSurfaceVariant));
      } else {
        // An empty colour leaves the choice to whoever draws the text.
        QVERIFY(!style.color.has_value());
      }
      // The same values must survive the conversion to a QFont, not only sit in the table.
      const QFont font = style.font();
      QCOMPARE(font.family(), QStringLiteral("Inter"));
      QCOMPARE(int(font.weight()), weight);
      // The font is sized in points, so this converts back at 96 dots per inch. labelLarge at 13.5
      // pixels is 10.125 points, and 10.125 * 96 / 72 is 13.5 again.
      QCOMPARE(font.pointSizeF() * 96.0 / 72.0, size);
      // Qt keeps the spacing in 1/64 pixel.
      QVERIFY(std::abs(font.letterSpacing() - spacing) < 1.0 / 64);
    }
  }

  void styleSheetFillsEveryRole_data() { brightnesses_data(); }
  void styleSheetFillsEveryRole() {
    QFETCH(Brightness, brightness);
    const Theme& theme = buildTheme(brightness);
    QStringList missing;
    // Expands the template by hand to get the list of roles without a value, which themeStyleSheet
    // doesn't return.
    const QString sheet = expandStyleTemplate(themeStyleTemplate(), themeStyleValues(theme), &missing);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    // With this equality, the checks on the expanded text also hold for the sheet the application
    // receives.
    QCOMPARE(themeStyleSheet(theme), sheet);
    // Stricter than the empty list: a lone or doubled @ isn't reported as missing but would still
    // reach Qt's parser.
    QVERIFY(!sheet.contains(QLatin1Char('@')));
    // name() gives the lower-case #rrggbb form without alpha, so the light primary is looked for
    // as #3f37a8.
    QVERIFY(sheet.contains(QColor(theme.scheme.primary).name()));
    QVERIFY(sheet.contains(QColor(theme.surfaces.line).name()));
    // A cheap check for a broken rule, since Qt rejects a sheet it can't parse.
    QCOMPARE(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
  }

  void styleTemplateReportsRolesWithoutValue() {
    QStringList missing;
    // One input with four cases: @x@ has a value and is replaced in both places, @gone@ has none,
    // @@ encloses no name, and the @ in x@y has no partner.
    const QString out = expandStyleTemplate(QStringLiteral("a { color: @x@; border: @gone@px @x@; } @@ x@y"),
                                            {{QStringLiteral("x"), QStringLiteral("#010203")}}, &missing);
    // Whatever can't be filled stays in the text as written, so the unknown placeholder remains
    // visible along with the stray signs.
    QCOMPARE(out, QStringLiteral("a { color: #010203; border: @gone@px #010203; } @@ x@y"));
    // The name is reported without its @ signs; the empty @@ isn't reported at all.
    QCOMPARE(missing, QStringList{QStringLiteral("gone")});
  }

  void paletteCarriesTheTheme_data() { brightnesses_data(); }
  void paletteCarriesTheTheme() {
    QFETCH(Brightness, brightness);
    const Theme& theme = buildTheme(brightness);
    const QPalette palette = themePalette(theme);
    QCOMPARE(palette.color(QPalette::Window).rgba(), theme.surfaces.windowBackground);
    QCOMPARE(palette.color(QPalette::WindowText).rgba(), theme.scheme.onSurface);
    QCOMPARE(palette.color(QPalette::Highlight).rgba(), theme.scheme.primary);
    QCOMPARE(palette.color(QPalette::HighlightedText).rgba(), theme.scheme.onPrimary);
    // QPalette keeps separate colours for inactive windows, so this makes sure the background
    // doesn't change when the window loses focus.
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Window).rgba(), theme.surfaces.windowBackground);
    // Disabled text must differ from active text, or a disabled control would look usable.
    QVERIFY(palette.color(QPalette::Disabled, QPalette::Text) != palette.color(QPalette::Active, QPalette::Text));
    // The round trip matters because the brightness has to be recoverable from the palette alone.
    QCOMPARE(brightnessOf(palette), brightness);
  }

  // Zones are POSIX rules rather than names, so the rows don't depend on an installed zone
  // database. POSIX counts offsets westwards: CET-1 is one hour ahead of UTC, EST5 is five hours
  // behind it.
  void formatTimestampInLocalTime_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("utcTime");
    QTest::addColumn<QString>("shown");
    QTest::newRow("utc") << QByteArray("UTC") << "2026-03-05T07:04:00Z"
                         << "2026-03-05 07:04";
    QTest::newRow("seconds dropped, not rounded")
        << QByteArray("UTC") << "2026-03-05T07:04:59.999Z" << "2026-03-05 07:04";
    // 5 March falls before the last Sunday of March, where the rule starts summer time, so one
    // hour is added and 06:04 becomes 07:04.
    QTest::newRow("winter in Berlin") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << "2026-03-05T06:04:00Z"
                                      << "2026-03-05 07:04";
    // In July the summer offset of two hours applies, so 10:00 becomes 12:00.
    QTest::newRow("summer in Berlin") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << "2026-07-01T10:00:00Z"
                                      << "2026-07-01 12:00";
    // Five hours back from 03:30 crosses midnight, and with it the month and the year.
    QTest::newRow("day before in New York") << QByteArray("EST5EDT,M3.2.0,M11.1.0") << "2026-01-01T03:30:00Z"
                                            << "2025-12-31 22:30";
    QTest::newRow("midnight") << QByteArray("UTC") << "2026-11-09T00:00:00Z"
                              << "2026-11-09 00:00";
    // 11:15 plus 14 hours is 25:15, which is 01:15 on the next day and here in the next year. The
    // angle brackets let a zone abbreviation contain a sign and digits.
    QTest::newRow("ahead past midnight") << QByteArray("<+14>-14") << "2026-12-31T11:15:00Z"
                                         << "2027-01-01 01:15";
  }
  void formatTimestampInLocalTime() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, utcTime);
    QFETCH(QString, shown);
    const QByteArray before = qgetenv("TZ");
    // The zone is read from the environment, so it has to be in place before the time is
    // formatted.
    qputenv("TZ", zone);
    const QString text = formatTimestamp(utc(utcTime.toUtf8().constData()));
    // Put back before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leave the row's zone to later tests.
    qputenv("TZ", before);
    QCOMPARE(text, shown);
  }

  // The rows fix the order of the sources: offscreen beats everything, then a portal answer of 1
  // or 2 or the Windows setting, and the palette decides last. No row gives both a portal answer
  // and a Windows setting, so their order relative to each other isn't pinned here.
  void systemBrightness_data() {
    QTest::addColumn<bool>("offscreen");
    QTest::addColumn<std::optional<quint32>>("portal");
    QTest::addColumn<std::optional<bool>>("appsUseLight");
    QTest::addColumn<Brightness>("palette");
    QTest::addColumn<Brightness>("expected");
    const auto L = Brightness::light;
    const auto D = Brightness::dark;
    const std::optional<quint32> none;
    const std::optional<bool> noValue;
    // The portal: 0 no preference, 1 dark, 2 light; anything else is left to the palette.
    QTest::newRow("no portal, light palette") << false << none << noValue << L << L;
    QTest::newRow("no portal, dark palette") << false << none << noValue << D << D;
    // A reply of 0 is an answer, yet it must act like no answer at all, so it is paired with both
    // palettes.
    QTest::newRow("no preference, light palette") << false << std::optional<quint32>(0) << noValue << L << L;
    QTest::newRow("no preference, dark palette") << false << std::optional<quint32>(0) << noValue << D << D;
    QTest::newRow("prefers dark, light palette") << false << std::optional<quint32>(1) << noValue << L << D;
    QTest::newRow("prefers dark, dark palette") << false << std::optional<quint32>(1) << noValue << D << D;
    QTest::newRow("prefers light, light palette") << false << std::optional<quint32>(2) << noValue << L << L;
    QTest::newRow("prefers light, dark palette") << false << std::optional<quint32>(2) << noValue << D << L;
    QTest::newRow("unknown answer, dark palette") << false << std::optional<quint32>(7) << noValue << D << D;
    // Offscreen rows expect light whatever the other inputs say, which keeps such runs independent
    // of the desktop they happen on.
    QTest::newRow("offscreen, no portal, dark palette") << true << none << noValue << D << L;
    QTest::newRow("offscreen, no preference, dark palette") << true << std::optional<quint32>(0) << noValue << D << L;
    QTest::newRow("offscreen, prefers dark") << true << std::optional<quint32>(1) << noValue << D << L;
    QTest::newRow("offscreen, prefers light") << true << std::optional<quint32>(2) << noValue << L << L;
    QTest::newRow("offscreen, Windows dark") << true << none << std::optional<bool>(false) << D << L;
    // The Windows setting is a flag for light, so false means dark; each of these two rows has a
    // palette that says the opposite.
    QTest::newRow("Windows dark, light palette") << false << none << std::optional<bool>(false) << L << D;
    QTest::newRow("Windows light, dark palette") << false << none << std::optional<bool>(true) << D << L;
  }
  void systemBrightness() {
    QFETCH(bool, offscreen);
    QFETCH(std::optional<quint32>, portal);
    QFETCH(std::optional<bool>, appsUseLight);
    QFETCH(Brightness, palette);
    QFETCH(Brightness, expected);
    // The braces fill the inputs in member order, so reordering the members of SystemSchemeInputs
    // would break this call.
    QCOMPARE(decideSystemBrightness({offscreen, portal, appsUseLight, palette}), expected);
  }

  // A reply counts only if an unsigned number is found inside its variant layers; anything else
  // gives an empty optional, which the decision treats as no portal.
  void portalReplies_data() {
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<std::optional<quint32>>("value");
    // Adds one D-Bus variant layer. ReadOne replies with one around the number, the older Read
    // with two, and both have to give the bare value.
    const auto wrap = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    QTest::newRow("ReadOne") << wrap(QVariant::fromValue(1u)) << std::optional<quint32>(1);
    QTest::newRow("Read") << wrap(wrap(QVariant::fromValue(2u))) << std::optional<quint32>(2);
    QTest::newRow("no preference") << wrap(QVariant::fromValue(0u)) << std::optional<quint32>(0);
    // D-Bus has distinct signed and unsigned types. The setting is unsigned, so a signed 1 is
    // refused rather than converted.
    QTest::newRow("signed number") << wrap(QVariant::fromValue(1)) << std::optional<quint32>();
    QTest::newRow("text") << wrap(QVariant::fromValue(QStringLiteral("dark"))) << std::optional<quint32>();
    // Four layers are refused even though a valid number sits inside, so unwrapping is bounded and
    // a deeply nested reply can't keep it going.
    QTest::newRow("too deep") << wrap(wrap(wrap(wrap(QVariant::fromValue(1u))))) << std::optional<quint32>();
  }
  void portalReplies() {
    QFETCH(QVariant, reply);
    QFETCH(std::optional<quint32>, value);
    QCOMPARE(portalColorSchemeFromReply(reply), value);
  }

  // The system's brightness matters only in system mode; the light and dark rows each set it to
  // the opposite of the mode.
  void themeModeResolves_data() {
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<Brightness>("system");
    QTest::addColumn<Brightness>("expected");
    QTest::newRow("system light") << ThemeMode::system << Brightness::light << Brightness::light;
    QTest::newRow("system dark") << ThemeMode::system << Brightness::dark << Brightness::dark;
    QTest::newRow("light over dark system") << ThemeMode::light << Brightness::dark << Brightness::light;
    QTest::newRow("dark over light system") << ThemeMode::dark << Brightness::light << Brightness::dark;
  }
  void themeModeResolves() {
    QFETCH(ThemeMode, mode);
    QFETCH(Brightness, system);
    QFETCH(Brightness, expected);
    QCOMPARE(resolveBrightness(mode, system), expected);
  }
};

// The tests set the application palette and create fonts, so they need a GUI application, which
// QTEST_MAIN provides.
QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
