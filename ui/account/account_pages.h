#pragma once
// The account area: the page of each account section framed under its title, and the settings,
// profile and updates pages.

#include <memory>

#include <QPointer>
#include <QWidget>

#include "ui/account/web_pages.h"
#include "ui/shell/account_section.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace sorvia {
class AccountService;
class AppPreferences;
}  // namespace sorvia

namespace sorvia::kit {
class Clock;
}

namespace sorvia::ui {

class DevicesController;
class ProfileController;
class UpdatesController;

// The framed page of one section, in a screen stack of its own keyed "account-nav-<section>".
// It takes the account service and the preferences from the shell it is shown in (none outside
// a shell) when it is first shown. clock outlives the page.
class AccountPage : public QWidget {
  Q_OBJECT
 public:
  AccountPage(AccountSection section, kit::Clock& clock, BrowserOpen open = defaultBrowserOpener(),
              QWidget* parent = nullptr);
  AccountSection section() const { return section_; }

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  // The surface's colour follows the theme.
  void paintInTheme();

  AccountSection section_;
  kit::Clock& clock_;
  BrowserOpen open_;
  bool built_ = false;
  QPointer<QWidget> surface_;
};

// The shell's account page factory: AppShell's AccountPageFactory is
// [&clock](AccountSection section) { return makeAccountPage(section, clock); }.
QWidget* makeAccountPage(AccountSection section, kit::Clock& clock);

// The appearance card (with preferences), the devices card (with an account service) and the
// about card.
class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  SettingsPage(std::shared_ptr<AccountService> account, std::shared_ptr<AppPreferences> preferences, kit::Clock& clock,
               BrowserOpen open = defaultBrowserOpener(), QWidget* parent = nullptr);
};

class ProfilePage : public QWidget {
  Q_OBJECT
 public:
  explicit ProfilePage(std::shared_ptr<AccountService> account, QWidget* parent = nullptr);
  ~ProfilePage() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void follow();
  void paintInTheme();
  QCoro::Task<> changePassword();
  QCoro::Task<> deleteAccount();

  ProfileController* controller_;
  class Parts;
  std::unique_ptr<Parts> parts_;
};

class UpdatesPage : public QWidget {
  Q_OBJECT
 public:
  // account may be none: the page then reports the installed version as the newest.
  UpdatesPage(std::shared_ptr<AccountService> account, kit::Clock& clock, BrowserOpen open = defaultBrowserOpener(),
              QWidget* parent = nullptr);
  ~UpdatesPage() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void follow();
  void paintInTheme();

  UpdatesController* controller_;
  BrowserOpen open_;
  bool checked_ = false;
  class Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace sorvia::ui
