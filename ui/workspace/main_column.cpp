/*
 * Compares each new MainColumnInputs with shown_, the value applied before, and brings seven
 * stacked regions up to date. A changed region normally goes through refill(), which empties it,
 * runs a build function and hides it if nothing was added. Running progress, the ready card, the
 * outcome view, the history list and the tiles' enabling can instead change in place. Clicks leave
 * through the callbacks in actions_; the column keeps for itself only whether its two folding
 * sections are open. shown_ must be replaced last, since the update steps read it as the previous
 * state.
 */
#include "ui/workspace/main_column.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/icons.h"
#include "ui/projects/page_parts.h"
#include "ui/projects/status_pill.h"
#include "ui/workspace/arrangements_list.h"
#include "ui/workspace/blocks.h"
#include "ui/workspace/blocks_tone.h"
#include "ui/workspace/panels.h"
#include "ui/workspace/ready_card.h"
#include "ui/workspace/received_selections_panel.h"

namespace sorvia::ui {

namespace {

// Pixels between neighbouring regions, and between the parts stacked inside the messages and stage
// regions.
constexpr int kGap = 16;
constexpr int kHistoryGap = 12;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The key becomes the object name, by which refill() finds the control again to give it back the
// focus. An empty icon name leaves the button without an icon.
QPushButton* filledButton(const QString& label, const QString& icon, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setProperty("variant", QStringLiteral("filled"));
  button->setMinimumHeight(48);
  if (!icon.isEmpty()) {
    button->setIcon(kit::tintedIcon(assets::kIconFolder, icon, liveColour(&ColorScheme::onPrimary)));
  }
  return button;
}

// A stage card's primary action: at least 200 x 48, 28 px at the sides, the label followed by a
// chevron.
QPushButton* primaryActionButton(const QString& label, const QString& key, QWidget* parent) {
  QPushButton* button = filledButton(label, QStringLiteral("chevron_right"), key, parent);
  button->setMinimumWidth(200);
  // The icon follows the text.
  button->setLayoutDirection(Qt::RightToLeft);
  button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 28px; } QPushButton:focus { padding: 0px 26px; }"));
  return button;
}

QPushButton* outlinedButton(const QString& label, const QString& icon, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setMinimumHeight(48);
  button->setIcon(kit::tintedIcon(assets::kIconFolder, icon, liveColour(&ColorScheme::primary)));
  return button;
}

QPushButton* textButton(const QString& label, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setProperty("variant", QStringLiteral("text"));
  return button;
}

// The title of a section that opens below it (closed at first, no divider lines); its chevron
// follows the state.
QPushButton* sectionToggle(const QString& title, const QString& key, bool open, QWidget* parent) {
  QPushButton* toggle = textButton(title, key, parent);
  toggle->setCheckable(true);
  toggle->setChecked(open);
  // Run once by hand for the starting state, because setChecked() above happened before the signal
  // was connected; after that each toggle runs it.
  const auto chevron = [toggle](bool opened) {
    toggle->setIcon(kit::tintedIcon(assets::kIconFolder, opened ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                    liveColour(&ColorScheme::primary)));
  };
  chevron(open);
  QObject::connect(toggle, &QPushButton::toggled, toggle, chevron);
  return toggle;
}

// Without a key the block keeps whatever object name it gave itself.
NoticeBlock* noticeBlock(const NoticeView& notice, QWidget* parent, const QString& key = {}) {
  auto* block = new NoticeBlock(q(notice.message), q(notice.icon), notice.warning, parent);
  if (!key.isEmpty()) block->setObjectName(key);
  return block;
}

// The cancel callback is dropped unless the step is cancellable, so callers may pass one
// regardless.
ProgressBlockContent progressContent(const ProgressView& progress, std::function<void()> onCancel) {
  ProgressBlockContent content;
  content.title = q(progress.title);
  content.semanticsLabel = q(progress.label);
  content.value = progress.value;
  if (progress.cancellable) content.onCancel = std::move(onCancel);
  content.footnote = q(progress.footnote);
  return content;
}

// What building the stage region depends on: the progress of a running step and the ready
// card's props are taken where they stand.
StageRegionInputs structureOf(StageRegionInputs inputs) {
  // Keeps only whether there is progress and whether it can be cancelled. Two values that differ
  // just in title, label, value or footnote then compare equal and need no rebuild, while a change
  // of cancellable still forces one.
  const auto blank = [](std::optional<ProgressView>& progress) {
    if (progress) progress = ProgressView{{}, {}, {}, progress->cancellable, {}};
  };
  if (inputs.setup) blank(inputs.setup->progress);
  if (inputs.card) blank(inputs.card->progress);
  // A default value in place of the real one leaves only the card's presence to compare; its props
  // are handled by readyCard().
  if (inputs.ready) inputs.ready = ReadyCardInputs{};
  return inputs;
}

// Returns a reference, so the case without a setup or selection card needs a static empty value to
// refer to.
const std::optional<ProgressView>& progressOf(const StageRegionInputs& inputs) {
  static const std::optional<ProgressView> none;
  if (inputs.setup) return inputs.setup->progress;
  if (inputs.card) return inputs.card->progress;
  return none;
}

}  // namespace

// The regions are created in their order on the screen, top to bottom, and start hidden. The
// column's layout has to be there first, because region() adds each box to it.
MainColumn::MainColumn(MainColumnActions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("workspace-main"));
  columnOf(this, 0);
  attention_ = region(0, kGap);
  outcome_ = region(0, kGap);
  messages_ = region(0, 0);
  rail_ = region(0, kGap);
  stage_ = region(0, 0);
  history_ = region(kHistoryGap, 0);
  others_ = region(kGap, 0);
}

// The gaps are margins inside the box, so a hidden region takes its spacing away with it and
// leaves no hole in the column.
QWidget* MainColumn::region(int topGap, int bottomGap) {
  auto* box = new QWidget(this);
  QVBoxLayout* column = columnOf(box, 0);
  column->setContentsMargins(0, topGap, 0, bottomGap);
  box->hide();
  layout()->addWidget(box);
  return box;
}

// Anything build() does not place again is gone afterwards, so raw pointers to a region's controls
// must not be kept across a call. The ready card and the outcome view are the exceptions: they are
// moved out before the emptying and can be put back by build().
void MainColumn::refill(QWidget* region, const std::function<void(QWidget*, QVBoxLayout*)>& build) {
  // Read before the old controls are deleted, as the focused one may be among them. A control
  // without an object name yields an empty key, and its focus is not restored.
  QWidget* focused = QApplication::focusWidget();
  const QString focusedKey = focused && region->isAncestorOf(focused) ? focused->objectName() : QString();
  auto* column = static_cast<QVBoxLayout*>(region->layout());
  // Kept parts wait on the column while the region is emptied.
  for (QWidget* kept : {static_cast<QWidget*>(ready_.data()), static_cast<QWidget*>(outcomeView_.data())}) {
    if (kept && region->isAncestorOf(kept)) {
      kept->hide();
      kept->setParent(this);
    }
  }
  // Spacing items have no widget, so the first delete is then a delete of null and does nothing;
  // the layout item itself still has to be freed.
  while (QLayoutItem* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  build(region, column);
  // Build functions show nothing by returning without adding an item, which hides the region here.
  region->setVisible(column->count() > 0);
  // Not placed again: not shown any more.
  if (ready_ && ready_->parent() == this) delete ready_;
  // Still parented to the column means build() did not take it back. Deleting it also clears the
  // QPointer, so the next outcome starts with a new view.
  if (outcomeView_ && outcomeView_->parent() == this) delete outcomeView_;
  if (!focusedKey.isEmpty()) {
    // The new content may lack the key, or have it on something that cannot take focus; the focus
    // is then left alone.
    if (QWidget* again = region->findChild<QWidget*>(focusedKey); again && again->focusPolicy() != Qt::NoFocus) {
      again->setFocus(Qt::OtherFocusReason);
    }
  }
}

// May be called with an unchanged value, in which case no region is touched. On the first call all
// regions are filled, as there is nothing to compare with.
void MainColumn::setInputs(const MainColumnInputs& inputs) {
  const bool first = !shown_;
  // first is tested before shown_ is dereferenced, because the optional is still empty on the
  // first call.
  const auto differs = [&](auto member) { return first || (*shown_).*member != inputs.*member; };
  if (differs(&MainColumnInputs::attention)) {
    refill(attention_, [&](QWidget* box, QVBoxLayout* column) { buildAttention(box, column, inputs.attention); });
  }
  // The text is compared as well, since it can change while the outcome stays the same.
  if (differs(&MainColumnInputs::outcome) || differs(&MainColumnInputs::outcomeText)) setOutcome(inputs);
  if (differs(&MainColumnInputs::arrangeMessage) || differs(&MainColumnInputs::arrangeIsError) ||
      differs(&MainColumnInputs::openError)) {
    refill(messages_, [&](QWidget* box, QVBoxLayout* column) { buildMessages(box, column, inputs); });
  }
  if (differs(&MainColumnInputs::rail)) {
    // Without a rail the build adds nothing, so a rail shown earlier is removed and its region
    // hidden.
    refill(rail_, [&](QWidget* box, QVBoxLayout* column) {
      if (!inputs.rail) return;
      auto* rail = new SetupRail(*inputs.rail, box);
      rail->setObjectName(QStringLiteral("setup-rail"));
      column->addWidget(rail, 0, Qt::AlignLeft);
    });
  }
  // Compares the stage with progress details and ready props blanked out. If only a footnote
  // changed, both sides are equal and the branch below updates the existing block; if a notice or
  // the busy flag changed, the whole card is built again.
  if (first || structureOf(shown_->stage) != structureOf(inputs.stage)) {
    refill(stage_, [&](QWidget* box, QVBoxLayout* column) { buildStage(box, column, inputs.stage); });
  } else {
    if (progressOf(shown_->stage) != progressOf(inputs.stage)) showProgress(inputs.stage);
    // The card already sits in stage_, so passing that as the parent updates its props without
    // moving it.
    if (shown_->stage.ready != inputs.stage.ready && ready_ && inputs.stage.ready) {
      readyCard(*inputs.stage.ready, stage_);
    }
  }
  if (differs(&MainColumnInputs::history)) showHistory(inputs.history);
  if (differs(&MainColumnInputs::otherActions)) showOtherActions(inputs.otherActions);
  // Replaced only now: setOutcome(), showOtherActions() and showHistory() above compare against
  // the previous value, and openHistory() later reads this one when the user opens the section.
  shown_ = inputs;
}

// A disabled action gets an empty function instead of a tap handler. The kind is copied into the
// handler, which outlives the view passed in.
std::function<void()> MainColumn::otherTap(const OtherActionView& view) {
  if (!view.enabled) return {};
  return [this, kind = view.kind] { actions_.otherAction(kind); };
}

// The same tiles with other enabling take it where they stand.
void MainColumn::showOtherActions(const std::optional<std::vector<OtherActionView>>& views) {
  // Sets enabled to false throughout a copy of the list, so two lists that differ only in which
  // tiles are enabled compare equal.
  const auto enablingAside = [](std::vector<OtherActionView> list) {
    for (OtherActionView& view : list) view.enabled = false;
    return list;
  };
  // Null while no tiles are shown, which leads to the refill below. The size check in the
  // condition keeps the index loop within the card's tiles.
  auto* card = others_->findChild<OtherActionsCard*>();
  if (card && views && shown_ && shown_->otherActions &&
      enablingAside(*shown_->otherActions) == enablingAside(*views) && card->tiles().size() == views->size()) {
    // Tiles and views match by position, since the comparison has just shown that both lists hold
    // the same actions in the same order.
    for (std::size_t i = 0; i < views->size(); ++i) card->tiles()[i]->setOnTap(otherTap((*views)[i]));
    return;
  }
  refill(others_, [&](QWidget* box, QVBoxLayout* column) {
    if (!views) return;
    std::vector<OtherAction> actions;
    for (const OtherActionView& view : *views) {
      actions.push_back({q(view.key), q(view.icon), q(view.title), q(view.subtitle), otherTap(view)});
    }
    column->addWidget(new OtherActionsCard(std::move(actions), box));
  });
}

void MainColumn::buildAttention(QWidget* box, QVBoxLayout* column, const std::vector<AttentionItem>& attention) {
  if (attention.empty()) return;
  column->addWidget(new AttentionBanner(attention, [this] { actions_.showDetails(); }, box));
}

// The outcome's own view takes a new outcome where it stands; the box around it comes and goes
// with it.
void MainColumn::setOutcome(const MainColumnInputs& inputs) {
  // Only a change from one outcome to another goes this way. A first outcome needs the box and its
  // Dismiss button built, and a removed one needs them taken down.
  if (inputs.outcome && shown_ && shown_->outcome && outcomeView_) {
    outcomeView_->setOutcome(inputs.outcome, inputs.outcomeText);
    return;
  }
  refill(outcome_, [&](QWidget* region, QVBoxLayout* column) {
    // Leaving early does not place the view again, so refill() deletes it together with the box.
    if (!inputs.outcome) return;
    auto* box = new QWidget(region);
    box->setObjectName(QStringLiteral("import-outcome"));
    QVBoxLayout* rows = columnOf(box, 8);
    if (!outcomeView_) outcomeView_ = new ImportOutcomeView;
    outcomeView_->setOutcome(inputs.outcome, inputs.outcomeText);
    outcomeView_->setParent(box);
    outcomeView_->show();
    rows->addWidget(outcomeView_);
    QPushButton* dismiss = textButton(QStringLiteral("Dismiss"), QStringLiteral("import-outcome-dismiss"), box);
    connect(dismiss, &QPushButton::clicked, this, [this] { actions_.dismissOutcome(); });
    rows->addWidget(dismiss, 0, Qt::AlignLeft);
    column->addWidget(box);
  });
}

// Each message adds its own gap below itself, because this region was created without one; with
// neither message the region stays empty and hidden.
void MainColumn::buildMessages(QWidget* box, QVBoxLayout* column, const MainColumnInputs& inputs) {
  if (inputs.arrangeMessage) {
    if (inputs.arrangeIsError) {
      column->addWidget(new ErrorBlock(q(*inputs.arrangeMessage), false, box));
    } else {
      column->addWidget(
          noticeBlock({"check_circle_outline", *inputs.arrangeMessage, false}, box, QStringLiteral("arrange-success")));
    }
    column->addSpacing(kGap);
  }
  if (inputs.openError) {
    auto* error = new ErrorBlock(q(*inputs.openError), false, box);
    error->setObjectName(QStringLiteral("open-error"));
    column->addWidget(error);
    column->addSpacing(kGap);
  }
}

// The first input present wins: ready, then setup, then selection card, then the editor stage.
// With none of them the region is hidden. The stale package and failed photo notices are read here
// only beside the ready card; a setup card brings its own failed photos.
void MainColumn::buildStage(QWidget* box, QVBoxLayout* column, const StageRegionInputs& inputs) {
  if (inputs.ready) {
    column->addWidget(readyCard(*inputs.ready, box));
    if (inputs.stalePackage) {
      column->addSpacing(kGap);
      column->addWidget(noticeBlock(*inputs.stalePackage, box, QStringLiteral("stale-package")));
    }
    if (inputs.failedPhotos) {
      column->addSpacing(kGap);
      column->addWidget(failedPhotos(*inputs.failedPhotos, inputs.busy, box));
    }
  } else if (inputs.setup) {
    column->addWidget(setupCard(inputs, box));
  } else if (inputs.card) {
    column->addWidget(selectionCard(inputs, box));
  } else if (inputs.editorStage) {
    // That work happens in the inline editor: an empty element where the card would be.
    auto* empty = new QWidget(box);
    empty->setObjectName(QStringLiteral("editor-stage"));
    column->addWidget(empty);
  }
}

// Used under the ready card and inside the setup card. Whether the list is open lives in
// failedOpen_ and not in the widgets, so a rebuild of the stage shows it as the user left it.
QWidget* MainColumn::failedPhotos(const FailedPhotosNotice& failed, bool busy, QWidget* parent) {
  auto* notice = new NoticeBlock(q(failed.message), QStringLiteral("warning_amber_rounded"), true, parent);
  notice->setObjectName(QStringLiteral("failed-photos"));
  QPushButton* show = sectionToggle(QStringLiteral("Show them"), QStringLiteral("failed-photos-show"), failedOpen_, notice);
  notice->addChild(show);
  QStringList lines;
  for (const std::string& line : failed.lines) lines << q(line);
  QLabel* list = toneText(lines.join(QLatin1Char('\n')), themeOf(parent).text.bodySmall, notice);
  list->setObjectName(QStringLiteral("failed-photos-list"));
  list->setVisible(failedOpen_);
  // The list is the connection's context object, so the handler that uses its pointer is
  // disconnected when the list is destroyed.
  connect(show, &QPushButton::toggled, list, [this, list](bool open) {
    failedOpen_ = open;
    list->setVisible(open);
  });
  notice->addChild(list);
  QPushButton* again = textButton(QStringLiteral("Try them again"), QStringLiteral("failed-try-again"), notice);
  again->setEnabled(!busy);
  connect(again, &QPushButton::clicked, this, [this] { actions_.createPreviews(); });
  notice->addChild(again);
  return notice;
}

// Requires inputs.setup to be set. The body runs from progress through error and notices to the
// failed photos, and each part appears only when its input is there. Both buttons are disabled
// while busy, which is why a change of busy rebuilds the card.
QWidget* MainColumn::setupCard(const StageRegionInputs& inputs, QWidget* parent) {
  const SetupCardView& setup = *inputs.setup;
  StageCardContent content;
  content.title = q(setup.title);
  if (setup.subtitle) content.subtitle = q(*setup.subtitle);
  content.icon = q(setup.icon);
  if (setup.progress) {
    content.body.push_back(new ProgressBlock(progressContent(*setup.progress, [this] { actions_.cancelRunning(); })));
  }
  if (setup.error) {
    auto* error = new ErrorBlock(q(setup.error->message), true);
    error->setObjectName(QStringLiteral("step-error"));
    content.body.push_back(error);
  }
  for (const NoticeView& notice : setup.notices) content.body.push_back(noticeBlock(notice, parent));
  if (setup.failedPhotos) content.body.push_back(failedPhotos(*setup.failedPhotos, inputs.busy, parent));
  if (setup.primary) {
    // Copied out because the click handler runs long after the inputs passed in may be gone.
    const ActionKind kind = setup.primary->kind;
    QPushButton* primary = filledButton(q(setup.primary->label), q(primaryIcon(kind)), QStringLiteral("card-primary"), parent);
    primary->setEnabled(!inputs.busy);
    connect(primary, &QPushButton::clicked, this, [this, kind] { actions_.run(kind); });
    content.primary = primary;
  }
  if (setup.changeFolder) {
    QPushButton* change = outlinedButton(QStringLiteral("Change photo folder"), QStringLiteral("folder_open"),
                                         QStringLiteral("stage-change-folder"), parent);
    change->setEnabled(!inputs.busy);
    connect(change, &QPushButton::clicked, this, [this] { actions_.chooseFolder(); });
    content.secondary = change;
  }
  return carried(new StageCard(std::move(content)), inputs.pill, parent);
}

// Wraps a finished stage card together with the status pill; setup and selection cards both end
// here, so they share the same object names.
QWidget* MainColumn::carried(StageCard* card, DashboardStatus pill, QWidget* parent) {
  card->setObjectName(QStringLiteral("stage-card"));
  auto* shown = new StatusPill(pill);
  shown->setObjectName(QStringLiteral("workspace-status"));
  return new StageCardPill(shown, card, parent);
}

// Requires inputs.card to be set. Unlike a setup card it never offers to cancel its progress, and
// showProgress() keeps to the same rule when it updates the block.
QWidget* MainColumn::selectionCard(const StageRegionInputs& inputs, QWidget* parent) {
  const SelectionCardView& view = *inputs.card;
  StageCardContent content;
  content.title = q(view.title);
  if (view.subtitle) content.subtitle = q(*view.subtitle);
  content.icon = q(view.icon);
  if (view.successAccent) content.accent = Tone::success;
  if (view.progress) content.body.push_back(new ProgressBlock(progressContent(*view.progress, {})));
  if (view.pagesProgress) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("pages-progress"));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setRange(0, 1000);
    // The fraction is scaled to the bar's 0 to 1000 range and cut to a whole number, so 0.4567
    // gives 456. This value is not blanked by structureOf(), so a change of it rebuilds the card.
    bar->setValue(static_cast<int>(*view.pagesProgress * 1000));
    content.body.push_back(bar);
  }
  for (const NoticeView& notice : view.notices) content.body.push_back(noticeBlock(notice, parent));
  if (view.completion) content.body.push_back(completion(inputs, parent));
  if (view.primary) content.primary = cardButton(*view.primary, true, inputs, parent);
  if (view.secondary) content.secondary = cardButton(*view.secondary, false, inputs, parent);
  return carried(new StageCard(std::move(content)), inputs.pill, parent);
}

// The button's key decides what a click does, so a new key needs a branch here as well as a label
// in the view.
QWidget* MainColumn::cardButton(const CardButton& button, bool primary, const StageRegionInputs& inputs,
                                QWidget* parent) {
  const QString key = q(button.key);
  QPushButton* shown = primary ? primaryActionButton(q(button.label), key, parent)
                               : outlinedButton(q(button.label), q(button.icon), key, parent);
  shown->setEnabled(button.enabled);
  // Stays empty for an unknown key, or for an open button whose path is absent; the click then
  // does nothing. Key and paths are captured by value, as the inputs do not outlive the build.
  std::function<void()> press;
  if (button.key == "stage-arrange" || button.key == "stage-edit-pages" || button.key == "stage-undo") {
    press = [this, key = button.key] { actions_.selectionStep(key); };
  } else if (button.key == "stage-open-arranged" && inputs.arrangedPath) {
    press = [this, path = *inputs.arrangedPath] { actions_.openFolder(path); };
  } else if (button.key == "stage-open-undone" && inputs.undonePath) {
    press = [this, path = *inputs.undonePath] { actions_.openFolder(path); };
  }
  connect(shown, &QPushButton::clicked, this, [press] {
    if (press) press();
  });
  return shown;
}

// "Mark project complete" until the project has a completion time, then when it is erased.
QWidget* MainColumn::completion(const StageRegionInputs& inputs, QWidget* parent) {
  if (!inputs.completedMessage) {
    QPushButton* mark = textButton(QStringLiteral("Mark project complete"), QStringLiteral("project-complete"), parent);
    mark->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("event_available_outlined"),
                                  liveColour(&ColorScheme::primary)));
    connect(mark, &QPushButton::clicked, this, [this] { actions_.markComplete(); });
    // The row lets the button keep its own width at the left edge instead of being stretched
    // across the card's body.
    auto* row = new QWidget(parent);
    columnOf(row, 0)->addWidget(mark, 0, Qt::AlignLeft);
    return row;
  }
  auto* notice =
      new NoticeBlock(q(*inputs.completedMessage), QStringLiteral("event_available_outlined"), false, parent);
  notice->setObjectName(QStringLiteral("project-completed"));
  QPushButton* reopen = textButton(QStringLiteral("Reopen project"), QStringLiteral("project-reopen"), notice);
  connect(reopen, &QPushButton::clicked, this, [this] { actions_.reopen(); });
  notice->addChild(reopen);
  return notice;
}

// Creates the card on first use and afterwards updates that same one. During a refill it is
// waiting, hidden, on the column, so it is moved to the new parent and shown again; adding it to a
// layout is left to the caller.
QWidget* MainColumn::readyCard(const ReadyCardInputs& inputs, QWidget* parent) {
  ReadyToSendCardProps props;
  if (inputs.coverPath) props.coverPath = q(*inputs.coverPath);
  if (inputs.canSend) props.onSend = [this] { actions_.send(); };
  // Whichever channel is chosen, the same send action runs.
  props.onShare = [this](ShareChannel) { actions_.send(); };
  props.relayAvailable = inputs.relayAvailable;
  if (inputs.canCheck) props.onCheck = [this] { actions_.check(); };
  props.projectFolder = q(inputs.projectFolder);
  props.encryptedPackage = inputs.encryptedPackage;
  if (!ready_) return ready_ = new ReadyToSendCard(std::move(props), parent);
  ready_->setProps(std::move(props));
  if (ready_->parent() != parent) ready_->setParent(parent);
  ready_->show();
  return ready_;
}

// Expects the stage to have kept its structure, so the block built earlier still fits the new
// progress. If either the block or the progress is absent, nothing changes.
void MainColumn::showProgress(const StageRegionInputs& inputs) {
  auto* block = stage_->findChild<ProgressBlock*>();
  const std::optional<ProgressView>& progress = progressOf(inputs);
  if (!block || !progress) return;
  std::function<void()> cancel;
  if (inputs.setup) cancel = [this] { actions_.cancelRunning(); };
  block->setContent(progressContent(*progress, std::move(cancel)));
}

// The section stays while the card shows a history; the list in it follows the selection, the
// reloads and the arranging where it stands.
void MainColumn::showHistory(const HistoryRegionInputs& inputs) {
  // Tells from the previous inputs whether the section's widgets exist, so shown_ must not have
  // been replaced yet.
  const bool hadSection = shown_ && shown_->history.submissionId;
  if (!inputs.submissionId) {
    // The empty build removes the section along with any list in it. historyOpen_ is kept, so a
    // later history comes back open if it was open before.
    if (hadSection) refill(history_, [](QWidget*, QVBoxLayout*) {});
    return;
  }
  if (!hadSection) {
    refill(history_, [this](QWidget* region, QVBoxLayout* column) {
      auto* section = new QWidget(region);
      // Remembered because addHistoryList() puts the list into this box, possibly much later, when
      // the user opens the section.
      historyBox_ = section;
      QVBoxLayout* rows = columnOf(section, 8);
      QPushButton* toggle = sectionToggle(QStringLiteral("History"), QStringLiteral("history"), historyOpen_, section);
      connect(toggle, &QPushButton::toggled, this, &MainColumn::openHistory);
      rows->addWidget(toggle, 0, Qt::AlignLeft);
      column->addWidget(section);
    });
  }
  if (historyList_) {
    historyList_->setSubmissionId(*inputs.submissionId);
    historyList_->setReloadKey(inputs.loadCount);
    historyList_->setBusy(inputs.busy);
  } else if (historyOpen_) {
    addHistoryList(inputs);
  }
}

// Closing deletes the list instead of hiding it, so opening again asks for a new one with the ids
// and counts last shown. Deleting clears the QPointer, which stops showHistory() from updating a
// closed list.
void MainColumn::openHistory(bool open) {
  historyOpen_ = open;
  if (!open) {
    delete historyList_;
  } else if (shown_ && shown_->history.submissionId) {
    addHistoryList(shown_->history);
  }
}

// Requires a submission id and an existing section. The list comes from the history callback and
// belongs to the section box once parented, so removing the section removes it too.
void MainColumn::addHistoryList(const HistoryRegionInputs& inputs) {
  historyList_ = actions_.history(*inputs.submissionId, inputs.loadCount, inputs.busy);
  historyList_->setParent(historyBox_);
  historyBox_->layout()->addWidget(historyList_);
  // Needed after setParent(), which leaves a widget hidden.
  historyList_->show();
}

}  // namespace sorvia::ui
