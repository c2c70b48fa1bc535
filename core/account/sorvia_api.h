/*
 * Sets the contract between the account code and whatever carries its requests, so callers depend
 * on this abstract class and not on a transport. Methods without a result signal success just by
 * returning. Signing in, registering, resetting a password and asking for the app version work
 * without a token; the other requests need one.
 */
#pragma once
// The account server's JSON API, one method per request. Every method blocks until the
// exchange is over, may run on any thread, and fails only with SorviaException. Methods that
// take a token send it as the bearer token.

#include <cstdint>
#include <string>
#include <vector>

#include "core/account/sorvia_exception.h"
#include "core/account/sorvia_records.h"

namespace sorvia {

class SorviaApi {
 public:
  virtual ~SorviaApi() = default;

  // Most parameters here are plain strings, so swapped arguments still compile. The order differs
  // from what one might expect: the device name comes first, before login and password.
  virtual SorviaSession login(const std::string& deviceName, const std::string& login, const std::string& password) = 0;
  // POST /register ("register" itself is a C++ keyword).
  virtual void registerAccount(const std::string& email, const std::string& name, const std::string& password,
                               const std::string& username) = 0;
  virtual void resendCode(const std::string& email) = 0;
  // The code comes first and the email last, with the device name between them. Like login, this
  // returns a session.
  virtual SorviaSession verifyRegistration(const std::string& code, const std::string& deviceName, const std::string& email) = 0;
  virtual void logout(const std::string& token) = 0;
  virtual SorviaUser me(const std::string& token) = 0;
  virtual SorviaUser updateName(const std::string& token, const std::string& name) = 0;
  virtual void registerDevice(const std::string& token, const std::string& appVersion, const std::string& installationId,
                              const std::string& deviceName, const std::string& platform) = 0;
  virtual std::vector<SorviaDevice> devices(const std::string& token) = 0;
  virtual void removeDevice(const std::string& token, std::int64_t deviceId) = 0;
  // The current password goes before the new one; the compiler can't tell them apart.
  virtual void changePassword(const std::string& token, const std::string& currentPassword, const std::string& newPassword) = 0;
  virtual void forgotPassword(const std::string& email) = 0;
  // Takes the code where changePassword takes a token and the current password.
  virtual void resetPassword(const std::string& code, const std::string& email, const std::string& newPassword) = 0;
  virtual void deleteAccount(const std::string& token, const std::string& password) = 0;
  virtual SorviaAppVersion appVersion(const std::string& platform) = 0;
  virtual void putProjectShare(const std::string& token, const std::string& accessCode, const std::string& customerName,
                               const std::string& eventName, const std::string& projectName, const std::string& projectId) = 0;
  virtual void deleteProjectShare(const std::string& token, const std::string& projectId) = 0;
  virtual void openMailbox(const std::string& token, const std::string& projectId, const std::string& secretHash) = 0;
  virtual std::vector<InboxItem> readInbox(const std::string& token, const std::string& projectId) = 0;
  // Reading and acknowledging are separate requests, and this one names a single entry.
  virtual void acknowledgeInbox(const std::string& token, const std::string& projectId, std::int64_t entryId) = 0;
  // The payload stands before the project id. deleteReview addresses a review by the same project
  // id and round.
  virtual void putReview(const std::string& token, const std::string& payload, const std::string& projectId, std::int64_t round) = 0;
  virtual void deleteReview(const std::string& token, const std::string& projectId, std::int64_t round) = 0;
};

}  // namespace sorvia
