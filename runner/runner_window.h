#pragma once
// The program's top-level window: titled and placed by the window plan, its title bar
// following the system's light or dark setting where the system lets the program choose.

#include <QWidget>

#include "runner/runner_plan.h"

namespace sorvia::runner {

class RunnerWindow : public QWidget {
  Q_OBJECT

 public:
  explicit RunnerWindow(const WindowPlan& plan, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void applyTitleBarTheme();
};

}  // namespace sorvia::runner
