#pragma once
// An account server in memory for the sign-in and gate tests: every request answers at once
// from what the test set, and HoldingApi (tests/account) holds one back on command.

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/account/account_service.h"
#include "core/account/sorvia_api.h"
#include "tests/account/account_test_support.h"

namespace sorvia::test {

class ScriptedSorviaApi : public SorviaApi {
 public:
  // The next call of the operation (HoldingApi's names: "login", "me", ...) fails so.
  void failNext(const std::string& operation, const SorviaException& failure);
  // ... or with a failure that is not the server client's.
  void failNextUnexpectedly(const std::string& operation);
  // The arguments of the operation's latest call, in the order of the method's parameters.
  std::vector<std::string> lastArguments(const std::string& operation) const;
  void setSession(SorviaSession session);
  void setPolicy(SorviaAppVersion policy);

  SorviaSession login(const std::string& deviceName, const std::string& login, const std::string& password) override;
  void registerAccount(const std::string& email, const std::string& name, const std::string& password,
                       const std::string& username) override;
  void resendCode(const std::string& email) override;
  SorviaSession verifyRegistration(const std::string& code, const std::string& deviceName, const std::string& email) override;
  void logout(const std::string& token) override;
  SorviaUser me(const std::string& token) override;
  SorviaUser updateName(const std::string& token, const std::string& name) override;
  void registerDevice(const std::string& token, const std::string& appVersion, const std::string& installationId,
                      const std::string& deviceName, const std::string& platform) override;
  std::vector<SorviaDevice> devices(const std::string& token) override;
  void removeDevice(const std::string& token, std::int64_t deviceId) override;
  void changePassword(const std::string& token, const std::string& currentPassword, const std::string& newPassword) override;
  void forgotPassword(const std::string& email) override;
  void resetPassword(const std::string& code, const std::string& email, const std::string& newPassword) override;
  void deleteAccount(const std::string& token, const std::string& password) override;
  SorviaAppVersion appVersion(const std::string& platform) override;
  void putProjectShare(const std::string& token, const std::string& accessCode, const std::string& customerName,
                       const std::string& eventName, const std::string& projectName, const std::string& projectId) override;
  void deleteProjectShare(const std::string& token, const std::string& projectId) override;
  void openMailbox(const std::string& token, const std::string& projectId, const std::string& secretHash) override;
  std::vector<InboxItem> readInbox(const std::string& token, const std::string& projectId) override;
  void acknowledgeInbox(const std::string& token, const std::string& projectId, std::int64_t entryId) override;
  void putReview(const std::string& token, const std::string& payload, const std::string& projectId, std::int64_t round) override;
  void deleteReview(const std::string& token, const std::string& projectId, std::int64_t round) override;

 private:
  // Records the call, then throws what failNext queued for it.
  void enter(const std::string& operation, std::vector<std::string> arguments);

  mutable std::mutex mutex_;
  std::map<std::string, std::exception_ptr> failures_;
  std::map<std::string, std::vector<std::string>> arguments_;
  SorviaSession session_{"token-1", {7, "ada", "Ada Tester", "ada@example.com"}};
  SorviaAppVersion policy_;
};

// An account service over a scripted server, held back on command, with an in-memory
// credential store; its checks run only when the scheduler is told.
struct ScriptedAccount {
  explicit ScriptedAccount(const std::filesystem::path& folder);

  std::shared_ptr<ScriptedSorviaApi> server = std::make_shared<ScriptedSorviaApi>();
  std::shared_ptr<HoldingApi> api = std::make_shared<HoldingApi>(server);
  std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<AccountService> account;
};

}  // namespace sorvia::test
