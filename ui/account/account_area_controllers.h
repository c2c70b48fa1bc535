#pragma once
// The steps of the account area's pages against the account service; no widget. Each outcome
// changes the state only while its controller (owned by its page) exists.

#include <cstdint>
#include <memory>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "ui/account/account_area_state.h"
#include "ui/account/account_request.h"

namespace sorvia {
class AccountService;
}

namespace sorvia::kit {
class Clock;
}

namespace sorvia::ui {

class AccountAreaController : public QObject {
  Q_OBJECT
 public:
  void setFailureReporter(FailureReporter reporter) { reportFailure_ = std::move(reporter); }

 Q_SIGNALS:
  void changed();

 protected:
  AccountAreaController(std::shared_ptr<AccountService> account, QObject* parent);

  std::shared_ptr<AccountService> account_;
  FailureReporter reportFailure_;
};

class DevicesController : public AccountAreaController {
  Q_OBJECT
 public:
  explicit DevicesController(std::shared_ptr<AccountService> account, QObject* parent = nullptr);
  const DevicesCardState& state() const { return state_; }

  QCoro::Task<> load();
  // Removes a device already confirmed by the user, then loads the list again.
  QCoro::Task<> remove(std::int64_t deviceId);

 private:
  DevicesCardState state_;
};

class ProfileController : public AccountAreaController {
  Q_OBJECT
 public:
  explicit ProfileController(std::shared_ptr<AccountService> account, QObject* parent = nullptr);
  const ProfilePageState& state() const { return state_; }
  std::optional<SorviaUser> user() const;
  const std::shared_ptr<AccountService>& account() const { return account_; }

  void setName(const QString& text);
  // Reloads the account; its name fills a field the user has not changed.
  QCoro::Task<> refresh();
  QCoro::Task<> saveName();
  void passwordChanged();

 private:
  ProfilePageState state_;
};

class UpdatesController : public AccountAreaController {
  Q_OBJECT
 public:
  // account may be none; clock gives the time of each answer.
  UpdatesController(std::shared_ptr<AccountService> account, kit::Clock& clock, QObject* parent = nullptr);
  const UpdatesPageState& state() const { return state_; }
  QCoro::Task<> check();

 private:
  kit::Clock& clock_;
  UpdatesPageState state_;
};

}  // namespace sorvia::ui
