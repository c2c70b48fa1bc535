/*
 * Builds the frame shared by pages that fill the window, and what goes in it. productPageColumn
 * lays a scroll area over the page and hands back the column, already holding the logo and name,
 * for the caller to add its content to, such as a productCard. The logo label comes back without a
 * picture: the caller sets one from productLogo, and can do so again when the screen or palette
 * changes.
 */
#include "ui/account/auth_page_parts.h"

#include <QLabel>
#include <QScrollArea>

#include "assets/assets.h"
#include "ui/kit/icons.h"
#include "ui/kit/steady_scroll_area.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

namespace {

constexpr int kLogoSize = 76;

const Theme& themeOf(const QWidget* widget) { return buildTheme(brightnessOf(widget->palette())); }

}  // namespace

QVBoxLayout* productPageColumn(QWidget* page, int maxWidth, QLabel*& logo) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new kit::SteadyScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the canvas grow to the viewport, which gives the stretches room to centre in.
  scroll->setWidgetResizable(true);
  auto* canvas = new QWidget(scroll);
  auto* rows = new QVBoxLayout(canvas);
  rows->setContentsMargins(24, 24, 24, 24);
  auto* centred = new QHBoxLayout;
  auto* content = new QWidget(canvas);
  content->setMaximumWidth(maxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The stretches take only what the content, at its widest, leaves over.
  centred->addStretch(1);
  // In a page 1000 wide with maxWidth 400, 952 is left between the margins: the content stops at
  // 400 and each stretch takes 276.
  centred->addWidget(content, 1000);
  centred->addStretch(1);
  rows->addStretch(1);
  rows->addLayout(centred);
  rows->addStretch(1);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  logo = new QLabel(content);
  logo->setFixedSize(kLogoSize, kLogoSize);
  logo->setAlignment(Qt::AlignCenter);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  auto* product = new QLabel(QStringLiteral("Sorvia"), content);
  product->setFont(themeOf(page).text.headlineSmall.font());
  product->setAlignment(Qt::AlignHCenter);
  column->addWidget(product);
  column->addSpacing(24);

  scroll->setWidget(canvas);
  layout->addWidget(scroll);
  return column;
}

QPixmap productLogo(const QWidget* widget, int fallbackSize) {
  const double dpr = widget->devicePixelRatioF();
  QPixmap logo(assets::imagePath(QStringLiteral("app_logo.png")));
  if (logo.isNull()) {
    return kit::renderIcon(assets::kIconFolder, QStringLiteral("photo_library_outlined"),
                           QSize(fallbackSize, fallbackSize), QColor(themeOf(widget).scheme.primary), dpr);
  }
  // At a ratio of 1.5 the picture is scaled to 114 pixels, and the ratio set on it below makes it
  // draw at 76.
  logo = logo.scaled(QSize(kLogoSize, kLogoSize) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  logo.setDevicePixelRatio(dpr);
  return logo;
}

QWidget* productCard(const QString& name, QWidget* parent, int spacing) {
  // Dressed by the application's sheet, so it follows a theme change: a sheet of its own would
  // hold its children's colours in the theme it was set in.
  auto* card = new QWidget(parent);
  card->setObjectName(name);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setProperty(kVariantProperty, QStringLiteral("productCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(spacing);
  return card;
}

}  // namespace sorvia::ui
