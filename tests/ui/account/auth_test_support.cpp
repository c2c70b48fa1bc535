#include "tests/ui/account/auth_test_support.h"

#include <stdexcept>

namespace sorvia::test {

void ScriptedSorviaApi::failNext(const std::string& operation, const SorviaException& failure) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(operation, std::make_exception_ptr(failure));
}

void ScriptedSorviaApi::failNextUnexpectedly(const std::string& operation) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(operation, std::make_exception_ptr(std::runtime_error("the disk is full")));
}

std::vector<std::string> ScriptedSorviaApi::lastArguments(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  const auto found = arguments_.find(operation);
  return found == arguments_.end() ? std::vector<std::string>{} : found->second;
}

void ScriptedSorviaApi::setSession(SorviaSession session) {
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
}

void ScriptedSorviaApi::setPolicy(SorviaAppVersion policy) {
  std::lock_guard lock(mutex_);
  policy_ = std::move(policy);
}

void ScriptedSorviaApi::enter(const std::string& operation, std::vector<std::string> arguments) {
  std::lock_guard lock(mutex_);
  arguments_.insert_or_assign(operation, std::move(arguments));
  const auto failure = failures_.find(operation);
  if (failure == failures_.end()) return;
  const std::exception_ptr thrown = failure->second;
  failures_.erase(failure);
  std::rethrow_exception(thrown);
}

SorviaSession ScriptedSorviaApi::login(const std::string& deviceName, const std::string& login, const std::string& password) {
  enter("login", {deviceName, login, password});
  std::lock_guard lock(mutex_);
  return session_;
}

void ScriptedSorviaApi::registerAccount(const std::string& email, const std::string& name, const std::string& password,
                                        const std::string& username) {
  enter("registerAccount", {email, name, password, username});
}

void ScriptedSorviaApi::resendCode(const std::string& email) { enter("resendCode", {email}); }

SorviaSession ScriptedSorviaApi::verifyRegistration(const std::string& code, const std::string& deviceName,
                                                    const std::string& email) {
  enter("verifyRegistration", {code, deviceName, email});
  std::lock_guard lock(mutex_);
  return session_;
}

void ScriptedSorviaApi::logout(const std::string& token) { enter("logout", {token}); }

SorviaUser ScriptedSorviaApi::me(const std::string& token) {
  enter("me", {token});
  std::lock_guard lock(mutex_);
  return session_.user;
}

SorviaUser ScriptedSorviaApi::updateName(const std::string& token, const std::string& name) {
  enter("updateName", {token, name});
  std::lock_guard lock(mutex_);
  SorviaUser user = session_.user;
  user.name = name;
  return user;
}

void ScriptedSorviaApi::registerDevice(const std::string& token, const std::string& appVersion,
                                       const std::string& installationId, const std::string& deviceName,
                                       const std::string& platform) {
  enter("registerDevice", {token, appVersion, installationId, deviceName, platform});
}

std::vector<SorviaDevice> ScriptedSorviaApi::devices(const std::string& token) {
  enter("devices", {token});
  return {};
}

void ScriptedSorviaApi::removeDevice(const std::string& token, std::int64_t deviceId) {
  enter("removeDevice", {token, std::to_string(deviceId)});
}

void ScriptedSorviaApi::changePassword(const std::string& token, const std::string& currentPassword,
                                       const std::string& newPassword) {
  enter("changePassword", {token, currentPassword, newPassword});
}

void ScriptedSorviaApi::forgotPassword(const std::string& email) { enter("forgotPassword", {email}); }

void ScriptedSorviaApi::resetPassword(const std::string& code, const std::string& email, const std::string& newPassword) {
  enter("resetPassword", {code, email, newPassword});
}

void ScriptedSorviaApi::deleteAccount(const std::string& token, const std::string& password) {
  enter("deleteAccount", {token, password});
}

SorviaAppVersion ScriptedSorviaApi::appVersion(const std::string& platform) {
  enter("appVersion", {platform});
  std::lock_guard lock(mutex_);
  return policy_;
}

void ScriptedSorviaApi::putProjectShare(const std::string& token, const std::string& accessCode,
                                        const std::string& customerName, const std::string& eventName,
                                        const std::string& projectName, const std::string& projectId) {
  enter("putProjectShare", {token, accessCode, customerName, eventName, projectName, projectId});
}

void ScriptedSorviaApi::deleteProjectShare(const std::string& token, const std::string& projectId) {
  enter("deleteProjectShare", {token, projectId});
}

void ScriptedSorviaApi::openMailbox(const std::string& token, const std::string& projectId,
                                    const std::string& secretHash) {
  enter("openMailbox", {token, projectId, secretHash});
}

std::vector<InboxItem> ScriptedSorviaApi::readInbox(const std::string& token, const std::string& projectId) {
  enter("readInbox", {token, projectId});
  return {};
}

void ScriptedSorviaApi::acknowledgeInbox(const std::string& token, const std::string& projectId, std::int64_t entryId) {
  enter("acknowledgeInbox", {token, projectId, std::to_string(entryId)});
}

void ScriptedSorviaApi::putReview(const std::string& token, const std::string& payload, const std::string& projectId,
                                  std::int64_t round) {
  enter("putReview", {token, payload, projectId, std::to_string(round)});
}

void ScriptedSorviaApi::deleteReview(const std::string& token, const std::string& projectId, std::int64_t round) {
  enter("deleteReview", {token, projectId, std::to_string(round)});
}

ScriptedAccount::ScriptedAccount(const std::filesystem::path& folder)
    : account(std::make_shared<AccountService>(api, credentials, folder, scheduler, std::string("Test computer"))) {}

}  // namespace sorvia::test
