#include "runner/runner_window.h"

#include "platform/runner_host.h"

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

void RunnerWindow::applyTitleBarTheme() {
  if (const auto dark = darkTitleBar(platform::appsUseLightTheme())) {
    platform::setDarkTitleBar(static_cast<std::uintptr_t>(winId()), *dark);
  }
}

}  // namespace sorvia::runner
