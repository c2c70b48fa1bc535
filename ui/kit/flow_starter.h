#pragma once
// Starts a flow (a coroutine of several steps) from a slot. Nothing it throws reaches Qt's event
// loop or vanishes with a dropped task: the failure clears the caller's busy flags, goes to the
// log as one line and shows its text in the bottom bar of the window that holds context.

#include <functional>

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace sorvia::kit {

// name says what failed in the log line. clearBusy runs only after a failure, and only while
// context exists; a flow that ends normally clears its own flags.
void startFlow(const char* name, QWidget* context, QCoro::Task<> flow, std::function<void()> clearBusy = {});

}  // namespace sorvia::kit
