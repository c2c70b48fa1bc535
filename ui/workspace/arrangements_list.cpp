/*
 * Shows a project's arrangement runs and lets the user undo them or open their folders. The
 * controller holds the state: load lists the runs, checks the active ones for undo and emits
 * changed, on which the widget rebuilds its rows from that state and the host's busy flag. The
 * first show starts a load, as do a new reload key, a new submission id and a finished undo. The
 * coroutines can outlast their object, so they hold a QPointer to it and test that after an await
 * before touching members.
 */
#include "ui/workspace/arrangements_list.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/kit/kept_rows.h"
#include "ui/kit/message_bar.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {

ArrangementsListController::ArrangementsListController(Project project, ArrangeServices services,
                                                       std::optional<std::string> submissionId, QObject* parent)
    : QObject(parent), project_(std::move(project)), services_(std::move(services)),
      submissionId_(std::move(submissionId)) {}

QCoro::Task<> ArrangementsListController::load() {
  QPointer<ArrangementsListController> self(this);
  // Each load takes the next number, and only the holder of the latest one may publish. If load 1
  // still waits on a check when load 2 starts, load 1 finds 1 != 2 at the end and drops its
  // result.
  const std::uint64_t generation = ++generation_;
  std::vector<ArrangementInfo> runs;
  try {
    auto listing = services_.listArrangements(project_);
    runs = co_await listing;
  } catch (const std::exception& error) {
    qWarning("arrangements could not be listed: %s", error.what());
    // Leaves without touching a member, as the controller may already be gone here.
    co_return;
  }
  if (!self) co_return;
  runs = runsOf(std::move(runs), submissionId_);
  std::map<std::string, UndoResult> checks;
  for (const ArrangementInfo& run : runs) {
    if (run.state != ArrangementState::active) continue;
    try {
      auto checking = services_.checkUndo(project_, run.id);
      UndoResult check = co_await checking;
      if (!self) co_return;
      checks.emplace(run.id, std::move(check));
    } catch (...) {
      // The run stays in the list without a check, and its row then offers a plain Undo.
      if (!self) co_return;
    }
  }
  if (generation != generation_) co_return;
  // Items and checks are replaced together with no await in between, so the rows are not built
  // from two different loads.
  state_.items = std::move(runs);
  state_.undoChecks = std::move(checks);
  emit changed();
}

void ArrangementsListController::setBusy(bool busy, const std::function<void(bool)>& onBusyChanged) {
  state_.busy = busy;
  emit changed();
  if (onBusyChanged) onBusyChanged(busy);
}

QCoro::Task<> ArrangementsListController::undo(QWidget* screen, std::string id,
                                               std::function<void(ArrangeFlowResult)> onUndone,
                                               std::function<void(bool)> onBusyChanged) {
  if (state_.busy) co_return;
  const auto found = std::find_if(state_.items.begin(), state_.items.end(),
                                  [&](const ArrangementInfo& info) { return info.id == id; });
  if (found == state_.items.end()) co_return;
  // A copy, since a load during the flow replaces state_.items and would leave found dangling.
  const ArrangementInfo run = *found;
  QPointer<ArrangementsListController> self(this);
  setBusy(true, onBusyChanged);
  // The host is free again however this ends: the list may close while the undo finishes, and
  // an editor left busy would refuse every edit after it.
  const auto freeHost = qScopeGuard([onBusyChanged] {
    // The guard holds its own copy of the callback, so it still works once the controller is
    // destroyed.
    if (onBusyChanged) onBusyChanged(false);
  });
  // Kept instead of passed on at once, so that busy clears before the caller sees the failure.
  std::exception_ptr failure;
  try {
    auto undoing = runUndoFlow(screen, run, project_, services_);
    const ArrangeFlowResult result = co_await undoing;
    if (!self) co_return;
    if (onUndone) onUndone(result);
    // Busy stays set during this load, so the undo buttons stay disabled until the list has been
    // read again.
    auto loading = load();
    co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // The empty callback leaves the host to freeHost, which runs as the coroutine ends; passing
  // onBusyChanged here would tell the host twice.
  setBusy(false, {});
  if (failure) std::rethrow_exception(failure);
}

namespace {

QLabel* line(const QString& text, const TextStyle& style, QWidget* parent, bool warning = false) {
  QLabel* label = styledLabel(text, style, parent);
  // Plain text, so that a character such as < shows as it is and is not read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (warning) label->setProperty(kVariantProperty, QStringLiteral("warning"));
  return label;
}

}  // namespace

// services_ is declared before controller_, so it copies services before the controller's
// initializer moves them. Swapping the two fields would fill services_ from a moved-from record.
ArrangementsList::ArrangementsList(Project project, ArrangeServices services, std::optional<std::string> submissionId,
                                   std::int64_t reloadKey, bool busy, std::function<void(ArrangeFlowResult)> onUndone,
                                   std::function<void(bool)> onBusyChanged, QWidget* parent)
    : QWidget(parent),
      services_(services),
      controller_(new ArrangementsListController(std::move(project), std::move(services), std::move(submissionId), this)),
      reloadKey_(reloadKey),
      hostBusy_(busy),
      onUndone_(std::move(onUndone)),
      onBusyChanged_(std::move(onBusyChanged)),
      layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  connect(controller_, &ArrangementsListController::changed, this, &ArrangementsList::rebuild);
  rebuild();
}

void ArrangementsList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show loads. Later shows keep the rows until a key, an id or an undo asks for a
  // new load.
  if (loadedOnce_) return;
  loadedOnce_ = true;
  reload();
}

void ArrangementsList::reload() { kit::startFlow("Loading the arrangements", this, controller_->load()); }

void ArrangementsList::setReloadKey(std::int64_t reloadKey) {
  if (reloadKey == reloadKey_) return;
  reloadKey_ = reloadKey;
  reload();
}

void ArrangementsList::setSubmissionId(std::optional<std::string> submissionId) {
  if (submissionId == controller_->submissionId()) return;
  controller_->setSubmissionId(std::move(submissionId));
  reload();
}

void ArrangementsList::setBusy(bool busy) {
  if (busy == hostBusy_) return;
  // The host's flag decides only whether the undo buttons are enabled, so the rows are rebuilt
  // without a new load.
  hostBusy_ = busy;
  rebuild();
}

void ArrangementsList::rebuild() {
  const std::vector<ArrangementRow> rows = arrangementRows(controller_->state(), hostBusy_);
  // With no run the list takes no space at all.
  if (rows.empty()) {
    // column_ and rows_ stay unset until the first run appears, so both are tested.
    if (column_) column_->hide();
    if (rows_) rows_->set({});
    return;
  }
  // Built once, when there is a first run to show, then hidden and shown again. The row factory
  // keeps column as the parent for rows made later.
  if (!column_) {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("arrangements"));
    QVBoxLayout* entries = columnOf(column, 12);
    entries->addWidget(line(QStringLiteral("Arrangements"), themeOf(this).text.titleMedium, column));
    rows_ = std::make_unique<kit::KeptRows<ArrangementRow, std::string>>(
        entries, 1, [](const ArrangementRow& row) { return row.id; },
        [this, column](const ArrangementRow& row) { return rowWidget(row, column); });
    column_ = column;
    layout_->addWidget(column);
  }
  // Only the rows that changed are built again, so focus stays on a kept row's button.
  rows_->set(rows);
  column_->show();
}

QWidget* ArrangementsList::rowWidget(const ArrangementRow& row, QWidget* parent) {
  const Theme& theme = themeOf(this);
  const QString id = QString::fromStdString(row.id);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("arrangement-") + id);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  // Copies the tone and takes the theme as an argument, so the colour can be asked for after row
  // and the local theme reference have gone.
  const auto tone = [rowTone = row.tone](const Theme& shown) {
    if (rowTone == RowTone::success) return shown.status.success;
    if (rowTone == RowTone::warning) return shown.status.warning;
    return shown.scheme.onSurface;
  };
  layout->addWidget(new kit::IconView(assets::kIconFolder, row.icon, QSize(20, 20), liveColour(tone), box), 0,
                    Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  TextStyle bold = theme.text.bodyMedium;
  bold.weight = 600;
  QLabel* state = line(row.stateLine, bold, box);
  state->setObjectName(QStringLiteral("arrangement-state-") + id);
  texts->addWidget(state);
  if (row.runFolder) {
    // One word as long as the project's name, which no wrap could break: cut in its middle,
    // where the date and the run's own part stay readable, so that it never widens the row
    // past the list and pushes the undo button out of sight.
    auto* name = new kit::ElidedLabel(*row.runFolder, box, Qt::ElideMiddle);
    name->setFont(theme.text.bodySmall.font());
    name->setToolTip(*row.runFolder);
    name->setAccessibleName(*row.runFolder);
    texts->addWidget(name);
  }
  if (row.folder) {
    auto* open = new QPushButton(row.folder->label, box);
    open->setObjectName(row.folder->key);
    open->setProperty("variant", QStringLiteral("text"));
    open->setIcon(
        kit::tintedIcon(assets::kIconFolder, QStringLiteral("folder_open"), liveColour(&ColorScheme::primary)));
    // The path is copied because row does not outlive this call, and this as the receiver ends the
    // connection with the list.
    connect(open, &QPushButton::clicked, this, [this, path = row.folder->path] {
      kit::startFlow("Opening the folder", this, openPressed(path));
    });
    texts->addWidget(open, 0, Qt::AlignLeft);
  }
  for (const QString& note : row.notes) texts->addWidget(line(note, theme.text.bodySmall, box));
  if (row.blocked) {
    QLabel* blocked = line(*row.blocked, theme.text.bodySmall, box, true);
    blocked->setObjectName(QStringLiteral("undo-blocked-") + id);
    texts->addWidget(blocked);
  }
  if (row.attention) {
    QLabel* attention = line(*row.attention, theme.text.bodySmall, box, true);
    attention->setObjectName(QStringLiteral("attention-") + id);
    texts->addWidget(attention);
  }
  layout->addLayout(texts, 1);

  if (row.undo) {
    auto* undo = new QPushButton(row.undo->label, box);
    undo->setObjectName(QStringLiteral("undo-") + id);
    undo->setEnabled(row.undo->enabled);
    // This also serves a run whose check refused, where the button reads "Why not?" and the flow
    // explains the refusal. The coroutine takes both callbacks by value, so they outlast the list.
    connect(undo, &QPushButton::clicked, this, [this, id = row.id] {
      kit::startFlow("Undo", this, controller_->undo(this, id, onUndone_, onBusyChanged_));
    });
    layout->addWidget(undo, 0, Qt::AlignTop);
  }
  return box;
}

QCoro::Task<> ArrangementsList::openPressed(std::string path) {
  QPointer<ArrangementsList> self(this);
  auto opening = services_.openFolder(path);
  const std::optional<std::string> problem = co_await opening;
  // Success shows nothing. The list is tested first, since the bar is looked up from it.
  if (!self || !problem) co_return;
  if (auto* bar = kit::MessageBar::of(self)) bar->showMessage(QString::fromStdString(*problem));
}

}  // namespace sorvia::ui
