#include "ui/shell/shell_location_reporter.h"

#include <QEvent>
#include <QVBoxLayout>

#include "ui/shell/shell_scope.h"

namespace sorvia::ui {

ShellLocationReporter::ShellLocationReporter(ShellLocation location, QWidget* child, QWidget* parent)
    : QWidget(parent), location_(std::move(location)), child_(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  lookUpController();
}

ShellLocationReporter::~ShellLocationReporter() {
  if (controller_) scheduleRemoval();
}

void ShellLocationReporter::setLocation(ShellLocation location) {
  location_ = std::move(location);
  report();
}

bool ShellLocationReporter::event(QEvent* event) {
  // A screen is usually built first and placed into the shell afterwards, so the controller is
  // looked up again once the reporter is placed or shown.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) lookUpController();
  return QWidget::event(event);
}

void ShellLocationReporter::lookUpController() {
  ShellController* found = ShellScope::maybeOf(this);
  if (controller_ && controller_ != found) scheduleRemoval();
  controller_ = found;
  report();
}

void ShellLocationReporter::scheduleRemoval() {
  // The controller is the context: a controller gone by then takes the removal with it.
  ShellController* controller = controller_;
  QMetaObject::invokeMethod(
      controller, [controller, key = key_] { controller->remove(key); }, Qt::QueuedConnection);
}

void ShellLocationReporter::report() {
  if (!controller_) return;
  // The reporter is the context, so a reporter destroyed before the call never registers.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (controller_) controller_->set(key_, location_);
      },
      Qt::QueuedConnection);
}

}  // namespace sorvia::ui
