/*
 * Shows a customer's imported selections as a card: the import button, the result of the last
 * import, a summary, one tile per received selection and the list of arrangements. The workflow
 * object holds the state, and its changed signal runs a rebuild that copies the state into a plain
 * input, derives a view from it and updates the widgets. Several parts are redrawn only when their
 * piece of the view differs from the last one shown. Clicks go the other way: they start a flow on
 * the workflow, whose later signal brings the result back here. A disposed workflow is no longer
 * read for a rebuild.
 */
#include "ui/workspace/received_selections_panel.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "core/review/review_round_store.h"
#include "ui/kit/busy_circle.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"
#include "ui/workspace/blocks.h"
#include "ui/workspace/blocks_tone.h"

namespace sorvia::ui {

namespace {

constexpr int kPadding = 24;
constexpr int kGap = 16;
constexpr int kSummaryLabelWidth = 120;

QString q(const std::string& text) { return QString::fromStdString(text); }
// The length is passed along because a string_view need not end in a zero byte.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The style comes in by value, so making it bold leaves the theme's own copy untouched.
TextStyle bold(TextStyle style) {
  style.weight = 700;
  return style;
}

}  // namespace

// Flattens the workflow into plain values, so the view can be computed without touching live
// objects. Arranging and arrange are reduced to yes or no here; showArrangements goes back to the
// workflow for the arrange value itself.
ReceivedSelectionsInput receivedSelectionsInput(const SelectionWorkflow& workflow) {
  ReceivedSelectionsInput input;
  input.selections = workflow.selections();
  input.statusTexts = workflow.statusTexts();
  input.importing = workflow.importing();
  input.outcome = workflow.outcome();
  input.outcomeSelection = workflow.outcomeSelection();
  input.arranging = workflow.arrangingId().has_value();
  input.hasArrange = workflow.arrange().has_value();
  input.arrangeMessage = workflow.arrangeMessage();
  input.arrangeIsError = workflow.arrangeIsError();
  input.outputMissing = workflow.outputMissing();
  // These two id sets come from shared stores and not from the workflow, so each rebuild takes a
  // new snapshot of them.
  input.ownChoiceIds = ownChoiceSubmissionIds().snapshot();
  input.reviewAnswerIds = reviewAnswerSubmissionIds().snapshot();
  return input;
}

// ---- outcome -----------------------------------------------------------------------------

ImportOutcomeView::ImportOutcomeView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("import-outcome-view"));
  auto* column = columnOf(this, 0);
  // Ties the widget's minimum size to its content, so a tight parent layout cannot squeeze the box
  // below what it needs.
  column->setSizeConstraint(QLayout::SetMinimumSize);
  build();
}

void ImportOutcomeView::setOutcome(const SelectionWorkflow& workflow) {
  setOutcome(workflow.outcome(), workflow.outcomeText());
}

// Does nothing when outcome and text are unchanged. The panel calls this on every rebuild, so
// without the check an unrelated change, such as a new arrange message, would recreate the box and
// make a screen reader announce the same result again.
void ImportOutcomeView::setOutcome(std::optional<ImportOutcome> outcome, std::string text) {
  if (built_ && outcome == outcome_ && text == text_) return;
  outcome_ = outcome;
  text_ = std::move(text);
  build();
  if (outcome_) {
    // Sent after build, so the accessible name already holds the new text when the alert is
    // handled.
    QAccessibleEvent changed(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&changed);
  }
}

// Replaces the box as a whole. Name and visibility are set before the early return, so clearing
// the outcome also hides the view and leaves box_ null, which makes the next delete harmless.
void ImportOutcomeView::build() {
  built_ = true;
  delete box_;
  box_ = nullptr;
  setAccessibleName(q(text_));
  setVisible(outcome_.has_value());
  if (!outcome_) return;
  const QString text = q(text_);
  // Each case must set box_, because the lines after the switch use it unchecked; a new kind of
  // outcome needs its own case.
  switch (*outcome_) {
    case ImportOutcome::problem:
      box_ = new ErrorBlock(text, false, this);
      break;
    case ImportOutcome::already:
      box_ = new NoticeBlock(text, QStringLiteral("info_outline"), false, this);
      break;
    case ImportOutcome::received: {
      box_ = new QWidget(this);
      auto* row = new QHBoxLayout(box_);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      row->addWidget(toneIcon(box_, QStringLiteral("check_circle"), 24, Tone::success), 0, Qt::AlignTop);
      row->addWidget(toneText(text, themeOf(this).text.titleMedium, box_), 1);
      break;
    }
  }
  box_->setObjectName(QStringLiteral("import-outcome-box"));
  layout()->addWidget(box_);
}

// ---- panel -------------------------------------------------------------------------------

std::function<void(ArrangeFlowResult)> reportUndoneTo(SelectionWorkflow* workflow) {
  // The callback may be run after the workflow is gone. The QPointer turns null on destruction,
  // and a result that arrives then, or after disposal, is dropped.
  return [kept = QPointer<SelectionWorkflow>(workflow)](ArrangeFlowResult result) {
    if (!kept || kept->disposed()) return;
    kit::startFlow("Loading the arrangements", nullptr, kept->takeUndoResult(std::move(result)));
  };
}

ReceivedSelectionsPanel::ReceivedSelectionsPanel(SelectionWorkflow* workflow, QWidget* screen, QWidget* parent)
    : QFrame(parent), workflow_(workflow), screen_(screen) {
  setObjectName(QStringLiteral("received-selections"));
  setProperty(kVariantProperty, QStringLiteral("card"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column_->setSpacing(kGap);
  // Extra height goes below the content, not between its rows.
  column_->addStretch(1);
  // Must exist before build, which moves it into the body's column.
  outcome_ = new ImportOutcomeView(this);
  build();
  if (workflow_) connect(workflow_, &SelectionWorkflow::changed, this, &ReceivedSelectionsPanel::rebuild);
  rebuild();
}

// Creates the fixed rows once, in their order on screen; rebuild later fills, shows or hides them.
void ReceivedSelectionsPanel::build() {
  const Theme& theme = themeOf(this);
  body_ = new QWidget(this);
  QVBoxLayout* column = columnOf(body_, kGap);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(toneIcon(body_, QStringLiteral("checklist"), 24, Tone::outline));
  header->addWidget(toneText(QStringLiteral("Customer selection"), theme.text.titleMedium, body_), 1);
  import_ = new QPushButton(QStringLiteral("Import customer selection"), body_);
  import_->setObjectName(QStringLiteral("import-selection"));
  import_->setIconSize(QSize(16, 16));
  connect(import_, &QPushButton::clicked, this, [this] {
    if (workflow_) kit::startFlow("Import", screen(), workflow_->importSelection(screen()));
  });
  header->addWidget(import_);
  column->addLayout(header);

  invitation_ = toneText(q(kSelectionInvitation), theme.text.bodyMedium, body_);
  column->addWidget(invitation_);
  outcome_->setParent(body_);
  column->addWidget(outcome_);
  summary_ = new QWidget(body_);
  summary_->setObjectName(QStringLiteral("selection-summary"));
  columnOf(summary_, 4);
  column->addWidget(summary_);
  heading_ = toneText(QString(), theme.text.titleSmall, body_);
  heading_->setObjectName(QStringLiteral("received-heading"));
  column->addWidget(heading_);
  // The count at this point is the position for the tiles: header, invitation, outcome, summary
  // and heading make five items, so tiles start at index 5, under the heading and above the note
  // added next. Adding a row before this line moves them along by itself.
  tiles_ = std::make_unique<kit::KeptRows<ReceivedTileView, std::string>>(
      column, column->count(), [](const ReceivedTileView& view) { return view.submissionId; },
      [this](const ReceivedTileView& view) { return tile(view, body_); });
  arrangeNote_ = new QWidget(body_);
  columnOf(arrangeNote_, 0);
  column->addWidget(arrangeNote_);
  missing_ = toneText(q(kOutputMissingLine), theme.text.bodySmall, body_);
  missing_->setObjectName(QStringLiteral("project-output-missing"));
  setTextTone(missing_, Tone::warning);
  column->addWidget(missing_);
  // Index 0 puts the body ahead of the stretch the constructor added earlier.
  column_->insertWidget(0, body_);
}

void ReceivedSelectionsPanel::rebuild() {
  if (!workflow_ || workflow_->disposed()) return;
  const ReceivedSelectionsView view = receivedSelectionsView(receivedSelectionsInput(*workflow_));
  // On the first run view_ is still a default value. Comparing with it alone could skip needed
  // work: with no import running, importing might match and the button would never get its icon.
  const bool first = !shown_;
  if (first || view.importing != view_.importing) {
    const QColor primary(themeOf(this).scheme.primary);
    kit::setBusyIcon(import_, view.importing,
                     kit::tintedIcon(assets::kIconFolder, QStringLiteral("file_open_outlined"), primary), primary);
    import_->setEnabled(!view.importing);
  }
  invitation_->setVisible(view.invitation);
  outcome_->setOutcome(*workflow_);
  if (first || view.summary != view_.summary) showSummary(view.summary);
  heading_->setText(view.heading ? q(*view.heading) : QString());
  heading_->setVisible(view.heading.has_value());
  // Without a heading an empty list is passed, which clears tiles left from an earlier state.
  tiles_->set(view.heading ? view.tiles : std::vector<ReceivedTileView>{});
  if (first || view.arrangeSection != view_.arrangeSection || view.arrangeMessage != view_.arrangeMessage ||
      view.arrangeIsError != view_.arrangeIsError) {
    showArrangeNote(view);
  }
  missing_->setVisible(view.arrangeSection && view.outputMissing);
  // Stored after the comparisons above, which need the previous view.
  view_ = view;
  shown_ = true;
  // The arrange value is checked here because showArrangements dereferences it when it creates the
  // list.
  showArrangements(view_.arrangeSection && workflow_->arrange().has_value());
}

// Labels and layout items are cleared separately: the labels are children of summary_, while
// deleting a row's layout frees the layout but not the widgets in it. An empty list hides the
// whole block.
void ReceivedSelectionsPanel::showSummary(const std::vector<SummaryRow>& rows) {
  const Theme& theme = themeOf(this);
  for (QWidget* old : summary_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    kit::discardLater(old);
  }
  auto* lines = static_cast<QVBoxLayout*>(summary_->layout());
  while (QLayoutItem* item = lines->takeAt(0)) delete item;
  for (const SummaryRow& row : rows) {
    auto* line = new QHBoxLayout;
    QLabel* label = toneText(q(row.label), theme.text.bodyMedium, summary_);
    // One fixed width for every label makes the values line up in a second column.
    label->setFixedWidth(kSummaryLabelWidth);
    line->addWidget(label);
    line->addWidget(toneText(q(row.value), bold(theme.text.bodyMedium), summary_), 1);
    lines->addLayout(line);
  }
  summary_->setVisible(!rows.empty());
}

// The old note is discarded even when no new one follows, so an outdated message cannot reappear
// when the row is shown again.
void ReceivedSelectionsPanel::showArrangeNote(const ReceivedSelectionsView& view) {
  for (QWidget* old : arrangeNote_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    kit::discardLater(old);
  }
  const bool shown = view.arrangeSection && view.arrangeMessage.has_value();
  if (shown) {
    QWidget* note = nullptr;
    if (view.arrangeIsError) {
      note = new ErrorBlock(q(*view.arrangeMessage), false, arrangeNote_);
    } else {
      note = new NoticeBlock(q(*view.arrangeMessage), QStringLiteral("check_circle_outline"), false, arrangeNote_);
      note->setObjectName(QStringLiteral("arrange-success"));
    }
    arrangeNote_->layout()->addWidget(note);
  }
  arrangeNote_->setVisible(shown);
}

// The list is created the first time it is needed and afterwards hidden, not destroyed, so the
// same widget returns. Project and arrange value are handed over at creation; later calls pass on
// just the load count and the busy flag.
void ReceivedSelectionsPanel::showArrangements(bool shown) {
  if (!shown) {
    if (arrangements_) arrangements_->hide();
    return;
  }
  const bool busy = workflow_->arrangingId().has_value();
  if (!arrangements_) {
    arrangements_ = new ArrangementsList(workflow_->project(), *workflow_->arrange(), std::nullopt,
                                         workflow_->loadCount(), busy, reportUndoneTo(workflow_), {}, this);
    // Index 1 lies between the body at 0 and the stretch, which keeps spare height at the bottom.
    column_->insertWidget(1, arrangements_);
  } else {
    arrangements_->setReloadKey(workflow_->loadCount());
    arrangements_->setBusy(busy);
  }
  arrangements_->show();
}

// Builds one row for a received selection. The submission id goes into the object names, so the
// box, status and button of each tile can be found separately.
QWidget* ReceivedSelectionsPanel::tile(const ReceivedTileView& view, QWidget* parent) {
  const Theme& theme = themeOf(parent);
  auto* box = new QWidget(parent);
  box->setObjectName(q("selection-" + view.submissionId));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(toneIcon(box, view.intact ? QStringLiteral("check_circle_outline") : QStringLiteral("warning_amber_rounded"),
                          24, view.intact ? Tone::success : Tone::warning),
                 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->addWidget(toneText(q(view.title), bold(theme.text.bodyLarge), box));
  column->addWidget(toneText(q(view.facts), theme.text.bodySmall, box));
  if (!view.intact) {
    QLabel* changed = toneText(q(kChangedSelectionLine), theme.text.bodySmall, box);
    setTextTone(changed, Tone::warning);
    column->addWidget(changed);
  }
  if (view.status) {
    QLabel* status = toneText(q(*view.status), bold(theme.text.bodySmall), box);
    status->setObjectName(q("status-" + view.submissionId));
    if (view.statusWarning) setTextTone(status, Tone::warning);
    column->addWidget(status);
  }
  if (view.action != TileAction::none) {
    auto* action = new QPushButton(view.actionLabel.empty() ? QStringLiteral("Arrange") : q(view.actionLabel), box);
    action->setObjectName(q("arrange-pages-" + view.submissionId));
    action->setEnabled(!view.busy);
    // The click handler keeps copies of the id and action, since the view reference may not
    // outlive this call. The selection is looked up again at click time, so the flow gets its
    // current state, and an id no longer in the list does nothing.
    const std::string id = view.submissionId;
    const TileAction kind = view.action;
    connect(action, &QPushButton::clicked, this, [this, id, kind] {
      if (!workflow_) return;
      for (const ImportedSelection& selection : workflow_->selections()) {
        if (selection.submission.submissionId != id) continue;
        if (kind == TileAction::openEditor) {
          kit::startFlow("Opening the editor", screen(), workflow_->openEditor(screen(), selection));
        } else {
          kit::startFlow("Arranging", screen(), workflow_->arrangeSelection(screen(), selection));
        }
        // Stops at the first match, so one click starts one flow and the loop does not go on over
        // a list the flow may have changed.
        return;
      }
    });
    column->addWidget(action, 0, Qt::AlignLeft);
  }
  row->addLayout(column, 1);
  return box;
}

}  // namespace sorvia::ui
