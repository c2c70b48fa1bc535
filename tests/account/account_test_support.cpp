/*
 * Supplies the surroundings of the account service in tests: one development server process, a
 * credential store kept in memory, and two replacements for the plain HTTP API. HoldingApi
 * forwards each call to an inner API and ScriptedApi answers from its own fields, yet both pass
 * through one gate that counts calls and can park one once its outcome is known. A test arms the
 * gate, starts the call on another thread, waits until it is held, acts, then releases it. The
 * store's hooks open similar windows around writes and removals.
 */
#include "tests/account/account_test_support.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "core/account/account_service.h"
#include "core/account/sorvia_records.h"
#include "core/net/http_transport.h"
#include "core/util/files.h"
#include "core/util/ids.h"
#include "core/util/json.h"

namespace sorvia::test {

// The static is built on the first call and lives until the program ends, so every caller shares
// one process and whatever state it has gathered.
DevServerProcess& devServer() {
  static DevServerProcess server;
  return server;
}

// Hooks sit under the server's base address, not under the API path. A status other than 200
// throws with the reply's text, so a failed set-up step stops the test there. For GET the body
// argument is ignored.
Json serverHook(const std::string& method, const std::string& path, const Json& body) {
  HttpRequest request{method, devServer().baseUrl() + path, {{"Content-Type", "application/json"}}, std::nullopt};
  if (method != "GET") request.body = toCompactJson(body);
  HttpReply reply = httpExchange(request);
  if (reply.status != 200) throw std::runtime_error("hook " + path + " answered " + std::to_string(reply.status) + ": " + reply.body);
  return Json::parse(reply.body);
}

// Returns what follows the prefix on the nth matching output line, counted from 1. The loop has no
// time limit, so call it only after the request that makes the server print the code.
std::string emailedCode(const std::string& purpose, const std::string& email, std::size_t nth) {
  const std::string prefix = "email-code " + purpose + " " + email + " ";
  // The server prints the code before it answers; the output reader may just lag behind.
  while (true) {
    // Counting starts over on each pass, because each pass scans the whole output again.
    std::size_t seen = 0;
    for (const std::string& line : devServer().outputLines()) {
      // rfind at position 0 tests for a line that starts with the prefix. The count goes up only
      // on a match, as && skips ++seen otherwise.
      if (line.rfind(prefix, 0) == 0 && ++seen == nth) return line.substr(prefix.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string uniqueEmail() {
  static std::atomic<int> counter{0};
  return "user" + std::to_string(++counter) + "_" + toHexLower(secureRandomBytes(4).data(), 4) + "@example.test";
}

std::string usernameFor(const std::string& email) { return email.substr(0, email.find('@')); }

// Leaves a verified account with kPassword. The session returned belongs to "Test PC" and is
// separate from one the service opens later for the same address.
SorviaSession createAccount(SorviaApi& api, const std::string& email, const std::string& name) {
  api.registerAccount(email, name, kPassword, usernameFor(email));
  return api.verifyRegistration(emailedCode("register", email), "Test PC", email);
}

// Only SorviaException is caught; another type passes on to the test. If the call succeeds, the
// failure is recorded without stopping the test, and the exception returned lets the caller's next
// checks run.
SorviaException failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const SorviaException& e) {
    return e;
  }
  ADD_FAILURE() << "the call succeeded";
  return SorviaException(SorviaFailureKind::server, "no failure");
}

std::optional<std::string> MemoryCredentialStore::read(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (failReads) throw std::runtime_error("store unavailable");
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

namespace {

// The hook is emptied before it runs, because it may call back into the store, as a sign-in does,
// and would otherwise start itself again. A moved-from std::function has no defined content, hence
// the explicit nullptr.
void runOnce(std::function<void()>& hook) {
  if (!hook) return;
  std::function<void()> run = std::move(hook);
  hook = nullptr;
  run();
}

}  // namespace

// Both hooks run outside the lock, since they may reach the store again, even from another thread
// that is joined inside the hook. beforeWrite sees the old entry and afterWrite the new one. When
// failWrites is set, the entry stays as it was and afterWrite is not run.
void MemoryCredentialStore::write(const std::string& key, const std::string& value) {
  checkCredentialSize(value);
  runOnce(beforeWrite);
  {
    std::lock_guard lock(mutex_);
    if (failWrites) throw DriveAuthException(DriveFailureKind::secureStorageFailed, "Credential Manager refused to save the credential");
    entries_[key] = value;
  }
  runOnce(afterWrite);
}

void MemoryCredentialStore::remove(const std::string& key) {
  runOnce(beforeRemove);
  {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
  }
  runOnce(afterRemove);
}

std::map<std::string, std::string> MemoryCredentialStore::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

// Arms one operation at a time, a second call replacing the first. The flags are reset because
// both stay true after an earlier hold, which would let waitUntilHeld() return too soon.
void CallHolds::holdNext(const std::string& operation) {
  std::lock_guard lock(mutex_);
  armed_ = operation;
  holding_ = false;
  released_ = false;
}

void CallHolds::waitUntilHeld() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return holding_; });
}

// The flag stays set, so a held call that starts waiting only after this still goes on.
void CallHolds::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

int CallHolds::calls(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(operation);
  return it == calls_.end() ? 0 : it->second;
}

// Counts the call on entry, runs it without the lock, and parks it afterwards with its result in
// hand. For HoldingApi the server has therefore already acted while the caller knows nothing yet.
template <typename Call>
auto CallHolds::through(const std::string& operation, Call&& call) {
  bool hold = false;
  {
    std::lock_guard lock(mutex_);
    ++calls_[operation];
    // Disarmed at once, so a further call of the same operation passes while this one is held.
    if (armed_ == operation) {
      armed_.reset();
      hold = true;
    }
  }
  auto wait = [&] {
    if (!hold) return;
    std::unique_lock lock(mutex_);
    holding_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  };
  try {
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      wait();
    } else {
      auto result = call();
      wait();
      return result;
    }
  } catch (...) {
    // A failure is held like a result, then rethrown with its type unchanged; the tests for a
    // stale 401 depend on this.
    wait();
    throw;
  }
}

// Like the methods below, it passes its arguments on unchanged and goes by its own method name,
// the string that holdNext() and calls() take.
SorviaSession HoldingApi::login(const std::string& deviceName, const std::string& login, const std::string& password) {
  return through("login", [&] { return inner_->login(deviceName, login, password); });
}
void HoldingApi::registerAccount(const std::string& email, const std::string& name, const std::string& password,
                                 const std::string& username) {
  through("registerAccount", [&] { inner_->registerAccount(email, name, password, username); });
}
void HoldingApi::resendCode(const std::string& email) {
  through("resendCode", [&] { inner_->resendCode(email); });
}
SorviaSession HoldingApi::verifyRegistration(const std::string& code, const std::string& deviceName, const std::string& email) {
  return through("verifyRegistration", [&] { return inner_->verifyRegistration(code, deviceName, email); });
}
void HoldingApi::logout(const std::string& token) {
  through("logout", [&] { inner_->logout(token); });
}
SorviaUser HoldingApi::me(const std::string& token) {
  return through("me", [&] { return inner_->me(token); });
}
SorviaUser HoldingApi::updateName(const std::string& token, const std::string& name) {
  return through("updateName", [&] { return inner_->updateName(token, name); });
}
void HoldingApi::registerDevice(const std::string& token, const std::string& appVersion, const std::string& installationId,
                                const std::string& deviceName, const std::string& platform) {
  through("registerDevice", [&] { inner_->registerDevice(token, appVersion, installationId, deviceName, platform); });
}
std::vector<SorviaDevice> HoldingApi::devices(const std::string& token) {
  return through("devices", [&] { return inner_->devices(token); });
}
void HoldingApi::removeDevice(const std::string& token, std::int64_t deviceId) {
  through("removeDevice", [&] { inner_->removeDevice(token, deviceId); });
}
void HoldingApi::changePassword(const std::string& token, const std::string& currentPassword, const std::string& newPassword) {
  through("changePassword", [&] { inner_->changePassword(token, currentPassword, newPassword); });
}
void HoldingApi::forgotPassword(const std::string& email) {
  through("forgotPassword", [&] { inner_->forgotPassword(email); });
}
void HoldingApi::resetPassword(const std::string& code, const std::string& email, const std::string& newPassword) {
  through("resetPassword", [&] { inner_->resetPassword(code, email, newPassword); });
}
void HoldingApi::deleteAccount(const std::string& token, const std::string& password) {
  through("deleteAccount", [&] { inner_->deleteAccount(token, password); });
}
SorviaAppVersion HoldingApi::appVersion(const std::string& platform) {
  return through("appVersion", [&] { return inner_->appVersion(platform); });
}
void HoldingApi::putProjectShare(const std::string& token, const std::string& accessCode, const std::string& customerName,
                                 const std::string& eventName, const std::string& projectName, const std::string& projectId) {
  through("putProjectShare", [&] { inner_->putProjectShare(token, accessCode, customerName, eventName, projectName, projectId); });
}
void HoldingApi::deleteProjectShare(const std::string& token, const std::string& projectId) {
  through("deleteProjectShare", [&] { inner_->deleteProjectShare(token, projectId); });
}
void HoldingApi::openMailbox(const std::string& token, const std::string& projectId, const std::string& secretHash) {
  through("openMailbox", [&] { inner_->openMailbox(token, projectId, secretHash); });
}
std::vector<InboxItem> HoldingApi::readInbox(const std::string& token, const std::string& projectId) {
  return through("readInbox", [&] { return inner_->readInbox(token, projectId); });
}
void HoldingApi::acknowledgeInbox(const std::string& token, const std::string& projectId, std::int64_t entryId) {
  through("acknowledgeInbox", [&] { inner_->acknowledgeInbox(token, projectId, entryId); });
}
// The payload comes before the project id here. Both are strings, so swapping them would still
// compile.
void HoldingApi::putReview(const std::string& token, const std::string& payload, const std::string& projectId, std::int64_t round) {
  through("putReview", [&] { inner_->putReview(token, payload, projectId, round); });
}
void HoldingApi::deleteReview(const std::string& token, const std::string& projectId, std::int64_t round) {
  through("deleteReview", [&] { inner_->deleteReview(token, projectId, round); });
}

void ScriptedApi::failWith(const std::string& operation, SorviaException failure) {
  std::lock_guard lock(mutex_);
  standing_.insert_or_assign(operation, std::move(failure));
}

void ScriptedApi::clearFailure(const std::string& operation) {
  std::lock_guard lock(mutex_);
  standing_.erase(operation);
}

// Held as an exception_ptr so that once_ can also carry types other than SorviaException. One
// failure per operation can be pending; a second replaces the first.
void ScriptedApi::failNext(const std::string& operation, const SorviaException& failure) {
  std::lock_guard lock(mutex_);
  once_.insert_or_assign(operation, std::make_exception_ptr(failure));
}

void ScriptedApi::failNextUnexpectedly(const std::string& operation) {
  std::lock_guard lock(mutex_);
  once_.insert_or_assign(operation, std::make_exception_ptr(std::runtime_error("the disk is full")));
}

// An empty list means either that the operation was not called or that it records no arguments;
// only login, register, resendCode and verifyRegistration record theirs.
std::vector<std::string> ScriptedApi::lastArguments(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  const auto found = arguments_.find(operation);
  return found == arguments_.end() ? std::vector<std::string>{} : found->second;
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

// Arguments are recorded first, so a call that then fails can still be examined. A one-time
// failure comes before a standing one, which stays for the calls after it. The lock ends with the
// inner call, before a hold, so the setters can be used while the call is parked.
template <typename Answer>
auto ScriptedApi::answer(const std::string& operation, std::vector<std::string> arguments, Answer&& reply) {
  return through(operation, [&] {
    std::lock_guard lock(mutex_);
    arguments_.insert_or_assign(operation, std::move(arguments));
    if (const auto once = once_.find(operation); once != once_.end()) {
      // Copied before the erase, which destroys the map's own entry; the erase must precede the
      // rethrow, or the failure would repeat.
      const std::exception_ptr failure = once->second;
      once_.erase(once);
      std::rethrow_exception(failure);
    }
    if (const auto standing = standing_.find(operation); standing != standing_.end()) throw standing->second;
    return reply();
  });
}

namespace {

void nothing() {}

}  // namespace

// The token is the same for each sign-in, so a test cannot tell two sessions apart by it.
SorviaSession ScriptedApi::login(const std::string& deviceName, const std::string& login, const std::string& password) {
  return answer("login", {deviceName, login, password}, [this] { return SorviaSession{"token-1", user_}; });
}
void ScriptedApi::registerAccount(const std::string& email, const std::string& name, const std::string& password,
                                  const std::string& username) {
  // Scripted as "register", whereas HoldingApi calls the same method "registerAccount".
  answer("register", {email, name, password, username}, nothing);
}
void ScriptedApi::resendCode(const std::string& email) { answer("resendCode", {email}, nothing); }
SorviaSession ScriptedApi::verifyRegistration(const std::string& code, const std::string& deviceName, const std::string& email) {
  return answer("verifyRegistration", {code, deviceName, email}, [this] { return SorviaSession{"token-1", user_}; });
}
void ScriptedApi::logout(const std::string&) { answer("logout", {}, nothing); }
SorviaUser ScriptedApi::me(const std::string&) {
  return answer("me", {}, [this] { return user_; });
}
SorviaUser ScriptedApi::updateName(const std::string&, const std::string& name) {
  return answer("updateName", {}, [&] {
    user_.name = name;
    return user_;
  });
}
void ScriptedApi::registerDevice(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&) {
  answer("registerDevice", {}, nothing);
}
std::vector<SorviaDevice> ScriptedApi::devices(const std::string&) {
  return answer("devices", {}, [this] { return devices_; });
}
void ScriptedApi::removeDevice(const std::string&, std::int64_t deviceId) {
  answer("removeDevice", {}, [&] {
    // The id is noted even if no device has it, so removedDevices() lists requests in order,
    // repeats included.
    removed_.push_back(deviceId);
    std::erase_if(devices_, [deviceId](const SorviaDevice& device) { return device.id == deviceId; });
  });
}
void ScriptedApi::changePassword(const std::string&, const std::string&, const std::string&) {
  answer("changePassword", {}, nothing);
}
void ScriptedApi::forgotPassword(const std::string&) { answer("forgotPassword", {}, nothing); }
void ScriptedApi::resetPassword(const std::string&, const std::string&, const std::string&) {
  answer("resetPassword", {}, nothing);
}
void ScriptedApi::deleteAccount(const std::string&, const std::string&) { answer("deleteAccount", {}, nothing); }
SorviaAppVersion ScriptedApi::appVersion(const std::string&) {
  return answer("appVersion", {}, [this] { return version_; });
}
void ScriptedApi::putProjectShare(const std::string&, const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&) {
  answer("putProjectShare", {}, nothing);
}
void ScriptedApi::deleteProjectShare(const std::string&, const std::string&) { answer("deleteProjectShare", {}, nothing); }
void ScriptedApi::openMailbox(const std::string&, const std::string&, const std::string&) {
  answer("openMailbox", {}, nothing);
}
std::vector<InboxItem> ScriptedApi::readInbox(const std::string&, const std::string&) {
  return answer("readInbox", {}, [] { return std::vector<InboxItem>{}; });
}
void ScriptedApi::acknowledgeInbox(const std::string&, const std::string&, std::int64_t) {
  answer("acknowledgeInbox", {}, nothing);
}
void ScriptedApi::putReview(const std::string&, const std::string&, const std::string&, std::int64_t) {
  answer("putReview", {}, nothing);
}
void ScriptedApi::deleteReview(const std::string&, const std::string&, std::int64_t) { answer("deleteReview", {}, nothing); }

// Leaves what restore() needs to come up signed in, a token and a matching record; call it before
// restore().
void storeEarlierSession(SecureCredentialStore& credentials, const std::filesystem::path& dataFolder,
                         const std::string& token) {
  credentials.write(kTokenKey, token);
  createDirectories(dataFolder);
  Json record = Json::object();
  record["user"] = userToJson(SorviaUser{7, "ada", "Ada Tester", "ada@example.com"});
  writeFileDirect(dataFolder / kAccountRecordFile, toCompactJson(record));
}

}  // namespace sorvia::test
