#pragma once
// A failure that reaches one of the shell's entry points outside a flow (a synchronous tap, a
// controller's reporter): one log line and the window's message bar, never Qt's event loop.

#include <exception>

class QWidget;

namespace sorvia::ui {

void reportShellFailure(QWidget* context, const std::exception& error);

}  // namespace sorvia::ui
