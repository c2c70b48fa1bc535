#include "ui/workspace/workspace_page.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "assets/assets.h"
#include "core/account/account_service.h"
#include "core/account/sorvia_exception.h"
#include "core/package/crypto/access_code.h"
#include "core/relay/selection_relay.h"
#include "ui/kit/animation.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/pool.h"
#include "ui/kit/responsive_box.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/win_menu.h"
#include "ui/projects/page_parts.h"
#include "ui/projects/status_pill.h"
#include "ui/projects/summary_loader.h"
#include "ui/shell/breadcrumbs.h"
#include "ui/shell/pop_to_projects.h"
#include "ui/shell/shell_location_reporter.h"
#include "ui/shell/shell_scope.h"
#include "ui/workspace/blocks.h"
#include "ui/workspace/completion.h"
#include "ui/workspace/panels.h"
#include "ui/workspace/received_selections_panel.h"
#include "ui/workspace/ready_card.h"

namespace sorvia::ui {

namespace {

constexpr int kPadding = 24;
constexpr int kGap = 16;
constexpr int kSidePanelWidth = 380;
constexpr std::chrono::milliseconds kEditorEntry{180};
constexpr int kEditorEntryDrop = 8;

QString q(const std::string& text) { return QString::fromStdString(text); }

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
  const auto chevron = [toggle](bool opened) {
    toggle->setIcon(kit::tintedIcon(assets::kIconFolder, opened ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                    liveColour(&ColorScheme::primary)));
  };
  chevron(open);
  QObject::connect(toggle, &QPushButton::toggled, toggle, chevron);
  return toggle;
}

NoticeBlock* noticeBlock(const NoticeView& notice, QWidget* parent, const QString& key = {}) {
  auto* block = new NoticeBlock(q(notice.message), q(notice.icon), notice.warning, parent);
  if (!key.isEmpty()) block->setObjectName(key);
  return block;
}

ProgressBlockContent progressContent(const ProgressView& progress, std::function<void()> onCancel) {
  ProgressBlockContent content;
  content.title = q(progress.title);
  content.semanticsLabel = q(progress.label);
  content.value = progress.value;
  if (progress.cancellable) content.onCancel = std::move(onCancel);
  content.footnote = q(progress.footnote);
  return content;
}

// A widget kept across rebuilds (so it keeps what it has loaded) waits hidden on the page.
template <typename W>
void park(QPointer<W>& kept, QWidget* page) {
  if (!kept) return;
  kept->hide();
  kept->setParent(page);
}

// Not placed by the rebuild: it is not shown at this stage any more.
template <typename W>
void dropUnplaced(QPointer<W>& kept, QWidget* page) {
  if (kept && kept->parent() == page) delete kept;
}

template <typename W>
W* reuse(QPointer<W>& kept, QWidget* parent) {
  kept->setParent(parent);
  kept->show();
  return kept;
}

}  // namespace

ProjectWorkspacePage::ProjectWorkspacePage(Project project, WorkspacePageServices services, kit::Clock& clock,
                                           QWidget* parent)
    : QWidget(parent), clock_(clock) {
  setObjectName(QStringLiteral("workspace-page"));
  services.clock = &clock;
  QPointer<ProjectWorkspacePage> self(this);
  WorkspaceQuestions questions;
  questions.confirm = [self](Question question) -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto asking = ask(self, std::move(question));
    co_return co_await asking;
  };
  questions.tell = [self](Question notice) -> QCoro::Task<> {
    if (!self) co_return;
    auto telling = tell(self, notice.key, notice.title, notice.body, notice.confirmLabel);
    co_await telling;
  };
  questions.askFinished = [self]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto asking = askProjectFinished(self);
    co_return co_await asking;
  };
  const auto pick = services.workspace.pickFolder;
  questions.pickFolder = [self, pick]() -> QCoro::Task<std::optional<std::string>> {
    if (!self || !pick) co_return std::nullopt;
    auto picking = pick(self);
    co_return co_await picking;
  };
  controller_ = new WorkspaceController(std::move(project), std::move(services), std::move(questions), this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new QWidget;
  reporter_ = new ShellLocationReporter({}, frame_, this);
  layout->addWidget(reporter_);
  auto* page = new QVBoxLayout(frame_);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  const Theme& theme = themeOf(this);
  auto* topBar = topBar_ = new QWidget(frame_);
  topBar->setObjectName(QStringLiteral("workspace-top-bar"));
  topBar->setFixedHeight(theme.metrics.topBarHeight);
  auto* top = top_ = new QHBoxLayout(topBar);
  top->setContentsMargins(8, 0, 8, 0);
  auto* back = new QToolButton(topBar);
  back->setObjectName(QStringLiteral("workspace-back"));
  back->setToolTip(QStringLiteral("Back"));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setAutoRaise(true);
  back->setIcon(
      kit::tintedIcon(assets::kIconFolder, QStringLiteral("arrow_back"), liveColour(&ColorScheme::onSurface)));
  back->setIconSize(QSize(22, 22));
  connect(back, &QToolButton::clicked, this, [this] { kit::startFlow("Back", this, goBack()); });
  top->addWidget(back);
  rebuildCrumbs();
  top->addStretch(1);
  more_ = new QToolButton(topBar);
  more_->setObjectName(QStringLiteral("more-menu"));
  more_->setToolTip(QStringLiteral("More"));
  more_->setAccessibleName(QStringLiteral("More"));
  more_->setAutoRaise(true);
  more_->setIcon(
      kit::tintedIcon(assets::kIconFolder, QStringLiteral("keyboard_control"), liveColour(&ColorScheme::onSurface)));
  more_->setIconSize(QSize(22, 22));
  connect(more_, &QToolButton::clicked, this, [this] { kit::startFlow("More menu", this, openMoreMenu()); });
  top->addWidget(more_);
  top->addSpacing(8);
  page->addWidget(topBar);

  scroll_ = new kit::SteadyScrollArea(frame_);
  scroll_->setObjectName(QStringLiteral("workspace-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  page->addWidget(scroll_, 1);
  // The inline editor's layer takes the content's place while an editor is open.
  editorLayer_ = new QWidget(frame_);
  auto* layer = new QVBoxLayout(editorLayer_);
  layer->setContentsMargins(0, 0, 0, 0);
  editorLayer_->hide();
  page->addWidget(editorLayer_, 1);

  connect(controller_, &WorkspaceController::changed, this, &ProjectWorkspacePage::rebuild);
  connect(controller_, &WorkspaceController::progressed, this, &ProjectWorkspacePage::showProgress);
  // Emitted after the rebuild that made the error block, so the block is there to take focus.
  connect(controller_, &WorkspaceController::errorShown, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (QWidget* error = content_ ? content_->findChild<QWidget*>(QStringLiteral("step-error")) : nullptr) {
        error->setFocus(Qt::OtherFocusReason);
      }
    });
  });
  connect(controller_, &WorkspaceController::message, this, [this](const QString& message) {
    if (kit::MessageBar* bar = kit::MessageBar::of(this)) {
      bar->hideMessage();
      bar->showMessage(message, std::chrono::seconds(4));
    }
  });
  connect(&controller_->editorToolbar(), &HostValueSignal::changed, this, &ProjectWorkspacePage::placeToolbar);
  connect(&controller_->binActive(), &HostValueSignal::changed, this, &ProjectWorkspacePage::updateLocation);
  connect(&controller_->binCount(), &HostValueSignal::changed, this, &ProjectWorkspacePage::updateLocation);
  // After the frame the closing editor was part of.
  connect(controller_, &WorkspaceController::leaveToProjects, this, [this] {
    QTimer::singleShot(0, this, [this] {
      kit::startFlow("Back to projects", this,
                     popToProjects(QPointer<kit::ScreenStack>(kit::ScreenStack::of(this)), delayOn(clock_)));
    });
  });
  if (inlineEditorFactory()) controller_->hostEditorInline();
  rebuild();
  controller_->start();
}

ProjectWorkspacePage::~ProjectWorkspacePage() {
  controller_->dispose();
  // The editor goes first: it lets go of the values it shares with the page.
  disconnect(&controller_->editorToolbar(), nullptr, this, nullptr);
  delete editor_;
}

bool ProjectWorkspacePage::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
    followWindow();
    if (kit::ScreenStack* stack = kit::ScreenStack::of(this)) {
      QPointer<WorkspaceController> controller(controller_);
      stack->setPopGuard(this, [controller]() -> QCoro::Task<bool> {
        if (!controller) co_return true;
        auto asking = controller->mayLeave();
        co_return co_await asking;
      });
    }
  } else if (event->type() == QEvent::PaletteChange && content_) {
    // Arrives inside the application's repolish, which still holds the widgets it has to visit:
    // the content takes the new colours where it stands, and none of it goes.
    retone(content_);
  }
  return handled;
}

bool ProjectWorkspacePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == observedWindow_ && event->type() == QEvent::Resize) {
    const bool wide = kit::isWideAt(observedWindow_->width(), kWideFrom);
    if (wide != wide_) {
      wide_ = wide;
      rebuild();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ProjectWorkspacePage::followWindow() {
  QWidget* top = window();
  if (top == observedWindow_) return;
  if (observedWindow_) observedWindow_->removeEventFilter(this);
  observedWindow_ = top;
  top->installEventFilter(this);
  const bool wide = kit::isWideAt(top->width(), kWideFrom);
  if (wide != wide_) {
    wide_ = wide;
    rebuild();
  }
}

void ProjectWorkspacePage::rebuild() {
  const WorkspacePageState& state = controller_->state();
  const WorkspaceViewState view = controller_->view();
  updateLocation();
  syncEditor();
  if (controller_->takeAutoOpen()) {
    QTimer::singleShot(0, this, [this] { controller_->openArrangeable(); });
  }

  const ProjectFacts facts =
      ProjectFacts::from(state.project, state.coverPath, state.facts(), view, controller_->selectionFacts());
  MainColumnInputs inputs = mainColumnInputs();
  if (content_ && built_ == inputs) {
    if (side_) side_->setFacts(facts);
    if (strip_) strip_->setFacts(facts);
    // The arrangement state read again: the shown history list reads its runs again.
    if (history_) history_->setReloadKey(controller_->workflow()->loadCount());
    return;
  }
  built_ = std::move(inputs);

  // A control with the focus takes it back in the new content where it is there again.
  QWidget* focused = QApplication::focusWidget();
  const QString focusedKey = focused && content_ && content_->isAncestorOf(focused) ? focused->objectName() : QString();
  const int scrolled = scroll_->verticalScrollBar()->value();
  // The ready card reads its access code once; the panels keep the cover they loaded.
  park(ready_, this);
  park(side_, this);
  park(strip_, this);
  park(outcome_, this);
  park(history_, this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("workspace-content"));
  auto* box = new QBoxLayout(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, content);
  box->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  box->setSpacing(wide_ ? kPadding : kGap);
  if (wide_) {
    box->addWidget(mainColumn(content), 1, Qt::AlignTop);
    box->addWidget(sidePanel(content, facts), 0, Qt::AlignTop);
  } else {
    box->addWidget(summaryStrip(content, facts));
    box->addWidget(mainColumn(content));
    box->addStretch(1);
  }
  scroll_->setContent(content);
  content_ = content;
  dropUnplaced(ready_, this);
  dropUnplaced(side_, this);
  dropUnplaced(strip_, this);
  dropUnplaced(outcome_, this);
  dropUnplaced(history_, this);
  scroll_->verticalScrollBar()->setValue(scrolled);
  if (!focusedKey.isEmpty()) {
    if (QWidget* again = content->findChild<QWidget*>(focusedKey); again && again->focusPolicy() != Qt::NoFocus) {
      again->setFocus(Qt::OtherFocusReason);
    }
  }
}

MainColumnInputs ProjectWorkspacePage::mainColumnInputs() const {
  const WorkspacePageState& state = controller_->state();
  const SelectionWorkflow* workflow = controller_->workflow();
  MainColumnInputs in;
  in.stage = controller_->stage();
  in.view = controller_->view();
  in.selection = controller_->selectionFacts();
  in.editorStage = controller_->editorStage();
  if (isSetupStage(in.stage)) {
    in.setup = setupCard(in.stage, state, in.view);
  } else if (in.stage != WorkspaceStage::packageReady && !in.editorStage) {
    in.card = selectionCard(in.stage, in.selection, workflow->arrange().has_value());
  }
  in.otherActions = otherActions(state, controller_->workflowFacts());
  in.outcome = workflow->outcome();
  in.outcomeText = workflow->outcomeText();
  in.arrangeMessage = workflow->arrangeMessage();
  in.arrangeIsError = workflow->arrangeIsError();
  in.hasArrange = workflow->arrange().has_value();
  in.relayAvailable = workflow->relay().has_value();
  in.importing = workflow->importing();
  in.checking = workflow->checking();
  in.arranging = workflow->arrangingId();
  in.project = state.project;
  in.projectFolder = controller_->projectFolder();
  in.openError = state.openError;
  in.coverPath = state.coverPath;
  in.package = state.package();
  in.stalePackage = stalePackageNotice(state);
  in.failedPhotos = failedPhotosNotice(state);
  in.busy = state.busy();
  in.historyOpen = historyOpen_;
  in.failedOpen = failedOpen_;
  in.wide = wide_;
  return in;
}

void ProjectWorkspacePage::updateLocation() {
  const WorkspacePageState& state = controller_->state();
  const bool arrangeable = controller_->hostsEditor() && controller_->arrangeable().has_value();
  const HostLocation host = hostLocation(controller_->editorOpen(), arrangeable, controller_->binCount().value(),
                                         controller_->binActive().value());
  ShellLocation location;
  location.section = host.arrangeSection ? ShellSection::arrange : ShellSection::overview;
  location.project = state.project;
  if (const auto found = controller_->view().foundCount) location.photoCount = *found;
  if (state.coverPath) location.thumbPath = q(*state.coverPath);
  QPointer<WorkspaceController> controller(controller_);
  if (host.offersArrange) {
    location.onArrange = [controller] {
      if (controller) controller->openArrangeable();
    };
  }
  if (host.offersBin) {
    location.onBin = [controller] {
      if (controller) controller->binActive().set(true);
    };
  }
  location.binCount = host.binCount;
  location.binActive = host.binActive;
  reporter_->setLocation(std::move(location));
}

void ProjectWorkspacePage::syncEditor() {
  const std::optional<ImportedSelection>& selection = controller_->state().editorSelection;
  const std::string key = selection ? selection->submission.submissionId : std::string();
  if (bool(editor_) == selection.has_value() && key == editorKey_) return;
  if (entry_) entry_->stop();
  editorLayer_->setGraphicsEffect(nullptr);
  if (editor_) {
    // It may be inside its own close button's click.
    editor_->hide();
    editor_->deleteLater();
    editor_ = nullptr;
  }
  editorKey_ = key;
  const InlineEditorFactory& factory = inlineEditorFactory();
  if (selection && factory) {
    QPointer<WorkspaceController> controller(controller_);
    QPointer<ProjectWorkspacePage> self(this);
    EditorHost host{&controller_->editorToolbar(), &controller_->binActive(), &controller_->binCount()};
    editor_ = factory(editorLayer_, controller_->state().project, *selection, controller_->editorServices(),
                      std::move(host), [controller, self] {
                        if (controller) kit::startFlow("Closing the editor", self, controller->closeArrange());
                      });
    editorLayer_->layout()->addWidget(editor_);
    editorLayer_->setObjectName(QStringLiteral("arrange-in-") + q(key));
    scroll_->hide();
    editorLayer_->show();
    editor_->show();
    animateEditorEntry();
  } else {
    editorLayer_->hide();
    scroll_->show();
  }
  placeToolbar();
  rebuildCrumbs();
}

// From transparent and a little lower to its place, easing out.
void ProjectWorkspacePage::animateEditorEntry() {
  const int ms = kit::scaledMs(kEditorEntry);
  if (ms == 0) return;
  auto* effect = new QGraphicsOpacityEffect(editorLayer_);
  effect->setOpacity(0.0);
  editorLayer_->setGraphicsEffect(effect);
  auto* layer = editorLayer_->layout();
  layer->setContentsMargins(0, kEditorEntryDrop, 0, 0);
  auto* entry = new QVariantAnimation(editorLayer_);
  entry->setDuration(ms);
  entry->setEasingCurve(QEasingCurve::OutCubic);
  entry->setStartValue(0.0);
  entry->setEndValue(1.0);
  connect(entry, &QVariantAnimation::valueChanged, effect, [effect, layer](const QVariant& value) {
    const double shown = value.toDouble();
    effect->setOpacity(shown);
    layer->setContentsMargins(0, qRound(kEditorEntryDrop * (1.0 - shown)), 0, 0);
  });
  // An effect over the whole editor costs every paint; it goes once the editor stands.
  connect(entry, &QVariantAnimation::finished, editorLayer_, [this] { editorLayer_->setGraphicsEffect(nullptr); });
  connect(entry, &QObject::destroyed, editorLayer_, [layer] { layer->setContentsMargins(0, 0, 0, 0); });
  entry_ = entry;
  entry->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProjectWorkspacePage::placeToolbar() {
  QWidget* toolbar = editor_ ? controller_->editorToolbar().value().data() : nullptr;
  if (toolbar == shownToolbar_) return;
  if (shownToolbar_) {
    top_->removeWidget(shownToolbar_);
    shownToolbar_->hide();
  }
  shownToolbar_ = toolbar;
  if (!toolbar) return;
  toolbar->setParent(topBar_);
  top_->insertWidget(top_->indexOf(more_), toolbar);
  toolbar->show();
}

// The project crumb closes the open editor and is plain text otherwise.
void ProjectWorkspacePage::rebuildCrumbs() {
  const bool editorOpen = editor_ != nullptr;
  if (crumbs_ && crumbsForEditor_ == editorOpen) return;
  crumbsForEditor_ = editorOpen;
  Crumb project{q(controller_->state().project.projectName), {}};
  if (editorOpen) {
    QPointer<WorkspaceController> controller(controller_);
    project.onTap = [this, controller] {
      if (controller) kit::startFlow("Closing the editor", this, controller->closeArrange());
    };
  }
  auto* crumbs = new Breadcrumbs({{QStringLiteral("Projects"),
                                   [this] {
                                     QPointer<kit::ScreenStack> stack(kit::ScreenStack::of(this));
                                     kit::startFlow("Back to projects", this, popToProjects(stack, delayOn(clock_)));
                                   }},
                                  std::move(project)},
                                 topBar_);
  if (crumbs_) {
    delete top_->replaceWidget(crumbs_, crumbs);
    crumbs_->hide();
    crumbs_->deleteLater();
  } else {
    top_->addWidget(crumbs);
  }
  crumbs_ = crumbs;
}

void ProjectWorkspacePage::showProgress() {
  auto* block = content_ ? content_->findChild<ProgressBlock*>() : nullptr;
  const SetupCardView card = setupCard(controller_->stage(), controller_->state(), controller_->view());
  if (!block || !card.progress) {
    rebuild();
    return;
  }
  block->setContent(progressContent(*card.progress, [this] { controller_->cancelRunning(); }));
}

QWidget* ProjectWorkspacePage::mainColumn(QWidget* parent) {
  const WorkspacePageState& state = controller_->state();
  const WorkspaceViewState view = controller_->view();
  const WorkspaceStage stage = controller_->stage();
  const SelectionFacts selection = controller_->selectionFacts();
  SelectionWorkflow* workflow = controller_->workflow();
  auto* main = new QWidget(parent);
  main->setObjectName(QStringLiteral("workspace-main"));
  QVBoxLayout* column = columnOf(main, 0);
  if (selection.needsAttention()) {
    const auto details = [this] { kit::startFlow("Project details", this, showDetails()); };
    column->addWidget(new AttentionBanner(selection.attention, details, main));
    column->addSpacing(kGap);
  }
  if (workflow->outcome()) {
    auto* box = new QWidget(main);
    box->setObjectName(QStringLiteral("import-outcome"));
    QVBoxLayout* rows = columnOf(box, 8);
    if (!outcome_) outcome_ = new ImportOutcomeView;
    outcome_->setOutcome(*workflow);
    rows->addWidget(reuse(outcome_, box));
    QPushButton* dismiss = textButton(QStringLiteral("Dismiss"), QStringLiteral("import-outcome-dismiss"), box);
    connect(dismiss, &QPushButton::clicked, this, [this] { controller_->workflow()->dismissOutcome(); });
    rows->addWidget(dismiss, 0, Qt::AlignLeft);
    column->addWidget(box);
    column->addSpacing(kGap);
  }
  if (const std::optional<std::string>& arranged = workflow->arrangeMessage()) {
    if (workflow->arrangeIsError()) {
      column->addWidget(new ErrorBlock(q(*arranged), false, main));
    } else {
      column->addWidget(noticeBlock({"check_circle_outline", *arranged, false}, main, QStringLiteral("arrange-success")));
    }
    column->addSpacing(kGap);
  }
  if (state.openError) {
    auto* error = new ErrorBlock(q(*state.openError), false, main);
    error->setObjectName(QStringLiteral("open-error"));
    column->addWidget(error);
    column->addSpacing(kGap);
  }
  if (isSetupStage(stage)) {
    auto* rail = new SetupRail(stage, main);
    rail->setObjectName(QStringLiteral("setup-rail"));
    column->addWidget(rail, 0, Qt::AlignLeft);
    column->addSpacing(kGap);
  }
  if (stage == WorkspaceStage::packageReady) {
    column->addWidget(readyCard(main));
    if (const std::optional<NoticeView> stale = stalePackageNotice(state)) {
      column->addSpacing(kGap);
      column->addWidget(noticeBlock(*stale, main, QStringLiteral("stale-package")));
    }
    if (const std::optional<FailedPhotosNotice> failed = failedPhotosNotice(state)) {
      column->addSpacing(kGap);
      column->addWidget(failedPhotos(*failed, main));
    }
  } else if (isSetupStage(stage)) {
    column->addWidget(stageCard(main, stage, view));
  } else if (controller_->editorStage()) {
    // That work happens in the inline editor: an empty element where the card would be.
    auto* empty = new QWidget(main);
    empty->setObjectName(QStringLiteral("editor-stage"));
    column->addWidget(empty);
    return main;
  } else {
    column->addWidget(selectionStageCard(main, stage, selection));
    if (QWidget* history = historySection(main, stage, selection)) {
      column->addSpacing(12);
      column->addWidget(history);
    }
  }
  column->addSpacing(kGap);
  column->addWidget(otherActionsCard(main));
  return main;
}

QWidget* ProjectWorkspacePage::failedPhotos(const FailedPhotosNotice& failed, QWidget* parent) {
  auto* notice = new NoticeBlock(q(failed.message), QStringLiteral("warning_amber_rounded"), true, parent);
  notice->setObjectName(QStringLiteral("failed-photos"));
  QPushButton* show = sectionToggle(QStringLiteral("Show them"), QStringLiteral("failed-photos-show"), failedOpen_, notice);
  notice->addChild(show);
  QStringList lines;
  for (const std::string& line : failed.lines) lines << q(line);
  QLabel* list = toneText(lines.join(QLatin1Char('\n')), themeOf(parent).text.bodySmall, notice);
  list->setObjectName(QStringLiteral("failed-photos-list"));
  list->setVisible(failedOpen_);
  connect(show, &QPushButton::toggled, list, [this, list](bool open) {
    failedOpen_ = open;
    list->setVisible(open);
  });
  notice->addChild(list);
  QPushButton* again = textButton(QStringLiteral("Try them again"), QStringLiteral("failed-try-again"), notice);
  again->setEnabled(!controller_->state().busy());
  connect(again, &QPushButton::clicked, this,
          [this] { kit::startFlow("Previews", this, controller_->createPreviews()); });
  notice->addChild(again);
  return notice;
}

QWidget* ProjectWorkspacePage::stageCard(QWidget* parent, WorkspaceStage stage, const WorkspaceViewState& view) {
  const WorkspacePageState& state = controller_->state();
  const SetupCardView setup = setupCard(stage, state, view);
  StageCardContent content;
  content.title = q(setup.title);
  if (setup.subtitle) content.subtitle = q(*setup.subtitle);
  content.icon = q(setup.icon);
  if (setup.progress) {
    content.body.push_back(
        new ProgressBlock(progressContent(*setup.progress, [this] { controller_->cancelRunning(); })));
  }
  if (setup.error) {
    auto* error = new ErrorBlock(q(setup.error->message), true);
    error->setObjectName(QStringLiteral("step-error"));
    content.body.push_back(error);
  }
  for (const NoticeView& notice : setup.notices) content.body.push_back(noticeBlock(notice, parent));
  if (setup.failedPhotos) content.body.push_back(failedPhotos(*setup.failedPhotos, parent));
  if (setup.primary) {
    const ActionKind kind = setup.primary->kind;
    QPushButton* primary = filledButton(q(setup.primary->label), q(primaryIcon(kind)), QStringLiteral("card-primary"), parent);
    primary->setEnabled(!state.busy());
    connect(primary, &QPushButton::clicked, this,
            [this, kind] { kit::startFlow("Workspace step", this, controller_->run(kind)); });
    content.primary = primary;
  }
  if (setup.changeFolder) {
    QPushButton* change = outlinedButton(QStringLiteral("Change photo folder"), QStringLiteral("folder_open"),
                                         QStringLiteral("stage-change-folder"), parent);
    change->setEnabled(!state.busy());
    connect(change, &QPushButton::clicked, this,
            [this] { kit::startFlow("Choosing the photo folder", this, controller_->chooseFolder()); });
    content.secondary = change;
  }
  return carried(new StageCard(std::move(content)), stage, parent);
}

QWidget* ProjectWorkspacePage::carried(StageCard* card, WorkspaceStage stage, QWidget* parent) {
  card->setObjectName(QStringLiteral("stage-card"));
  auto* pill = new StatusPill(pillFor(stage, controller_->selectionFacts().needsAttention()));
  pill->setObjectName(QStringLiteral("workspace-status"));
  return new StageCardPill(pill, card, parent);
}

QWidget* ProjectWorkspacePage::selectionStageCard(QWidget* parent, WorkspaceStage stage, const SelectionFacts& facts) {
  SelectionWorkflow* workflow = controller_->workflow();
  const SelectionCardView view = selectionCard(stage, facts, workflow->arrange().has_value());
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
    bar->setValue(static_cast<int>(*view.pagesProgress * 1000));
    content.body.push_back(bar);
  }
  for (const NoticeView& notice : view.notices) content.body.push_back(noticeBlock(notice, parent));
  if (view.completion) content.body.push_back(completion(parent));
  if (view.primary) content.primary = cardButton(*view.primary, true, facts, parent);
  if (view.secondary) content.secondary = cardButton(*view.secondary, false, facts, parent);
  return carried(new StageCard(std::move(content)), stage, parent);
}

QWidget* ProjectWorkspacePage::historySection(QWidget* parent, WorkspaceStage stage, const SelectionFacts& facts) {
  SelectionWorkflow* workflow = controller_->workflow();
  if (stage != WorkspaceStage::arranged && stage != WorkspaceStage::arrangementUndone) return nullptr;
  if (!workflow->arrange() || !facts.latest) return nullptr;
  auto* section = new QWidget(parent);
  QVBoxLayout* column = columnOf(section, 8);
  QPushButton* toggle = sectionToggle(QStringLiteral("History"), QStringLiteral("history"), historyOpen_, section);
  // Rebuilt after the toggle's own signal, which the rebuild would delete it inside of.
  connect(toggle, &QPushButton::toggled, this, [this](bool open) {
    historyOpen_ = open;
    QTimer::singleShot(0, this, [this] { rebuild(); });
  });
  column->addWidget(toggle, 0, Qt::AlignLeft);
  if (historyOpen_) {
    const bool busy = workflow->arrangingId().has_value();
    if (!history_) {
      history_ = new ArrangementsList(workflow->project(), *workflow->arrange(), facts.latest->submissionId,
                                      workflow->loadCount(), busy, reportUndoneTo(workflow));
    } else {
      history_->setSubmissionId(facts.latest->submissionId);
      history_->setReloadKey(workflow->loadCount());
      history_->setBusy(busy);
    }
    column->addWidget(reuse(history_, section));
  }
  return section;
}

QWidget* ProjectWorkspacePage::cardButton(const CardButton& button, bool primary, const SelectionFacts& facts,
                                          QWidget* parent) {
  const QString key = q(button.key);
  QPushButton* shown = primary ? primaryActionButton(q(button.label), key, parent)
                               : outlinedButton(q(button.label), q(button.icon), key, parent);
  shown->setEnabled(button.enabled);
  std::function<void()> press;
  QPointer<SelectionWorkflow> workflow(controller_->workflow());
  const auto latest = [workflow] { return workflow ? workflow->latestSelection() : std::nullopt; };
  if (button.key == "stage-arrange") {
    press = [this, workflow, latest] {
      if (const std::optional<ImportedSelection> selection = latest()) {
        kit::startFlow("Arranging", this, workflow->arrangeSelection(this, *selection));
      }
    };
  } else if (button.key == "stage-edit-pages") {
    press = [this, workflow, latest] {
      if (const std::optional<ImportedSelection> selection = latest()) {
        kit::startFlow("Opening the editor", this, workflow->openEditor(this, *selection));
      }
    };
  } else if (button.key == "stage-undo") {
    press = [this, workflow] {
      if (workflow) kit::startFlow("Undo", this, workflow->undoNewest(this));
    };
  } else if (button.key == "stage-open-arranged" && facts.arranged && facts.arranged->path) {
    press = [this, path = *facts.arranged->path] {
      kit::startFlow("Opening the folder", this, controller_->openFolder(path));
    };
  } else if (button.key == "stage-open-undone" && facts.undone && facts.undone->undonePath) {
    press = [this, path = *facts.undone->undonePath] {
      kit::startFlow("Opening the folder", this, controller_->openFolder(path));
    };
  }
  connect(shown, &QPushButton::clicked, this, [press] {
    if (press) press();
  });
  return shown;
}

// "Mark project complete" until the project has a completion time, then when it is erased.
QWidget* ProjectWorkspacePage::completion(QWidget* parent) {
  const Project& project = controller_->state().project;
  if (!project.completedAt) {
    QPushButton* mark = textButton(QStringLiteral("Mark project complete"), QStringLiteral("project-complete"), parent);
    mark->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("event_available_outlined"),
                                  liveColour(&ColorScheme::primary)));
    connect(mark, &QPushButton::clicked, this,
            [this] { kit::startFlow("Marking complete", this, controller_->markComplete()); });
    auto* row = new QWidget(parent);
    columnOf(row, 0)->addWidget(mark, 0, Qt::AlignLeft);
    return row;
  }
  auto* notice = new NoticeBlock(completedMessage(project), QStringLiteral("event_available_outlined"), false, parent);
  notice->setObjectName(QStringLiteral("project-completed"));
  QPushButton* reopen = textButton(QStringLiteral("Reopen project"), QStringLiteral("project-reopen"), notice);
  connect(reopen, &QPushButton::clicked, this, [this] {
    kit::startFlow("Reopening the project", this, controller_->setCompleted(std::nullopt));
  });
  notice->addChild(reopen);
  return notice;
}

QWidget* ProjectWorkspacePage::readyCard(QWidget* parent) {
  const WorkspacePageState& state = controller_->state();
  const std::optional<PackageSummary> package = state.package();
  ReadyToSendCardProps props;
  if (state.coverPath) props.coverPath = q(*state.coverPath);
  if (!state.busy()) props.onSend = [this] { kit::startFlow("Sending", this, sendToCustomer()); };
  props.onShare = [this](ShareChannel) { kit::startFlow("Sending", this, sendToCustomer()); };
  SelectionWorkflow* workflow = controller_->workflow();
  props.relayAvailable = workflow->relay().has_value();
  if (!workflow->importing() && !workflow->checking()) {
    props.onCheck = [this] {
      kit::startFlow("Checking for a selection", this, controller_->workflow()->checkForCustomerSelection());
    };
  }
  props.projectFolder = q(controller_->projectFolder());
  props.encryptedPackage = package && isEncryptedPackage(q(package->path));
  if (!ready_) return ready_ = new ReadyToSendCard(std::move(props), parent);
  ready_->setProps(std::move(props));
  return reuse(ready_, parent);
}

QWidget* ProjectWorkspacePage::sidePanel(QWidget* parent, const ProjectFacts& facts) {
  if (!side_) {
    side_ = new ProjectSidePanel(facts, parent);
    side_->setFixedWidth(kSidePanelWidth);
    return side_;
  }
  side_->setFacts(facts);
  return reuse(side_, parent);
}

QWidget* ProjectWorkspacePage::summaryStrip(QWidget* parent, const ProjectFacts& facts) {
  if (!strip_) return strip_ = new ProjectSummaryStrip(facts, parent);
  strip_->setFacts(facts);
  return reuse(strip_, parent);
}

QWidget* ProjectWorkspacePage::otherActionsCard(QWidget* parent) {
  std::vector<OtherAction> actions;
  for (const OtherActionView& view : otherActions(controller_->state(), controller_->workflowFacts())) {
    OtherAction action{q(view.key), q(view.icon), q(view.title), q(view.subtitle), {}};
    if (view.enabled) {
      switch (view.kind) {
        case OtherActionKind::showPhotoFolder:
          action.onTap = [this] { kit::startFlow("Opening the folder", this, controller_->showSourceFolder()); };
          break;
        case OtherActionKind::projectDetails:
          action.onTap = [this] { kit::startFlow("Project details", this, showDetails()); };
          break;
        case OtherActionKind::importSelection:
          action.onTap = [this] { kit::startFlow("Import", this, controller_->workflow()->importSelection(this)); };
          break;
        case OtherActionKind::allSelections:
          action.onTap = [this] { kit::startFlow("Selections", this, showAllSelections()); };
          break;
      }
    }
    actions.push_back(std::move(action));
  }
  return new OtherActionsCard(std::move(actions), parent);
}

QCoro::Task<> ProjectWorkspacePage::openMoreMenu() {
  QPointer<ProjectWorkspacePage> self(this);
  const WorkspacePageState& state = controller_->state();
  const std::vector<MoreMenuRow> rows =
      moreMenuRows(state, controller_->view(), controller_->stage(), wide_, controller_->workflowFacts());
  const kit::MenuColors colours = kit::menuColors(this);
  std::vector<kit::WinMenuItem> items;
  for (const MoreMenuRow& row : rows) {
    if (row.value == MoreEntry::divider) {
      items.push_back(kit::winMenuDivider(this));
      continue;
    }
    items.push_back(kit::winMenuItem(this, kit::tintedIcon(assets::kIconFolder, q(row.icon), colours.onSurfaceVariant),
                                     q(row.label), static_cast<int>(row.value))
                        .enabled(row.enabled)
                        .key(q(row.key)));
  }
  auto choosing = kit::showWinMenu<int>(this, more_->mapToGlobal(QPoint(0, more_->height())), std::move(items));
  const std::optional<int> chosen = co_await choosing;
  if (!self || !chosen) co_return;
  moreChosen(static_cast<MoreEntry>(*chosen));
}

void ProjectWorkspacePage::moreChosen(MoreEntry entry) {
  switch (entry) {
    case MoreEntry::folder:
      kit::startFlow("Choosing the photo folder", this, controller_->chooseFolder());
      break;
    case MoreEntry::scan:
      kit::startFlow("Scan", this, controller_->runScan());
      break;
    case MoreEntry::previews:
      kit::startFlow("Previews", this, controller_->createPreviews());
      break;
    case MoreEntry::newpackage:
      kit::startFlow("Package", this, controller_->createPackage());
      break;
    case MoreEntry::send:
      kit::startFlow("Sending", this, sendToCustomer());
      break;
    case MoreEntry::pkgfolder:
      kit::startFlow("Opening the folder", this, controller_->openPackageFolder());
      break;
    case MoreEntry::photofolder:
      kit::startFlow("Opening the folder", this, controller_->showSourceFolder());
      break;
    case MoreEntry::details:
      kit::startFlow("Project details", this, showDetails());
      break;
    case MoreEntry::ownchoice:
      kit::startFlow("Own choice", this, controller_->workflow()->chooseForCustomer(this));
      break;
    case MoreEntry::import:
      kit::startFlow("Import", this, controller_->workflow()->importSelection(this));
      break;
    case MoreEntry::selections:
      kit::startFlow("Selections", this, showAllSelections());
      break;
    case MoreEntry::output:
      kit::startFlow("Output folder", this, controller_->workflow()->changeOutput(this));
      break;
    case MoreEntry::arrangeagain:
      if (const std::optional<ImportedSelection> latest = controller_->workflow()->latestSelection()) {
        kit::startFlow("Arranging", this, controller_->workflow()->arrangeSelection(this, *latest));
      }
      break;
    case MoreEntry::divider:
      break;
  }
}

QCoro::Task<> ProjectWorkspacePage::showDetails() {
  std::vector<DetailRow> rows;
  for (const DetailLine& line : detailLines(controller_->state(), controller_->projectFolder(), controller_->selectionFacts().attention)) {
    rows.push_back({q(line.label), q(line.value)});
  }
  auto showing = showDetailsDialog(this, std::move(rows));
  co_await showing;
}

QCoro::Task<> ProjectWorkspacePage::showAllSelections() {
  QPointer<SelectionWorkflow> workflow(controller_->workflow());
  QPointer<ProjectWorkspacePage> self(this);
  auto showing = showSelectionsDialog(this, [workflow, self](QWidget* parent) -> QWidget* {
    return new ReceivedSelectionsPanel(workflow, self, parent);
  });
  co_await showing;
}

QCoro::Task<> ProjectWorkspacePage::sendToCustomer() {
  if (!controller_->state().package()) co_return;
  QPointer<WorkspaceController> controller(controller_);
  QPointer<ProjectWorkspacePage> self(this);
  auto showing = showSendToCustomerDialog(this, [controller, self] {
    if (controller) kit::startFlow("Opening the folder", self, controller->openPackageFolder());
  });
  co_await showing;
}

QCoro::Task<> ProjectWorkspacePage::goBack() {
  kit::ScreenStack* stack = kit::ScreenStack::of(this);
  if (!stack) co_return;
  auto popping = stack->maybePop();
  co_await popping;
}

namespace {

std::optional<WorkspaceOutside>& workspaceOutside() {
  static std::optional<WorkspaceOutside> outside;
  return outside;
}

}  // namespace

void setWorkspaceOutside(std::optional<WorkspaceOutside> outside) { workspaceOutside() = std::move(outside); }

WorkspacePageServices realWorkspacePageServices(const ProjectRepository& repository,
                                                std::function<ShellScope*()> scope) {
  const auto accountOf = [scope]() -> std::shared_ptr<AccountService> {
    ShellScope* shell = scope ? scope() : nullptr;
    return shell ? shell->account() : nullptr;
  };
  WorkspacePageServices services;
  const WorkspaceOutside outside = workspaceOutside().value_or(WorkspaceOutside{});
  services.workspace = WorkspaceServices::real(
      repository,
      [accountOf]() -> std::optional<std::string> {
        const std::shared_ptr<AccountService> account = accountOf();
        if (!account || account->state() != AccountState::signedIn) return std::nullopt;
        return account->token();
      },
      kit::JobRegistry::instance(), outside.picker, outside.ask, outside.signing);
  services.updateSourceFolder = [repository](std::string projectId, std::string folder) -> QCoro::Task<Project> {
    auto saving = kit::onPoolWrite([repo = ProjectRepository(repository), projectId, folder]() mutable {
      return repo.updateSourceFolder(projectId, folder);
    });
    co_return co_await saving;
  };
  services.projectFolder = [repository](const std::string& projectId) {
    return repository.projectDirectory(projectId).string();
  };
  services.readAccessCode = [repository](std::string projectId) -> QCoro::Task<std::optional<std::string>> {
    const std::filesystem::path folder = repository.projectDirectory(projectId);
    auto reading = kit::onPool([folder] { return AccessCodeStore::forProjectDirectory(folder).read(); });
    co_return co_await reading;
  };
  // The share goes only through the account service, whose client reaches the server over
  // https alone, and nothing of it is logged.
  services.putShare = [accountOf](ProjectShare share) -> QCoro::Task<> {
    const std::shared_ptr<AccountService> account = accountOf();
    if (!account) throw std::runtime_error("not inside the shell");
    auto sending = kit::onPool([account, share] {
      account->putProjectShare(share.accessCode, share.customerName, share.eventName, share.projectName,
                               share.projectId);
    });
    co_await sending;
  };
  services.coverPath = [repository](std::string projectId) -> QCoro::Task<std::optional<std::string>> {
    auto looking = ProjectSummaryLoader::firstThumbnail(repository.projectDirectory(projectId));
    const std::optional<std::filesystem::path> cover = co_await looking;
    if (!cover) co_return std::nullopt;
    co_return cover->string();
  };
  // One relay for the page, made when first needed: the page joins the shell only once shown.
  auto relay = std::make_shared<std::shared_ptr<SelectionRelay>>();
  const auto relayOf = [accountOf, relay, root = repository.projectsRoot()]() -> std::shared_ptr<SelectionRelay> {
    if (!*relay) {
      const std::shared_ptr<AccountService> account = accountOf();
      if (!account) throw SorviaException(SorviaFailureKind::unauthorized, "Please sign in to Sorvia first.");
      *relay = std::make_shared<SelectionRelay>(account, root);
    }
    return *relay;
  };
  if (scope) {
    services.relay = [relayOf, accountOf]() -> std::optional<RelayAccess> {
      const auto access = [relayOf, accountOf] { return RelayAccess::real(relayOf(), accountOf()); };
      RelayAccess lazy;
      lazy.collect = [access](Project project) { return access().collect(std::move(project)); };
      lazy.acknowledge = [access](std::string projectId, std::int64_t item) {
        return access().acknowledge(std::move(projectId), item);
      };
      lazy.publishReview = [access](Project project, std::int64_t round, std::string bytes) {
        return access().publishReview(std::move(project), round, std::move(bytes));
      };
      lazy.withdrawReview = [access](Project project, std::int64_t round) {
        return access().withdrawReview(std::move(project), round);
      };
      return lazy;
    };
    services.openMailbox = [relayOf](Project project) -> QCoro::Task<> {
      std::shared_ptr<SelectionRelay> mailbox = relayOf();
      auto opening = kit::onPool([mailbox, project] { mailbox->openMailbox(project); });
      co_await opening;
    };
  }
  services.now = systemNow;
  return services;
}

WorkspacePageFactory workspacePageFactory(ProjectRepository repository, kit::Clock& clock) {
  return [repository, &clock](const Project& project) -> QWidget* {
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto* page = new ProjectWorkspacePage(
        project, realWorkspacePageServices(repository, [holder] { return *holder ? ShellScope::scopeOf(*holder) : nullptr; }),
        clock);
    *holder = page;
    return page;
  };
}

}  // namespace sorvia::ui
