// Renders the account area and the account dialogs from fixture data into PNG files, for a
// person to look at:
//
//   render_account_screens <output folder>
//
// The settings, profile and updates pages in the shell at 1280x720 and 900x700, and each
// dialog showing an error, light and dark. Nothing reaches a server: the account's client is
// scripted, and every date comes from a fixed time.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/project/preferences.h"
#include "tests/ui/account/scripted_api.h"
#include "ui/account/account_dialogs.h"
#include "ui/account/account_pages.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/testing.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_controller.h"
#include "ui/theme/app_font.h"
#include "ui/theme/system_scheme.h"
#include "ui/theme/theme_controller.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;
using namespace std::chrono_literals;

bool save(QWidget& window, const QString& folder, const QString& name) {
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_account_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

Timestamp timestampOf(const QDateTime& time) {
  return Timestamp(std::chrono::duration_cast<Timestamp::duration>(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
}

void type(QWidget& window, const char* key, const QString& text) {
  auto* edit = window.findChild<QLineEdit*>(key);
  edit->setText(text);
  Q_EMIT edit->textEdited(text);
}

void press(QWidget& window, const char* key) {
  window.findChild<QPushButton*>(key)->click();
  kit::settleEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_account_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  kit::setAnimationScale(0);
  ui::installApplicationFont();

  const auto dataFolder = fs::temp_directory_path() / ("sorvia-account-screens-" + std::to_string(QCoreApplication::applicationPid()));
  fs::create_directories(dataFolder);
  bool ok = true;
  {
    kit::FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(14, 30), Qt::UTC));
    const Timestamp now = timestampOf(clock.now());
    test::ScriptedAccount account(dataFolder.string());
    account.api->setUser(SorviaUser{7, "ana.lima", "Ana Lima", "ana@example.com"});
    account.api->setDevices({SorviaDevice{11, "Studio PC", "windows", true, now},
                             SorviaDevice{12, "Ana's iPhone", "ios", false, now - 26h},
                             SorviaDevice{13, "Old laptop", "windows", false, now - 24 * 40h}});
    account.api->setVersion(SorviaAppVersion{"1.1.0", std::nullopt, "https://downloads.example/sorvia-1.1.0.exe",
                                             "Faster previews and a new look for the project list."});
    account.signIn();
    auto preferences = std::make_shared<AppPreferences>(dataFolder);
    ui::SystemSchemeInputs inputs;
    inputs.offscreen = true;
    ui::SystemColorScheme scheme(inputs);
    ui::ThemeController theme(application, *preferences, scheme);

    const auto shellWindow = [&](QSize size, ui::ShellController& controller) {
      auto window = std::make_unique<QWidget>();
      auto* layout = new QVBoxLayout(window.get());
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(new ui::AppShell(&controller, account.service, preferences, [] { return new QWidget; }, clock,
                                         [&clock](ui::AccountSection section) { return ui::makeAccountPage(section, clock); }));
      window->resize(size);
      window->show();
      kit::settleEvents();
      return window;
    };

    const std::vector<QSize> sizes = {{1280, 720}, {900, 700}};
    for (const auto& [mode, brightness] : {std::pair{ThemeMode::light, "light"}, std::pair{ThemeMode::dark, "dark"}}) {
      preferences->setThemeMode(mode);
      kit::settleEvents();
      const auto named = [&](const QString& what, QSize size) {
        return QString("%1-%2x%3-%4").arg(what).arg(size.width()).arg(size.height()).arg(brightness);
      };
      for (const QSize& size : sizes) {
        for (const ui::AccountSection section : ui::kAccountSections) {
          ui::ShellController controller;
          const auto window = shellWindow(size, controller);
          controller.setAccountSection(section);
          kit::settleEvents();
          ok &= save(*window, folder, named("account-" + ui::accountSectionName(section), size));
        }
      }

      const QSize size{1280, 720};
      {
        // Reset: the server refuses the address.
        ui::ShellController controller;
        const auto window = shellWindow(size, controller);
        controller.setAccountSection(ui::AccountSection::profile);
        kit::settleEvents();
        account.api->failWith("forgotPassword", SorviaException(SorviaFailureKind::invalid, "Please check the address.",
                                                                {{"email", "No account uses this address."}}));
        auto task = ui::showResetPasswordDialog(window.get(), account.service, std::nullopt, QString("ana@exmaple.com"));
        kit::settleEvents();
        press(*window, "reset-submit");
        ok &= save(*window, folder, named("dialog-reset-password", size));
        account.api->clearFailure("forgotPassword");
        window->findChild<kit::BlurredDialog*>()->dismiss();
        kit::settleEvents();
      }
      {
        // Change: a new password equal to the current one, and the server's error line.
        ui::ShellController controller;
        const auto window = shellWindow(size, controller);
        controller.setAccountSection(ui::AccountSection::profile);
        kit::settleEvents();
        auto task = ui::showChangePasswordDialog(window.get(), account.service);
        kit::settleEvents();
        account.api->failWith("changePassword", SorviaException(SorviaFailureKind::rateLimited,
                                                                "Too many attempts. Please wait a minute and try again."));
        type(*window, "password-current", "an old password");
        type(*window, "password-new", "a new password");
        type(*window, "password-again", "a new password");
        press(*window, "password-save");
        ok &= save(*window, folder, named("dialog-change-password", size));
        account.api->clearFailure("changePassword");
        window->findChild<kit::BlurredDialog*>()->dismiss();
        kit::settleEvents();
      }
      {
        // Delete: the wrong password.
        ui::ShellController controller;
        const auto window = shellWindow(size, controller);
        controller.setAccountSection(ui::AccountSection::profile);
        kit::settleEvents();
        auto task = ui::showDeleteAccountDialog(window.get(), account.service);
        kit::settleEvents();
        account.api->failWith("deleteAccount", SorviaException(SorviaFailureKind::invalid, "The password is incorrect."));
        type(*window, "delete-password", "not my password");
        press(*window, "delete-confirm");
        ok &= save(*window, folder, named("dialog-delete-account", size));
        account.api->clearFailure("deleteAccount");
        window->findChild<kit::BlurredDialog*>()->dismiss();
        kit::settleEvents();
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(dataFolder, ignored);
  return ok ? 0 : 1;
}
