#pragma once
// A server client for the account screens' tests: it answers from fields the test sets, fails
// an operation when told to, and can hold one call until the test lets it go, so a screen can be
// closed while its request is pending.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/account/account_service.h"
#include "core/account/sorvia_api.h"
#include "core/util/scheduler.h"

namespace sorvia::test {

class ScriptedApi : public SorviaApi {
 public:
  // Every later call of the operation throws failure, until cleared.
  void failWith(const std::string& operation, SorviaException failure);
  void clearFailure(const std::string& operation);
  // The next call of the operation waits, after being counted, until release().
  void holdNext(const std::string& operation);
  void waitUntilHeld();
  void release();
  int calls(const std::string& operation) const;

  // What the server knows; read and changed under the client's lock.
  void setUser(SorviaUser user);
  void setDevices(std::vector<SorviaDevice> devices);
  void setVersion(SorviaAppVersion version);
  std::vector<std::int64_t> removedDevices() const;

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
  // Counts the call, holds it when armed, then throws the operation's failure if one is set.
  void enter(const std::string& operation);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> calls_;
  std::map<std::string, SorviaException> failures_;
  std::optional<std::string> armed_;
  bool holding_ = false;
  bool released_ = false;
  SorviaUser user_{7, "ana", "Ana Lima", "ana@example.com"};
  std::vector<SorviaDevice> devices_;
  std::vector<std::int64_t> removed_;
  SorviaAppVersion version_;
};

// An account service over a scripted client, in-memory credentials and a manual scheduler.
struct ScriptedAccount {
  explicit ScriptedAccount(const std::string& recordFolder);
  // Signs in (on the calling thread) as the client's user.
  void signIn();

  std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
  std::shared_ptr<ManualScheduler> scheduler;
  std::shared_ptr<AccountService> service;
};

}  // namespace sorvia::test
