/*
 * Builds the workspace's blocks out of labels, buttons and layouts, and paints the tinted boxes,
 * the rail and the banner's frame by hand. What has to be decided, such as dot sizes, banner lines
 * and the card's breakpoint, comes from the blocks_state functions. The progress block and the
 * stage card change after construction: setContent refills the existing progress widgets, while
 * placeActions throws the card's action row away and builds a new one. The pill and the buttons
 * survive that rebuild, held in QPointers that turn null when they are deleted elsewhere.
 */
#include "ui/workspace/blocks.h"

#include <algorithm>

#include <QAccessible>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>

#include "assets/assets.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/tint.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

namespace {

// Raises an alert event so that assistive technology speaks the widget without it having focus.
// The event can live on the stack because updateAccessibility is done with it when it returns.
void announce(QWidget* widget) {
  QAccessibleEvent shown(widget, QAccessible::Alert);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace

// ---- message boxes -----------------------------------------------------------------------

TintedBlock::TintedBlock(const QString& message, const QString& icon, Tone tone, QWidget* parent)
    : QWidget(parent), tone_(tone) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  outer->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(toneIcon(this, icon, kIconSize, tone), 0, Qt::AlignTop);
  message_ = toneText(message, themeOf(this).text.bodyMedium, this);
  message_->setObjectName(QStringLiteral("block-message"));
  row->addWidget(message_, 1, Qt::AlignTop);
  outer->addLayout(row);
  // Stays empty until addChild is called. A box layout gives an empty nested layout no spacing, so
  // a message alone has no gap below it.
  children_ = new QVBoxLayout;
  children_->setSpacing(8);
  outer->addLayout(children_);
  setAccessibleName(message);
}

QString TintedBlock::message() const { return message_->text(); }

void TintedBlock::setMessage(const QString& message) { message_->setText(message); }

// Adding the child to the layout also makes this box its parent, so it is deleted together with
// the box.
void TintedBlock::addChild(QWidget* child) { children_->addWidget(child, 0, Qt::AlignLeft); }

// The tone is turned into a colour at each paint, so the box follows the theme shown at that
// moment.
void TintedBlock::paintEvent(QPaintEvent*) { kit::paintTint(this, toneColour(themeOf(this), tone_)); }

NoticeBlock::NoticeBlock(const QString& message, const QString& icon, bool warning, QWidget* parent)
    : TintedBlock(message, icon, warning ? Tone::warning : Tone::primary, parent), warning_(warning) {}

ErrorBlock::ErrorBlock(const QString& message, bool focusable, QWidget* parent)
    : TintedBlock(message, QStringLiteral("error_outline"), Tone::danger, parent) {
  // StrongFocus accepts focus by Tab and by click. Without it the block keeps a plain widget's
  // default and is left out of the Tab order.
  if (focusable) setFocusPolicy(Qt::StrongFocus);
}

// Runs at each show event, so a block that is hidden and shown again is announced again.
void ErrorBlock::showEvent(QShowEvent* event) {
  TintedBlock::showEvent(event);
  announce(this);
}

// ---- progress ----------------------------------------------------------------------------

ProgressBlock::ProgressBlock(ProgressBlockContent content, QWidget* parent) : QWidget(parent) {
  const Theme& theme = themeOf(this);
  auto* column = columnOf(this, kGap);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  title_ = toneText({}, theme.text.titleMedium, this);
  row->addWidget(title_, 1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("progress-cancel"));
  // The action is looked up in content_ at the moment of the click, so setContent can replace it
  // without a new connection.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // A copy: the action may rebuild the page and so delete this block.
    if (const auto cancel = content_.onCancel) cancel();
  });
  row->addWidget(cancel_, 0, Qt::AlignVCenter);
  column->addLayout(row);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progress-bar"));
  bar_->setTextVisible(false);
  bar_->setMinimumHeight(kBarHeight);
  bar_->setMaximumHeight(kBarHeight);
  column->addWidget(bar_);
  footnote_ = toneText({}, theme.text.bodySmall, this);
  footnote_->setObjectName(QStringLiteral("progress-footnote"));
  column->addWidget(footnote_);
  // The labels above were made empty; filling them here keeps construction and later updates on
  // one path. content_ is still blank at this point, so a non-empty semantics label counts as a
  // change and is announced.
  setContent(std::move(content));
}

bool ProgressBlock::indeterminate() const { return !content_.value.has_value(); }

void ProgressBlock::setContent(ProgressBlockContent content) {
  // Has to be compared before the move below overwrites the old label.
  const bool relabelled = content.semanticsLabel != content_.semanticsLabel;
  content_ = std::move(content);
  title_->setText(content_.title);
  // An empty function converts to false, so a step without a cancel action shows no button.
  cancel_->setVisible(static_cast<bool>(content_.onCancel));
  constexpr int kSteps = 1000;
  if (content_.value) {
    bar_->setRange(0, kSteps);
    // The fraction is clamped and then truncated to thousandths: 0.375 gives 375, 1.7 gives 1000
    // and 0.9999 gives 999, so the bar is full only at 1.
    bar_->setValue(static_cast<int>(std::clamp(*content_.value, 0.0, 1.0) * kSteps));
  } else {
    bar_->setRange(0, 0);  // a busy bar
  }
  footnote_->setText(content_.footnote);
  bar_->setAccessibleName(content_.semanticsLabel);
  // Progress may be reported many times under the same label; this event is raised only when the
  // label differs from the last one.
  if (relabelled) {
    QAccessibleEvent renamed(bar_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
}

// ---- stage card --------------------------------------------------------------------------

// The stage's icon in a faint circle of the accent.
class IconCircle : public QWidget {
 public:
  IconCircle(const QString& icon, Tone tone, QWidget* parent) : QWidget(parent), tone_(tone) {
    setFixedSize(StageCard::kCircle, StageCard::kCircle);
    // Centres the icon: (72 - 34) / 2 leaves 19 pixels on each side.
    const int offset = (StageCard::kCircle - StageCard::kCircleIcon) / 2;
    toneIcon(this, icon, StageCard::kCircleIcon, tone)->move(offset, offset);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faint(toneColour(themeOf(this), tone_), 0.12));
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  Tone tone_;
};

StageCard::StageCard(StageCardContent content, QWidget* parent)
    : QFrame(parent), primary_(content.primary), secondary_(content.secondary) {
  setProperty(kVariantProperty, QStringLiteral("card"));
  const Theme& theme = themeOf(this);
  frame_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
  frame_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  circle_ = new IconCircle(content.icon, content.accent, this);
  frame_->addWidget(circle_, 0, Qt::AlignTop | Qt::AlignLeft);
  column_ = new QVBoxLayout;
  column_->setSpacing(0);
  frame_->addLayout(column_, 1);

  QLabel* title = toneText(content.title, theme.text.headlineMedium, this);
  title->setObjectName(QStringLiteral("stage-title"));
  column_->addWidget(title);
  if (content.subtitle) {
    QLabel* subtitle = toneText(*content.subtitle, theme.text.bodyLarge, this);
    subtitle->setObjectName(QStringLiteral("stage-subtitle"));
    setTextTone(subtitle, Tone::muted);
    column_->addSpacing(8);
    column_->addWidget(subtitle);
  }
  // column_ already belongs to the frame's layout, so adding an element makes it the card's child.
  // The spacing goes before each element, which leaves none after the last.
  for (QWidget* element : content.body) {
    column_->addSpacing(16);
    column_->addWidget(element);
  }
  // Has to come after the body, because the row is appended at the end of column_.
  placeActions();
  // Gives the frame a direction and spacing before the first resize; resizeEvent corrects them
  // when the card gets its real width.
  applyWidth(width());
}

// The card owns the pill: handing down a different one deletes the old one, so the caller must not
// use the old pill afterwards. Handing down the same pill again changes nothing.
void StageCard::setPill(QWidget* pill) {
  if (pill == pill_) return;
  delete pill_;
  pill_ = pill;
  placeActions();
}

// One item of the action row: as tall as the row's tallest item, the item centred in it,
// since the flow puts every item at the top of its run.
class ActionSlot : public QWidget {
 public:
  ActionSlot(QWidget* item, QWidget* row) : QWidget(row), item_(item) {
    columnOf(this, 0)->addWidget(item, 0, Qt::AlignVCenter | Qt::AlignLeft);
  }

  // If the item has been deleted this is the invalid size of -1 by -1, which cannot raise the
  // row's height because the maximum in sizeHint starts at 0.
  QSize itemSize() const { return item_ ? item_->sizeHint().expandedTo(item_->minimumSize()) : QSize(); }

  // Asks every slot in the row for its item's height and reports the largest with its own width.
  // With a pill 28 high beside a button 40 high, both slots report 40 and the pill is centred in
  // its slot. placeActions puts nothing but slots into the row.
  QSize sizeHint() const override {
    int height = 0;
    for (const ActionSlot* slot : parentWidget()->findChildren<ActionSlot*>(Qt::FindDirectChildrenOnly)) {
      height = std::max(height, slot->itemSize().height());
    }
    return {itemSize().width(), height};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  QPointer<QWidget> item_;
};

void StageCard::placeActions() {
  // The pill and buttons outlive the row that holds them.
  const std::initializer_list<QPointer<QWidget>*> items = {&pill_, &primary_, &secondary_};
  // Moved to the card first, since deleting the row deletes whatever is still inside it. setParent
  // also hides a widget, which is why each item is shown again once it is in its new slot.
  for (QPointer<QWidget>* item : items) {
    if (*item) (*item)->setParent(this);
  }
  delete actionRow_;
  actionRow_ = nullptr;
  // With nothing to show there is no row at all, so its top margin of 24 leaves no gap below the
  // body.
  if (std::none_of(items.begin(), items.end(), [](const QPointer<QWidget>* item) { return !item->isNull(); })) return;

  actionRow_ = new QWidget(this);
  actionRow_->setObjectName(QStringLiteral("stage-actions"));
  auto* flow = new kit::FlowLayout(actionRow_, 12, 8);
  flow->setContentsMargins(0, 24, 0, 0);
  // The list's order is the order on screen: pill, primary, secondary. Null entries take no slot.
  for (QPointer<QWidget>* item : items) {
    if (!*item) continue;
    flow->addWidget(new ActionSlot(*item, actionRow_));
    (*item)->show();
  }
  column_->addWidget(actionRow_);
}

void StageCard::applyWidth(int width) {
  const bool wide = stageCardWide(width);
  // placed_ lets the first call through: wide_ starts as false, so a card that begins narrow would
  // otherwise return here without its spacing of 16. Later calls do something only when the width
  // crosses the breakpoint, as from 559 to 560.
  if (placed_ && wide == wide_) return;
  placed_ = true;
  wide_ = wide;
  frame_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  frame_->setSpacing(wide ? 24 : 16);
}

void StageCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  applyWidth(width());
}

StageCardPill::StageCardPill(QWidget* pill, StageCard* card, QWidget* parent) : QWidget(parent), card_(card) {
  columnOf(this, 0)->addWidget(card);
  setPill(pill);
}

void StageCardPill::setPill(QWidget* pill) {
  // Both pointers are compared because the card's pill can also be set on the card directly; if
  // the two differ, the card is given this one again.
  if (pill == pill_ && card_->pill() == pill) return;
  pill_ = pill;
  card_->setPill(pill);
}

// ---- setup rail --------------------------------------------------------------------------

SetupRail::SetupRail(WorkspaceStage stage, QWidget* parent)
    : QWidget(parent), stage_(stage), dots_(setupRailDots(stage)) {
  setAccessibleName(QString::fromStdString(setupRailLabel(stage)));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds up the dots and connectors to the left. With sizes 10, 14, 10, 10 the third dot starts at
// 10 + 24 + 14 + 24 = 72, and its top is (14 - 10) / 2 = 2, which centres it on the larger dot.
QRect SetupRail::dotRect(int i) const {
  int x = 0;
  for (int j = 0; j < i; ++j) x += dots_[j].size + kConnectorWidth;
  const int size = dots_[i].size;
  return QRect(x, (sizeHint().height() - size) / 2, size, size);
}

QSize SetupRail::sizeHint() const {
  int width = 3 * kConnectorWidth;
  int height = 0;
  for (const RailDot& dot : dots_) {
    width += dot.size;
    height = std::max(height, dot.size);
  }
  // When no dot is the current one all four are 10 wide; the minimum of 14 keeps the rail's height
  // the same in every stage.
  return {width, std::max(height, 14)};
}

// A point on a connector or outside the rail gives a null string. rectForKey is the inverse and
// gives a null rectangle for an unknown key.
QString SetupRail::keyAt(QPoint point) const {
  for (int i = 0; i < 4; ++i) {
    if (dotRect(i).contains(point)) return QStringLiteral("rail-%1").arg(i);
  }
  return {};
}

QRect SetupRail::rectForKey(const QString& key) const {
  for (int i = 0; i < 4; ++i) {
    if (key == QStringLiteral("rail-%1").arg(i)) return dotRect(i);
  }
  return {};
}

void SetupRail::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  const QColor primary(theme.scheme.primary);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int middle = sizeHint().height() / 2;
  for (int i = 0; i < 4; ++i) {
    const QRect dot = dotRect(i);
    if (i > 0) {
      const QColor connector = dots_[i].primaryConnector ? primary : QColor(theme.scheme.outlineVariant);
      painter.fillRect(QRect(dot.left() - kConnectorWidth, middle - kConnectorHeight / 2, kConnectorWidth, kConnectorHeight),
                       connector);
    }
    const QColor edge = dots_[i].filled ? primary : QColor(theme.scheme.outline);
    painter.setPen(QPen(edge, kBorder));
    painter.setBrush(dots_[i].filled ? QBrush(primary) : QBrush(Qt::NoBrush));
    // The pen is centred on the outline, so half its width would fall outside the dot's rectangle;
    // an inset of 1 keeps the 2 pixel border within it.
    const double inset = kBorder / 2.0;
    painter.drawEllipse(QRectF(dot).adjusted(inset, inset, -inset, -inset));
  }
}

void SetupRail::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // No colour is stored in the rail, so a repaint is enough.
  if (event->type() == QEvent::PaletteChange) update();
}

// ---- attention banner --------------------------------------------------------------------

AttentionBanner::AttentionBanner(const std::vector<AttentionItem>& items, std::function<void()> onDetails,
                                 QWidget* parent)
    : QWidget(parent), empty_(items.empty()) {
  // An empty banner gets no layout and a fixed size of zero, so it takes no room even if its
  // parent shows it. The paint and show handlers test empty_ for the same reason.
  if (empty_) {
    setFixedSize(0, 0);
    hide();
    return;
  }
  setObjectName(QStringLiteral("attention-banner"));
  const Theme& theme = themeOf(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  row->setSpacing(12);
  row->addWidget(toneIcon(this, QStringLiteral("warning_amber_rounded"), 24, Tone::warning), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  TextStyle heading = theme.text.titleSmall;
  heading.weight = 700;
  column->addWidget(toneText(QStringLiteral("Needs your attention"), heading, this));
  column->addSpacing(2);
  const AttentionLines lines = attentionLines(items);
  for (const std::string& title : lines.titles) {
    column->addWidget(toneText(QString::fromStdString(title), theme.text.bodyMedium, this));
  }
  if (lines.more) {
    QLabel* more = toneText(QString::fromStdString(*lines.more), theme.text.bodySmall, this);
    more->setObjectName(QStringLiteral("attention-more"));
    column->addWidget(more);
  }
  column->addSpacing(4);
  auto* details = new QPushButton(QStringLiteral("Show details"), this);
  details->setObjectName(QStringLiteral("attention-details"));
  details->setProperty(kVariantProperty, QStringLiteral("text"));
  connect(details, &QPushButton::clicked, this, [onDetails = std::move(onDetails)] {
    if (const auto open = onDetails) open();  // a copy, in case the banner goes with the page
  });
  column->addWidget(details, 0, Qt::AlignLeft);
  row->addLayout(column, 1);
}

void AttentionBanner::paintEvent(QPaintEvent*) {
  if (empty_) return;
  const QColor warning(themeOf(this).status.warning);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(faint(warning, 0.5), 1));
  painter.setBrush(faint(warning, 0.14));
  // The half pixel inset keeps the 1 pixel border inside the widget and on whole pixels: a width
  // of 200 is drawn from 0.5 to 199.5.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void AttentionBanner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!empty_) announce(this);
}

}  // namespace sorvia::ui
