#pragma once
// What the gates share: the view they let through, built on demand, and how they switch between
// it and their own pages.

#include <functional>

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/kit/job_registry.h"

namespace sorvia::app {

// Makes the view a gate shows when it lets the application through; a new one each time.
using GateChild = std::function<QWidget*()>;

// Takes a gate's view out of the gate and deletes it later, so a slot or flow of the view that
// is still on the stack ends first.
void dropGateView(QWidget* view);

// Switches a gate's view, one switch at a time. Taking the application away first settles the
// long jobs (what a switch cancels is cancelled, the rest is waited for); a notification during
// that wait makes the switch look again, so it ends on what the service says last.
class GateSwitch {
 public:
  struct Steps {
    std::function<bool()> showsWanted;       // the view the service's state asks for shows already
    std::function<bool()> holdsApplication;  // the application shows now
    std::function<void()> showWanted;        // replaces the view by the one the state asks for
  };

  // Lives as long as gate (as its member); jobs outlives both.
  GateSwitch(QWidget* gate, kit::JobRegistry& jobs, Steps steps);

  // On every notification of the service.
  QCoro::Task<> follow();

 private:
  QPointer<QWidget> gate_;
  kit::JobRegistry& jobs_;
  Steps steps_;
  bool following_ = false;
  bool again_ = false;
};

}  // namespace sorvia::app
