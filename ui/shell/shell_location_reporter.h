#pragma once
// Wraps a screen's content and tells the shell controller where the user is. It draws nothing
// itself; registration and removal happen after the current frame, never while building.

#include <QPointer>
#include <QWidget>

#include "ui/shell/shell_controller.h"
#include "ui/shell/shell_location.h"

class QEvent;

namespace sorvia::ui {

class ShellLocationReporter : public QWidget {
  Q_OBJECT

 public:
  // child: shown unchanged, filling the reporter; the reporter takes it over.
  explicit ShellLocationReporter(ShellLocation location, QWidget* child = nullptr, QWidget* parent = nullptr);
  ~ShellLocationReporter() override;

  const ShellLocation& location() const { return location_; }
  // The location reported is the one current when the report runs.
  void setLocation(ShellLocation location);
  QWidget* child() const { return child_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void lookUpController();
  void report();
  // Moved to another shell, or destroyed: leave the controller found before.
  void scheduleRemoval();

  const ShellController::ReporterKey key_ = ShellController::newReporterKey();
  ShellLocation location_;
  QPointer<QWidget> child_;
  QPointer<ShellController> controller_;
};

}  // namespace sorvia::ui
