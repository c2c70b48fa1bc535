/*
 * Holds a dialog's title, rows and actions in one column inside a scroll area and sizes the frame
 * from that column. A caller adds its rows and calls finishActions last, since later rows would
 * land below the buttons. The body's own events drive the rest: eventFilter answers a layout
 * request by recentring the frame in its parent, and a palette change by redoing the colours.
 */
#include "ui/account/dialog_frame.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/account/account_blocks.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

namespace {

constexpr int kDialogWidth = 400;
constexpr int kDialogPadding = 24;
constexpr int kWindowMargin = 24;

}  // namespace

AccountDialogFrame::AccountDialogFrame(kit::BlurredDialog& dialog, const QString& key, const QString& title)
    : inner_(new QWidget) {
  const Theme& theme = accountThemeOf(&dialog);
  setObjectName(key);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Named before paintInTheme runs, as the sheet made there selects the body by this name.
  inner_->setObjectName(key + QStringLiteral("-body"));
  inner_->setAttribute(Qt::WA_StyledBackground);
  paintInTheme();
  column_ = new QVBoxLayout(inner_);
  column_->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
  column_->setSpacing(16);
  title_ = accountText(title, theme.text.headlineSmall, inner_);
  column_->addWidget(title_);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  actions_->addStretch(1);
  // The body has its layout before this call, as QScrollArea requires.
  setWidget(inner_);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  inner_->installEventFilter(this);
}

void AccountDialogFrame::setTitle(const QString& title) { title_->setText(title); }

void AccountDialogFrame::addRow(QWidget* row, Qt::Alignment alignment) { column_->addWidget(row, 0, alignment); }

void AccountDialogFrame::finishActions(QPushButton* text, QPushButton* filled) {
  text->setProperty(kVariantProperty, QStringLiteral("text"));
  filled->setProperty(kVariantProperty, QStringLiteral("filled"));
  actions_->addWidget(text);
  actions_->addWidget(filled);
  column_->addSpacing(8);
  // Adding the row here also makes the buttons children of the body.
  column_->addLayout(actions_);
}

QSize AccountDialogFrame::sizeHint() const { return {kDialogWidth, column_->totalHeightForWidth(kDialogWidth)}; }

// A height of 0 lets the frame be squeezed below its content, which then scrolls.
QSize AccountDialogFrame::minimumSizeHint() const { return {kDialogWidth, 0}; }

void AccountDialogFrame::paintInTheme() {
  const Theme& theme = accountThemeOf(this);
  useAccountControls(inner_, QStringLiteral("#%1 { background: %2; border-radius: 12px; }")
                                 .arg(inner_->objectName(), QColor(theme.scheme.surfaceContainerHigh).name()));
}

bool AccountDialogFrame::eventFilter(QObject* watched, QEvent* event) {
  // Qt posts this when the body's content changes its size, for instance after setTitle.
  if (watched == inner_ && event->type() == QEvent::LayoutRequest) recentre();
  if (watched == inner_ && event->type() == QEvent::PaletteChange) paintInTheme();
  return QScrollArea::eventFilter(watched, event);
}

void AccountDialogFrame::recentre() {
  QWidget* host = parentWidget();
  if (!host) return;
  const QSize room = host->size() - QSize(2 * kWindowMargin, 2 * kWindowMargin);
  // In a host of 1000 x 700 with a content height of 500, the frame is 400 x 500 at (300, 100). In
  // one of 360 x 400 it shrinks to 312 x 352 at (24, 24) and scrolls.
  const QSize size(std::min(kDialogWidth, room.width()), std::min(sizeHint().height(), std::max(room.height(), 0)));
  setGeometry(QRect(QPoint((host->width() - size.width()) / 2, (host->height() - size.height()) / 2), size));
}

QPushButton* accountTextButton(const QString& text, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(key);
  button->setProperty(kVariantProperty, QStringLiteral("text"));
  return button;
}

}  // namespace sorvia::ui
