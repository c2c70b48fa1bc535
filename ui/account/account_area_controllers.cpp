/*
 * Carries the account pages' requests to the account service and folds the replies into the state
 * the pages read again on changed(). Loading, removing, saving and checking mark the state and
 * emit before they wait, so the page can show progress; a refresh stays silent until it succeeds.
 * After a wait, each coroutine makes sure its controller still exists before it touches a member.
 * A reply can be ok, carry a failure, or be neither.
 */
#include "ui/account/account_area_controllers.h"

#include <QPointer>

#include "core/account/account_service.h"
#include "ui/account/account_forms.h"
#include "ui/kit/clock.h"

namespace sorvia::ui {

AccountAreaController::AccountAreaController(std::shared_ptr<AccountService> account, QObject* parent)
    : QObject(parent), account_(std::move(account)) {}

DevicesController::DevicesController(std::shared_ptr<AccountService> account, QObject* parent)
    : AccountAreaController(std::move(account), parent) {}

QCoro::Task<> DevicesController::load() {
  // The page may delete the controller during the wait. The coroutine's locals survive that but
  // this does not, so the guard is a local and is tested before any member is used.
  QPointer<DevicesController> self(this);
  state_.loading = true;
  state_.error.reset();
  emit changed();
  // The lambda holds its own shared_ptr and not this, so the service stays alive for the call even
  // if the controller goes.
  auto ask = [account = account_] { return account->devices(); };
  auto reply = co_await askAccount(std::move(ask), reportFailure_);
  if (!self) co_return;
  // Only a good reply replaces the list; after a failed reload the earlier rows stay, with the
  // error beside them.
  if (reply.ok()) state_.devices = std::move(*reply.value);
  if (reply.failure) state_.error = accountFailureText(*reply.failure);
  state_.loading = false;
  emit changed();
}

QCoro::Task<> DevicesController::remove(std::int64_t deviceId) {
  QPointer<DevicesController> self(this);
  state_.removing = deviceId;
  emit changed();
  auto ask = [account = account_, deviceId] { account->removeDevice(deviceId); };
  const auto reply = co_await askAccount(std::move(ask), reportFailure_);
  if (!self) co_return;
  if (reply.ok()) {
    // removing is still set during the reload, so the remove buttons stay disabled until the new
    // list is in. load() also clears an error left by an earlier attempt.
    co_await load();
    if (!self) co_return;
  } else if (reply.failure) {
    state_.error = accountFailureText(*reply.failure);
  }
  state_.removing.reset();
  emit changed();
}

ProfileController::ProfileController(std::shared_ptr<AccountService> account, QObject* parent)
    : AccountAreaController(std::move(account), parent) {
  // The field starts from the stored name, so account must not be null here.
  if (const auto current = user()) state_.name = QString::fromStdString(current->name);
}

std::optional<SorviaUser> ProfileController::user() const { return account_->user(); }

void ProfileController::setName(const QString& text) {
  state_.edit(text, user());
  emit changed();
}

QCoro::Task<> ProfileController::refresh() {
  QPointer<ProfileController> self(this);
  auto ask = [account = account_] { account->refreshAccount(); };
  // A failed refresh shows nothing: the page keeps the stored details.
  const auto reply = co_await askAccount(std::move(ask), FailureReporter());
  if (!self || !reply.ok()) co_return;
  state_.refreshed(user());
  emit changed();
}

QCoro::Task<> ProfileController::saveName() {
  // A second call while a save runs, or with a blank or unchanged name, sends nothing.
  if (state_.saving || !state_.changed(user())) co_return;
  QPointer<ProfileController> self(this);
  state_.saving = true;
  state_.nameError.reset();
  emit changed();
  // The name is copied before the wait, so typing meanwhile does not alter what is sent.
  auto ask = [account = account_, name = state_.name.toStdString()] { account->updateName(name); };
  const auto reply = co_await askAccount(std::move(ask), reportFailure_);
  if (!self) co_return;
  if (reply.ok()) {
    state_.nameSaved = true;
    // The service keeps the trimmed name; the field shows what was saved.
    if (const auto current = user()) state_.name = QString::fromStdString(current->name);
  }
  if (reply.failure) state_.nameError = accountFailureText(*reply.failure);
  state_.saving = false;
  emit changed();
}

void ProfileController::passwordChanged() {
  state_.passwordChanged = true;
  emit changed();
}

// The clock is kept by reference and must outlive the controller.
UpdatesController::UpdatesController(std::shared_ptr<AccountService> account, kit::Clock& clock, QObject* parent)
    : AccountAreaController(std::move(account), parent), clock_(clock) {}

QCoro::Task<> UpdatesController::check() {
  QPointer<UpdatesController> self(this);
  state_.check = UpdateCheck::checking;
  state_.error.reset();
  emit changed();
  // Without an account service there is nobody to ask, so the page settles on up to date at once
  // and checkedAt stays as it was.
  if (!account_) {
    state_.check = UpdateCheck::upToDate;
    emit changed();
    co_return;
  }
  auto ask = [account = account_] { return account->appVersionInfo(); };
  const auto reply = co_await askAccount(std::move(ask), reportFailure_);
  if (!self) co_return;
  if (reply.ok()) {
    const auto millis = std::chrono::milliseconds(clock_.now().toMSecsSinceEpoch());
    state_.answered(*reply.value, Timestamp(std::chrono::duration_cast<Timestamp::duration>(millis)));
  } else if (reply.failure) {
    state_.failed(accountFailureText(*reply.failure));
  } else {
    // Neither a value nor a failure came back, so there is no failure text to show; without this
    // branch the page would stay on checking.
    state_.failed(QStringLiteral("Please check your internet connection and try again."));
  }
  emit changed();
}

}  // namespace sorvia::ui
