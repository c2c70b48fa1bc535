// The credential store on Windows: one generic credential of the Credential Manager per key,
// through the platform's credential calls.

#ifdef _WIN32

#include "core/account/secure_credential_store.h"
#include "core/util/text.h"
#include "platform/credentials.h"

namespace sorvia {

namespace {

// Reads, writes and removals all build the target name the same way, so one key leads to one
// credential under the store's prefix.
class WindowsCredentialStore : public SecureCredentialStore {
 public:
  explicit WindowsCredentialStore(std::string targetPrefix) : prefix_(std::move(targetPrefix)) {}

  std::optional<std::string> read(const std::string& key) override {
    std::optional<std::string> value = platform::readCredential(target(key));
    // An absent credential is returned as nothing, but bytes that are not UTF-8 throw, so callers
    // can tell a missing value from an unusable one.
    if (value && !isValidUtf8(*value)) throw CredentialFormatError("Stored credential is not valid UTF-8");
    return value;
  }

  void write(const std::string& key, const std::string& value) override {
    // Runs before the platform call, so a value it rejects by throwing leaves the stored
    // credential unchanged.
    checkCredentialSize(value);
    if (!platform::writeCredential(target(key), key, value)) {
      throw DriveAuthException(DriveFailureKind::secureStorageFailed, "Credential Manager refused to save the credential");
    }
  }

  void remove(const std::string& key) override { platform::removeCredential(target(key)); }

 private:
  // Prefix "p" and key "k" give "p/k".
  std::string target(const std::string& key) const { return prefix_ + "/" + key; }

  std::string prefix_;
};

}  // namespace

std::unique_ptr<SecureCredentialStore> createSecureCredentialStore() {
  return std::make_unique<WindowsCredentialStore>(kCredentialPrefix);
}

}  // namespace sorvia

#endif  // _WIN32
