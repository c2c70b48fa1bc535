/*
 * Lays out the selection controls and the action group, and copies a computed ActionBarView into
 * the widgets whenever the editor reports a change. Clicks on the selection controls go into the
 * editor's state through update(), while the other buttons call functions set by the host. Icons
 * are painted apart from the texts, because they depend on the palette and pixel ratio. Placement
 * runs on resizes and after each full refresh, since changed texts alter the width hints it
 * measures.
 */
#include "ui/editor/action_bar.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "assets/assets.h"
#include "ui/editor/editor_frame.h"
#include "ui/kit/icons.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {
namespace {

constexpr int kButtonHeight = 40;
constexpr int kActionGap = 12;
constexpr int kLineGap = 8;
constexpr int kCountIcon = 18;

QString q(const std::string& text) { return QString::fromStdString(text); }

QHBoxLayout* rowOf(QWidget* box, int spacing) {
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

}  // namespace

ActionBar::ActionBar(FinishEditorController& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  groups_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
  groups_->setContentsMargins(0, 0, 0, 0);

  auto* selection = new QWidget(this);
  selection_ = selection;
  QHBoxLayout* selectionRow = rowOf(selection, 12);
  selectAll_ = new QCheckBox(QStringLiteral("Select all"), selection);
  selectAll_->setObjectName(QStringLiteral("select-all"));
  selectAll_->setTristate(true);
  // The mark follows the state; a click only asks for the toggle.
  connect(selectAll_, &QCheckBox::clicked, this, [this] {
    // A tristate QCheckBox has already moved its own mark when clicked arrives, from unchecked to
    // partial for example. refresh() writes the state's mark over that, also when the toggle found
    // no shown photos and changed nothing.
    editor_.update([](FinishEditorState& state) { toggleSelectAll(state); });
    refresh();
    if (onGalleryFocus) onGalleryFocus();
  });
  selectionRow->addWidget(selectAll_);
  chip_ = new QWidget(selection);
  chip_->setObjectName(QStringLiteral("selection-status"));
  QHBoxLayout* chipRow = rowOf(chip_, 4);
  chipText_ = new QLabel(chip_);
  chipText_->setTextFormat(Qt::PlainText);
  chipRow->addWidget(chipText_);
  auto* clear = new QToolButton(chip_);
  clear->setObjectName(QStringLiteral("selection-clear"));
  clear->setToolTip(QStringLiteral("Clear selection (Esc)"));
  clear->setAccessibleName(QStringLiteral("Clear selection"));
  clear->setAutoRaise(true);
  connect(clear, &QToolButton::clicked, this,
          [this] { editor_.update([](FinishEditorState& state) { clearSelection(state); }); });
  chipRow->addWidget(clear);
  selectionRow->addWidget(chip_);
  selectionRow->addStretch(1);
  groups_->addWidget(selection, 1);

  auto* actions = new QWidget(this);
  auto* lines = new QVBoxLayout(actions);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(kLineGap);
  for (QHBoxLayout*& line : lines_) {
    line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kActionGap);
    line->addStretch(1);
    lines->addLayout(line);
  }

  figures_ = new QWidget(actions);
  QHBoxLayout* figureRow = rowOf(figures_, kActionGap);
  const char* keys[3] = {"count-photos", "count-highlights", "count-creations"};
  // The index ties four places together: 0 is the counted photos, 1 the highlights and 2 the
  // creations, here, in the icons of paintIcons() and in the numbers and tips of refresh(). A
  // reordering must touch them all.
  for (int i = 0; i < 3; ++i) {
    counts_[i] = count(QString::fromLatin1(keys[i]), countNumbers_[i], countIcons_[i]);
    counts_[i]->setParent(figures_);
    figureRow->addWidget(counts_[i]);
  }
  auto* divider = new QFrame(figures_);
  divider->setFrameShape(QFrame::VLine);
  divider_ = divider;
  divider_->setFixedHeight(24);
  figureRow->addWidget(divider_);
  pageTitle_ = new QLabel(figures_);
  pageTitle_->setTextFormat(Qt::PlainText);
  figureRow->addWidget(pageTitle_);
  pageFigures_ = new QLabel(figures_);
  pageFigures_->setObjectName(QStringLiteral("current-page-count"));
  pageFigures_->setTextFormat(Qt::PlainText);
  figureRow->addWidget(pageFigures_);

  tools_ = new QWidget(actions);
  QHBoxLayout* toolRow = rowOf(tools_, kActionGap);
  rounds_ = new QToolButton(tools_);
  rounds_->setObjectName(QStringLiteral("rounds-button"));
  rounds_->setToolTip(QStringLiteral("Correction rounds"));
  rounds_->setAccessibleName(rounds_->toolTip());
  rounds_->setAutoRaise(true);
  // The host sets these functions after construction, so each is tested at the moment of the
  // click; calling an empty std::function would throw.
  connect(rounds_, &QToolButton::clicked, this, [this] {
    if (onShowRounds) onShowRounds();
  });
  toolRow->addWidget(rounds_);
  arrangements_ = new QToolButton(tools_);
  arrangements_->setObjectName(QStringLiteral("arrangements-button"));
  arrangements_->setToolTip(QStringLiteral("Arrangements and Undo"));
  arrangements_->setAccessibleName(arrangements_->toolTip());
  arrangements_->setAutoRaise(true);
  connect(arrangements_, &QToolButton::clicked, this, [this] {
    if (onShowArrangements) onShowArrangements();
  });
  toolRow->addWidget(arrangements_);

  mains_ = new QWidget(actions);
  QHBoxLayout* mainRow = rowOf(mains_, kActionGap);
  send_ = new QPushButton(QStringLiteral("Send for correction"), mains_);
  send_->setObjectName(QStringLiteral("send-correction"));
  send_->setMinimumHeight(kButtonHeight);
  connect(send_, &QPushButton::clicked, this, [this] {
    if (onSendCorrection) onSendCorrection();
  });
  mainRow->addWidget(send_);
  arrange_ = new QPushButton(QStringLiteral("Arrange Photos"), mains_);
  arrange_->setObjectName(QStringLiteral("arrange-photos"));
  arrange_->setProperty("variant", QStringLiteral("filled"));
  arrange_->setMinimumHeight(kButtonHeight);
  connect(arrange_, &QPushButton::clicked, this, [this] {
    if (onArrange) onArrange();
  });
  mainRow->addWidget(arrange_);
  // All three parts start in the first line, which agrees with the initial lines_placed_ of
  // ActionLines::one. placeGroups() relies on that agreement, as it returns early when the wanted
  // arrangement equals the recorded one.
  for (QWidget* part : {figures_, tools_, mains_}) lines_[0]->addWidget(part);
  groups_->addWidget(actions);

  paintIcons();
  connect(&editor_, &FinishEditorController::changed, this, &ActionBar::refresh);
  // refresh() returns before it places anything when there is no draft or report, so the first
  // layout needs its own call.
  placeGroups();
  refresh();
}

// Hands the two labels back through the reference parameters, so the caller can fill them later;
// the box is the return value. The box starts as a child of the bar and the constructor moves it
// into figures_.
QWidget* ActionBar::count(const QString& key, QLabel*& number, QLabel*& icon) {
  auto* box = new QWidget(this);
  box->setObjectName(key);
  QHBoxLayout* row = rowOf(box, 4);
  icon = new QLabel(box);
  row->addWidget(icon);
  number = new QLabel(box);
  row->addWidget(number);
  return box;
}

void ActionBar::paintIcons() {
  // Touches widgets from all groups, so the constructor may call it only after they have all been
  // made. Pixmaps do not follow the palette by themselves, which is why changeEvent() comes back
  // here on a palette change.
  const Theme& theme = themeOf(this);
  const double dpr = devicePixelRatioF();
  countIcons_[0]->setPixmap(kit::renderIcon(assets::kIconFolder, QStringLiteral("check_circle"),
                                            QSize(kCountIcon, kCountIcon), QColor(theme.status.success), dpr));
  countIcons_[1]->setPixmap(markIcon(true, false, kCountIcon, dpr));
  countIcons_[2]->setPixmap(markIcon(false, false, kCountIcon, dpr));
  const QColor onSurface(theme.scheme.onSurfaceVariant);
  // The clear button has no member of its own and is found as the one QToolButton inside the chip.
  // A second tool button in the chip would make this lookup ambiguous, and the result is used
  // without a null check.
  qobject_cast<QToolButton*>(chip_->findChild<QToolButton*>())
      ->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("close"), onSurface));
  rounds_->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("forum_outlined"), onSurface));
  arrangements_->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("history"), onSurface));
  send_->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("rate_review_outlined"), QColor(theme.scheme.primary)));
  arrange_->setIcon(
      kit::tintedIcon(assets::kIconFolder, QStringLiteral("drive_file_move_outlined"), QColor(theme.scheme.onPrimary)));
  // The warning look of the page figures is applied here too, so refresh() calls this method when
  // warning_ flips.
  setVariant(pageFigures_, warning_ ? QStringLiteral("warning") : QString());
}

void ActionBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) paintIcons();
}

void ActionBar::refresh() {
  const FinishDraftPtr& draft = editor_.state().draft();
  const DraftReport* report = editor_.report();
  // Without a draft or report the whole bar is disabled and keeps its last texts; nothing below
  // may run, since actionBarView() takes both by reference.
  if (!draft || !report) {
    setEnabled(false);
    return;
  }
  setEnabled(true);
  const ActionBarView view = actionBarView(editor_.state(), *draft, *report);
  selectAll_->setEnabled(view.selectAllEnabled);
  // setCheckState() does not emit clicked, so writing the mark here cannot start another toggle.
  selectAll_->setCheckState(view.selectAll == SelectAllMark::all    ? Qt::Checked
                            : view.selectAll == SelectAllMark::some ? Qt::PartiallyChecked
                                                                    : Qt::Unchecked);
  chip_->setVisible(view.chip.has_value());
  if (view.chip) chipText_->setText(q(*view.chip));

  const std::int64_t numbers[3] = {view.counted, view.highlights, view.creations};
  const std::string* tips[3] = {&view.countTip, &view.highlightTip, &view.creationTip};
  for (int i = 0; i < 3; ++i) {
    countNumbers_[i]->setText(QString::number(numbers[i]));
    counts_[i]->setToolTip(q(*tips[i]));
  }

  // The divider, title and figures appear and vanish together. While hidden they keep their old
  // texts, which are replaced before a page is shown again.
  const bool page = view.currentPage.has_value();
  divider_->setVisible(page);
  pageTitle_->setVisible(page);
  pageFigures_->setVisible(page);
  if (page) {
    pageTitle_->setText(q(view.currentPage->title));
    pageFigures_->setText(q(view.currentPage->figures));
    // Repainting redraws all the icons, so it is done just when the warning changes and not on
    // each refresh.
    if (warning_ != view.currentPage->warning) {
      warning_ = view.currentPage->warning;
      paintIcons();
    }
  }

  send_->setEnabled(view.actionsEnabled);
  send_->setToolTip(q(view.sendTip));
  arrange_->setEnabled(view.actionsEnabled);
  arrange_->setToolTip(q(view.arrangeTip));
  // The page's title may have grown or shrunk the counts.
  placeGroups();
}

void ActionBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeGroups();
}

void ActionBar::placeGroups() {
  const int width = contentsRect().width();
  const bool one = actionBarInOneRow(width);
  // oneRow_ starts false, which already matches a narrow bar. The spacing test lets the first call
  // still set the gap of 8 in that case.
  if (one != oneRow_ || groups_->spacing() != (one ? 24 : 8)) {
    oneRow_ = one;
    groups_->setDirection(one ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    groups_->setSpacing(one ? 24 : 8);
  }
  // Below the row breakpoint the action group has the bar's width to itself; where its parts
  // do not fit in one line, the buttons go to a second line so none of them is cut.
  const int room = one ? width - 24 - selection_->sizeHint().width() : width;
  const ActionLines lines =
      actionLines(room, figures_->sizeHint().width(), tools_->sizeHint().width(), mains_->sizeHint().width(), kActionGap);
  // Many resizes end in the same arrangement; returning here leaves the line layouts untouched for
  // those.
  if (lines == lines_placed_) return;
  lines_placed_ = lines;
  const auto put = [this](QWidget* part, bool second) {
    QHBoxLayout* line = lines_[second ? 1 : 0];
    if (line->indexOf(part) >= 0) return;
    lines_[second ? 0 : 1]->removeWidget(part);
    line->addWidget(part);
  };
  put(figures_, false);
  put(tools_, lines == ActionLines::buttonsBelow);
  put(mains_, lines != ActionLines::one);
}

}  // namespace sorvia::ui
