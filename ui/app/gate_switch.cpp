#include "ui/app/gate_switch.h"

#include <QLayout>

namespace sorvia::app {

void dropGateView(QWidget* view) {
  if (!view) return;
  if (QWidget* holder = view->parentWidget(); holder && holder->layout()) holder->layout()->removeWidget(view);
  view->hide();
  view->deleteLater();
}

GateSwitch::GateSwitch(QWidget* gate, kit::JobRegistry& jobs, Steps steps)
    : gate_(gate), jobs_(jobs), steps_(std::move(steps)) {}

QCoro::Task<> GateSwitch::follow() {
  if (following_) {
    again_ = true;
    co_return;
  }
  following_ = true;
  // The switch goes with its gate: after a wait, nothing of it is touched unless the gate lives.
  const QPointer<QWidget> alive = gate_;
  for (;;) {
    again_ = false;
    if (steps_.showsWanted()) break;
    if (steps_.holdsApplication()) {
      auto settling = jobs_.settleForSwitch();
      co_await settling;
      if (!alive) co_return;
      if (again_ || steps_.showsWanted()) continue;
    }
    steps_.showWanted();
  }
  following_ = false;
}

}  // namespace sorvia::app
