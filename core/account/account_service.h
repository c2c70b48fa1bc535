#pragma once
// The one account session of the application: state, user and bearer token; the token in the
// credential store, the user in "sorvia_account.json"; a re-check every six hours.
//
// Thread-safe. Operations block their caller and may run on any thread; the lock is never
// held across a request, file or credential access, or a listener call. Results that arrive
// after the session changed are recognised by comparing the token they were made with.
// The credential store and the record follow the session: one thread at a time writes them,
// each time what the session is by then, until they are up to date. A change made meanwhile
// on another thread is left to the thread that is writing rather than waited for, so an
// older write never undoes a newer session.
// Make it with std::make_shared: the timer and deferred work hold it weakly.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/server_config.h"
#include "core/account/listeners.h"
#include "core/account/secure_credential_store.h"
#include "core/account/sorvia_api.h"
#include "core/util/mutex.h"
#include "core/util/scheduler.h"

namespace sorvia {

enum class AccountState { loading, signedOut, signedIn };

// "AccountState.signedIn", ...
std::string toString(AccountState state);

inline constexpr const char* kAccountRecordFile = "sorvia_account.json";
inline constexpr const char* kTokenKey = "sorvia_token";

class AccountService : public std::enable_shared_from_this<AccountService> {
 public:
  static constexpr std::chrono::seconds kRecheckInterval{21600};

  // deviceName: the computer's host name when not given ("This computer" when unreadable).
  AccountService(std::shared_ptr<SorviaApi> client, std::shared_ptr<SecureCredentialStore> credentials,
                 std::filesystem::path recordFolder, std::shared_ptr<Scheduler> scheduler,
                 std::optional<std::string> deviceName = std::nullopt);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  // Over the server at apiBaseUrl (the build's by default), the platform's credential store and
  // the given data folder.
  static std::shared_ptr<AccountService> forPlatform(const std::filesystem::path& dataFolder,
                                                     std::string apiBaseUrl = std::string(config::kApiBaseUrl));

  // Restores the session from the credential store and the record, without network. Never
  // fails.
  void restore();

  AccountState state() const;
  std::optional<SorviaUser> user() const;
  std::optional<std::string> token() const;
  // Why the last session ended, for the sign-in screen.
  std::optional<std::string> notice() const;
  const std::string& deviceName() const { return deviceName_; }

  // Called after every state change and whenever the user is replaced.
  ListenerList::Id addListener(ListenerList::Listener listener) { return listeners_.add(std::move(listener)); }
  void removeListener(ListenerList::Id id) { listeners_.remove(id); }

  void signIn(const std::string& login, const std::string& password);
  void startRegistration(const std::string& email, const std::string& name, const std::string& password,
                         const std::string& username);
  void resendCode(const std::string& email);
  void finishRegistration(const std::string& code, const std::string& email);
  // Ends the local session at once; the server is told afterwards. Never fails.
  void signOut();
  // Reloads the user, then joins the re-check. Request failures are swallowed.
  void refreshAccount();
  std::vector<SorviaDevice> devices();
  void removeDevice(std::int64_t deviceId);
  void updateName(const std::string& name);
  void changePassword(const std::string& currentPassword, const std::string& newPassword);
  void forgotPassword(const std::string& email);
  void resetPassword(const std::string& code, const std::string& email, const std::string& newPassword);
  void deleteAccount(const std::string& password);
  SorviaAppVersion appVersionInfo();
  void putProjectShare(const std::string& accessCode, const std::string& customerName, const std::string& eventName,
                       const std::string& projectName, const std::string& projectId);
  void deleteProjectShare(const std::string& projectId);
  void openMailbox(const std::string& projectId, const std::string& secretHash);
  std::vector<InboxItem> readInbox(const std::string& projectId);
  void acknowledgeInbox(const std::string& projectId, std::int64_t entryId);
  void putReview(const std::string& projectId, std::int64_t round, const std::string& payload);
  void deleteReview(const std::string& projectId, std::int64_t round);

  // Confirms the session with the server. Single-flight per session: while a re-check for the
  // current token runs, its future is returned at once; otherwise the re-check runs on the
  // calling thread and a ready future is returned.
  std::shared_future<void> recheckSession();

 private:
  struct InFlight {
    std::optional<std::string> token;
    std::uint64_t id;
    std::shared_future<void> done;
  };

  // Runs a request that needs the token; ends the session on a 401 for the same token.
  template <typename Request>
  auto authed(Request&& request) EXCLUDES(mutex_);

  // Replaces state and notice and notifies; with a condition, only when it holds (checked
  // under the lock that makes the change). False when it did not hold.
  bool set(AccountState state, std::optional<std::string> notice = std::nullopt,
           const std::function<bool()>& when = nullptr) EXCLUDES(mutex_);
  // Clears the session when the condition holds, checked under the same lock as the clearing,
  // so a session begun meanwhile is never ended by a stale result. False when it did not hold.
  bool forget(const std::function<bool()>& when = nullptr) EXCLUDES(mutex_);
  // forget, then signedOut with the notice, unless a sign-in completed meanwhile.
  bool endSession(std::optional<std::string> notice, const std::function<bool()>& when = nullptr) EXCLUDES(mutex_);
  // Brings the credential store and the record up to the session, unless another thread is
  // doing so: that one then writes this change too.
  void store() EXCLUDES(mutex_);
  void storeToken(const std::optional<std::string>& token) EXCLUDES(mutex_);
  // Writes the record of the user, or removes it for none.
  void saveRecord(const std::optional<SorviaUser>& user) EXCLUDES(mutex_);
  void begin(const SorviaSession& session) EXCLUDES(mutex_);
  void startChecking(const std::string& token) EXCLUDES(mutex_);
  void refresh() EXCLUDES(mutex_);
  void registerDevice(const std::string& token);
  // Replaces the user when the session is still that of the token, then saves and notifies.
  bool replaceUser(const SorviaUser& user, const std::string& token) EXCLUDES(mutex_);

  const std::shared_ptr<SorviaApi> client_;
  const std::shared_ptr<SecureCredentialStore> credentials_;
  const std::filesystem::path recordFolder_;
  const std::shared_ptr<Scheduler> scheduler_;
  const std::string deviceName_;

  mutable Mutex mutex_;
  AccountState state_ GUARDED_BY(mutex_) = AccountState::loading;
  std::optional<SorviaUser> user_ GUARDED_BY(mutex_);
  std::optional<std::string> token_ GUARDED_BY(mutex_);
  std::optional<std::string> notice_ GUARDED_BY(mutex_);
  std::unique_ptr<PeriodicTimer> timer_ GUARDED_BY(mutex_);
  std::optional<InFlight> inFlight_ GUARDED_BY(mutex_);
  std::uint64_t recheckCount_ GUARDED_BY(mutex_) = 0;
  // The credential store lags behind token_, the record behind user_.
  bool tokenStale_ GUARDED_BY(mutex_) = false;
  bool recordStale_ GUARDED_BY(mutex_) = false;
  // A thread is writing them; it goes on until neither lags behind.
  bool storing_ GUARDED_BY(mutex_) = false;

  ListenerList listeners_;
};

}  // namespace sorvia
