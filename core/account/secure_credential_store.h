#pragma once
// Secrets kept outside the application's files: the Windows Credential Manager on Windows,
// the Secret Service (libsecret) on Linux.

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace sorvia {

enum class DriveFailureKind { secureStorageFailed, unknown };

const char* driveFailureKindName(DriveFailureKind kind);

class DriveAuthException : public std::exception {
 public:
  DriveAuthException(DriveFailureKind kind, std::string message);

  DriveFailureKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // "DriveAuthException(<kind>: <message>)", or "DriveAuthException(<kind>)" without message.
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  DriveFailureKind kind_;
  std::string message_;
  std::string text_;
};

// A stored value whose bytes are not UTF-8.
class CredentialFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest value, in UTF-8 bytes, that the Credential Manager accepts as a blob.
inline constexpr std::size_t kMaxCredentialBytes = 2560;

// Texts by key. Calls block; they may be made from any thread.
class SecureCredentialStore {
 public:
  virtual ~SecureCredentialStore() = default;

  // Nothing when no entry exists or the store cannot be read. Throws CredentialFormatError
  // when the stored bytes are not valid UTF-8.
  virtual std::optional<std::string> read(const std::string& key) = 0;
  // Replaces an existing entry. Throws DriveAuthException (secureStorageFailed).
  virtual void write(const std::string& key, const std::string& value) = 0;
  // Completes also when there was no entry; failures are not reported.
  virtual void remove(const std::string& key) = 0;
};

// The application's prefix for every entry: targets read "TervaneDovrique/<key>".
inline constexpr const char* kCredentialPrefix = "TervaneDovrique";

// The platform's store with the application's prefix.
std::unique_ptr<SecureCredentialStore> createSecureCredentialStore();

// The refusal of a value larger than kMaxCredentialBytes (checked before anything is
// stored, on every platform).
void checkCredentialSize(const std::string& value);

}  // namespace sorvia
