#pragma once
// The scripted server of the account screens' tests, remembering what the sign-in page sent and
// able to fail once, or in a way the server client never does; and an account service over it.

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/account/account_service.h"
#include "tests/ui/account/scripted_api.h"

namespace sorvia::test {

class SignInApi : public ScriptedApi {
 public:
  // The next call of the operation ("login", "register", "resendCode", "verifyRegistration",
  // "me", "appVersion") fails so; the calls after it answer again.
  void failNext(const std::string& operation, const SorviaException& failure);
  // ... with a failure that is not the server client's.
  void failNextUnexpectedly(const std::string& operation);
  // The arguments of the sign-in operation's latest call, in the order of its parameters.
  std::vector<std::string> lastArguments(const std::string& operation) const;

  SorviaSession login(const std::string& deviceName, const std::string& login, const std::string& password) override;
  void registerAccount(const std::string& email, const std::string& name, const std::string& password,
                       const std::string& username) override;
  void resendCode(const std::string& email) override;
  SorviaSession verifyRegistration(const std::string& code, const std::string& deviceName, const std::string& email) override;
  SorviaUser me(const std::string& token) override;
  SorviaAppVersion appVersion(const std::string& platform) override;

 private:
  // Records the call, then throws what failNext queued for it.
  void enter(const std::string& operation, std::vector<std::string> arguments = {});

  mutable std::mutex mutex_;
  std::map<std::string, std::exception_ptr> failures_;
  std::map<std::string, std::vector<std::string>> arguments_;
};

// An account service over that server, with in-memory credentials; its periodic checks run only
// when the scheduler is told.
struct SignInAccount {
  explicit SignInAccount(const std::filesystem::path& folder);

  std::shared_ptr<SignInApi> api = std::make_shared<SignInApi>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<AccountService> account;
};

}  // namespace sorvia::test
