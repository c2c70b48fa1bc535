/*
 * Builds the credential and browser failure's text from its kind and message, and enforces the
 * size limit for secrets.
 */
#include "core/account/secure_credential_store.h"

namespace sorvia {

const char* driveFailureKindName(DriveFailureKind kind) {
  switch (kind) {
    case DriveFailureKind::secureStorageFailed: return "secureStorageFailed";
    case DriveFailureKind::unknown: return "unknown";
  }
  return "unknown";
}

DriveAuthException::DriveAuthException(DriveFailureKind kind, std::string message)
    : kind_(kind), message_(std::move(message)) {
  // Gives "DriveAuthException(unknown: could not open the browser)", or
  // "DriveAuthException(unknown)" for an empty message.
  text_ = std::string("DriveAuthException(") + driveFailureKindName(kind_);
  if (!message_.empty()) text_ += ": " + message_;
  text_ += ")";
}

void checkCredentialSize(const std::string& value) {
  // Counts bytes, not characters; a value exactly at the limit passes.
  if (value.size() > kMaxCredentialBytes) {
    throw DriveAuthException(DriveFailureKind::secureStorageFailed, "secret is larger than Credential Manager allows");
  }
}

}  // namespace sorvia
