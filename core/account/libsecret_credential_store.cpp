/*
 * Keeps credentials in the Secret Service through libsecret's blocking calls. Lookup, store and
 * clear share one schema and the same two attributes, target and user, so an entry is found again
 * only if all three build them alike. Only a write reports a failed call; read and remove drop the
 * error.
 */
#include "core/account/libsecret_credential_store.h"

#include <libsecret/secret.h>

#include "core/util/text.h"

namespace sorvia {

namespace {

const SecretSchema* credentialSchema() {
  // Made once and kept for the life of the process, like the looked-up Windows functions.
  static SecretSchema* schema = secret_schema_new("org.tervane.Dovrique.Credential", SECRET_SCHEMA_NONE, "target",
                                                  SECRET_SCHEMA_ATTRIBUTE_STRING, "user", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return schema;
}

// Frees the GError that a libsecret call may set, on every way out of the method, a throw
// included.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error != nullptr) g_error_free(error);
  }
};

}  // namespace

LibsecretCredentialStore::LibsecretCredentialStore(std::string targetPrefix) : prefix_(std::move(targetPrefix)) {}

std::optional<std::string> LibsecretCredentialStore::read(const std::string& key) {
  ErrorHolder error;
  const std::string targetName = target(key);
  SecretValue* value = secret_password_lookup_binary_sync(credentialSchema(), nullptr, &error.error, "target", targetName.c_str(),
                                                          "user", key.c_str(), nullptr);
  // A failed lookup and a missing entry both end here, as the error is not looked at.
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied by length, so zero bytes inside the value survive. A stored empty value comes back as
  // "", not as nothing.
  std::string text = length > 0 && bytes != nullptr ? std::string(bytes, length) : std::string();
  // Released only after the copy, because bytes points into value, and before the check below,
  // which may throw.
  secret_value_unref(value);
  if (!isValidUtf8(text)) throw CredentialFormatError("Stored credential is not valid UTF-8");
  return text;
}

void LibsecretCredentialStore::write(const std::string& key, const std::string& value) {
  // Throws before secret_value_new, so a refusal leaves no SecretValue to release.
  checkCredentialSize(value);
  const std::string targetName = target(key);
  // The value is copied into libsecret's locked memory, which is wiped when released.
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  ErrorHolder error;
  const gboolean stored = secret_password_store_binary_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, targetName.c_str(), secret,
                                                            nullptr, &error.error, "target", targetName.c_str(), "user",
                                                            key.c_str(), nullptr);
  // Released before the result is tested, so the throw below doesn't leak it.
  secret_value_unref(secret);
  if (!stored) throw DriveAuthException(DriveFailureKind::secureStorageFailed, "Credential Manager refused to save the credential");
}

void LibsecretCredentialStore::remove(const std::string& key) {
  ErrorHolder error;
  const std::string targetName = target(key);
  secret_password_clear_sync(credentialSchema(), nullptr, &error.error, "target", targetName.c_str(), "user", key.c_str(), nullptr);
}

std::unique_ptr<SecureCredentialStore> createSecureCredentialStore() {
  return std::make_unique<LibsecretCredentialStore>(kCredentialPrefix);
}

}  // namespace sorvia
