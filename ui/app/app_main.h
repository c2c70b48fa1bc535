#pragma once
// The application's entry point, called by the runner with the arguments after the program's
// name.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/app/startup_view.h"

namespace sorvia::app {

enum class StartMode { photoViewer, application };

// With "--photo-viewer" anywhere among the arguments the viewer window runs and nothing else:
// no account, preferences, update check or pass over the projects. Otherwise the window shows
// the start-up view, whose passes run as `start` says; the runner then shows the window and
// runs the event loop. A start-up that cannot make the services ends the loop with code 1.
StartMode main(const std::vector<std::string>& arguments, QWidget& window,
               StartupView::Start start = startCoreServices,
               std::function<std::unique_ptr<ui::SystemColorScheme>()> systemScheme = [] {
                 return ui::SystemColorScheme::forPlatform();
               });

// The separate photo-viewer window. Not in this build yet: says so and returns.
void runPhotoViewerWindow(const std::vector<std::string>& arguments);

}  // namespace sorvia::app
