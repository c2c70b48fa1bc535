// Renders the account area in the program's window from fixture data: the settings, profile and
// updates pages at both window sizes, and each account dialog showing an error, light and dark
// (scripts/screenshots.sh). Nothing reaches a server: the account's client is scripted, and
// every date comes from a fixed time.

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/account/auth_test_support.h"
#include "tests/ui/render_harness.h"
#include "ui/account/account_dialogs.h"
#include "ui/account/account_pages.h"
#include "ui/app/lumorra.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/testing.h"
#include "ui/shell/shell_controller.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvia;
using namespace std::chrono_literals;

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
  test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();

  const fs::path dataFolder = harness.dataFolder() / "account";
  fs::create_directories(dataFolder);
  // The shell's pages read the harness's clock.
  const Timestamp now = timestampOf(harness.clock().now());
  test::SignInAccount scripted(dataFolder.string());
  scripted.api->setUser(SorviaUser{7, "ana.lima", "Ana Lima", "ana@example.com"});
  scripted.api->setDevices({SorviaDevice{11, "Studio PC", "windows", true, now},
                           SorviaDevice{12, "Ana's iPhone", "ios", false, now - 26h},
                           SorviaDevice{13, "Old laptop", "windows", false, now - 24 * 40h}});
  scripted.api->setVersion(SorviaAppVersion{"1.1.0", std::nullopt, "https://downloads.example/sorvia-1.1.0.exe",
                                           "Faster previews and a new look for the project list."});
  scripted.signIn();
  const test::ShellWindow::Options signedIn{nullptr, scripted.account, nullptr};

  harness.everyLook(test::kWindowSizes, [&](const test::Look&) {
    for (const ui::AccountSection section : ui::kAccountSections) {
      test::ShellWindow window(harness, signedIn);
      window.root().controller()->setAccountSection(section);
      kit::settleEvents();
      window.shoot("account-" + ui::accountSectionName(section));
    }

    // The dialog that open shows over the profile, filled in and sent while the server fails
    // the operation.
    const auto dialogPicture = [&](const QString& name, const auto& open, const std::string& operation,
                                   const SorviaException& failure,
                                   const std::vector<std::pair<const char*, QString>>& fields, const char* submit) {
      test::ShellWindow window(harness, signedIn);
      window.root().controller()->setAccountSection(ui::AccountSection::profile);
      kit::settleEvents();
      auto task = open(&window.window());
      kit::settleEvents();
      scripted.api->failWith(operation, failure);
      for (const auto& [key, text] : fields) type(window.window(), key, text);
      press(window.window(), submit);
      window.shoot(name);
      scripted.api->clearFailure(operation);
      window.window().findChild<kit::BlurredDialog*>()->dismiss();
      kit::settleEvents();
    };
    // Reset: the server refuses the address.
    dialogPicture(
        "dialog-reset-password",
        [&](QWidget* over) {
          return ui::showResetPasswordDialog(over, scripted.account, std::nullopt, QString("ana@exmaple.com"));
        },
        "forgotPassword",
        SorviaException(SorviaFailureKind::invalid, "Please check the address.",
                        {{"email", "No account uses this address."}}),
        {}, "reset-submit");
    // Change: a new password equal to the current one, and the server's error line.
    dialogPicture(
        "dialog-change-password", [&](QWidget* over) { return ui::showChangePasswordDialog(over, scripted.account); },
        "changePassword",
        SorviaException(SorviaFailureKind::rateLimited, "Too many attempts. Please wait a minute and try again."),
        {{"password-current", "an old password"}, {"password-new", "a new password"}, {"password-again", "a new password"}},
        "password-save");
    // Delete: the wrong password.
    dialogPicture(
        "dialog-delete-account", [&](QWidget* over) { return ui::showDeleteAccountDialog(over, scripted.account); },
        "deleteAccount", SorviaException(SorviaFailureKind::invalid, "The password is incorrect."),
        {{"delete-password", "not my password"}}, "delete-confirm");
  });
  return harness.exitCode();
}
