/*
 * Shows one project's workspace as a view over a WorkspaceController. The controller's changed
 * signal leads to rebuild(), which reports the shell location, opens or closes the inline editor,
 * lays the content out for the window's width and hands fresh inputs to the main column. User
 * actions travel the other way, as callbacks that start coroutine flows on the controller or its
 * selection workflow. The page remembers its last layout, editor key and toolbar, so a rebuild
 * replaces just what differs. The end of the code builds the page's services, which look the
 * account up at call time because a page is constructed before it has joined the shell.
 */
#include "ui/workspace/workspace_page.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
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
#include "ui/projects/summary_loader.h"
#include "ui/shell/breadcrumbs.h"
#include "ui/shell/pop_to_projects.h"
#include "ui/shell/shell_location_reporter.h"
#include "ui/shell/shell_scope.h"
#include "ui/theme/style_sheet.h"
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
// Pixels below its final place at which the editor starts its entry; animateEditorEntry shrinks
// this top margin to 0.
constexpr int kEditorEntryDrop = 8;

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Builds the fixed frame first and the content last: the controller must exist before the crumbs
// and signal connections use it, and the first rebuild() needs the scroll area, the editor layer
// and the reporter. The clock is used by later flows as well, so it has to outlive the page.
ProjectWorkspacePage::ProjectWorkspacePage(Project project, WorkspacePageServices services, kit::Clock& clock,
                                           QWidget* parent)
    : QWidget(parent), clock_(clock) {
  setObjectName(QStringLiteral("workspace-page"));
  services.clock = &clock;
  // The controller keeps these callbacks and may call them from a flow that is still running while
  // the page goes away, so they hold a guarded pointer and answer no, or nothing, once it is null.
  QPointer<ProjectWorkspacePage> self(this);
  WorkspaceQuestions questions;
  // The captures are read before co_await and not after it: a coroutine lambda reads its captures
  // from the lambda object, not from its own frame, so they are valid just as long as that object
  // lives.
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
  // Copied out now because services is moved into the controller below, while the picker is still
  // needed by the question that wraps it.
  const auto pick = services.workspace.pickFolder;
  questions.pickFolder = [self, pick]() -> QCoro::Task<std::optional<std::string>> {
    // Without a picker, the answer is the same as for a page that is gone: no folder.
    if (!self || !pick) co_return std::nullopt;
    auto picking = pick(self);
    co_return co_await picking;
  };
  // Takes over the project, the services and the questions; none of the three may be read from the
  // parameters after this line. The page is its parent, yet the destructor still shuts it down by
  // hand to get the order right.
  controller_ = new WorkspaceController(std::move(project), std::move(services), std::move(questions), this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Made without a parent because the reporter on the next line receives it and is what goes into
  // the page's layout.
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
  topBar->setAttribute(Qt::WA_StyledBackground);
  topBar->setProperty(kVariantProperty, QStringLiteral("topBar"));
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
  // The first call appends the crumbs to the end of the bar's layout, so it has to come after the
  // back button and before the stretch. Later calls replace the crumbs in place.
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

  // A change in state takes the full rebuild, whereas progress just refreshes the column's inputs,
  // which spares the location, editor and layout checks on frequent ticks.
  connect(controller_, &WorkspaceController::changed, this, &ProjectWorkspacePage::rebuild);
  connect(controller_, &WorkspaceController::progressed, this, &ProjectWorkspacePage::showProgress);
  // Emitted after the rebuild that made the error block, so the block is there to take focus.
  connect(controller_, &WorkspaceController::errorShown, this, [this] {
    // Waits for the next turn of the event loop, then looks the block up by name, since it may
    // have been replaced or removed by then. With the page as context, the call is dropped if the
    // page is destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (QWidget* error = content_ ? content_->findChild<QWidget*>(QStringLiteral("step-error")) : nullptr) {
        error->setFocus(Qt::OtherFocusReason);
      }
    });
  });
  connect(controller_, &WorkspaceController::message, this, [this](const QString& message) {
    if (kit::MessageBar* bar = kit::MessageBar::of(this)) {
      // The message on show is taken down first, so the new one takes its place at once.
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
  // Has to precede rebuild(), because updateLocation() asks hostsEditor() when it decides whether
  // to offer arranging. With no factory registered, the controller is not told to host the editor
  // here.
  if (inlineEditorFactory()) controller_->hostEditorInline();
  // The first rebuild creates the content and the column; start() follows it, so signals raised by
  // the controller's first steps find a complete page.
  rebuild();
  controller_->start();
}

// Destruction is ordered by hand. The base class would delete the controller and the editor as
// children later, in an order that does not respect the values the editor borrows from the
// controller.
ProjectWorkspacePage::~ProjectWorkspacePage() {
  controller_->dispose();
  // The editor goes first: it lets go of the values it shares with the page.
  disconnect(&controller_->editorToolbar(), nullptr, this, nullptr);
  delete editor_;
}

bool ProjectWorkspacePage::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The page is constructed outside its window and its screen stack, so both can be looked up only
  // once it is given a parent or shown. Either event may repeat, and followWindow() ignores a
  // window it already watches.
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
    followWindow();
    if (kit::ScreenStack* stack = kit::ScreenStack::of(this)) {
      QPointer<WorkspaceController> controller(controller_);
      stack->setPopGuard(this, [controller]() -> QCoro::Task<bool> {
        // With the controller gone there is nothing left to ask about, so leaving is allowed.
        if (!controller) co_return true;
        auto asking = controller->mayLeave();
        co_return co_await asking;
      });
    }
  }
  return handled;
}

// Watches the window's width, not the page's own, and rebuilds only when the width crosses the
// limit between the two layouts. The event is passed on to the base class and not consumed.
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

// Moves the resize filter to the window the page is now in. A page without a parent is its own
// window, so the filter may first sit on the page itself and must be taken off there when the page
// joins a real window. The width is then checked at once, since the new window need not send a
// resize.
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

// Brings the whole page in line with the controller's state and may be called at any time, as its
// steps compare before they replace. The location and the editor come first; the content is laid
// out again only if the layout differs from the one last built. The column is used without a null
// check, so the first call must reach layoutContent().
void ProjectWorkspacePage::rebuild() {
  const WorkspacePageState& state = controller_->state();
  updateLocation();
  syncEditor();
  // Opening is posted and not called here, so this rebuild finishes before the controller changes
  // its state again.
  if (controller_->takeAutoOpen()) {
    QTimer::singleShot(0, this, [this] { controller_->openArrangeable(); });
  }
  const ProjectFacts facts =
      ProjectFacts::from(state.project, state.coverPath, state.facts(), controller_->view(), controller_->selectionFacts());
  if (contentWide_ != wide_) layoutContent(facts);
  // At most one of the two exists after a layout: wide keeps the side panel, narrow keeps the
  // strip. The pointer to the other must read as null.
  if (side_) side_->setFacts(facts);
  if (strip_) strip_->setFacts(facts);
  column_->setInputs(mainColumnInputs());
}

// The same content and column in either layout, so nothing in them is built again.
void ProjectWorkspacePage::layoutContent(const ProjectFacts& facts) {
  // Done once. The column keeps its identity when the width changes, so what it shows survives a
  // switch between the layouts.
  if (!content_) {
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("workspace-content"));
    contentBox_ = new QBoxLayout(QBoxLayout::LeftToRight, content_);
    contentBox_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column_ = new MainColumn(mainColumnActions(), content_);
    scroll_->setContent(content_);
  }
  contentWide_ = wide_;
  while (QLayoutItem* item = contentBox_->takeAt(0)) delete item;
  contentBox_->setDirection(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  contentBox_->setSpacing(wide_ ? kPadding : kGap);
  if (wide_) {
    // The strip belongs to the narrow layout alone. Its pointer must read as null afterwards,
    // since rebuild() and summaryStrip() test it to decide whether to update it or build a new
    // one.
    delete strip_;
    contentBox_->addWidget(column_, 1, Qt::AlignTop);
    contentBox_->addWidget(sidePanel(content_, facts), 0, Qt::AlignTop);
  } else {
    delete side_;
    contentBox_->addWidget(summaryStrip(content_, facts));
    contentBox_->addWidget(column_);
    // Takes up the spare height below, so the strip and the column stay at the top when the
    // content is shorter than the view.
    contentBox_->addStretch(1);
  }
}

// Turns the controller's state into plain values for the column, with no side effects, so both
// rebuild() and showProgress() can call it. The shared fields are filled first; then exactly one
// of four branches fills the stage card: package ready, a setup stage, the editor stage, or one of
// the remaining selection stages.
MainColumnInputs ProjectWorkspacePage::mainColumnInputs() const {
  const WorkspacePageState& state = controller_->state();
  const SelectionWorkflow* workflow = controller_->workflow();
  const WorkspaceStage stage = controller_->stage();
  const WorkspaceViewState view = controller_->view();
  const SelectionFacts selection = controller_->selectionFacts();
  const bool hasArrange = workflow->arrange().has_value();
  MainColumnInputs in;
  in.attention = selection.attention;
  in.outcome = workflow->outcome();
  in.outcomeText = workflow->outcomeText();
  in.arrangeMessage = workflow->arrangeMessage();
  in.arrangeIsError = workflow->arrangeIsError();
  in.openError = state.openError;
  // Left empty after setup, so the column gets a rail stage only while the project is still being
  // set up.
  if (isSetupStage(stage)) in.rail = stage;

  StageRegionInputs& card = in.stage;
  card.stage = stage;
  if (stage == WorkspaceStage::packageReady) {
    const std::optional<PackageSummary> package = state.package();
    // The values are matched by position, so their order must follow the fields of
    // ReadyCardInputs; several are bool, and a swap would still compile.
    card.ready = ReadyCardInputs{state.coverPath,
                                 !state.busy(),
                                 !workflow->importing() && !workflow->checking(),
                                 workflow->relay().has_value(),
                                 controller_->projectFolder(),
                                 package && isEncryptedPackage(q(package->path))};
    card.stalePackage = stalePackageNotice(state);
    card.failedPhotos = failedPhotosNotice(state);
    // On a ready package the busy flag is passed on just for the failed-photos notice; the card
    // itself gets its own idle flags above.
    if (card.failedPhotos) card.busy = state.busy();
  } else if (isSetupStage(stage)) {
    card.pill = pillFor(stage, selection.needsAttention(), view);
    card.setup = setupCard(stage, state, view);
    card.busy = state.busy();
  } else if (controller_->editorStage()) {
    // The editor stage gets neither pill nor card, and the check near the end leaves out the other
    // actions too.
    card.editorStage = true;
  } else {
    card.pill = pillFor(stage, selection.needsAttention(), view);
    card.card = selectionCard(stage, selection, hasArrange);
    if (selection.arranged) card.arrangedPath = selection.arranged->path;
    if (selection.undone) card.undonePath = selection.undone->undonePath;
    // Needs both a card that offers completion and a recorded completion time; a project not yet
    // completed gets no message.
    if (card.card->completion && state.project.completedAt) {
      card.completedMessage = completedMessage(state.project).toStdString();
    }
    // The list needs all three: a stage after arranging, the arranging service, and a latest
    // selection to list for. With stage arranged but no service, submissionId stays at its
    // default. The history callback relies on this when it dereferences arrange() unchecked.
    const bool historyShown =
        (stage == WorkspaceStage::arranged || stage == WorkspaceStage::arrangementUndone) && hasArrange && selection.latest;
    if (historyShown) {
      in.history.submissionId = selection.latest->submissionId;
      in.history.loadCount = workflow->loadCount();
      in.history.busy = workflow->arrangingId().has_value();
    }
  }
  if (!card.editorStage) in.otherActions = otherActions(state, controller_->workflowFacts());
  return in;
}

// The callbacks capture the page directly, which holds because the column that keeps them is
// created by this page. The asynchronous ones start a flow and return at once; results come back
// through the controller's signals and not through a return value.
MainColumnActions ProjectWorkspacePage::mainColumnActions() {
  MainColumnActions act;
  act.showDetails = [this] { kit::startFlow("Project details", this, showDetails()); };
  act.dismissOutcome = [this] { controller_->workflow()->dismissOutcome(); };
  act.cancelRunning = [this] { controller_->cancelRunning(); };
  act.run = [this](ActionKind kind) { kit::startFlow("Workspace step", this, controller_->run(kind)); };
  act.chooseFolder = [this] { kit::startFlow("Choosing the photo folder", this, controller_->chooseFolder()); };
  act.createPreviews = [this] { kit::startFlow("Previews", this, controller_->createPreviews()); };
  act.selectionStep = [this](const std::string& key) {
    SelectionWorkflow* workflow = controller_->workflow();
    // Undo is handled before the selection is looked up, because it works on the newest
    // arrangement and needs no selection. The other two keys do nothing without one, and an
    // unknown key is ignored.
    if (key == "stage-undo") {
      kit::startFlow("Undo", this, workflow->undoNewest(this));
      return;
    }
    const std::optional<ImportedSelection> latest = workflow->latestSelection();
    if (!latest) return;
    if (key == "stage-arrange") {
      kit::startFlow("Arranging", this, workflow->arrangeSelection(this, *latest));
    } else if (key == "stage-edit-pages") {
      kit::startFlow("Opening the editor", this, workflow->openEditor(this, *latest));
    }
  };
  act.openFolder = [this](const std::string& path) {
    kit::startFlow("Opening the folder", this, controller_->openFolder(path));
  };
  act.markComplete = [this] { kit::startFlow("Marking complete", this, controller_->markComplete()); };
  act.reopen = [this] { kit::startFlow("Reopening the project", this, controller_->setCompleted(std::nullopt)); };
  act.send = [this] { kit::startFlow("Sending", this, sendToCustomer()); };
  act.check = [this] {
    kit::startFlow("Checking for a selection", this, controller_->workflow()->checkForCustomerSelection());
  };
  act.otherAction = [this](OtherActionKind kind) {
    switch (kind) {
      case OtherActionKind::showPhotoFolder:
        kit::startFlow("Opening the folder", this, controller_->showSourceFolder());
        break;
      case OtherActionKind::projectDetails:
        kit::startFlow("Project details", this, showDetails());
        break;
      case OtherActionKind::importSelection:
        kit::startFlow("Import", this, controller_->workflow()->importSelection(this));
        break;
      case OtherActionKind::allSelections:
        kit::startFlow("Selections", this, showAllSelections());
        break;
    }
  };
  // Makes a new list widget for the caller. arrange() must hold a value here; mainColumnInputs()
  // sets a submission id only when it does.
  act.history = [this](const std::string& submissionId, std::int64_t loadCount, bool busy) {
    SelectionWorkflow* workflow = controller_->workflow();
    return new ArrangementsList(workflow->project(), *workflow->arrange(), submissionId, loadCount, busy,
                                reportUndoneTo(workflow));
  };
  return act;
}

// Tells the shell where the user is and what its navigation may offer. It runs on each rebuild and
// also when the bin's count or active flag changes, which happens without a rebuild.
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
  // An entry that is not offered keeps an empty callback. Those that are set check a guarded
  // pointer, because the shell may hold the location after the controller is gone.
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

// Makes the editor match state.editorSelection: closes one that is no longer wanted, opens the one
// that is, and swaps the editor layer with the scroll area so that one of them is visible.
void ProjectWorkspacePage::syncEditor() {
  const std::optional<ImportedSelection>& selection = controller_->state().editorSelection;
  const std::string key = selection ? selection->submission.submissionId : std::string();
  // Nothing to do if presence and key both agree. With an editor open for "a1" and the state still
  // naming "a1", it returns; if the state names "b2", presence agrees but the key does not, so the
  // old editor is closed and a new one made. Without this, each rebuild would discard the user's
  // open editor.
  if (bool(editor_) == selection.has_value() && key == editorKey_) return;
  // A running entry is stopped before its effect is removed, since clearing the graphics effect
  // deletes the object the animation is fading.
  if (entry_) entry_->stop();
  editorLayer_->setGraphicsEffect(nullptr);
  if (editor_) {
    // It may be inside its own close button's click.
    editor_->hide();
    editor_->deleteLater();
    // Cleared at once although the object lives until the event loop returns, so the checks below
    // and in placeToolbar() already treat it as closed.
    editor_ = nullptr;
  }
  editorKey_ = key;
  const InlineEditorFactory& factory = inlineEditorFactory();
  if (selection && factory) {
    QPointer<WorkspaceController> controller(controller_);
    QPointer<ProjectWorkspacePage> self(this);
    // The three values belong to the controller; editor and page share them by pointer, so the
    // editor must be deleted before the controller is.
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
  // Needed after editor_ is assigned: if the factory sets the toolbar value while it runs,
  // placeToolbar() still sees no editor and places nothing. On closing, this call takes the old
  // toolbar out.
  placeToolbar();
  rebuildCrumbs();
}

// From transparent and a little lower to its place, easing out.
void ProjectWorkspacePage::animateEditorEntry() {
  const int ms = kit::scaledMs(kEditorEntry);
  // A scaled duration of 0 means no animation: the editor stays fully opaque and in place, and no
  // effect is installed.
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
  // With the effect as context, the updates end when the effect is deleted. At 0.25 the opacity is
  // 0.25 and the top margin qRound(8 * 0.75) = 6; at 1.0 the margin is 0.
  connect(entry, &QVariantAnimation::valueChanged, effect, [effect, layer](const QVariant& value) {
    const double shown = value.toDouble();
    effect->setOpacity(shown);
    layer->setContentsMargins(0, qRound(kEditorEntryDrop * (1.0 - shown)), 0, 0);
  });
  // An effect over the whole editor costs every paint; it goes once the editor stands.
  connect(entry, &QVariantAnimation::finished, editorLayer_, [this] { editorLayer_->setGraphicsEffect(nullptr); });
  // Covers an entry stopped halfway, where no last value arrives: the animation deletes itself
  // when stopped, and the layer's margin goes back to 0 then.
  connect(entry, &QObject::destroyed, editorLayer_, [layer] { layer->setContentsMargins(0, 0, 0, 0); });
  entry_ = entry;
  entry->start(QAbstractAnimation::DeleteWhenStopped);
}

// Keeps at most one editor toolbar in the top bar. Without an open editor the toolbar counts as
// none, even if the shared value still holds one.
void ProjectWorkspacePage::placeToolbar() {
  QWidget* toolbar = editor_ ? controller_->editorToolbar().value().data() : nullptr;
  if (toolbar == shownToolbar_) return;
  if (shownToolbar_) {
    // Taken out and hidden but not deleted here, since the page did not create it.
    top_->removeWidget(shownToolbar_);
    shownToolbar_->hide();
  }
  shownToolbar_ = toolbar;
  if (!toolbar) return;
  toolbar->setParent(topBar_);
  // Goes directly before the More button, to the right of the stretch. The bar holds back at 0,
  // crumbs at 1, the stretch at 2 and More at 3, so the toolbar becomes 3 and More moves to 4.
  top_->insertWidget(top_->indexOf(more_), toolbar);
  // Changing the parent hides a widget in Qt, so it has to be shown again.
  toolbar->show();
}

// The project crumb closes the open editor and is plain text otherwise.
void ProjectWorkspacePage::rebuildCrumbs() {
  const bool editorOpen = editor_ != nullptr;
  // New crumbs are built only when the editor has opened or closed since the last time; other
  // rebuilds leave them alone.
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
                                     // Looked up at the tap, because the page is not yet on a
                                     // stack when the constructor builds the first crumbs.
                                     QPointer<kit::ScreenStack> stack(kit::ScreenStack::of(this));
                                     kit::startFlow("Back to projects", this, popToProjects(stack, delayOn(clock_)));
                                   }},
                                  std::move(project)},
                                 topBar_);
  if (crumbs_) {
    // replaceWidget() hands back the old layout item, which the caller owns; deleting it leaves
    // the old crumbs widget alive.
    delete top_->replaceWidget(crumbs_, crumbs);
    crumbs_->hide();
    // Deferred because this may run inside the click of one of the old crumbs, the one that closes
    // the editor.
    crumbs_->deleteLater();
  } else {
    top_->addWidget(crumbs);
  }
  crumbs_ = crumbs;
}

void ProjectWorkspacePage::showProgress() {
  // Progress may arrive before the first rebuild has made the column.
  if (column_) column_->setInputs(mainColumnInputs());
}

// Returns the existing panel if there is one, in which case facts is not used here; rebuild()
// passes the new facts right after the layout.
QWidget* ProjectWorkspacePage::sidePanel(QWidget* parent, const ProjectFacts& facts) {
  if (!side_) {
    side_ = new ProjectSidePanel(facts, parent);
    side_->setFixedWidth(kSidePanelWidth);
  }
  return side_;
}

QWidget* ProjectWorkspacePage::summaryStrip(QWidget* parent, const ProjectFacts& facts) {
  if (!strip_) strip_ = new ProjectSummaryStrip(facts, parent);
  return strip_;
}

// Builds the rows from the state at the moment of the click, shows them below the button and
// waits. A row's MoreEntry travels through the menu as an int and is cast back on return, so the
// two casts must match.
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
  // The page may have been destroyed while the menu was open, so this must be tested before any
  // member is touched. No choice means the menu was dismissed.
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
      // The selection is read again at this point, because it may have changed while the menu was
      // open; without one the entry does nothing.
      if (const std::optional<ImportedSelection> latest = controller_->workflow()->latestSelection()) {
        kit::startFlow("Arranging", this, controller_->workflow()->arrangeSelection(this, *latest));
      }
      break;
    case MoreEntry::divider:
      break;
  }
}

// The rows are a snapshot taken at opening; an open dialog does not follow later changes of the
// project.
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
  // There is nothing to hand over before a package exists, so the call ends without a dialog.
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
  // A page that is not on a screen stack has nowhere to go back to.
  if (!stack) co_return;
  auto popping = stack->maybePop();
  co_await popping;
}

namespace {

// One value for the process, created on first use, so it can be set from anywhere without
// depending on the order in which static objects are initialised.
std::optional<WorkspaceOutside>& workspaceOutside() {
  static std::optional<WorkspaceOutside> outside;
  return outside;
}

}  // namespace

// Applies to services built after the call: realWorkspacePageServices() copies the value, so
// existing pages keep what they started with. nullopt goes back to the defaults. There is no lock,
// so reads and writes must stay on one thread.
void setWorkspaceOutside(std::optional<WorkspaceOutside> outside) { workspaceOutside() = std::move(outside); }

// Wires the page's services to the real repository, account and relay. The callbacks hold their
// own copies of the repository, so they do not depend on the caller's reference after this
// returns. File and network work goes to the pool, while scope is called on the calling thread
// before a job is handed over.
WorkspacePageServices realWorkspacePageServices(const ProjectRepository& repository,
                                                std::function<ShellScope*()> scope) {
  // Resolves the account anew on each call and yields null if there is no scope or the page is not
  // in a shell yet. Callers must check for null.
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
        // A token is given out only in the signed-in state; in other states the caller gets
        // nullopt, just as without an account.
        if (!account || account->state() != AccountState::signedIn) return std::nullopt;
        return account->token();
      },
      kit::JobRegistry::instance(), outside.picker, outside.ask, outside.signing);
  services.updateSourceFolder = [repository](std::string projectId, std::string folder) -> QCoro::Task<Project> {
    // The job gets its own copies of the repository and the strings, so it can run on even if the
    // coroutine that started it is destroyed.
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
    // Fetched before the pool job, because finding the shell goes through widgets, which belong to
    // the UI thread. The shared pointer keeps the service alive until the job ends.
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
  // Both levels of pointer matter: copies of this lambda share the outer one, so whichever runs
  // first makes the relay and the others find it. A failed attempt stores nothing, so a call after
  // sign-in can still succeed; once made, the relay keeps the account it was made with.
  const auto relayOf = [accountOf, relay, root = repository.projectsRoot()]() -> std::shared_ptr<SelectionRelay> {
    if (!*relay) {
      const std::shared_ptr<AccountService> account = accountOf();
      if (!account) throw SorviaException(SorviaFailureKind::unauthorized, "Please sign in to Sorvia first.");
      *relay = std::make_shared<SelectionRelay>(account, root);
    }
    return *relay;
  };
  // Without a scope no account could ever be found, so relay and openMailbox stay unset and can be
  // tested for that.
  if (scope) {
    services.relay = [relayOf, accountOf]() -> std::optional<RelayAccess> {
      // Called inside each operation and not when the access object is handed out. Asking for the
      // relay therefore works before the page is in the shell, and a missing account raises its
      // error in the operation that needed it.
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
      // Resolved on the calling thread, where a missing account throws before any job starts; the
      // job then holds the relay by shared pointer.
      std::shared_ptr<SelectionRelay> mailbox = relayOf();
      auto opening = kit::onPool([mailbox, project] { mailbox->openMailbox(project); });
      co_await opening;
    };
  }
  services.now = systemNow;
  return services;
}

// Returns a function that makes pages without a parent, which the caller must place. It copies the
// repository but refers to the clock, so the clock must outlive the function and its pages.
WorkspacePageFactory workspacePageFactory(ProjectRepository repository, kit::Clock& clock) {
  return [repository, &clock](const Project& project) -> QWidget* {
    // Breaks a circle: the services need the page to find its shell, and the page needs the
    // services to be constructed. The scope callback reads the holder, which is empty until the
    // page is stored below, so during construction there is no shell and no account. It turns null
    // again when the page is destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto* page = new ProjectWorkspacePage(
        project, realWorkspacePageServices(repository, [holder] { return *holder ? ShellScope::scopeOf(*holder) : nullptr; }),
        clock);
    *holder = page;
    return page;
  };
}

}  // namespace sorvia::ui
