#include "runner/runner_window.h"

#include "platform/runner_host.h"

#ifdef Q_OS_WIN
#include "platform/system_theme.h"
#endif

namespace sorvia::runner {

RunnerWindow::RunnerWindow(const WindowPlan& plan, QWidget* parent) : QWidget(parent) {
  setWindowTitle(QString::fromStdString(plan.title));
  // Qt scales logical pixels by the monitor's DPI itself.
  move(plan.logical.x, plan.logical.y);
  resize(plan.logical.width, plan.logical.height);
}

void RunnerWindow::showEvent(QShowEvent* event) {
  applyTitleBarTheme();
  QWidget::showEvent(event);
}

bool RunnerWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  if (platform::isColorizationChange(message)) applyTitleBarTheme();
  return QWidget::nativeEvent(eventType, message, result);
}

// Elsewhere the desktop draws the title bar in its own colours.
void RunnerWindow::applyTitleBarTheme() {
#ifdef Q_OS_WIN
  if (const auto dark = darkTitleBar(platform::appsUseLightTheme())) {
    platform::setDarkTitleBar(static_cast<std::uintptr_t>(winId()), *dark);
  }
#endif
}

}  // namespace sorvia::runner
