/*
 * Turns a theme into a palette and a style sheet for stock Qt widgets. The sheet is one template
 * whose @role@ tokens are filled in: themeStyleValues gives a string for each role,
 * expandStyleTemplate swaps the strings in, and themeStyleSheet joins the two. A token added to
 * the template therefore needs an entry of the same name in themeStyleValues. On the widget side,
 * setVariant and setTone change the dynamic properties that the sheet's attribute selectors match,
 * then have the style look at the widget again.
 */
#include "ui/theme/style_sheet.h"

#include <QRegularExpression>
#include <QStyle>
#include <QVariant>
#include <QtGlobal>

namespace sorvia::ui {

namespace {

// Material's state layers: disabled content at 38 %, disabled containers at 12 %, hover 8 % and
// pressed 12 % of the content colour over the control.
constexpr qreal kDisabledContent = 0.38;
constexpr qreal kDisabledContainer = 0.12;
constexpr qreal kHover = 0.08;
constexpr qreal kPressed = 0.12;

// Opaque colours become #rrggbb; others become rgba() with the alpha on a scale of 0 to 255. An
// opacity of 0.08 gives 20 (20.4 rounded) and 0.38 gives 97 (96.9 rounded).
QString cssColor(QRgb rgb, qreal opacity = 1.0) {
  // This constructor ignores the alpha bits of a QRgb, so transparency comes from the opacity
  // argument alone.
  const QColor color(rgb);
  if (opacity >= 1.0) return color.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(qRound(opacity * 255));
}

// The palette's counterpart to cssColor, for places that take a QColor instead of text.
QColor withAlpha(QRgb rgb, qreal opacity) {
  QColor color(rgb);
  color.setAlphaF(opacity);
  return color;
}

// Focus rules widen the border and cut the padding to match, so the content does not shift
// sideways: an outlined button goes from 1 + 20 to 2 + 19 pixels a side, a filled one from 0 + 24
// to 2 + 22. An attribute selector weighs as much as a state such as :hover, and between equals
// the later rule wins. The filled variant therefore repeats its state rules; its base rule would
// otherwise override those of the plain button. Moving rules around can change the result.
const char* const kTemplate = R"(
QToolTip {
  color: @onInverseSurface@;
  background-color: @inverseSurface@;
  border: none;
  border-radius: 4px;
  padding: 4px 8px;
}
QPushButton {
  min-height: @buttonMinHeight@px;
  border-radius: @buttonRadius@px;
  padding: 0px 20px;
  border: 1px solid @outline@;
  background-color: transparent;
  color: @primary@;
  font-weight: 600;
}
QPushButton:hover { background-color: @primaryHover@; }
QPushButton:pressed { background-color: @primaryPressed@; }
QPushButton:focus { border: 2px solid @primary@; padding: 0px 19px; }
QPushButton:disabled { color: @disabledContent@; border-color: @disabledContainer@; }
QPushButton[variant="filled"] {
  border: none;
  padding: 0px 24px;
  background-color: @primary@;
  color: @onPrimary@;
}
QPushButton[variant="filled"]:hover { background-color: @primaryFilledHover@; }
QPushButton[variant="filled"]:pressed { background-color: @primaryFilledPressed@; }
QPushButton[variant="filled"]:focus { border: 2px solid @onSurface@; padding: 0px 22px; }
QPushButton[variant="filled"]:disabled { background-color: @disabledContainer@; color: @disabledContent@; }
QPushButton[variant="danger"] { background-color: @error@; color: @onError@; }
QPushButton[variant="text"] { border: none; padding: 0px 12px; }
QPushButton[variant="text"]:focus { border: 2px solid @primary@; padding: 0px 10px; }
QLineEdit, QPlainTextEdit, QTextEdit {
  border: 1px solid @outline@;
  border-radius: @fieldRadius@px;
  padding: 8px 12px;
  background-color: transparent;
  color: @onSurface@;
  selection-background-color: @primary@;
  selection-color: @onPrimary@;
}
QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover { border-color: @onSurface@; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid @primary@; padding: 7px 11px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled {
  color: @disabledContent@;
  border-color: @disabledContainer@;
}
QWidget[variant="card"] {
  background-color: @cardBackground@;
  border: @cardEdge@px solid @line@;
  border-radius: @cardRadius@px;
}
*[tone="primary"] { color: @primary@; }
*[tone="success"] { color: @success@; }
*[tone="warning"] { color: @warning@; }
*[tone="danger"] { color: @danger@; }
*[tone="muted"] { color: @onSurfaceVariant@; }
*[tone="outline"] { color: @outline@; }
QWidget[variant="productCard"] {
  background-color: @cardBackground@;
  border: 1px solid @line@;
  border-radius: 16px;
}
QLabel[variant="danger"] { color: @danger@; }
QLabel[variant="warning"] { color: @warning@; }
QLabel[variant="warningChip"] {
  color: @warning@;
  background-color: @warningTint@;
  border-radius: 8px;
  padding: 3px 8px;
}
QToolButton[variant="tinted"] { background-color: @primaryTint@; border-radius: 8px; }
QWidget[variant="dialog"] {
  background-color: @surfaceContainerHigh@;
  border-radius: @dialogRadius@px;
}
QWidget[variant="topBar"] {
  background-color: @surface@;
  min-height: @topBarHeight@px;
  max-height: @topBarHeight@px;
}
QProgressBar {
  border: none;
  border-radius: 4px;
  background-color: @surfaceContainerHighest@;
  color: transparent;
}
QProgressBar::chunk { border-radius: 4px; background-color: @primary@; }
)";

}  // namespace

QPalette themePalette(const Theme& theme) {
  const ColorScheme& s = theme.scheme;
  const SurfaceColors& f = theme.surfaces;
  QPalette palette;
  // The three groups start out alike, so inactive windows keep the active colours. The disabled
  // overrides must come after this loop, which would otherwise overwrite them.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, QColor(f.windowBackground));
    palette.setColor(group, QPalette::WindowText, QColor(s.onSurface));
    palette.setColor(group, QPalette::Base, QColor(f.cardBackground));
    palette.setColor(group, QPalette::AlternateBase, QColor(s.surfaceContainerLow));
    palette.setColor(group, QPalette::Text, QColor(s.onSurface));
    palette.setColor(group, QPalette::Button, QColor(f.cardBackground));
    // Primary, like the text of the sheet's outlined button.
    palette.setColor(group, QPalette::ButtonText, QColor(s.primary));
    palette.setColor(group, QPalette::BrightText, QColor(s.error));
    palette.setColor(group, QPalette::Highlight, QColor(s.primary));
    palette.setColor(group, QPalette::HighlightedText, QColor(s.onPrimary));
    // The same pair of colours as in the sheet's QToolTip rule.
    palette.setColor(group, QPalette::ToolTipBase, QColor(s.inverseSurface));
    palette.setColor(group, QPalette::ToolTipText, QColor(s.onInverseSurface));
    palette.setColor(group, QPalette::PlaceholderText, QColor(s.onSurfaceVariant));
    palette.setColor(group, QPalette::Link, QColor(s.primary));
    palette.setColor(group, QPalette::LinkVisited, QColor(s.primary));
    // Fusion draws frames, bevels and check boxes from these.
    palette.setColor(group, QPalette::Light, QColor(s.surfaceBright));
    palette.setColor(group, QPalette::Midlight, QColor(f.line));
    palette.setColor(group, QPalette::Mid, QColor(s.outlineVariant));
    palette.setColor(group, QPalette::Dark, QColor(s.outline));
    palette.setColor(group, QPalette::Shadow, QColor(s.shadow));
  }
  // Disabled text drops its own colour for on-surface at 38 %, the value the sheet calls
  // disabledContent. Button text thus loses its primary colour when disabled.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, withAlpha(s.onSurface, kDisabledContent));
  }
  // A selection in a disabled widget fades to a 12 % tint of on-surface instead of full primary.
  palette.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(s.onSurface, kDisabledContainer));
  return palette;
}

namespace {

// Sets a property the sheet's rules select on and lets them apply again.
void setSheetProperty(QWidget* widget, const char* name, const QString& text) {
  // Setting an invalid QVariant removes a dynamic property, so an empty text leaves the widget
  // without the property instead of with an empty value.
  const QVariant value = text.isEmpty() ? QVariant() : QVariant(text);
  // Skips the costly polish when nothing changes. A property that was never set reads as an
  // invalid QVariant, so clearing it again also ends here.
  if (widget->property(name) == value) return;
  widget->setProperty(name, value);
  // Qt does not match attribute selectors again just because a dynamic property changed.
  // Unpolishing and polishing forces that, and it has to follow setProperty or the old value would
  // be matched.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace

void setVariant(QWidget* widget, const QString& variant) { setSheetProperty(widget, kVariantProperty, variant); }

void setTone(QWidget* widget, const QString& tone) { setSheetProperty(widget, kToneProperty, tone); }

QString themeStyleTemplate() { return QString::fromUtf8(kTemplate); }

// Keys are the template's token names without the @ signs. Sizes carry no unit because the
// template writes px after the token itself.
QHash<QString, QString> themeStyleValues(const Theme& theme) {
  const ColorScheme& s = theme.scheme;
  const SurfaceColors& f = theme.surfaces;
  const ThemeMetrics& m = theme.metrics;
  QHash<QString, QString> values{
      {QStringLiteral("primary"), cssColor(s.primary)},
      {QStringLiteral("onPrimary"), cssColor(s.onPrimary)},
      {QStringLiteral("surface"), cssColor(s.surface)},
      {QStringLiteral("onSurface"), cssColor(s.onSurface)},
      {QStringLiteral("onSurfaceVariant"), cssColor(s.onSurfaceVariant)},
      {QStringLiteral("surfaceContainerHigh"), cssColor(s.surfaceContainerHigh)},
      {QStringLiteral("surfaceContainerHighest"), cssColor(s.surfaceContainerHighest)},
      {QStringLiteral("error"), cssColor(s.error)},
      {QStringLiteral("onError"), cssColor(s.onError)},
      {QStringLiteral("danger"), cssColor(theme.status.danger)},
      {QStringLiteral("warning"), cssColor(theme.status.warning)},
      {QStringLiteral("success"), cssColor(theme.status.success)},
      {QStringLiteral("warningTint"), cssColor(theme.status.warning, 0.14)},
      {QStringLiteral("primaryTint"), cssColor(s.primary, 0.12)},
      {QStringLiteral("outline"), cssColor(s.outline)},
      {QStringLiteral("inverseSurface"), cssColor(s.inverseSurface)},
      {QStringLiteral("onInverseSurface"), cssColor(s.onInverseSurface)},
      {QStringLiteral("cardBackground"), cssColor(f.cardBackground)},
      {QStringLiteral("line"), cssColor(f.line)},
      {QStringLiteral("primaryHover"), cssColor(s.primary, kHover)},
      {QStringLiteral("primaryPressed"), cssColor(s.primary, kPressed)},
      {QStringLiteral("disabledContent"), cssColor(s.onSurface, kDisabledContent)},
      {QStringLiteral("disabledContainer"), cssColor(s.onSurface, kDisabledContainer)},
      {QStringLiteral("cardRadius"), QString::number(m.cardRadius)},
      {QStringLiteral("dialogRadius"), QString::number(m.dialogRadius)},
      {QStringLiteral("cardEdge"), QString::number(m.cardEdge)},
      {QStringLiteral("buttonMinHeight"), QString::number(m.buttonMinHeight)},
      {QStringLiteral("buttonRadius"), QString::number(m.buttonRadius)},
      {QStringLiteral("fieldRadius"), QString::number(m.fieldRadius)},
      {QStringLiteral("topBarHeight"), QString::number(m.topBarHeight)},
  };
  // A filled button's state layer is its content colour over the primary container.
  const auto overPrimary = [&](qreal opacity) {
    const QColor base(s.primary);
    const QColor layer(s.onPrimary);
    // Moves each channel from primary towards onPrimary by the opacity. For a channel at 0.2 in
    // primary and 1.0 in onPrimary, hover gives 0.2 + 0.8 × 0.08 = 0.264.
    return QColor::fromRgbF(base.redF() + (layer.redF() - base.redF()) * opacity,
                            base.greenF() + (layer.greenF() - base.greenF()) * opacity,
                            base.blueF() + (layer.blueF() - base.blueF()) * opacity)
        .name(QColor::HexRgb);
  };
  // These are opaque blends because a hover or pressed background replaces the resting one: a
  // translucent onPrimary would show what lies behind the button, not primary.
  values.insert(QStringLiteral("primaryFilledHover"), overPrimary(kHover));
  values.insert(QStringLiteral("primaryFilledPressed"), overPrimary(kPressed));
  return values;
}

// Builds the result in one pass, copying the text between tokens and putting values in place of
// the tokens. Inserted values are not scanned again, so an @name@ inside a value stays as it is.
// missing may be null when the caller does not need the unknown names.
QString expandStyleTemplate(const QString& styleTemplate, const QHash<QString, QString>& values,
                            QStringList* missing) {
  // Compiled once and then reused. A name is a letter followed by letters or digits, so a lone @
  // or something like @a-b@ passes through as ordinary text.
  static const QRegularExpression token(QStringLiteral("@([A-Za-z][A-Za-z0-9]*)@"));
  QString out;
  out.reserve(styleTemplate.size());
  qsizetype from = 0;
  // from marks the end of the last token handled. In "border: @cardEdge@px" the token covers
  // positions 8 to 17: the first 8 characters are copied, the value is added and from becomes 18.
  // With a cardEdge of 1 the result is "border: 1px".
  for (QRegularExpressionMatchIterator it = token.globalMatch(styleTemplate); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(styleTemplate).mid(from, match.capturedStart() - from);
    const auto value = values.constFind(match.captured(1));
    if (value != values.cend()) {
      out += *value;
    } else {
      // Puts back the whole token with its @ signs, while missing receives the bare name.
      out += match.captured(0);
      if (missing != nullptr) missing->append(match.captured(1));
    }
    from = match.capturedEnd();
  }
  // Copies what follows the last token, or the whole template if it had none, as from is then
  // still 0.
  out += QStringView(styleTemplate).mid(from);
  return out;
}

QString themeStyleSheet(const Theme& theme) {
  QStringList missing;
  QString sheet = expandStyleTemplate(themeStyleTemplate(), themeStyleValues(theme), &missing);
  // Stops a debug build when the template and themeStyleValues disagree. Where Qt's assertions are
  // compiled out, the unknown token stays in the sheet as text.
  Q_ASSERT_X(missing.isEmpty(), "themeStyleSheet", "a role of the style sheet has no value");
  return sheet;
}

}  // namespace sorvia::ui
