/*
 * Passes a shell exception to the kit's failure reporting, tagged "shell".
 */
#include "ui/shell/shell_failure.h"

#include "ui/kit/flow_starter.h"

namespace sorvia::ui {

void reportShellFailure(QWidget* context, const std::exception& error) { kit::reportFailure("shell", context, error); }

}  // namespace sorvia::ui
