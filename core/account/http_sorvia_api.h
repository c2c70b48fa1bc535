#pragma once
// The account server client over HTTPS (plain http only for a loopback server).

#include <optional>
#include <string>
#include <string_view>

#include "core/account/sorvia_api.h"
#include "core/util/json.h"

namespace sorvia {

struct SorviaResponse {
  int status = 0;
  std::string body;
};

// What a reply amounts to: its JSON object for a success with a non-empty object, else the
// SorviaException that the status and body call for (thrown).
Json interpretSorviaResponse(const SorviaResponse& response);

// Percent-encodings of a URI component and of a query component.
std::string encodeUriComponent(std::string_view text);
std::string encodeQueryComponent(std::string_view text);

class HttpSorviaApi : public SorviaApi {
 public:
  // Over the configured API base address.
  HttpSorviaApi();
  // Trailing "/" are dropped. Throws std::invalid_argument unless the address is https:, or
  // http: to a loopback host.
  explicit HttpSorviaApi(std::string baseAddress);

  const std::string& baseAddress() const { return base_; }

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
  Json call(const char* method, const std::string& path, const std::optional<Json>& body,
            const std::optional<std::string>& token) const;

  std::string base_;
};

// True for an address the account client may talk to: https:, or http: to 127.0.0.0/8 or
// [::1].
bool isAllowedApiBase(std::string_view address);

}  // namespace sorvia
