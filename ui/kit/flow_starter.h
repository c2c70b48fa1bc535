#pragma once
// Starts a flow (a coroutine of several steps) from a slot. Nothing it throws reaches Qt's event
// loop or vanishes with a dropped task: the failure clears the caller's busy flags, goes to the
// log as one line and shows its text in the bottom bar of the window that holds context.

#include <exception>
#include <functional>
#include <utility>

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace sorvia::kit {

// name says what failed in the log line. clearBusy runs only after a failure, and only while
// context exists; a flow that ends normally clears its own flags.
void startFlow(const char* name, QWidget* context, QCoro::Task<> flow, std::function<void()> clearBusy = {});

namespace detail {
template <class T>
QCoro::Task<> withoutValue(QCoro::Task<T> flow) {
  co_await std::move(flow);
}
}  // namespace detail

// A flow whose value no slot wants: started the same way, its value dropped.
template <class T>
void startFlow(const char* name, QWidget* context, QCoro::Task<T> flow, std::function<void()> clearBusy = {}) {
  startFlow(name, context, detail::withoutValue(std::move(flow)), std::move(clearBusy));
}

// What a failure caught at an entry point leaves: the line "<name> failed: <text>" in the log
// and the text in the bar of context's window, when there is one. A null context only logs.
void reportFailure(const char* name, const QWidget* context, const std::exception& error);

}  // namespace sorvia::kit
