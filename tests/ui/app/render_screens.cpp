// Renders the screens that exist from fixture data into PNG files, for a person to look at:
//
//   render_screens <output folder>
//
// Run offscreen (scripts/screenshots.sh). Nothing reaches a server: the services are offline.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/ui/app/offline_services.h"
#include "ui/app/lumorra.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/kit/win_menu.h"
#include "ui/theme/app_font.h"

namespace {

using namespace sorvia;

bool save(QWidget& window, const QString& folder, const QString& name) {
  kit::settleEvents();
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

QWidget* dialogContent(kit::BlurredDialog&) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* text = new QLabel("A dialog over the blurred window");
  text->setTextFormat(Qt::PlainText);
  layout->addWidget(text);
  layout->addWidget(new QPushButton("Close"));
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  kit::setAnimationScale(0);
  ui::installApplicationFont();

  const auto dataFolder = std::filesystem::temp_directory_path() / ("sorvia-screens-" + std::to_string(QCoreApplication::applicationPid()));
  bool ok = true;
  {
    const app::StartedServices services = app::offlineServices(dataFolder);
    const auto repository = std::make_shared<ProjectRepository>(services.projectsRoot, systemNow);
    ui::SystemSchemeInputs inputs;
    inputs.offscreen = true;
    ui::SystemColorScheme scheme(inputs);
    kit::FakeClock clock;

    const auto rootWindow = [&](QSize size) {
      auto window = std::make_unique<QWidget>();
      auto* layout = new QVBoxLayout(window.get());
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(new app::Lumorra(repository, std::nullopt, std::nullopt, std::nullopt, services.account,
                                         services.preferences, services.updatePolicy, scheme, clock));
      window->resize(size);
      window->show();
      kit::settleEvents();
      return window;
    };

    // The sidebar's three widths come from the window's width.
    const std::vector<QSize> sizes = {{1600, 900}, {1280, 720}, {900, 700}, {860, 700}};
    for (const auto& [mode, brightness] : {std::pair{ThemeMode::light, "light"}, std::pair{ThemeMode::dark, "dark"}}) {
      services.preferences->setThemeMode(mode);
      for (const QSize& size : sizes) {
        const auto window = rootWindow(size);
        ok &= save(*window, folder, QString("shell-%1x%2-%3").arg(size.width()).arg(size.height()).arg(brightness));
      }
      {
        const auto window = rootWindow({1280, 720});
        auto dialog = kit::openBlurredDialog(window->findChild<app::Lumorra*>(), dialogContent);
        ok &= save(*window, folder, QString("dialog-1280x720-%1").arg(brightness));
      }
      {
        const auto window = rootWindow({1280, 720});
        auto* root = window->findChild<app::Lumorra*>();
        std::vector<kit::WinMenuItem> items;
        items.push_back(kit::winMenuItem(root, QIcon(), "Open", 1));
        items.push_back(kit::winMenuItem(root, QIcon(), "Show in folder", 2));
        items.push_back(kit::winMenuItem(root, QIcon(), "Delete", 3).danger());
        auto menu = kit::openWinMenu(root, root->mapToGlobal(QPoint(600, 200)), std::move(items));
        ok &= save(*window, folder, QString("menu-1280x720-%1").arg(brightness));
      }
    }
  }
  std::filesystem::remove_all(dataFolder);
  return ok ? 0 : 1;
}
