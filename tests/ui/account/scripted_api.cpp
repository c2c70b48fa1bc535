/*
 * Answers account requests from fields a test sets, with no server behind them. Each operation
 * first passes through enter, which counts the call, may hold it and may throw; after that, an
 * operation that has data to give or change takes the mutex again for the scripted fields. To
 * catch a call in flight, the test calls holdNext, starts the request on another thread, then
 * calls waitUntilHeld and release in that order. ScriptedAccount puts a real AccountService over
 * such a client.
 */
#include "tests/ui/account/scripted_api.h"

#include "tests/account/account_test_support.h"

namespace sorvia::test {

void ScriptedApi::failWith(const std::string& operation, SorviaException failure) {
  // A second failure for the same operation replaces the first.
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(operation, std::move(failure));
}

void ScriptedApi::clearFailure(const std::string& operation) {
  std::lock_guard lock(mutex_);
  failures_.erase(operation);
}

void ScriptedApi::holdNext(const std::string& operation) {
  std::lock_guard lock(mutex_);
  // There is one slot, so arming a second operation before the first was called drops the first.
  armed_ = operation;
  holding_ = false;
  // Without this, a release() left over from an earlier hold would let the next armed call
  // straight through.
  released_ = false;
}

void ScriptedApi::waitUntilHeld() {
  std::unique_lock lock(mutex_);
  // The predicate also covers a call that was held before the test got here. There is no timeout,
  // so the request has to be started first, and on another thread.
  changed_.wait(lock, [this] { return holding_; });
}

void ScriptedApi::release() {
  std::lock_guard lock(mutex_);
  // Wait for the hold before releasing: if this is already true when the call arrives, the call
  // passes at once and holding_ is false again before a waiter can see it.
  released_ = true;
  changed_.notify_all();
}

int ScriptedApi::calls(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  const auto found = calls_.find(operation);
  // An operation that was never called counts as 0 and gets no entry.
  return found == calls_.end() ? 0 : found->second;
}

void ScriptedApi::setUser(SorviaUser user) {
  std::lock_guard lock(mutex_);
  user_ = std::move(user);
}

void ScriptedApi::setDevices(std::vector<SorviaDevice> devices) {
  std::lock_guard lock(mutex_);
  devices_ = std::move(devices);
}

void ScriptedApi::setVersion(SorviaAppVersion version) {
  std::lock_guard lock(mutex_);
  version_ = std::move(version);
}

std::vector<std::int64_t> ScriptedApi::removedDevices() const {
  std::lock_guard lock(mutex_);
  return removed_;
}

void ScriptedApi::enter(const std::string& operation) {
  std::unique_lock lock(mutex_);
  // Counted before the hold and the failure, so held and failed calls count too.
  ++calls_[operation];
  if (armed_ == operation) {
    // Disarmed at once, so one call is held and a second call of the same operation goes through.
    armed_.reset();
    holding_ = true;
    changed_.notify_all();
    // Waiting gives up the mutex, so the test can still change the fields, and other operations
    // can run, during the hold.
    changed_.wait(lock, [this] { return released_; });
    holding_ = false;
  }
  // Looked up after the hold, so a failure set while the call was held still reaches it. The entry
  // stays, so the next call fails as well.
  if (const auto found = failures_.find(operation); found != failures_.end()) throw found->second;
}

SorviaSession ScriptedApi::login(const std::string&, const std::string&, const std::string&) {
  enter("login");
  // The mutex is not recursive: this lock works only because enter let go of its own on returning.
  std::lock_guard lock(mutex_);
  return {"token-1", user_};
}

void ScriptedApi::registerAccount(const std::string&, const std::string&, const std::string&, const std::string&) {
  enter("register");
}

void ScriptedApi::resendCode(const std::string&) { enter("resendCode"); }

SorviaSession ScriptedApi::verifyRegistration(const std::string&, const std::string&, const std::string&) {
  enter("verifyRegistration");
  std::lock_guard lock(mutex_);
  return {"token-1", user_};
}

void ScriptedApi::logout(const std::string&) { enter("logout"); }

SorviaUser ScriptedApi::me(const std::string&) {
  enter("me");
  std::lock_guard lock(mutex_);
  return user_;
}

SorviaUser ScriptedApi::updateName(const std::string&, const std::string& name) {
  enter("updateName");
  std::lock_guard lock(mutex_);
  // Kept in the scripted user, so a later me() answers with the new name.
  user_.name = name;
  return user_;
}

void ScriptedApi::registerDevice(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&) {
  enter("registerDevice");
}

std::vector<SorviaDevice> ScriptedApi::devices(const std::string&) {
  enter("devices");
  std::lock_guard lock(mutex_);
  return devices_;
}

void ScriptedApi::removeDevice(const std::string&, std::int64_t deviceId) {
  enter("removeDevice");
  std::lock_guard lock(mutex_);
  // Recorded even when no device has this id. With devices 11, 12 and 13, removing 12 leaves 11
  // and 13.
  removed_.push_back(deviceId);
  std::erase_if(devices_, [deviceId](const SorviaDevice& device) { return device.id == deviceId; });
}

void ScriptedApi::changePassword(const std::string&, const std::string&, const std::string&) { enter("changePassword"); }
void ScriptedApi::forgotPassword(const std::string&) { enter("forgotPassword"); }
void ScriptedApi::resetPassword(const std::string&, const std::string&, const std::string&) { enter("resetPassword"); }
void ScriptedApi::deleteAccount(const std::string&, const std::string&) { enter("deleteAccount"); }

SorviaAppVersion ScriptedApi::appVersion(const std::string&) {
  enter("appVersion");
  std::lock_guard lock(mutex_);
  return version_;
}

void ScriptedApi::putProjectShare(const std::string&, const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&) {
  enter("putProjectShare");
}
void ScriptedApi::deleteProjectShare(const std::string&, const std::string&) { enter("deleteProjectShare"); }
void ScriptedApi::openMailbox(const std::string&, const std::string&, const std::string&) { enter("openMailbox"); }
std::vector<InboxItem> ScriptedApi::readInbox(const std::string&, const std::string&) {
  enter("readInbox");
  return {};
}
void ScriptedApi::acknowledgeInbox(const std::string&, const std::string&, std::int64_t) { enter("acknowledgeInbox"); }
void ScriptedApi::putReview(const std::string&, const std::string&, const std::string&, std::int64_t) { enter("putReview"); }
void ScriptedApi::deleteReview(const std::string&, const std::string&, std::int64_t) { enter("deleteReview"); }

// Members are built in the order the struct declares them, so api and scheduler exist before
// service is given them.
ScriptedAccount::ScriptedAccount(const std::string& recordFolder)
    : scheduler(std::make_shared<ManualScheduler>()),
      service(std::make_shared<AccountService>(api, std::make_shared<MemoryCredentialStore>(), recordFolder, scheduler,
                                               std::string("Test computer"))) {}

void ScriptedAccount::signIn() { service->signIn("ana", "a password"); }

}  // namespace sorvia::test
