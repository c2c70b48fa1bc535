#include "ui/shell/shell_failure.h"

#include <QDebug>
#include <QString>

#include "ui/kit/message_bar.h"

namespace sorvia::ui {

void reportShellFailure(QWidget* context, const std::exception& error) {
  qWarning("shell: %s", error.what());
  if (auto* bar = kit::MessageBar::of(context)) bar->showMessage(QString::fromUtf8(error.what()));
}

}  // namespace sorvia::ui
