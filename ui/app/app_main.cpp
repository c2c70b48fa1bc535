/*
 * Fills the window with the photo viewer alone, or with the start-up view, a message bar and a
 * guard on closing. The guard filters the window's close events: a close that finds jobs or writes
 * busy is refused and starts a coroutine, which waits for the jobs, then for the writes, and
 * closes the window itself. holding_ marks that wait and released_ its success; the filter reads
 * both to decide whether a close goes through.
 */
#include "ui/app/app_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "runner/runner_plan.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/message_bar.h"
#include "ui/viewer/viewer_window.h"
#include "ui/workspace/workspace_jobs.h"

namespace sorvia::app {

StartMode main(const std::vector<std::string>& arguments, QWidget& window, StartupView::Start start,
               std::function<std::unique_ptr<ui::SystemColorScheme>()> systemScheme) {
  if (runner::isPhotoViewerMode(arguments)) {
    runPhotoViewerWindow(arguments, window);
    return StartMode::photoViewer;
  }
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  // Read before any theme replaces the platform's palette.
  auto* view = new StartupView(std::move(start), systemScheme(), kit::systemClock(), &window);
  QObject::connect(view, &StartupView::failed, view, [] { QCoreApplication::exit(1); });
  // The view ends this copy by closing the window once the message is read.
  QObject::connect(view, &StartupView::anotherCopyRunning, view,
                   [] { qWarning("%s", kAnotherCopyRunningText.data()); });
  layout->addWidget(view);
  new kit::MessageBar(&window, kit::systemClock());
  // The window is the guard's QObject parent and deletes it, so no pointer is kept here.
  new CloseGuard(window, kit::JobRegistry::instance(), kit::systemClock(), kCloseWaitBound);
  return StartMode::application;
}

CloseGuard::CloseGuard(QWidget& window, kit::JobRegistry& jobs, kit::Clock& clock, std::chrono::milliseconds bound,
                       kit::PendingWrites& writes)
    : QObject(&window), window_(window), jobs_(jobs), clock_(clock), writes_(writes), bound_(bound) {
  window.installEventFilter(this);
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
  // While holding_ is set, the idle checks no longer count: a second close during the wait is
  // swallowed even if the jobs have just ended.
  if (watched != &window_ || event->type() != QEvent::Close || released_ ||
      (!holding_ && jobs_.idle() && writes_.idle())) {
    return QObject::eventFilter(watched, event);
  }
  // ignore() tells QWidget::close() that the close was refused; returning true below keeps the
  // event from the window's own handler.
  event->ignore();
  if (!holding_) {
    // Set before the flow starts: a QCoro task runs at once up to its first wait, and one that
    // never has to wait clears the flag again inside this block.
    holding_ = true;
    // A failed wait leaves the window open and closable again.
    kit::startFlow("Closing the window", &window_, settleThenClose(), [this] {
      savingTimer_.reset();
      // The label exists only if the wait outlasted the timer; otherwise findChild() gives null,
      // and deleting null does nothing.
      delete window_.findChild<QLabel*>(QStringLiteral("closing-saving"));
      holding_ = false;
    });
  }
  return true;
}

QCoro::Task<> CloseGuard::settleThenClose() {
  // The window may be deleted during a wait and takes the guard with it, so self is checked after
  // each co_await before a member is used.
  QPointer<CloseGuard> self(this);
  savingTimer_ = clock_.makeTimer();
  savingTimer_->start(kSavingShownAfter, [this] { showSaving(); });
  const QString arrangement = QString::fromUtf8(ui::jobkind::arrangement.data(),
                                                static_cast<qsizetype>(ui::jobkind::arrangement.size()));
  auto settling = jobs_.settleForExit(QStringList{arrangement}, bound_, clock_);
  const bool settled = co_await settling;
  if (!self) co_return;
  if (!settled) qWarning("closing with jobs still running; the next start settles them");
  // A job's last step may write; so may a flow that the jobs' end resumed.
  while (!writes_.idle()) {
    auto writing = writes_.whenIdle();
    co_await writing;
    if (!self) co_return;
  }
  savingTimer_.reset();
  // Must be set before close(), which sends a new close event through eventFilter(); a job begun
  // meanwhile would otherwise hold that one too.
  released_ = true;
  holding_ = false;
  window_.close();
}

void CloseGuard::showSaving() {
  auto* saving = new QLabel(QString::fromUtf8(kSavingText.data(), static_cast<qsizetype>(kSavingText.size())), &window_);
  saving->setObjectName("closing-saving");
  saving->setAlignment(Qt::AlignCenter);
  saving->setAutoFillBackground(true);
  // The label is in no layout, so it is sized and raised by hand to cover the window's content.
  saving->setGeometry(window_.rect());
  saving->show();
  saving->raise();
}

void runPhotoViewerWindow(const std::vector<std::string>& arguments, QWidget& window) {
  ui::showPhotoViewerWindow(arguments, window);
}

}  // namespace sorvia::app
