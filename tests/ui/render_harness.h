#pragma once
// The frame every screen renderer shares: the application set up as the program sets it up, the
// program's window with its root view and shell (sidebar, message bar, the screen stack to push a
// screen on), a loop over the themes and the window sizes, and the picture: before a window is
// saved, its live widget tree goes through the layout check, and each fault is reported with the
// picture's name. Each picture is then taken again after the theme went to the other brightness
// and back, once through the photographer's choice and once through the system's scheme: a
// window must look as it does when built fresh in its theme, pixel for pixel. A renderer runs as
//
//   <renderer> <output folder>
//
// offscreen in UTC (scripts/screenshots.sh), and ends non-zero when a picture could not be
// written or a window has a fault the known list does not cover.

#include <QApplication>
#include <QImage>
#include <QSize>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/project/preferences.h"
#include "ui/app/core_startup.h"
#include "ui/kit/job_registry.h"
#include "ui/kit/testing.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme_controller.h"

namespace sorvia {
class ProjectRepository;
}
namespace sorvia::app {
class Lumorra;
}
namespace sorvia::kit {
class ScreenStack;
}
namespace sorvia::ui {
class AppShell;
}

namespace sorvia::test {

// The program's window at its default size, and the smallest the screens are laid out for.
inline const std::vector<QSize> kWindowSizes = {{1280, 720}, {900, 700}};

// One theme at one window size.
struct Look {
  QSize size;
  ThemeMode mode = ThemeMode::light;
  // "what-1280x720-light".
  QString name(const QString& what) const;
};

class RenderHarness {
 public:
  // Makes the application (Fusion, US English, the program's font and pictures, no animations)
  // and reads the output folder from the command line.
  RenderHarness(int& argc, char** argv);
  ~RenderHarness();
  RenderHarness(const RenderHarness&) = delete;
  RenderHarness& operator=(const RenderHarness&) = delete;

  // False after a wrong command line (the usage is printed); main then returns exitCode().
  bool started() const { return started_; }

  // The services of every shell window: offline, the account signed in, the projects root empty
  // unless a renderer fills it.
  app::StartedServices& services() { return services_; }
  // The fixed time the shell's screens read (a few days after the fixtures' projects were made).
  kit::FakeClock& clock() { return clock_; }
  kit::JobRegistry& jobs() { return jobs_; }
  ui::SystemColorScheme& systemScheme() { return scheme_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }

  // Light, then dark; in each, every size in turn. draw builds its windows and shoots them.
  void everyLook(const std::vector<QSize>& sizes, const std::function<void(const Look&)>& draw);
  // Each theme at one window size: for pictures whose size is their own.
  void everyTheme(QSize size, const std::function<void(const Look&)>& draw);
  // The look in force inside everyLook and everyTheme.
  const Look& look() const { return look_; }

  // Checks window's layout, saves it as <name>.png and checks that a theme switch there and back
  // leaves the picture as it is (a difference is a fault, its picture saved under theme-faults/);
  // false when it could not be written. The posted events are delivered first; the pool's work
  // is the renderer's to settle. asked: the size the window was given (the look's, when empty).
  bool shoot(QWidget& window, const QString& name, QSize asked = {});

  // The renderer's end: the faults found, and what main returns.
  int exitCode();

  // While a root view is open it applies the theme, as the program's only controller does; the
  // harness's own stands down, so that a switch reaches the windows as in the program.
  void rootViewOpened();
  void rootViewClosed();

 private:
  void apply(const Look& look);
  // The window's picture after the posted events (layouts, repaints, the theme's listeners).
  QImage picture(QWidget& window);
  // Through the other brightness and back to the look's, by the route; faults when the window
  // then differs from fresh.
  void switchThemeAndBack(QWidget& window, const QString& name, const QImage& fresh, bool throughSystem);

  QApplication application_;
  bool started_ = false;
  QString folder_;
  std::filesystem::path dataFolder_;
  app::StartedServices services_;
  kit::FakeClock clock_;
  kit::JobRegistry jobs_;
  ui::SystemColorScheme scheme_;
  // Applies the theme to windows that are not a root view (which applies it itself).
  std::unique_ptr<ui::ThemeController> theme_;
  int rootViews_ = 0;
  Look look_;
  int pictures_ = 0;
  int faults_ = 0;
  int known_ = 0;
  int themeFaults_ = 0;
  bool writeFailed_ = false;
};

// The program's window as its main builds it: the root view over the services (the gates, the
// shell with its sidebar and the project list as the stack's home) and the message bar.
class ShellWindow {
 public:
  struct Options {
    // Instead of the harness's: an empty projects root.
    std::shared_ptr<ProjectRepository> repository;
    std::shared_ptr<AccountService> account;
    std::shared_ptr<UpdatePolicy> updatePolicy;
  };

  // At the harness's look's size, or size when given.
  explicit ShellWindow(RenderHarness& harness, Options options = {}, QSize size = {});
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  QWidget& window() { return *window_; }
  app::Lumorra& root() { return *root_; }
  // The shell; only while a gate lets the application through.
  ui::AppShell& shell();
  kit::ScreenStack& stack();
  // Pushes screen over the stack and lets it settle.
  void push(QWidget* screen);

  // harness.shoot of the window, named by the look.
  bool shoot(const QString& what);

 private:
  RenderHarness& harness_;
  QSize size_;
  std::unique_ptr<QWidget> window_;
  app::Lumorra* root_ = nullptr;
};

}  // namespace sorvia::test
