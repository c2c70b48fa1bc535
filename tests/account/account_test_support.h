#pragma once
// Shared pieces of the account tests: the development server, its account hooks, an
// in-memory credential store, an API wrapper that can hold a reply back and a
// scripted client that answers without a server.

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/account/http_sorvia_api.h"
#include "core/account/secure_credential_store.h"
#include "tests/support/devserver_process.h"

namespace sorvia::test {

// One development server for the whole test process.
DevServerProcess& devServer();

// Calls one of the server's own hooks (a path under /__test/) and returns its JSON reply.
Json serverHook(const std::string& method, const std::string& path, const Json& body = Json::object());

// The nth code (from 1) the server "e-mailed" for that purpose ("register" or "reset") and
// address; waits until the server's output has shown it.
std::string emailedCode(const std::string& purpose, const std::string& email, std::size_t nth = 1);

// A fresh address (and user name) per call, so tests never meet each other's accounts.
std::string uniqueEmail();
std::string usernameFor(const std::string& email);

inline constexpr const char* kPassword = "correct horse 1";

// Registers and verifies an account; returns its first session.
SorviaSession createAccount(SorviaApi& api, const std::string& email, const std::string& name = "Ada Tester");

// The SorviaException a call fails with; a test failure when it succeeds.
SorviaException failureOf(const std::function<void()>& call);

// Writes the token and the user record that an earlier run left after signing in, into the
// credential store and the data folder, so that AccountService::restore takes them up without
// asking the server.
void storeEarlierSession(SecureCredentialStore& credentials, const std::filesystem::path& dataFolder,
                         const std::string& token);

// The credential store double: a map, with switches that make it fail.
class MemoryCredentialStore : public SecureCredentialStore {
 public:
  std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

  bool failWrites = false;
  bool failReads = false;
  // Each runs once, outside the store's lock: the before hooks ahead of the next write or
  // remove changes anything, the after hooks right after it.
  std::function<void()> beforeWrite;
  std::function<void()> beforeRemove;
  std::function<void()> afterWrite;
  std::function<void()> afterRemove;
  std::map<std::string, std::string> entries() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

// Counts every call of an operation and, when armed for one, holds its next call once it has
// its answer or failure, until the test releases it: so a test can look at the caller meanwhile.
class CallHolds {
 public:
  void holdNext(const std::string& operation);
  // Blocks until the armed call has its answer and is being held.
  void waitUntilHeld();
  void release();
  int calls(const std::string& operation) const;

 protected:
  // Counts the call and runs it, then holds it when armed; the answer or failure is kept meanwhile.
  template <typename Call>
  auto through(const std::string& operation, Call&& call);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> armed_;
  bool holding_ = false;
  bool released_ = false;
  std::map<std::string, int> calls_;
};

// Forwards every call to the real client, holding calls as CallHolds does.
class HoldingApi : public SorviaApi, public CallHolds {
 public:
  explicit HoldingApi(std::shared_ptr<SorviaApi> inner) : inner_(std::move(inner)) {}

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
  std::shared_ptr<SorviaApi> inner_;
};

// A server client with no server behind it: it answers from fields the test sets, fails an
// operation when told to, and holds calls as CallHolds does. Operations are named as the client's
// functions are, but for registerAccount: "register".
class ScriptedApi : public SorviaApi, public CallHolds {
 public:
  // Every later call of the operation throws failure, until cleared.
  void failWith(const std::string& operation, SorviaException failure);
  void clearFailure(const std::string& operation);
  // Only the next call of the operation fails so, ahead of a standing failure.
  void failNext(const std::string& operation, const SorviaException& failure);
  // ... with a failure that is not the server client's.
  void failNextUnexpectedly(const std::string& operation);
  // The arguments of the operation's latest call, in the order of its parameters; kept for the
  // sign-in operations ("login", "register", "resendCode", "verifyRegistration").
  std::vector<std::string> lastArguments(const std::string& operation) const;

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
  // Counts and holds the call, keeps its arguments, throws its failure if one is set, and
  // otherwise answers from the fields under the lock.
  template <typename Answer>
  auto answer(const std::string& operation, std::vector<std::string> arguments, Answer&& reply);

  mutable std::mutex mutex_;
  std::map<std::string, SorviaException> standing_;
  std::map<std::string, std::exception_ptr> once_;
  std::map<std::string, std::vector<std::string>> arguments_;
  SorviaUser user_{7, "ana", "Ana Lima", "ana@example.com"};
  std::vector<SorviaDevice> devices_;
  std::vector<std::int64_t> removed_;
  SorviaAppVersion version_;
};

}  // namespace sorvia::test
