// The account server's API in memory: registration with e-mailed codes (printed to standard
// output as "email-code <purpose> <email> <code>"), sign-in and bearer tokens, devices,
// password change and reset, account deletion, the profile name, the version policy per
// platform, project shares and relay mailboxes. It also becomes the server's token check,
// so the signing request needs a live session.
//
// Test hooks (JSON, under /__test/account/):
//   POST /__test/account/disable      {"login"}  the account's requests then get 403
//   POST /__test/account/revoke       {"token"}  the token then gets 401
//   POST /__test/account/app-version  {"platform", and any of "latest", "minimum",
//                                      "download_url", "notes" as raw JSON values} replaces
//                                      the reply of GET /app-version for that platform
//   POST /__test/account/inbox        {"project_id", "payload_base64"} adds an inbox entry,
//                                      answers {"id"}
//   GET  /__test/account/state        users, devices, shares and mailboxes as JSON

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/util/base64.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tools/devserver/devserver.h"
#include "tools/devserver/mailboxes.h"
#include "tools/devserver/module.h"

namespace devserver {

namespace {

using sorvia::Json;

// The id is also the key in users_. Sessions, devices, shares and mailboxes refer to the account
// by that id alone, so deleting an account has to clear each of those maps.
struct User {
  std::int64_t id = 0;
  std::string username;
  std::string name;
  std::string email;
  std::string password;
  bool disabled = false;
};

// A registration that waits for its code, stored under its e-mail address. No User exists, and no
// sign-in works, until verifyRegistration turns it into one.
struct PendingRegistration {
  std::string name;
  std::string username;
  std::string password;
  std::string code;
};

// One entry of the device list. It is made at sign-in with just a name and one token;
// registerDevice fills in the rest. The token set links sessions to the entry, while tokens_
// decides whether a token is accepted.
struct Device {
  std::int64_t id = 0;
  std::int64_t userId = 0;
  std::string name;
  std::string platform;
  std::string installationId;
  std::string appVersion;
  std::string lastSeenAt;
  std::set<std::string> tokens;
};

// Stored under the project id alone, so a project id has one mailbox and one owner across all
// accounts. Payloads are kept as decoded bytes.
struct Mailbox {
  std::int64_t userId = 0;
  std::string secretHash;
  std::vector<std::pair<std::int64_t, std::string>> inbox;  // id, payload bytes
  std::map<std::int64_t, std::string> reviews;              // round, payload bytes
};

// What the store's methods return in place of writing to the response, so Accounts needs no HTTP
// types and send() does the writing in one place.
struct Reply {
  int status;
  Json body;
};

Json message(std::string text) { return Json{{"message", std::move(text)}}; }

Reply ok() { return {200, Json{{"ok", true}}}; }

// A 422 whose text appears twice: as the message and as a one-element list under the field's name
// in errors.
Reply invalid(const std::string& field, const std::string& text) {
  Json errors = Json::object();
  errors[field] = Json::array({text});
  return {422, Json{{"message", text}, {"errors", errors}}};
}

Reply notFound() { return {404, message("Not found.")}; }

// A missing member, a value of another type and a body that is not an object all give nullopt. An
// empty string is a value and is returned.
std::optional<std::string> text(const Json& body, const char* key) {
  const Json* value = body.is_object() ? sorvia::findMember(body, key) : nullptr;
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// True for nullopt, an empty string and white space only. When it returns false the optional holds
// a value, which the callers rely on when they dereference it. The value itself is not trimmed.
bool blank(const std::optional<std::string>& value) {
  return !value || value->find_first_not_of(" \t\r\n") == std::string::npos;
}

constexpr const char* kDemoEmail = "demo@sorvia.test";
constexpr const char* kDemoPassword = "sorvia-demo";

// The draw below 900000 is moved up by 100000, so codes run from 100000 to 999999 and have six
// digits with no leading zero.
std::string newCode() { return std::to_string(100000 + sorvia::secureRandomBelow(900000)); }

// std::endl flushes, so a program that reads this output through a pipe gets the code at once and
// does not wait for a full buffer.
void printCode(const std::string& purpose, const std::string& email, const std::string& code) {
  std::cout << "email-code " << purpose << " " << email << " " << code << std::endl;
}

// Holds all accounts and what belongs to them. Public methods take mutex_ themselves and the
// private helpers expect it to be held. The mutex is not recursive, so a public method must not
// call another one while it holds the lock. Methods that receive a userId expect the one
// authenticate returned for the same request.
class Accounts {
 public:
  // Whether a token belongs to a live session of an enabled account.
  bool isLive(const std::string& token) {
    std::lock_guard lock(mutex_);
    const User* user = userOfToken(token);
    // Disabling an account leaves its tokens in place, so the flag has to be looked at on each
    // check.
    return user != nullptr && !user->disabled;
  }

  // The account of --demo-account, made once however many servers install the module.
  void addDemoAccount() {
    std::lock_guard lock(mutex_);
    if (userByLogin(kDemoEmail) != nullptr) return;
    User user{nextUserId_++, "demo", "Demo Photographer", kDemoEmail, kDemoPassword, false};
    users_[user.id] = user;
    std::cout << "demo-account " << kDemoEmail << " " << kDemoPassword << std::endl;
  }

  Reply registerAccount(const Json& body) {
    auto name = text(body, "name");
    auto username = text(body, "username");
    auto email = text(body, "email");
    auto password = text(body, "password");
    if (blank(name)) return invalid("name", "The name field is required.");
    if (blank(username)) return invalid("username", "The username field is required.");
    if (blank(email) || email->find('@') == std::string::npos) return invalid("email", "The email must be a valid email address.");
    if (!password || password->size() < 8) return invalid("password", "The password must be at least 8 characters.");
    std::lock_guard lock(mutex_);
    // userByLogin matches e-mail addresses and usernames alike, so a username equal to another
    // account's address is refused as well, and the other way round.
    if (userByLogin(*email) != nullptr) return invalid("email", "The email has already been taken.");
    if (userByLogin(*username) != nullptr) return invalid("username", "The username has already been taken.");
    PendingRegistration pending{*name, *username, *password, newCode()};
    // Registering again with the same address replaces the waiting entry, so only the code printed
    // last is accepted.
    pending_[*email] = pending;
    printCode("register", *email, pending.code);
    return {201, message("We sent a code to your email address.")};
  }

  // Answers the same whether or not a registration waits for the address; the difference shows
  // only in the printed line.
  Reply resendCode(const Json& body) {
    auto email = text(body, "email");
    if (blank(email)) return invalid("email", "The email field is required.");
    std::lock_guard lock(mutex_);
    auto it = pending_.find(*email);
    if (it != pending_.end()) {
      // Always a different code, so a client can tell the new one from the old.
      std::string code = newCode();
      while (code == it->second.code) code = newCode();
      it->second.code = code;
      printCode("register", *email, it->second.code);
    }
    return {200, message("If a registration is waiting, a new code is on its way.")};
  }

  Reply verifyRegistration(const Json& body) {
    auto email = text(body, "email");
    auto code = text(body, "code");
    auto deviceName = text(body, "device_name");
    if (blank(email)) return invalid("email", "The email field is required.");
    if (blank(code)) return invalid("code", "The code field is required.");
    std::lock_guard lock(mutex_);
    auto it = pending_.find(*email);
    // An unknown address and a wrong code get the same reply. A wrong code leaves the registration
    // waiting, so the client can try again.
    if (it == pending_.end() || it->second.code != *code) return invalid("code", "The code is invalid or has expired.");
    // The user is copied out of the entry before erase, which invalidates the iterator. The reply
    // already carries a session, so no separate sign-in is needed.
    User user{nextUserId_++, it->second.username, it->second.name, *email, it->second.password, false};
    pending_.erase(it);
    users_[user.id] = user;
    return {201, session(user, deviceName.value_or(""))};
  }

  Reply login(const Json& body) {
    auto login = text(body, "login");
    auto password = text(body, "password");
    auto deviceName = text(body, "device_name");
    if (blank(login)) return invalid("login", "The login field is required.");
    if (!password || password->empty()) return invalid("password", "The password field is required.");
    std::lock_guard lock(mutex_);
    User* user = userByLogin(*login);
    // An unknown login and a wrong password get the same reply. The disabled state is checked
    // after this, so it is told only to someone who has the right password.
    if (user == nullptr || user->password != *password) return invalid("login", "These credentials do not match our records.");
    if (user->disabled) return {403, message("Your account is disabled.")};
    // Each sign-in adds a session and a device entry of its own; registerDevice later drops the
    // older entry of the same installation.
    return {200, session(*user, deviceName.value_or(""))};
  }

  // Ends this one session. Its device stays in the list without the token, and other sessions of
  // the account go on.
  Reply logout(const std::string& token) {
    std::lock_guard lock(mutex_);
    revoke(token);
    return {200, message("Signed out.")};
  }

  Reply me(std::int64_t userId) {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an id that is gone, where operator[] would quietly add an
    // empty user.
    return {200, Json{{"user", userJson(users_.at(userId))}}};
  }

  Reply updateName(std::int64_t userId, const Json& body) {
    auto name = text(body, "name");
    if (blank(name)) return invalid("name", "The name field is required.");
    std::lock_guard lock(mutex_);
    User& user = users_.at(userId);
    user.name = *name;
    return {200, Json{{"user", userJson(user)}}};
  }

  // Completes the device entry that the sign-in made for this token, after removing other entries
  // of the same user and installation.
  Reply registerDevice(std::int64_t userId, const std::string& token, const Json& body) {
    auto installationId = text(body, "installation_id");
    if (blank(installationId)) return invalid("installation_id", "The installation id field is required.");
    std::lock_guard lock(mutex_);
    // Found before the clean-up so that the loop can spare it. Erasing other elements of a
    // std::map leaves this pointer valid.
    Device* device = deviceOfToken(token);
    // The same installation signing in again replaces its older entry.
    for (auto it = devices_.begin(); it != devices_.end();) {
      Device& other = it->second;
      // Another user's entry for the same installation is kept, as each account has its own device
      // list.
      if (&other != device && other.userId == userId && other.installationId == *installationId) {
        it = devices_.erase(it);
      } else {
        ++it;
      }
    }
    // A live token can be without a device: when a second session registers the same installation,
    // the first session's entry is erased but its token is not. If the first then registers, it
    // gets a new entry here.
    if (device == nullptr) {
      Device created;
      created.id = nextDeviceId_++;
      created.userId = userId;
      created.tokens.insert(token);
      device = &devices_.emplace(created.id, created).first->second;
    }
    device->installationId = *installationId;
    // Without a name in the body, the one given at sign-in stays. Platform and version have no
    // such fallback and become empty.
    device->name = text(body, "name").value_or(device->name);
    device->platform = text(body, "platform").value_or("");
    device->appVersion = text(body, "app_version").value_or("");
    device->lastSeenAt = sorvia::formatIsoSeconds(sorvia::systemNow());
    return {200, Json{{"device", deviceJson(*device, token)}}};
  }

  Reply devices(std::int64_t userId, const std::string& token) {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [id, device] : devices_) {
      if (device.userId == userId) list.push_back(deviceJson(device, token));
    }
    return {200, Json{{"devices", list}}};
  }

  Reply removeDevice(std::int64_t userId, std::int64_t deviceId) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(deviceId);
    // A device of another user is answered like one that does not exist, so ids of other accounts
    // are not confirmed.
    if (it == devices_.end() || it->second.userId != userId) return notFound();
    // Tokens go first, because the list of them is lost with the device. Removing the device in
    // use therefore signs the caller out too.
    for (const std::string& token : it->second.tokens) tokens_.erase(token);
    devices_.erase(it);
    return {200, message("Device removed.")};
  }

  // Sessions stay signed in after a change, unlike after resetPassword, which ends them all.
  Reply changePassword(std::int64_t userId, const Json& body) {
    auto current = text(body, "current_password");
    auto password = text(body, "password");
    std::lock_guard lock(mutex_);
    User& user = users_.at(userId);
    if (!current || *current != user.password) return invalid("current_password", "The current password is incorrect.");
    if (!password || password->size() < 8) return invalid("password", "The password must be at least 8 characters.");
    user.password = *password;
    return {200, message("Password changed.")};
  }

  Reply forgotPassword(const Json& body) {
    auto email = text(body, "email");
    if (blank(email)) return invalid("email", "The email field is required.");
    std::lock_guard lock(mutex_);
    // userByLogin would also match a username, so the address is compared again. A further request
    // overwrites the earlier code, and the reply does not tell whether an account was found.
    if (User* user = userByLogin(*email); user != nullptr && user->email == *email) {
      const std::string code = newCode();
      resetCodes_[*email] = code;
      printCode("reset", *email, code);
    }
    return {200, message("If the address belongs to an account, a code is on its way.")};
  }

  Reply resetPassword(const Json& body) {
    auto email = text(body, "email");
    auto code = text(body, "code");
    auto password = text(body, "password");
    if (blank(email)) return invalid("email", "The email field is required.");
    std::lock_guard lock(mutex_);
    auto it = email ? resetCodes_.find(*email) : resetCodes_.end();
    if (it == resetCodes_.end() || !code || it->second != *code) return invalid("code", "The code is invalid or has expired.");
    // Checked after the code but before the code is erased, so a password of 7 characters gets a
    // 422 and the same code can be used again.
    if (!password || password->size() < 8) return invalid("password", "The password must be at least 8 characters.");
    // The account may have been deleted since the code was issued, so it is looked up again here.
    User* user = userByLogin(*email);
    if (user == nullptr) return invalid("email", "We can't find an account with that email address.");
    user->password = *password;
    // Reached only on success, which makes the code valid for one reset.
    resetCodes_.erase(it);
    // A reset ends every session of the account.
    for (auto t = tokens_.begin(); t != tokens_.end();) t = t->second == user->id ? tokens_.erase(t) : std::next(t);
    return {200, message("Your password was reset.")};
  }

  Reply deleteAccount(std::int64_t userId, const Json& body) {
    auto password = text(body, "password");
    std::lock_guard lock(mutex_);
    if (!password || *password != users_.at(userId).password) return invalid("password", "The password is incorrect.");
    // Nothing cascades between the maps, so each one is swept for the user id. In each sweep erase
    // returns the next iterator, as the erased one may no longer be advanced.
    users_.erase(userId);
    for (auto t = tokens_.begin(); t != tokens_.end();) t = t->second == userId ? tokens_.erase(t) : std::next(t);
    for (auto d = devices_.begin(); d != devices_.end();) d = d->second.userId == userId ? devices_.erase(d) : std::next(d);
    // The share key is a pair of user id and project id, so its first half names the owner.
    for (auto s = shares_.begin(); s != shares_.end();) s = s->first.first == userId ? shares_.erase(s) : std::next(s);
    // The project id is free afterwards, so another account can open a mailbox under it.
    for (auto m = mailboxes_.begin(); m != mailboxes_.end();) m = m->second.userId == userId ? mailboxes_.erase(m) : std::next(m);
    return {200, message("Your account was deleted.")};
  }

  Reply appVersion(const std::string& platform) {
    std::lock_guard lock(mutex_);
    auto it = policies_.find(platform);
    // A policy set by the test hook is returned as it was given: members the hook left out are
    // absent, not filled from the default below.
    if (it != policies_.end()) return {200, it->second};
    return {200, Json{{"latest", "1.0.8+9"}, {"minimum", nullptr}, {"download_url", nullptr}, {"notes", nullptr}}};
  }

  Reply putShare(std::int64_t userId, const std::string& projectId, const Json& body) {
    if (blank(text(body, "name"))) return invalid("name", "The name field is required.");
    if (blank(text(body, "access_code"))) return invalid("access_code", "The access code field is required.");
    std::lock_guard lock(mutex_);
    // The whole body is kept, members that are not checked here included. As the user id is part
    // of the key, two accounts can share the same project id without touching each other's entry.
    shares_[{userId, projectId}] = body;
    return {200, Json{{"project", body}}};
  }

  Reply deleteShare(std::int64_t userId, const std::string& projectId) {
    std::lock_guard lock(mutex_);
    if (shares_.erase({userId, projectId}) == 0) return notFound();
    return {200, message("Project share removed.")};
  }

  // Creates the mailbox or, for its owner, sets a new secret hash. Opening again leaves waiting
  // inbox entries and reviews as they are, because only the owner and the hash are assigned.
  Reply openMailbox(std::int64_t userId, const std::string& projectId, const Json& body) {
    auto hash = text(body, "secret_hash");
    if (!hash || !sorvia::isLowerHex(*hash, 64)) return invalid("secret_hash", "The secret hash must be 64 hex digits.");
    std::lock_guard lock(mutex_);
    auto it = mailboxes_.find(projectId);
    // Looked up directly and not through mailbox(), which gives nullptr both for a missing mailbox
    // and for another owner's; here the first is created and the second refused with 403.
    if (it != mailboxes_.end() && it->second.userId != userId) return {403, message("This mailbox belongs to another account.")};
    Mailbox& box = mailboxes_[projectId];
    box.userId = userId;
    box.secretHash = *hash;
    return {200, Json{{"mailbox", Json{{"project_id", projectId}}}}};
  }

  Reply readInbox(std::int64_t userId, const std::string& projectId) {
    std::lock_guard lock(mutex_);
    Mailbox* box = mailbox(userId, projectId);
    if (box == nullptr) return notFound();
    Json items = Json::array();
    // Reading removes nothing: an entry is returned again until acknowledge deletes it. Base64 is
    // needed because the payload bytes need not be valid UTF-8, which a JSON string must be.
    for (const auto& [id, payload] : box->inbox) items.push_back(Json{{"id", id}, {"payload", sorvia::base64Encode(payload)}});
    return {200, Json{{"items", items}}};
  }

  Reply acknowledge(std::int64_t userId, const std::string& projectId, std::int64_t entryId) {
    std::lock_guard lock(mutex_);
    Mailbox* box = mailbox(userId, projectId);
    if (box == nullptr) return notFound();
    // erase_if returns how many entries it removed, so acknowledging the same entry twice gives
    // 200 and then 404.
    if (std::erase_if(box->inbox, [entryId](const auto& entry) { return entry.first == entryId; }) == 0) return notFound();
    return {200, message("Entry removed.")};
  }

  // The payload is decoded before the lock is taken, so a malformed one gets 422 even when the
  // mailbox does not exist. A second review for a round replaces the first.
  Reply putReview(std::int64_t userId, const std::string& projectId, std::int64_t round, const Json& body) {
    auto payload = text(body, "payload");
    auto bytes = payload ? sorvia::base64DecodeStrict(*payload) : std::nullopt;
    if (!bytes) return invalid("payload", "The payload must be base64.");
    std::lock_guard lock(mutex_);
    Mailbox* box = mailbox(userId, projectId);
    if (box == nullptr) return notFound();
    box->reviews[round] = *bytes;
    return {200, Json{{"review", Json{{"round", round}}}}};
  }

  Reply deleteReview(std::int64_t userId, const std::string& projectId, std::int64_t round) {
    std::lock_guard lock(mutex_);
    Mailbox* box = mailbox(userId, projectId);
    // The null test must stand first, as erase is called through the pointer. A missing mailbox,
    // another owner's and a missing round all give 404.
    if (box == nullptr || box->reviews.erase(round) == 0) return notFound();
    return {200, message("Review removed.")};
  }

  // The user of a request, or the reply that refuses it.
  std::variant<std::int64_t, Reply> authenticate(const std::optional<std::string>& token) {
    std::lock_guard lock(mutex_);
    const User* user = token ? userOfToken(*token) : nullptr;
    // An unknown token gives 401 and a disabled account 403, so a client can tell a lost session
    // from a blocked account.
    if (user == nullptr) return Reply{401, message("Unauthenticated.")};
    if (user->disabled) return Reply{403, message("Your account is disabled.")};
    // Only an accepted request counts as seen. A token without a device entry is accepted too and
    // just has no time to update.
    if (Device* device = deviceOfToken(*token)) device->lastSeenAt = sorvia::formatIsoSeconds(sorvia::systemNow());
    // The id is returned and not the pointer, because the lock ends here and another request may
    // then erase the user.
    return user->id;
  }

  Reply disable(const Json& body) {
    auto login = text(body, "login");
    std::lock_guard lock(mutex_);
    User* user = login ? userByLogin(*login) : nullptr;
    if (user == nullptr) return notFound();
    // The sessions are kept, so their next requests reach the 403 in authenticate and not the 401
    // of an unknown token.
    user->disabled = true;
    return ok();
  }

  Reply revokeHook(const Json& body) {
    auto token = text(body, "token");
    std::lock_guard lock(mutex_);
    // Unlike logout, an unknown token is reported, so a test notices when it names the wrong one.
    if (!token || tokens_.count(*token) == 0) return notFound();
    revoke(*token);
    return ok();
  }

  Reply setPolicy(const Json& body) {
    auto platform = text(body, "platform");
    if (!platform) return {400, message("platform required")};
    Json policy = Json::object();
    // The body is an object at this point, since text() found a member in it. Values are copied as
    // they are, null included, and the new policy replaces the earlier one as a whole.
    for (const auto& [key, value] : body.items()) {
      if (key != "platform") policy[key] = value;
    }
    std::lock_guard lock(mutex_);
    policies_[*platform] = policy;
    return ok();
  }

  Reply pushInbox(const Json& body) {
    auto projectId = text(body, "project_id");
    auto payload = text(body, "payload_base64");
    auto bytes = payload ? sorvia::base64DecodeStrict(*payload) : std::nullopt;
    if (!projectId || !bytes) return {400, message("project_id and payload_base64 required")};
    // Called without the lock, because pushInboxEntry takes it. SIZE_MAX as the bound rules out a
    // full inbox in practice, so a result other than added means there is no mailbox.
    auto pushed = pushInboxEntry(*projectId, std::move(*bytes), SIZE_MAX);
    if (pushed.outcome != InboxPush::added) return notFound();
    return {200, Json{{"id", pushed.entryId}}};
  }

  std::optional<MailboxView> findMailbox(const std::string& projectId) {
    std::lock_guard lock(mutex_);
    auto it = mailboxes_.find(projectId);
    if (it == mailboxes_.end()) return std::nullopt;
    // Gives the number of waiting entries, not their payloads, together with all the reviews.
    return MailboxView{it->second.secretHash, it->second.inbox.size(), it->second.reviews};
  }

  InboxPushResult pushInboxEntry(const std::string& projectId, std::string payload, std::size_t maxWaiting) {
    std::lock_guard lock(mutex_);
    auto it = mailboxes_.find(projectId);
    if (it == mailboxes_.end()) return {InboxPush::noMailbox};
    // The bound is the number that may wait: with maxWaiting 3, the fourth unacknowledged entry is
    // refused. Zero refuses each one.
    if (it->second.inbox.size() >= maxWaiting) return {InboxPush::full};
    // Taken only after both checks, so a refused entry uses up no id. The counter is shared by all
    // mailboxes, so ids within one can have gaps.
    const std::int64_t id = nextEntryId_++;
    it->second.inbox.emplace_back(id, std::move(payload));
    return {InboxPush::added, id};
  }

  // The whole picture is built under one lock, so users, devices, shares and mailboxes fit
  // together. Passwords, waiting registrations and codes are left out.
  Reply state() {
    std::lock_guard lock(mutex_);
    Json users = Json::array();
    for (const auto& [id, user] : users_) {
      Json entry = userJson(user);
      entry["disabled"] = user.disabled;
      users.push_back(entry);
    }
    Json devices = Json::array();
    for (const auto& [id, device] : devices_) {
      Json entry = deviceJson(device, "");
      // No session is asking here, so the member that marks the caller's own device has no
      // meaning.
      entry.erase("current");
      entry["user_id"] = device.userId;
      entry["installation_id"] = device.installationId;
      entry["app_version"] = device.appVersion;
      entry["sessions"] = device.tokens.size();
      devices.push_back(entry);
    }
    Json shares = Json::array();
    for (const auto& [key, body] : shares_) shares.push_back(Json{{"user_id", key.first}, {"project_id", key.second}, {"body", body}});
    Json mailboxes = Json::array();
    for (const auto& [projectId, box] : mailboxes_) {
      Json reviews = Json::object();
      // JSON member names are strings, so round 2 appears under "2". For the inbox only the count
      // is shown.
      for (const auto& [round, payload] : box.reviews) reviews[std::to_string(round)] = sorvia::base64Encode(payload);
      mailboxes.push_back(Json{{"project_id", projectId},
                               {"user_id", box.userId},
                               {"secret_hash", box.secretHash},
                               {"inbox", box.inbox.size()},
                               {"reviews", reviews}});
    }
    return {200, Json{{"users", users}, {"devices", devices}, {"shares", shares}, {"mailboxes", mailboxes}}};
  }

 private:
  // Under the lock.
  Json session(const User& user, const std::string& deviceName) {
    // 24 random bytes give a token of 48 hex digits. The temporary that owns the bytes lives until
    // the end of the statement, so the pointer from data() is valid during the call.
    const std::string token = sorvia::toHexLower(sorvia::secureRandomBytes(24).data(), 24);
    tokens_[token] = user.id;
    Device device;
    device.id = nextDeviceId_++;
    device.userId = user.id;
    device.name = deviceName;
    device.lastSeenAt = sorvia::formatIsoSeconds(sorvia::systemNow());
    device.tokens.insert(token);
    // The token is now in tokens_ and in its device. Both are needed: the first for access, the
    // second for removeDevice to find the sessions it must end.
    devices_[device.id] = device;
    return Json{{"token", token}, {"user", userJson(user)}};
  }

  // Removes the token from both places that hold it. An unknown token changes nothing, so the call
  // can be repeated.
  void revoke(const std::string& token) {
    tokens_.erase(token);
    for (auto& [id, device] : devices_) device.tokens.erase(token);
  }

  // Exact, case-sensitive comparison in order of user id. The pointer may be used only while the
  // lock is held.
  User* userByLogin(const std::string& login) {
    for (auto& [id, user] : users_) {
      if (user.email == login || user.username == login) return &user;
    }
    return nullptr;
  }

  User* userOfToken(const std::string& token) {
    auto it = tokens_.find(token);
    if (it == tokens_.end()) return nullptr;
    auto user = users_.find(it->second);
    // Also covers a token whose user no longer exists, which counts as unknown.
    return user == users_.end() ? nullptr : &user->second;
  }

  Device* deviceOfToken(const std::string& token) {
    for (auto& [id, device] : devices_) {
      if (device.tokens.count(token) != 0) return &device;
    }
    return nullptr;
  }

  // One result for a missing mailbox and for another owner's, so callers answer 404 in both cases.
  Mailbox* mailbox(std::int64_t userId, const std::string& projectId) {
    auto it = mailboxes_.find(projectId);
    return it == mailboxes_.end() || it->second.userId != userId ? nullptr : &it->second;
  }

  // The fields a client may see; the password is left out, so replies should be built through this
  // function.
  static Json userJson(const User& user) {
    return Json{{"id", user.id}, {"username", user.username}, {"name", user.name}, {"email", user.email}};
  }

  // The token is that of the session asking, so the same device shows current as true to one
  // session and false to another.
  static Json deviceJson(const Device& device, const std::string& token) {
    return Json{{"id", device.id},
                {"name", device.name},
                {"platform", device.platform},
                {"current", device.tokens.count(token) != 0},
                {"last_seen_at", device.lastSeenAt}};
  }

  // Guards all members below, the id counters included.
  std::mutex mutex_;
  std::map<std::int64_t, User> users_;
  // Keyed by e-mail address, as are the reset codes below.
  std::map<std::string, PendingRegistration> pending_;
  std::map<std::string, std::string> resetCodes_;
  // From token to user id. Erasing an entry here is what ends a session.
  std::map<std::string, std::int64_t> tokens_;
  std::map<std::int64_t, Device> devices_;
  std::map<std::pair<std::int64_t, std::string>, Json> shares_;
  std::map<std::string, Mailbox> mailboxes_;
  std::map<std::string, Json> policies_;
  // The counters only go up, so an id is not given out again after its user, device or entry was
  // deleted.
  std::int64_t nextUserId_ = 1;
  std::int64_t nextDeviceId_ = 1;
  std::int64_t nextEntryId_ = 1;
};

// One account store for the life of the process, shared by every server it is installed on
// and by the other modules through mailboxes.h.
Accounts& accounts() {
  // Made at the first call; C++ guarantees that this happens once even when several server threads
  // arrive together.
  static Accounts instance;
  return instance;
}

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  res.set_content(reply.body.dump(), "application/json");
}

Json bodyOf(const httplib::Request& req) {
  try {
    return Json::parse(req.body);
  } catch (const Json::exception&) {
    // A body that cannot be parsed becomes an empty object, so the method called reports its first
    // required field as missing and no parser error reaches the client.
    return Json::object();
  }
}

// Runs for each server. The routes hold no state of their own and reach the shared store through
// accounts(), so a token issued by one server is valid on another.
void install(httplib::Server& server, DevServer& state) {
  state.setTokenCheck([](const std::string& token) { return accounts().isLive(token); });
  if (state.demoAccountRequested()) accounts().addDemoAccount();

  const std::string api = kApiBasePath;
  using Handler = std::function<Reply(const httplib::Request&)>;
  using AuthedHandler = std::function<Reply(const httplib::Request&, std::int64_t userId, const std::string& token)>;
  auto open = [](Handler handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) { send(res, handler(req)); };
  };
  // Wraps a handler that needs a signed-in user: authenticate answers for it with 401 or 403, or
  // supplies the user id.
  auto authed = [](AuthedHandler handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) {
      const auto token = DevServer::bearerToken(req);
      auto who = accounts().authenticate(token);
      if (auto* refused = std::get_if<Reply>(&who)) return send(res, *refused);
      // An id is returned only when a token was present, so dereferencing it is valid here.
      send(res, handler(req, std::get<std::int64_t>(who), *token));
    };
  };
  // The index counts the route's groups from 1, as match 0 is the whole path. The routes admit
  // digits only, so std::stoll throws only for a number beyond the 64-bit range.
  auto number = [](const httplib::Request& req, std::size_t index) { return std::stoll(req.matches[index].str()); };

  server.Post(api + "/register", open([](const auto& req) { return accounts().registerAccount(bodyOf(req)); }));
  server.Post(api + "/register/resend", open([](const auto& req) { return accounts().resendCode(bodyOf(req)); }));
  server.Post(api + "/register/verify", open([](const auto& req) { return accounts().verifyRegistration(bodyOf(req)); }));
  server.Post(api + "/login", open([](const auto& req) { return accounts().login(bodyOf(req)); }));
  server.Post(api + "/logout", authed([](const auto&, std::int64_t, const std::string& token) { return accounts().logout(token); }));
  server.Get(api + "/me", authed([](const auto&, std::int64_t user, const std::string&) { return accounts().me(user); }));
  server.Patch(api + "/me",
               authed([](const auto& req, std::int64_t user, const std::string&) { return accounts().updateName(user, bodyOf(req)); }));
  server.Post(api + "/devices", authed([](const auto& req, std::int64_t user, const std::string& token) {
                return accounts().registerDevice(user, token, bodyOf(req));
              }));
  server.Get(api + "/devices",
             authed([](const auto&, std::int64_t user, const std::string& token) { return accounts().devices(user, token); }));
  // In these patterns \d+ takes a number and [^/]+ exactly one path segment, so a project id
  // cannot contain a slash.
  server.Delete(api + R"(/devices/(\d+))", authed([number](const auto& req, std::int64_t user, const std::string&) {
                  return accounts().removeDevice(user, number(req, 1));
                }));
  server.Post(api + "/password/change", authed([](const auto& req, std::int64_t user, const std::string&) {
                return accounts().changePassword(user, bodyOf(req));
              }));
  server.Post(api + "/password/forgot", open([](const auto& req) { return accounts().forgotPassword(bodyOf(req)); }));
  server.Post(api + "/password/reset", open([](const auto& req) { return accounts().resetPassword(bodyOf(req)); }));
  server.Post(api + "/account/delete", authed([](const auto& req, std::int64_t user, const std::string&) {
                return accounts().deleteAccount(user, bodyOf(req));
              }));
  server.Get(api + "/app-version", open([](const auto& req) { return accounts().appVersion(req.get_param_value("platform")); }));
  server.Put(api + R"(/projects/([^/]+))", authed([](const auto& req, std::int64_t user, const std::string&) {
               return accounts().putShare(user, req.matches[1].str(), bodyOf(req));
             }));
  server.Delete(api + R"(/projects/([^/]+))", authed([](const auto& req, std::int64_t user, const std::string&) {
                  return accounts().deleteShare(user, req.matches[1].str());
                }));
  server.Put(api + R"(/mailboxes/([^/]+))", authed([](const auto& req, std::int64_t user, const std::string&) {
               return accounts().openMailbox(user, req.matches[1].str(), bodyOf(req));
             }));
  server.Get(api + R"(/mailboxes/([^/]+)/inbox)", authed([](const auto& req, std::int64_t user, const std::string&) {
               return accounts().readInbox(user, req.matches[1].str());
             }));
  // Two groups: the project id is match 1 and the entry id match 2. The review routes below follow
  // the same order with the round.
  server.Delete(api + R"(/mailboxes/([^/]+)/inbox/(\d+))", authed([number](const auto& req, std::int64_t user, const std::string&) {
                  return accounts().acknowledge(user, req.matches[1].str(), number(req, 2));
                }));
  server.Put(api + R"(/mailboxes/([^/]+)/reviews/(\d+))", authed([number](const auto& req, std::int64_t user, const std::string&) {
               return accounts().putReview(user, req.matches[1].str(), number(req, 2), bodyOf(req));
             }));
  server.Delete(api + R"(/mailboxes/([^/]+)/reviews/(\d+))", authed([number](const auto& req, std::int64_t user, const std::string&) {
                  return accounts().deleteReview(user, req.matches[1].str(), number(req, 2));
                }));

  // The test hooks lie outside the API path and use open, so a test can call them without signing
  // in.
  server.Post("/__test/account/disable", open([](const auto& req) { return accounts().disable(bodyOf(req)); }));
  server.Post("/__test/account/revoke", open([](const auto& req) { return accounts().revokeHook(bodyOf(req)); }));
  server.Post("/__test/account/app-version", open([](const auto& req) { return accounts().setPolicy(bodyOf(req)); }));
  server.Post("/__test/account/inbox", open([](const auto& req) { return accounts().pushInbox(bodyOf(req)); }));
  server.Get("/__test/account/state", open([](const auto&) { return accounts().state(); }));
}

}  // namespace

DEVSERVER_MODULE(account, install);

std::optional<MailboxView> findMailbox(const std::string& projectId) { return accounts().findMailbox(projectId); }

InboxPushResult pushInboxEntry(const std::string& projectId, std::string payload, std::size_t maxWaiting) {
  // The payload was taken by value, so it is moved on and a large one is not copied again.
  return accounts().pushInboxEntry(projectId, std::move(payload), maxWaiting);
}

}  // namespace devserver
