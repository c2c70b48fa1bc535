// sorvia: the program. Prepares the process, turns the command line into the application's
// arguments, opens the window the arguments call for and runs the application in it.

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/runner_host.h"
#include "runner/program_icon.h"
#include "runner/runner_plan.h"
#include "runner/runner_window.h"
#include "ui/app/app_main.h"
#include "ui/theme/app_font.h"

namespace {

std::vector<std::string> entryArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  if (const auto wide = sorvia::platform::commandLineArguments()) {
    for (const auto& argument : *wide) arguments.push_back(sorvia::runner::convertArgument(argument));
    return arguments;
  }
  for (int i = 1; i < argc; ++i) arguments.push_back(sorvia::runner::convertArgument(std::string_view(argv[i])));
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::platform::retainFreedMemory();
  const sorvia::platform::RunnerProcess process;
  const std::vector<std::string> arguments = entryArguments(argc, argv);
  const bool viewer = sorvia::runner::isPhotoViewerMode(arguments);

  QApplication application(argc, argv);
  // After the application: elsewhere than on Windows the work area comes from its screens.
  const auto plan = sorvia::runner::planWindow(viewer, viewer ? sorvia::platform::primaryWorkArea() : std::nullopt);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setWindowIcon(sorvia::runner::programIcon());
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  sorvia::ui::installApplicationFont();

  sorvia::runner::RunnerWindow window(plan);
  sorvia::app::main(arguments, window);
  window.show();
  return QApplication::exec();
}
