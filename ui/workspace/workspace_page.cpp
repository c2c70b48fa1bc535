#include "ui/workspace/workspace_page.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "core/account/account_service.h"
#include "core/package/crypto/access_code.h"
#include "ui/kit/flow_layout.h"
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
#include "ui/workspace/completion.h"
#include "ui/workspace/ready_card.h"

namespace sorvia::ui {

namespace {

constexpr int kPadding = 24;
constexpr int kGap = 16;
constexpr int kSidePanelWidth = 380;
constexpr int kStageCardWide = 560;
constexpr int kTwoTileColumns = 620;

QString q(const std::string& text) { return QString::fromStdString(text); }

QColor faint(QRgb rgb, double alpha) {
  QColor colour(rgb);
  colour.setAlphaF(alpha);
  return colour;
}

QLabel* text(const QString& value, const TextStyle& style, QWidget* parent, const QString& key = {}) {
  QLabel* label = styledLabel(value, style, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (!key.isEmpty()) label->setObjectName(key);
  return label;
}

QLabel* iconLabel(const QString& name, int side, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(side, side);
  label->setPixmap(kit::renderIcon(assets::kIconFolder, name, QSize(side, side), colour, parent->devicePixelRatioF()));
  return label;
}

// A rounded box in a colour at 12 %, the icon and the message side by side, children below.
QFrame* messageBox(QWidget* parent, const QString& key, QRgb colour, const QString& icon, const QString& message,
                   QVBoxLayout** children = nullptr) {
  const Theme& theme = themeOf(parent);
  auto* box = new QFrame(parent);
  box->setObjectName(key.isEmpty() ? QStringLiteral("notice") : key);
  box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }")
                         .arg(box->objectName(), faint(colour, 0.12).name(QColor::HexArgb)));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(iconLabel(icon, 20, QColor(colour), box), 0, Qt::AlignTop);
  row->addWidget(text(message, theme.text.bodyMedium, box), 1);
  column->addLayout(row);
  if (children) *children = column;
  return box;
}

QFrame* errorBlock(QWidget* parent, const QString& key, const std::string& message) {
  QFrame* box = messageBox(parent, key, themeOf(parent).status.danger, QStringLiteral("error_outline"), q(message));
  box->setFocusPolicy(Qt::StrongFocus);
  box->setAccessibleName(q(message));
  return box;
}

QFrame* noticeBlock(QWidget* parent, const NoticeView& notice, const QString& key = {},
                    QVBoxLayout** children = nullptr) {
  const Theme& theme = themeOf(parent);
  return messageBox(parent, key, notice.warning ? theme.status.warning : theme.scheme.primary, q(notice.icon),
                    q(notice.message), children);
}

QPushButton* filledButton(const QString& label, const QString& icon, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setProperty("variant", QStringLiteral("filled"));
  button->setMinimumHeight(48);
  if (!icon.isEmpty()) {
    button->setIcon(kit::tintedIcon(assets::kIconFolder, icon, QColor(themeOf(parent).scheme.onPrimary)));
  }
  return button;
}

QPushButton* outlinedButton(const QString& label, const QString& icon, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setMinimumHeight(48);
  button->setIcon(kit::tintedIcon(assets::kIconFolder, icon, QColor(themeOf(parent).scheme.primary)));
  return button;
}

QPushButton* textButton(const QString& label, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setProperty("variant", QStringLiteral("text"));
  return button;
}

QFrame* card(QWidget* parent, const QString& key, int padding, QVBoxLayout** column) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(key);
  frame->setProperty("variant", QStringLiteral("card"));
  *column = new QVBoxLayout(frame);
  (*column)->setContentsMargins(padding, padding, padding, padding);
  (*column)->setSpacing(0);
  return frame;
}

// The four setup steps as dots; the current one larger.
class SetupRailView : public QWidget {
 public:
  SetupRailView(WorkspaceStage stage, QWidget* parent) : QWidget(parent), index_(indexOf(stage)) {
    setObjectName(QStringLiteral("setup-rail"));
    setAccessibleName(QStringLiteral("Step %1 of 4").arg(std::min(index_ + 1, 4)));
    setFixedSize(4 * 14 + 3 * (24 + 8), 16);
    for (int i = 0; i < 4; ++i) {
      auto* dot = new QWidget(this);
      dot->setObjectName(QStringLiteral("rail-%1").arg(i));
      const int side = i == index_ ? 14 : 10;
      dot->setGeometry(centre(i) - side / 2, 8 - side / 2, side, side);
      dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }
  static int indexOf(WorkspaceStage stage) {
    switch (stage) {
      case WorkspaceStage::chooseFolder:
        return 0;
      case WorkspaceStage::findPhotos:
        return 1;
      case WorkspaceStage::createPreviews:
        return 2;
      case WorkspaceStage::createPackage:
        return 3;
      default:
        return 4;
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
      const bool reached = i <= index_;
      if (i > 0) {
        painter.fillRect(QRect(centre(i) - 7 - 4 - 24, 7, 24, 2),
                         QColor(reached ? theme.scheme.primary : theme.scheme.outlineVariant));
      }
      const double side = i == index_ ? 14 : 10;
      const QRectF dot(centre(i) - side / 2 + 1, 8 - side / 2 + 1, side - 2, side - 2);
      painter.setPen(QPen(QColor(reached ? theme.scheme.primary : theme.scheme.outline), 2));
      painter.setBrush(reached ? QBrush(QColor(theme.scheme.primary)) : QBrush(Qt::NoBrush));
      painter.drawEllipse(dot);
    }
  }

 private:
  static int centre(int i) { return 7 + i * (14 + 24 + 8); }
  int index_;
};

// The tiles of the other actions, one or two to a row by the width inside the card.
class TileGrid : public QWidget {
 public:
  explicit TileGrid(QWidget* parent) : QWidget(parent), flow_(new kit::FlowLayout(this, 16, 16)) {
    flow_->setContentsMargins(0, 0, 0, 0);
  }
  void add(QWidget* tile) {
    tiles_.push_back(tile);
    flow_->addWidget(tile);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int columns = width() >= kTwoTileColumns ? 2 : 1;
    const int tileWidth = (width() - (columns - 1) * 16) / columns;
    for (QWidget* tile : tiles_) tile->setFixedWidth(tileWidth);
  }

 private:
  kit::FlowLayout* flow_;
  std::vector<QWidget*> tiles_;
};

// A tile of the other actions: its whole area is the tap target.
class ActionTile : public QFrame {
 public:
  ActionTile(QWidget* parent, std::function<void()> onTap) : QFrame(parent), onTap_(std::move(onTap)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onTap_) {
      onTap_();
      return;
    }
    QFrame::keyPressEvent(event);
  }

 private:
  std::function<void()> onTap_;
};

// The stage card: the icon circle beside the text from 560 px on, above it below that.
class StageCardView : public QFrame {
 public:
  StageCardView(QWidget* parent, const QString& icon, QRgb accent) : QFrame(parent) {
    setObjectName(QStringLiteral("stage-card"));
    setProperty("variant", QStringLiteral("card"));
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    box_->setSpacing(kPadding);
    auto* circle = new QLabel(this);
    circle->setObjectName(QStringLiteral("stage-icon"));
    circle->setFixedSize(72, 72);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(QStringLiteral("background: %1; border-radius: 36px;").arg(faint(accent, 0.12).name(QColor::HexArgb)));
    circle->setPixmap(kit::renderIcon(assets::kIconFolder, icon, QSize(34, 34), QColor(accent), devicePixelRatioF()));
    box_->addWidget(circle, 0, Qt::AlignTop | Qt::AlignLeft);
    column_ = new QVBoxLayout;
    column_->setSpacing(0);
    box_->addLayout(column_, 1);
  }
  QVBoxLayout* column() const { return column_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    const bool wide = width() >= kStageCardWide;
    box_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    box_->setSpacing(wide ? kPadding : kGap);
  }

 private:
  QBoxLayout* box_;
  QVBoxLayout* column_;
};

void applyProgress(QProgressBar* bar, const ProgressView& progress) {
  bar->setAccessibleName(q(progress.label));
  if (progress.value) {
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(*progress.value * 1000));
  } else {
    bar->setRange(0, 0);
  }
}

QWidget* progressBlock(QWidget* parent, const ProgressView& progress, std::function<void()> onCancel) {
  const Theme& theme = themeOf(parent);
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("progress-block"));
  QVBoxLayout* column = columnOf(block, 8);
  auto* row = new QHBoxLayout;
  row->addWidget(text(q(progress.title), theme.text.titleMedium, block, QStringLiteral("progress-title")), 1);
  if (progress.cancellable) {
    QPushButton* cancel = outlinedButton(QStringLiteral("Cancel"), QStringLiteral("close"), QStringLiteral("progress-cancel"), block);
    cancel->setIcon({});
    QObject::connect(cancel, &QPushButton::clicked, block, [onCancel] { onCancel(); });
    row->addWidget(cancel);
  }
  column->addLayout(row);
  auto* bar = new QProgressBar(block);
  bar->setObjectName(QStringLiteral("progress-bar"));
  bar->setTextVisible(false);
  bar->setFixedHeight(8);
  applyProgress(bar, progress);
  column->addWidget(bar);
  column->addWidget(text(q(progress.footnote), theme.text.bodySmall, block, QStringLiteral("progress-footnote")));
  return block;
}

std::optional<std::string> packageText(const WorkspacePageState& state, const WorkspaceViewState& view) {
  const std::optional<PackageSummary> package = state.package();
  if (!package) return view.previewsReady ? std::optional<std::string>("Not created yet") : std::nullopt;
  if (state.folderChanged && !state.previews) return "Out of date";
  return formatBytes(package->sizeBytes);
}

}  // namespace

ProjectWorkspacePage::ProjectWorkspacePage(Project project, WorkspacePageServices services, kit::Clock& clock,
                                           QWidget* parent)
    : QWidget(parent), clock_(clock) {
  setObjectName(QStringLiteral("workspace-page"));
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
  auto* topBar = new QWidget(frame_);
  topBar->setObjectName(QStringLiteral("workspace-top-bar"));
  topBar->setFixedHeight(theme.metrics.topBarHeight);
  auto* top = new QHBoxLayout(topBar);
  top->setContentsMargins(8, 0, 8, 0);
  auto* back = new QToolButton(topBar);
  back->setObjectName(QStringLiteral("workspace-back"));
  back->setToolTip(QStringLiteral("Back"));
  back->setAutoRaise(true);
  back->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("arrow_back"), QColor(theme.scheme.onSurface)));
  back->setIconSize(QSize(22, 22));
  connect(back, &QToolButton::clicked, this, [this] { goBack(); });
  top->addWidget(back);
  top->addWidget(new Breadcrumbs({{QStringLiteral("Projects"),
                                   [this] {
                                     popToProjects(QPointer<kit::ScreenStack>(kit::ScreenStack::of(this)),
                                                   delayOn(clock_));
                                   }},
                                  {q(controller_->state().project.projectName), {}}},
                                 topBar));
  top->addStretch(1);
  more_ = new QToolButton(topBar);
  more_->setObjectName(QStringLiteral("more-menu"));
  more_->setToolTip(QStringLiteral("More"));
  more_->setAutoRaise(true);
  more_->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("keyboard_control"), QColor(theme.scheme.onSurface)));
  more_->setIconSize(QSize(22, 22));
  connect(more_, &QToolButton::clicked, this, [this] { openMoreMenu(); });
  top->addWidget(more_);
  top->addSpacing(8);
  page->addWidget(topBar);

  scroll_ = new QScrollArea(frame_);
  scroll_->setObjectName(QStringLiteral("workspace-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  page->addWidget(scroll_, 1);

  connect(controller_, &WorkspaceController::changed, this, &ProjectWorkspacePage::rebuild);
  connect(controller_, &WorkspaceController::progressed, this, &ProjectWorkspacePage::showProgress);
  connect(controller_, &WorkspaceController::errorShown, this, [this] { focusError_ = true; });
  connect(controller_, &WorkspaceController::message, this, [this](const QString& message) {
    if (kit::MessageBar* bar = kit::MessageBar::of(this)) {
      bar->hideMessage();
      bar->showMessage(message, std::chrono::seconds(4));
    }
  });
  rebuild();
  controller_->start();
}

ProjectWorkspacePage::~ProjectWorkspacePage() { controller_->dispose(); }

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
  } else if (event->type() == QEvent::PaletteChange) {
    rebuild();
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
  ShellLocation location;
  location.section = ShellSection::overview;
  location.project = state.project;
  if (view.foundCount) location.photoCount = *view.foundCount;
  if (state.coverPath) location.thumbPath = q(*state.coverPath);
  reporter_->setLocation(std::move(location));

  const int scrolled = scroll_->verticalScrollBar()->value();
  // The ready card survives rebuilds, so its access code is read once.
  if (ready_) {
    ready_->hide();
    ready_->setParent(this);
  }
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("workspace-content"));
  auto* box = new QBoxLayout(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, content);
  box->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  box->setSpacing(wide_ ? kPadding : kGap);
  if (wide_) {
    box->addWidget(mainColumn(content), 1, Qt::AlignTop);
    box->addWidget(sidePanel(content, view), 0, Qt::AlignTop);
  } else {
    box->addWidget(summaryStrip(content, view));
    box->addWidget(mainColumn(content));
    box->addStretch(1);
  }
  scroll_->setWidget(content);
  content_ = content;
  if (ready_ && ready_->parent() == this) {
    // Not shown at this stage any more.
    delete ready_;
  }
  scroll_->verticalScrollBar()->setValue(scrolled);
  if (focusError_) {
    focusError_ = false;
    QTimer::singleShot(0, this, [this] {
      if (QWidget* error = content_ ? content_->findChild<QWidget*>(QStringLiteral("step-error")) : nullptr) {
        error->setFocus(Qt::OtherFocusReason);
      }
    });
  }
}

void ProjectWorkspacePage::showProgress() {
  auto* bar = content_ ? content_->findChild<QProgressBar*>(QStringLiteral("progress-bar")) : nullptr;
  if (!bar) {
    rebuild();
    return;
  }
  const SetupCardView card = setupCard(controller_->stage(), controller_->state(), controller_->view());
  if (!card.progress) {
    rebuild();
    return;
  }
  applyProgress(bar, *card.progress);
  if (auto* title = content_->findChild<QLabel*>(QStringLiteral("progress-title"))) title->setText(q(card.progress->title));
  if (auto* footnote = content_->findChild<QLabel*>(QStringLiteral("progress-footnote"))) {
    footnote->setText(q(card.progress->footnote));
  }
}

QWidget* ProjectWorkspacePage::mainColumn(QWidget* parent) {
  const WorkspacePageState& state = controller_->state();
  const WorkspaceViewState view = controller_->view();
  const WorkspaceStage stage = controller_->stage();
  auto* main = new QWidget(parent);
  main->setObjectName(QStringLiteral("workspace-main"));
  QVBoxLayout* column = columnOf(main, 0);
  if (state.openError) {
    column->addWidget(errorBlock(main, QStringLiteral("open-error"), *state.openError));
    column->addSpacing(kGap);
  }
  if (isSetupStage(stage)) {
    column->addWidget(new SetupRailView(stage, main), 0, Qt::AlignLeft);
    column->addSpacing(kGap);
  }
  column->addWidget(stage == WorkspaceStage::packageReady ? readyCard(main) : stageCard(main, stage, view));
  if (stage == WorkspaceStage::packageReady) {
    if (const std::optional<NoticeView> stale = stalePackageNotice(state)) {
      column->addSpacing(kGap);
      column->addWidget(noticeBlock(main, *stale, QStringLiteral("stale-package")));
    }
    if (const std::optional<FailedPhotosNotice> failed = failedPhotosNotice(state)) {
      column->addSpacing(kGap);
      QVBoxLayout* children = nullptr;
      QFrame* notice = noticeBlock(main, {"warning_amber_rounded", failed->message, true},
                                   QStringLiteral("failed-photos"), &children);
      QPushButton* again = textButton(QStringLiteral("Try them again"), QStringLiteral("failed-try-again"), notice);
      again->setEnabled(!state.busy());
      connect(again, &QPushButton::clicked, this, [this] { controller_->createPreviews(); });
      QStringList lines;
      for (const std::string& line : failed->lines) lines << q(line);
      children->addWidget(text(lines.join(QLatin1Char('\n')), themeOf(main).text.bodySmall, notice,
                               QStringLiteral("failed-photos-list")));
      children->addWidget(again, 0, Qt::AlignLeft);
      column->addWidget(notice);
    }
  }
  column->addSpacing(kGap);
  column->addWidget(otherActionsCard(main));
  return main;
}

QWidget* ProjectWorkspacePage::stageCard(QWidget* parent, WorkspaceStage stage, const WorkspaceViewState& view) {
  const WorkspacePageState& state = controller_->state();
  const Theme& theme = themeOf(parent);
  const SetupCardView view2 = setupCard(stage, state, view);
  auto* card = new StageCardView(parent, q(view2.icon), theme.scheme.primary);
  QVBoxLayout* column = card->column();
  auto* title = text(q(view2.title), theme.text.headlineSmall, card, QStringLiteral("stage-title"));
  title->setAccessibleName(title->text());
  column->addWidget(title);
  if (view2.subtitle) {
    column->addSpacing(8);
    QLabel* subtitle = text(q(*view2.subtitle), theme.text.bodyLarge, card, QStringLiteral("stage-subtitle"));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(subtitle);
  }
  const auto body = [column](QWidget* element) {
    column->addSpacing(kGap);
    column->addWidget(element);
  };
  if (view2.progress) {
    body(progressBlock(card, *view2.progress, [this] { controller_->cancelRunning(); }));
  }
  if (view2.error) body(errorBlock(card, QStringLiteral("step-error"), view2.error->message));
  for (const NoticeView& notice : view2.notices) body(noticeBlock(card, notice));
  if (view2.failedPhotos) {
    QVBoxLayout* children = nullptr;
    QFrame* notice = noticeBlock(card, {"warning_amber_rounded", view2.failedPhotos->message, true},
                                 QStringLiteral("failed-photos"), &children);
    QStringList lines;
    for (const std::string& line : view2.failedPhotos->lines) lines << q(line);
    children->addWidget(text(lines.join(QLatin1Char('\n')), theme.text.bodySmall, notice,
                             QStringLiteral("failed-photos-list")));
    QPushButton* again = textButton(QStringLiteral("Try them again"), QStringLiteral("failed-try-again"), notice);
    again->setEnabled(!state.busy());
    connect(again, &QPushButton::clicked, this, [this] { controller_->createPreviews(); });
    children->addWidget(again, 0, Qt::AlignLeft);
    body(notice);
  }
  // The action row: the pill, the setup primary button and the change-folder button.
  column->addSpacing(kPadding);
  auto* actions = new QWidget(card);
  auto* flow = new kit::FlowLayout(actions, 12, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  auto* pill = new StatusPill(pillFor(stage, false), actions);
  pill->setObjectName(QStringLiteral("workspace-status"));
  flow->addWidget(pill);
  if (view2.primary) {
    const ActionKind kind = view2.primary->kind;
    QPushButton* primary = filledButton(q(view2.primary->label), q(primaryIcon(kind)), QStringLiteral("card-primary"), actions);
    primary->setEnabled(!state.busy());
    connect(primary, &QPushButton::clicked, this, [this, kind] { controller_->run(kind); });
    flow->addWidget(primary);
  }
  if (view2.changeFolder) {
    QPushButton* change = outlinedButton(QStringLiteral("Change photo folder"), QStringLiteral("folder_open"),
                                         QStringLiteral("stage-change-folder"), actions);
    change->setEnabled(!state.busy());
    connect(change, &QPushButton::clicked, this, [this] { controller_->chooseFolder(); });
    flow->addWidget(change);
  }
  column->addWidget(actions);
  return card;
}

QWidget* ProjectWorkspacePage::readyCard(QWidget* parent) {
  const WorkspacePageState& state = controller_->state();
  const std::optional<PackageSummary> package = state.package();
  ReadyToSendCardProps props;
  if (state.coverPath) props.coverPath = q(*state.coverPath);
  if (!state.busy()) props.onSend = [this] { sendToCustomer(); };
  props.onShare = [this](ShareChannel) { sendToCustomer(); };
  // The inbox check comes with the selection workflow.
  props.relayAvailable = false;
  props.projectFolder = q(controller_->projectFolder());
  props.encryptedPackage = package && isEncryptedPackage(q(package->path));
  if (ready_) {
    ready_->setProps(std::move(props));
    ready_->setParent(parent);
    ready_->show();
  } else {
    ready_ = new ReadyToSendCard(std::move(props), parent);
  }
  return ready_;
}

QWidget* ProjectWorkspacePage::sidePanel(QWidget* parent, const WorkspaceViewState& view) {
  const WorkspacePageState& state = controller_->state();
  const Theme& theme = themeOf(parent);
  QVBoxLayout* column = nullptr;
  QFrame* panel = card(parent, QStringLiteral("side-panel"), kPadding, &column);
  panel->setFixedWidth(kSidePanelWidth);
  column->addWidget(text(QStringLiteral("Project summary"), theme.text.headlineSmall, panel));
  column->addSpacing(kGap);
  const Project& project = state.project;
  column->addWidget(text(q(project.projectName), theme.text.titleMedium, panel, QStringLiteral("side-name")));
  QStringList subtitle;
  if (!project.customerName.empty()) subtitle << q(project.customerName);
  if (!project.eventName.empty()) subtitle << q(project.eventName);
  if (!subtitle.isEmpty()) column->addWidget(text(subtitle.join(QStringLiteral(" \u00B7 ")), theme.text.bodySmall, panel));
  column->addSpacing(kGap);
  const auto fact = [&](const QString& icon, const QString& label, const QString& value, const QString& key) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, 22, QColor(theme.scheme.onSurfaceVariant), panel));
    row->addWidget(text(label, theme.text.bodyLarge, panel), 1);
    QLabel* shown = text(value, theme.text.titleSmall, panel, key);
    shown->setAlignment(Qt::AlignRight);
    row->addWidget(shown);
    column->addLayout(row);
  };
  if (view.foundCount) {
    fact(QStringLiteral("photo_library_outlined"), QStringLiteral("Photos"), q(formatCount(*view.foundCount)),
         QStringLiteral("fact-photos"));
  }
  if (view.previewCount) {
    fact(QStringLiteral("image_outlined"), QStringLiteral("Previews"), q(formatCount(*view.previewCount)),
         QStringLiteral("fact-previews"));
  }
  if (view.notIncluded > 0) {
    QLabel* line = text(q(formatCount(view.notIncluded) + " not included"), theme.text.bodySmall, panel,
                        QStringLiteral("fact-not-included"));
    line->setStyleSheet(QStringLiteral("color: %1; margin-left: 34px;").arg(QColor(theme.status.warning).name()));
    column->addWidget(line);
  }
  fact(QStringLiteral("layers_outlined"), QStringLiteral("Photos per sheet"),
       QStringLiteral("%1 \u2013 %2").arg(project.sheetMin).arg(project.sheetMax), QStringLiteral("fact-sheet"));
  if (const std::optional<std::string> package = packageText(state, view)) {
    fact(QStringLiteral("inventory_2_outlined"), QStringLiteral("Package size"), q(*package),
         QStringLiteral("fact-package"));
  }
  column->addSpacing(kGap);
  auto* shield = new QHBoxLayout;
  shield->setSpacing(12);
  shield->addWidget(iconLabel(QStringLiteral("shield_outlined"), 22, QColor(theme.scheme.onSurfaceVariant), panel), 0,
                    Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->addWidget(text(QStringLiteral("Your originals are never changed."), theme.text.titleSmall, panel));
  words->addWidget(text(QStringLiteral("We only create compressed previews for the customer app. Your original photos "
                                       "remain untouched."),
                        theme.text.bodySmall, panel));
  shield->addLayout(words, 1);
  column->addLayout(shield);
  return panel;
}

QWidget* ProjectWorkspacePage::summaryStrip(QWidget* parent, const WorkspaceViewState& view) {
  const WorkspacePageState& state = controller_->state();
  const Theme& theme = themeOf(parent);
  auto* strip = new QFrame(parent);
  strip->setObjectName(QStringLiteral("summary-strip"));
  strip->setProperty("variant", QStringLiteral("card"));
  auto* flow = new kit::FlowLayout(strip, 16, 8);
  flow->setContentsMargins(16, 12, 16, 12);
  const auto chip = [&](const QString& icon, const QString& value, QRgb colour, const QString& key = {}) {
    auto* item = new QWidget(strip);
    if (!key.isEmpty()) item->setObjectName(key);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(iconLabel(icon, 16, QColor(colour), item));
    QLabel* label = styledLabel(value, theme.text.bodySmall, item);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    flow->addWidget(item);
  };
  const QRgb muted = theme.scheme.outline;
  if (view.foundCount) chip(QStringLiteral("photo_outlined"), q(formatCount(*view.foundCount) + " photos"), muted, QStringLiteral("strip-photos"));
  if (view.previewCount) chip(QStringLiteral("image_outlined"), q(formatCount(*view.previewCount) + " previews"), muted);
  if (view.notIncluded > 0) {
    chip(QStringLiteral("warning_amber_rounded"), q(formatCount(view.notIncluded) + " not included"), theme.status.warning);
  }
  const Project& project = state.project;
  chip(QStringLiteral("view_module_outlined"), QStringLiteral("%1\u2013%2 per sheet").arg(project.sheetMin).arg(project.sheetMax), muted);
  if (const std::optional<std::string> package = packageText(state, view)) chip(QStringLiteral("inventory_2_outlined"), q(*package), muted);
  chip(QStringLiteral("shield_outlined"), QStringLiteral("Originals are never changed"), muted);
  return strip;
}

QWidget* ProjectWorkspacePage::otherActionsCard(QWidget* parent) {
  const Theme& theme = themeOf(parent);
  QVBoxLayout* column = nullptr;
  QFrame* frame = card(parent, QStringLiteral("other-actions"), kPadding, &column);
  column->addWidget(text(QStringLiteral("Other actions"), theme.text.headlineSmall, frame));
  column->addSpacing(kGap);
  auto* grid = new TileGrid(frame);
  for (const OtherActionView& action : otherActions(controller_->state(), {})) {
    const OtherActionKind kind = action.kind;
    auto* tile = new ActionTile(grid, [this, kind] {
      if (kind == OtherActionKind::showPhotoFolder) controller_->showSourceFolder();
      if (kind == OtherActionKind::projectDetails) showDetails();
    });
    tile->setObjectName(q(action.key));
    tile->setEnabled(action.enabled);
    tile->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 12px; }")
                            .arg(q(action.key), QColor(theme.surfaces.line).name()));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(iconLabel(q(action.icon), 28, QColor(theme.scheme.primary), tile));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    QLabel* title = styledLabel(q(action.title), theme.text.titleMedium, tile);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(theme.scheme.primary).name()));
    words->addWidget(title);
    words->addWidget(styledLabel(q(action.subtitle), theme.text.bodySmall, tile));
    row->addLayout(words, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 20, QColor(theme.scheme.onSurfaceVariant), tile));
    grid->add(tile);
  }
  column->addWidget(grid);
  return frame;
}

QCoro::Task<> ProjectWorkspacePage::openMoreMenu() {
  QPointer<ProjectWorkspacePage> self(this);
  const WorkspacePageState& state = controller_->state();
  const std::vector<MoreMenuRow> rows =
      moreMenuRows(state, controller_->view(), controller_->stage(), wide_, WorkflowFacts{});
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
      controller_->chooseFolder();
      break;
    case MoreEntry::scan:
      controller_->runScan();
      break;
    case MoreEntry::previews:
      controller_->createPreviews();
      break;
    case MoreEntry::newpackage:
      controller_->createPackage();
      break;
    case MoreEntry::send:
      sendToCustomer();
      break;
    case MoreEntry::pkgfolder:
      controller_->openPackageFolder();
      break;
    case MoreEntry::photofolder:
      controller_->showSourceFolder();
      break;
    case MoreEntry::details:
      showDetails();
      break;
    default:
      // The selection workflow's entries come with it.
      break;
  }
}

QCoro::Task<> ProjectWorkspacePage::showDetails() {
  std::vector<DetailRow> rows;
  for (const DetailLine& line : detailLines(controller_->state(), controller_->projectFolder(), {})) {
    rows.push_back({q(line.label), q(line.value)});
  }
  auto showing = showDetailsDialog(this, std::move(rows));
  co_await showing;
}

QCoro::Task<> ProjectWorkspacePage::sendToCustomer() {
  if (!controller_->state().package()) co_return;
  QPointer<WorkspaceController> controller(controller_);
  auto showing = showSendToCustomerDialog(this, [controller] {
    if (controller) controller->openPackageFolder();
  });
  co_await showing;
}

QCoro::Task<> ProjectWorkspacePage::goBack() {
  kit::ScreenStack* stack = kit::ScreenStack::of(this);
  if (!stack) co_return;
  auto popping = stack->maybePop();
  co_await popping;
}

WorkspacePageServices realWorkspacePageServices(const ProjectRepository& repository,
                                                std::function<ShellScope*()> scope) {
  const auto accountOf = [scope]() -> std::shared_ptr<AccountService> {
    ShellScope* shell = scope ? scope() : nullptr;
    return shell ? shell->account() : nullptr;
  };
  WorkspacePageServices services;
  services.workspace = WorkspaceServices::real(repository, [accountOf]() -> std::optional<std::string> {
    const std::shared_ptr<AccountService> account = accountOf();
    if (!account || account->state() != AccountState::signedIn) return std::nullopt;
    return account->token();
  });
  services.updateSourceFolder = [repository](std::string projectId, std::string folder) -> QCoro::Task<Project> {
    auto saving = kit::onPool([repo = ProjectRepository(repository), projectId, folder]() mutable {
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
