/*
 * Keeps the signed-in session of the application: a token, its user and a state, held in memory,
 * copied to a credential store and a record file, and checked against the account server. A
 * session starts in begin() or restore() and ends through endSession(), and both ways notify the
 * listeners. mutex_ guards the shared fields but is released before network calls, disk writes and
 * notifications, so the session can change while a request runs. Code that returns from such a
 * call therefore compares the token it used with the current one before it touches the session.
 */
#include "core/account/account_service.h"

#include <utility>

#include "core/account/app_version.h"
#include "core/account/http_sorvia_api.h"
#include "core/account/installation_id.h"
#include "core/util/files.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "platform/platform.h"

namespace sorvia {

namespace {

constexpr const char* kSignedOutNotice = "You were signed out. Please sign in again.";
constexpr const char* kNoSessionMessage = "Please sign in to Sorvia first.";

// An empty host name and a failed lookup both end in the generic name, so the server is never sent
// an empty default.
std::string defaultDeviceName() {
  try {
    std::string host = platform::hostName();
    if (!host.empty()) return host;
  } catch (...) {
    // Falls through to the generic name.
  }
  return "This computer";
}

// Gives nullopt for a missing file, broken JSON or a missing "user" object alike, so restore() has
// a single failure case to handle.
std::optional<SorviaUser> readRecord(const std::filesystem::path& file) {
  try {
    const Json record = parseJsonStrict(readFileBytes(file));
    if (!record.is_object()) return std::nullopt;
    const Json* user = findMember(record, "user");
    if (user == nullptr || !user->is_object()) return std::nullopt;
    return readUser(*user);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::string toString(AccountState state) {
  switch (state) {
    case AccountState::loading: return "AccountState.loading";
    case AccountState::signedOut: return "AccountState.signedOut";
    case AccountState::signedIn: return "AccountState.signedIn";
  }
  // Reached only by a value outside the enumerators, which C++ allows after a cast.
  return "AccountState.loading";
}

// Only an absent device name is replaced by the default; an empty string that is passed in is
// kept.
AccountService::AccountService(std::shared_ptr<SorviaApi> client, std::shared_ptr<SecureCredentialStore> credentials,
                               std::filesystem::path recordFolder, std::shared_ptr<Scheduler> scheduler,
                               std::optional<std::string> deviceName)
    : client_(std::move(client)),
      credentials_(std::move(credentials)),
      recordFolder_(std::move(recordFolder)),
      scheduler_(std::move(scheduler)),
      deviceName_(deviceName ? std::move(*deviceName) : defaultDeviceName()) {}

AccountService::~AccountService() = default;

std::shared_ptr<AccountService> AccountService::forPlatform(const std::filesystem::path& dataFolder,
                                                            std::string apiBaseUrl) {
  // The object must be owned by a shared_ptr: startChecking() and refresh() use weak_from_this(),
  // which is empty otherwise, and their scheduled work would then silently do nothing.
  return std::make_shared<AccountService>(std::make_shared<HttpSorviaApi>(std::move(apiBaseUrl)),
                                          createSecureCredentialStore(), dataFolder,
                                          applicationScheduler());
}

AccountState AccountService::state() const {
  MutexLock lock(mutex_);
  return state_;
}

std::optional<SorviaUser> AccountService::user() const {
  MutexLock lock(mutex_);
  return user_;
}

std::optional<std::string> AccountService::token() const {
  MutexLock lock(mutex_);
  return token_;
}

std::optional<std::string> AccountService::notice() const {
  MutexLock lock(mutex_);
  return notice_;
}

// The condition runs under the same lock as the change, so nothing can slip in between the two. It
// must not take mutex_ itself, which rules out state() and token() inside it. When it returns
// false, nothing changes and nobody is notified.
bool AccountService::set(AccountState state, std::optional<std::string> notice, const std::function<bool()>& when) {
  {
    MutexLock lock(mutex_);
    if (when && !when()) return false;
    state_ = state;
    notice_ = std::move(notice);
  }
  // Notified after the lock is released, because listeners may read state() or user(), which lock
  // mutex_.
  listeners_.notify();
  return true;
}

// Clears the session in memory and on disk but leaves state_ alone; endSession() changes that
// afterwards. Dropping the timer ends the periodic re-checks of this session.
bool AccountService::forget(const std::function<bool()>& when) {
  {
    MutexLock lock(mutex_);
    if (when && !when()) return false;
    timer_.reset();
    token_.reset();
    user_.reset();
    tokenStale_ = true;
    recordStale_ = true;
  }
  store();
  return true;
}

// The lock is released between forgetting and announcing, so a new sign-in may put its token in
// place meanwhile. The second condition then keeps that session from being shown as signed out.
// The result is true in that case too, since the old session did end.
bool AccountService::endSession(std::optional<std::string> notice, const std::function<bool()>& when) {
  if (!forget(when)) return false;
  set(AccountState::signedOut, std::move(notice), [this]() REQUIRES(mutex_) { return !token_; });
  return true;
}

// Only one thread writes at a time. A second caller finds storing_ set and returns at once,
// leaving its stale flags for the running loop, so a return from here does not mean that the
// caller's change is on disk yet.
void AccountService::store() {
  {
    MutexLock lock(mutex_);
    if (storing_) return;
    storing_ = true;
  }
  while (true) {
    bool tokenStale = false;
    bool recordStale = false;
    std::optional<std::string> token;
    std::optional<SorviaUser> user;
    {
      MutexLock lock(mutex_);
      if (!tokenStale_ && !recordStale_) {
        storing_ = false;
        return;
      }
      // The flags are cleared together with taking the values. A sign-out during the write of a
      // sign-in sets them again, so the loop makes another pass and the last state is what stays
      // stored.
      tokenStale = std::exchange(tokenStale_, false);
      recordStale = std::exchange(recordStale_, false);
      token = token_;
      user = user_;
    }
    // The token goes first: if the application closes between the two steps of a sign-out, a
    // record without a token is left, which restore() treats as signed out.
    if (tokenStale) storeToken(token);
    if (recordStale) saveRecord(user);
  }
}

void AccountService::storeToken(const std::optional<std::string>& token) {
  try {
    if (token) {
      credentials_->write(kTokenKey, *token);
    } else {
      credentials_->remove(kTokenKey);
    }
  } catch (...) {
    // A token that cannot be stored lasts until the application closes; a session ends
    // locally whatever the store does.
  }
}

void AccountService::saveRecord(const std::optional<SorviaUser>& user) {
  if (!user) {
    try {
      removeFile(recordFolder_ / kAccountRecordFile);
    } catch (const std::filesystem::filesystem_error&) {
    }
    return;
  }
  try {
    createDirectories(recordFolder_);
    Json record = Json::object();
    record["user"] = userToJson(*user);
    writeFileDirect(recordFolder_ / kAccountRecordFile, toCompactJson(record));
  } catch (...) {
    // The next start-up then finds no record and signs out.
  }
}

// Token and user are set before the state, so authed() refuses requests until the session has been
// stored and announced as signed in.
void AccountService::begin(const SorviaSession& session) {
  {
    MutexLock lock(mutex_);
    token_ = session.token;
    user_ = session.user;
    tokenStale_ = true;
    recordStale_ = true;
  }
  store();
  // A sign-out meanwhile has already ended this session.
  if (!set(AccountState::signedIn, std::nullopt, [&]() REQUIRES(mutex_) { return token_ == session.token; })) return;
  startChecking(session.token);
}

// The tick holds only a weak pointer, so a scheduled check does not keep the service alive.
void AccountService::startChecking(const std::string& token) {
  std::weak_ptr<AccountService> weak = weak_from_this();
  auto tick = [weak] {
    if (auto self = weak.lock()) self->recheckSession();
  };
  auto timer = scheduler_->schedulePeriodic(kRecheckInterval, tick);
  {
    MutexLock lock(mutex_);
    // Ended meanwhile: the new timer goes (and stops) with this scope.
    if (token_ != token) return;
    timer_ = std::move(timer);
  }
  // The first check runs without waiting for the interval, which matters after restore(), where
  // the stored token has not been tried on the server.
  scheduler_->post(tick);
}

// Brings back the last session without asking the server. It needs both the token and the user
// record.
void AccountService::restore() {
  std::optional<std::string> stored;
  try {
    stored = credentials_->read(kTokenKey);
  } catch (...) {
    // A credential store that cannot be read counts as one without a token.
    stored.reset();
  }
  if (!stored || stored->empty()) {
    set(AccountState::signedOut);
    return;
  }
  if (auto user = readRecord(recordFolder_ / kAccountRecordFile)) {
    {
      MutexLock lock(mutex_);
      user_ = std::move(user);
      token_ = stored;
    }
    set(AccountState::signedIn);
    startChecking(*stored);
    return;
  }
  // A token without a usable record cannot show a user, so the session is dropped, and with it the
  // stored token.
  endSession(std::nullopt);
}

// Runs a request with a copy of the token and without the lock. If the server answers
// unauthorized, the session ends, but only while it still holds that same token: a late refusal
// for token A leaves a newer session with token B alone. The exception reaches the caller either
// way.
template <typename Request>
auto AccountService::authed(Request&& request) {
  std::string token;
  {
    MutexLock lock(mutex_);
    if (!token_ || state_ != AccountState::signedIn) {
      throw SorviaException(SorviaFailureKind::unauthorized, kNoSessionMessage);
    }
    token = *token_;
  }
  try {
    return request(token);
  } catch (const SorviaException& e) {
    if (e.kind() == SorviaFailureKind::unauthorized) {
      endSession(kSignedOutNotice, [&]() REQUIRES(mutex_) { return token_ == token; });
    }
    throw;
  }
}

// The token names the session the answer belongs to. An answer that arrives after a sign-out or
// for an earlier account is discarded.
bool AccountService::replaceUser(const SorviaUser& user, const std::string& token) {
  {
    MutexLock lock(mutex_);
    if (!token_ || *token_ != token) return false;
    user_ = user;
    recordStale_ = true;
  }
  store();
  listeners_.notify();
  return true;
}

// The first caller runs the check on its own thread and returns when it is finished; callers that
// come meanwhile for the same token get the same future without a second request.
std::shared_future<void> AccountService::recheckSession() {
  std::promise<void> promise;
  std::shared_future<void> done = promise.get_future().share();
  std::uint64_t mine = 0;
  {
    MutexLock lock(mutex_);
    // A check still running for an earlier session does not count for this one.
    if (inFlight_ && inFlight_->token == token_) return inFlight_->done;
    mine = ++recheckCount_;
    inFlight_ = InFlight{token_, mine, done};
  }
  try {
    refresh();
    promise.set_value();
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  {
    MutexLock lock(mutex_);
    // With check 1 still running for an old token, a new session starts check 2. When check 1
    // ends, the stored id is 2, so the entry stays and later callers can still join check 2.
    if (inFlight_ && inFlight_->id == mine) inFlight_.reset();
  }
  return done;
}

// Only an unauthorized or disabled answer ends the session. Other SorviaException failures leave
// it as it was, until the next check.
void AccountService::refresh() {
  std::string remembered;
  {
    MutexLock lock(mutex_);
    if (!token_ || state_ != AccountState::signedIn) return;
    remembered = *token_;
  }
  SorviaUser user;
  try {
    user = client_->me(remembered);
  } catch (const SorviaException& e) {
    const auto stillHeld = [&]() REQUIRES(mutex_) { return token_ == remembered; };
    if (e.kind() == SorviaFailureKind::unauthorized) {
      endSession(kSignedOutNotice, stillHeld);
    } else if (e.kind() == SorviaFailureKind::disabled) {
      endSession(e.message(), stillHeld);
    }
    return;
  }
  if (!replaceUser(user, remembered)) return;
  std::weak_ptr<AccountService> weak = weak_from_this();
  // Registration is posted as separate work, so those waiting for the check do not wait for it.
  scheduler_->post([weak, remembered] {
    if (auto self = weak.lock()) self->registerDevice(remembered);
  });
}

void AccountService::registerDevice(const std::string& token) {
  try {
    client_->registerDevice(token, std::string(kInstalledVersion), installationId(recordFolder_), deviceName_,
                            std::string(kPlatformName));
  } catch (...) {
    // Tried again after the next successful re-check.
  }
}

void AccountService::signIn(const std::string& login, const std::string& password) {
  // The login is trimmed, but the password is sent exactly as typed, since spaces may belong to
  // it.
  begin(client_->login(deviceName_, trimUnicode(login), password));
}

void AccountService::startRegistration(const std::string& email, const std::string& name, const std::string& password,
                                       const std::string& username) {
  client_->registerAccount(trimUnicode(email), trimUnicode(name), password, trimUnicode(username));
}

void AccountService::resendCode(const std::string& email) { client_->resendCode(trimUnicode(email)); }

void AccountService::finishRegistration(const std::string& code, const std::string& email) {
  begin(client_->verifyRegistration(trimUnicode(code), deviceName_, trimUnicode(email)));
}

// The session ends locally before the server is told, so signing out works without a connection.
void AccountService::signOut() {
  std::optional<std::string> remembered;
  // This condition always agrees; it serves to copy the token under the same lock that clears it,
  // for the logout call below.
  endSession(std::nullopt, [&]() REQUIRES(mutex_) {
    remembered = token_;
    return true;
  });
  if (!remembered) return;
  try {
    client_->logout(*remembered);
  } catch (...) {
    // Signed out locally already.
  }
}

void AccountService::refreshAccount() {
  try {
    std::string used;
    SorviaUser user = authed([&](const std::string& token) {
      used = token;
      return client_->me(token);
    });
    replaceUser(user, used);
  } catch (const SorviaException&) {
    // A 401 has already ended the session.
  }
  // Waits for a check that is already running, or runs one now. get() rethrows what refresh() let
  // through, which excludes SorviaException.
  recheckSession().get();
}

std::vector<SorviaDevice> AccountService::devices() {
  return authed([&](const std::string& token) { return client_->devices(token); });
}

void AccountService::removeDevice(std::int64_t deviceId) {
  authed([&](const std::string& token) { client_->removeDevice(token, deviceId); });
}

void AccountService::updateName(const std::string& name) {
  std::string used;
  // The request notes the token it was given, so that the returned user is applied only to that
  // session.
  SorviaUser user = authed([&](const std::string& token) {
    used = token;
    return client_->updateName(token, trimUnicode(name));
  });
  replaceUser(user, used);
}

void AccountService::changePassword(const std::string& currentPassword, const std::string& newPassword) {
  authed([&](const std::string& token) { client_->changePassword(token, currentPassword, newPassword); });
}

void AccountService::forgotPassword(const std::string& email) { client_->forgotPassword(trimUnicode(email)); }

void AccountService::resetPassword(const std::string& code, const std::string& email, const std::string& newPassword) {
  client_->resetPassword(trimUnicode(code), trimUnicode(email), newPassword);
  // Resetting a password also works while signed out; the condition then fails, and neither state
  // nor notice changes.
  endSession("Your password was reset. Please sign in with the new one.",
             [this]() REQUIRES(mutex_) { return state_ == AccountState::signedIn; });
}

void AccountService::deleteAccount(const std::string& password) {
  std::string used;
  authed([&](const std::string& token) {
    used = token;
    client_->deleteAccount(token, password);
  });
  // A session begun meanwhile is not the one that was deleted.
  endSession("Your account was deleted.", [&]() REQUIRES(mutex_) { return token_ == used; });
}

SorviaAppVersion AccountService::appVersionInfo() { return client_->appVersion(std::string(kPlatformName)); }

void AccountService::putProjectShare(const std::string& accessCode, const std::string& customerName, const std::string& eventName,
                                     const std::string& projectName, const std::string& projectId) {
  authed([&](const std::string& token) {
    client_->putProjectShare(token, accessCode, customerName, eventName, projectName, projectId);
  });
}

void AccountService::deleteProjectShare(const std::string& projectId) {
  authed([&](const std::string& token) { client_->deleteProjectShare(token, projectId); });
}

void AccountService::openMailbox(const std::string& projectId, const std::string& secretHash) {
  authed([&](const std::string& token) { client_->openMailbox(token, projectId, secretHash); });
}

std::vector<InboxItem> AccountService::readInbox(const std::string& projectId) {
  return authed([&](const std::string& token) { return client_->readInbox(token, projectId); });
}

void AccountService::acknowledgeInbox(const std::string& projectId, std::int64_t entryId) {
  authed([&](const std::string& token) { client_->acknowledgeInbox(token, projectId, entryId); });
}

void AccountService::putReview(const std::string& projectId, std::int64_t round, const std::string& payload) {
  authed([&](const std::string& token) { client_->putReview(token, payload, projectId, round); });
}

void AccountService::deleteReview(const std::string& projectId, std::int64_t round) {
  authed([&](const std::string& token) { client_->deleteReview(token, projectId, round); });
}

}  // namespace sorvia
