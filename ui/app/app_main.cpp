#include "ui/app/app_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>

#include "runner/runner_plan.h"
#include "ui/editor/viewer_window.h"
#include "ui/kit/message_bar.h"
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
  layout->addWidget(view);
  new kit::MessageBar(&window, kit::systemClock());
  new CloseGuard(window, kit::JobRegistry::instance(), kit::systemClock(), kCloseWaitBound);
  return StartMode::application;
}

CloseGuard::CloseGuard(QWidget& window, kit::JobRegistry& jobs, kit::Clock& clock, std::chrono::milliseconds bound)
    : QObject(&window), window_(window), jobs_(jobs), clock_(clock), bound_(bound) {
  window.installEventFilter(this);
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::Close || released_ || (!holding_ && jobs_.idle())) {
    return QObject::eventFilter(watched, event);
  }
  event->ignore();
  if (!holding_) {
    holding_ = true;
    settleThenClose();
  }
  return true;
}

QCoro::Task<> CloseGuard::settleThenClose() {
  QPointer<CloseGuard> self(this);
  const QString arrangement = QString::fromUtf8(ui::jobkind::arrangement.data(),
                                                static_cast<qsizetype>(ui::jobkind::arrangement.size()));
  auto settling = jobs_.settleForExit(QStringList{arrangement}, bound_, clock_);
  const bool settled = co_await settling;
  if (!self) co_return;
  if (!settled) qWarning("closing with jobs still running; the next start settles them");
  released_ = true;
  holding_ = false;
  window_.close();
}

void runPhotoViewerWindow(const std::vector<std::string>& arguments, QWidget& window) {
  ui::showPhotoViewerWindow(arguments, window);
}

}  // namespace sorvia::app
