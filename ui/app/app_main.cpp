#include "ui/app/app_main.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <cstdio>

#include "runner/runner_plan.h"

namespace sorvia::app {

StartMode main(const std::vector<std::string>& arguments, QWidget& window, StartupView::Start start,
               std::function<std::unique_ptr<ui::SystemColorScheme>()> systemScheme) {
  if (runner::isPhotoViewerMode(arguments)) {
    runPhotoViewerWindow(arguments);
    return StartMode::photoViewer;
  }
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  // Read before any theme replaces the platform's palette.
  auto* view = new StartupView(std::move(start), systemScheme(), kit::systemClock(), &window);
  QObject::connect(view, &StartupView::failed, view, [] { QCoreApplication::exit(1); });
  layout->addWidget(view);
  return StartMode::application;
}

void runPhotoViewerWindow(const std::vector<std::string>&) {
  std::puts("sorvia: the photo viewer is not available in this build");
  std::fflush(stdout);
}

}  // namespace sorvia::app
