#include "ui/account/auth_page_parts.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>

#include "assets/assets.h"
#include "ui/kit/icons.h"
#include "ui/kit/steady_scroll_area.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

namespace {

constexpr int kLogoSize = 76;

const Theme& themeOf(const QWidget* widget) { return buildTheme(brightnessOf(widget->palette())); }

// Takes the colours of the theme shown now, also after a change of theme.
class ProductCard : public QWidget {
 public:
  ProductCard(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_StyledBackground);
    applyTheme();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyTheme();
  }

 private:
  void applyTheme() {
    const Theme& theme = themeOf(this);
    const QString sheet = QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                              .arg(objectName(), QColor(theme.surfaces.cardBackground).name(),
                                   QColor(theme.surfaces.line).name());
    if (styleSheet() != sheet) setStyleSheet(sheet);
  }
};

}  // namespace

QVBoxLayout* productPageColumn(QWidget* page, int maxWidth, QLabel*& logo) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new kit::SteadyScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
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
  logo = logo.scaled(QSize(kLogoSize, kLogoSize) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  logo.setDevicePixelRatio(dpr);
  return logo;
}

QWidget* productCard(const QString& name, QWidget* parent, int spacing) {
  auto* card = new ProductCard(name, parent);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(spacing);
  return card;
}

}  // namespace sorvia::ui
