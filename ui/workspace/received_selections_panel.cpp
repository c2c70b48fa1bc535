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
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

TextStyle bold(TextStyle style) {
  style.weight = 700;
  return style;
}

}  // namespace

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
  input.ownChoiceIds = ownChoiceSubmissionIds().snapshot();
  input.reviewAnswerIds = reviewAnswerSubmissionIds().snapshot();
  return input;
}

// ---- outcome -----------------------------------------------------------------------------

ImportOutcomeView::ImportOutcomeView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("import-outcome-view"));
  auto* column = columnOf(this, 0);
  column->setSizeConstraint(QLayout::SetMinimumSize);
  build();
}

void ImportOutcomeView::setOutcome(const SelectionWorkflow& workflow) {
  setOutcome(workflow.outcome(), workflow.outcomeText());
}

void ImportOutcomeView::setOutcome(std::optional<ImportOutcome> outcome, std::string text) {
  if (built_ && outcome == outcome_ && text == text_) return;
  outcome_ = outcome;
  text_ = std::move(text);
  build();
  if (outcome_) {
    QAccessibleEvent changed(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&changed);
  }
}

void ImportOutcomeView::build() {
  built_ = true;
  delete box_;
  box_ = nullptr;
  setAccessibleName(q(text_));
  setVisible(outcome_.has_value());
  if (!outcome_) return;
  const QString text = q(text_);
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
  outcome_ = new ImportOutcomeView(this);
  if (workflow_) connect(workflow_, &SelectionWorkflow::changed, this, &ReceivedSelectionsPanel::rebuild);
  rebuild();
}

void ReceivedSelectionsPanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) retone(this);
}

void ReceivedSelectionsPanel::rebuild() {
  if (!workflow_ || workflow_->disposed()) return;
  const Theme& theme = themeOf(this);
  view_ = receivedSelectionsView(receivedSelectionsInput(*workflow_));
  outcome_->setParent(this);  // kept: a shown outcome is not announced again
  delete body_;
  body_ = new QWidget(this);
  QVBoxLayout* column = columnOf(body_, kGap);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(toneIcon(body_, QStringLiteral("checklist"), 24, Tone::outline));
  header->addWidget(toneText(QStringLiteral("Customer selection"), theme.text.titleMedium, body_), 1);
  auto* import = new QPushButton(QStringLiteral("Import customer selection"), body_);
  import->setObjectName(QStringLiteral("import-selection"));
  import->setIconSize(QSize(16, 16));
  const QColor primary(theme.scheme.primary);
  kit::setBusyIcon(import, view_.importing,
                   kit::tintedIcon(assets::kIconFolder, QStringLiteral("file_open_outlined"), primary), primary);
  import->setEnabled(!view_.importing);
  connect(import, &QPushButton::clicked, this, [this] {
    if (workflow_) kit::startFlow("Import", screen(), workflow_->importSelection(screen()));
  });
  header->addWidget(import);
  column->addLayout(header);

  if (view_.invitation) column->addWidget(toneText(q(kSelectionInvitation), theme.text.bodyMedium, body_));
  outcome_->setOutcome(*workflow_);
  if (!outcome_->isEmpty()) {
    column->addWidget(outcome_);
    outcome_->show();
  }
  if (!view_.summary.empty()) {
    auto* summary = new QWidget(body_);
    summary->setObjectName(QStringLiteral("selection-summary"));
    QVBoxLayout* rows = columnOf(summary, 4);
    for (const SummaryRow& row : view_.summary) {
      auto* line = new QHBoxLayout;
      QLabel* label = toneText(q(row.label), theme.text.bodyMedium, summary);
      label->setFixedWidth(kSummaryLabelWidth);
      line->addWidget(label);
      line->addWidget(toneText(q(row.value), bold(theme.text.bodyMedium), summary), 1);
      rows->addLayout(line);
    }
    column->addWidget(summary);
  }
  if (view_.heading) {
    QLabel* heading = toneText(q(*view_.heading), theme.text.titleSmall, body_);
    heading->setObjectName(QStringLiteral("received-heading"));
    column->addWidget(heading);
    for (const ReceivedTileView& view : view_.tiles) column->addWidget(tile(view, body_));
  }
  if (view_.arrangeSection) {
    if (view_.arrangeMessage) {
      if (view_.arrangeIsError) {
        column->addWidget(new ErrorBlock(q(*view_.arrangeMessage), false, body_));
      } else {
        auto* notice = new NoticeBlock(q(*view_.arrangeMessage), QStringLiteral("check_circle_outline"), false, body_);
        notice->setObjectName(QStringLiteral("arrange-success"));
        column->addWidget(notice);
      }
    }
    if (view_.outputMissing) {
      QLabel* missing = toneText(q(kOutputMissingLine), theme.text.bodySmall, body_);
      missing->setObjectName(QStringLiteral("project-output-missing"));
      setTextTone(missing, Tone::warning);
      column->addWidget(missing);
    }
  }
  column_->insertWidget(0, body_);
  showArrangements(view_.arrangeSection && workflow_->arrange().has_value());
}

void ReceivedSelectionsPanel::showArrangements(bool shown) {
  if (!shown) {
    if (arrangements_) arrangements_->hide();
    return;
  }
  const bool busy = workflow_->arrangingId().has_value();
  if (!arrangements_) {
    arrangements_ = new ArrangementsList(workflow_->project(), *workflow_->arrange(), std::nullopt,
                                         workflow_->loadCount(), busy, reportUndoneTo(workflow_), {}, this);
    column_->insertWidget(1, arrangements_);
  } else {
    arrangements_->setReloadKey(workflow_->loadCount());
    arrangements_->setBusy(busy);
  }
  arrangements_->show();
}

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
        return;
      }
    });
    column->addWidget(action, 0, Qt::AlignLeft);
  }
  row->addLayout(column, 1);
  return box;
}

}  // namespace sorvia::ui
