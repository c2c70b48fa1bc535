/*
 * Adds one-time failures and a record of arguments to ScriptedApi, and builds the account the
 * sign-in tests run on. Each overridden call runs the base version first and then enter(), which
 * notes the arguments and throws the failure set for that operation, if there is one. The mutex
 * guards both maps, because a test sets and reads them while calls run on another thread.
 */
#include "tests/ui/account/auth_test_support.h"

#include <stdexcept>

#include "tests/account/account_test_support.h"

namespace sorvia::test {

// Holds one failure per operation: setting another before the call is made replaces the first.
void SignInApi::failNext(const std::string& operation, const SorviaException& failure) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(operation, std::make_exception_ptr(failure));
}

void SignInApi::failNextUnexpectedly(const std::string& operation) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(operation, std::make_exception_ptr(std::runtime_error("the disk is full")));
}

// Returns a copy, so the caller can read it without the lock. The result is empty both for an
// operation never called and for one recorded without arguments, such as "me".
std::vector<std::string> SignInApi::lastArguments(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  const auto found = arguments_.find(operation);
  return found == arguments_.end() ? std::vector<std::string>{} : found->second;
}

// The arguments are stored even when the call then fails. The failure is erased as it is taken, so
// the following call succeeds, and it is thrown only after the lock is released.
void SignInApi::enter(const std::string& operation, std::vector<std::string> arguments) {
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    arguments_.insert_or_assign(operation, std::move(arguments));
    if (const auto found = failures_.find(operation); found != failures_.end()) {
      failure = found->second;
      failures_.erase(found);
    }
  }
  if (failure) std::rethrow_exception(failure);
}

SorviaSession SignInApi::login(const std::string& deviceName, const std::string& login, const std::string& password) {
  // The scripted server counts and holds the call first, as it does every other.
  SorviaSession session = ScriptedApi::login(deviceName, login, password);
  enter("login", {deviceName, login, password});
  return session;
}

void SignInApi::registerAccount(const std::string& email, const std::string& name, const std::string& password,
                                const std::string& username) {
  ScriptedApi::registerAccount(email, name, password, username);
  enter("register", {email, name, password, username});
}

void SignInApi::resendCode(const std::string& email) {
  ScriptedApi::resendCode(email);
  enter("resendCode", {email});
}

SorviaSession SignInApi::verifyRegistration(const std::string& code, const std::string& deviceName,
                                            const std::string& email) {
  SorviaSession session = ScriptedApi::verifyRegistration(code, deviceName, email);
  enter("verifyRegistration", {code, deviceName, email});
  return session;
}

SorviaUser SignInApi::me(const std::string& token) {
  SorviaUser user = ScriptedApi::me(token);
  enter("me");
  return user;
}

SorviaAppVersion SignInApi::appVersion(const std::string& platform) {
  SorviaAppVersion version = ScriptedApi::appVersion(platform);
  enter("appVersion");
  return version;
}

// api and scheduler are passed on here, so they must be set up before account is.
SignInAccount::SignInAccount(const std::filesystem::path& folder)
    : account(std::make_shared<AccountService>(api, std::make_shared<MemoryCredentialStore>(), folder, scheduler,
                                               std::string("Test computer"))) {}

}  // namespace sorvia::test
