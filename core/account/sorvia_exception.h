#pragma once
// The one failure type of every request to the account server.

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace sorvia {

enum class SorviaFailureKind { network, invalid, unauthorized, disabled, rateLimited, notFound, server };

// "network", "invalid", ...
const char* failureKindName(SorviaFailureKind kind);

// The message a failure of this kind carries when the server gives none.
const std::string& defaultFailureMessage(SorviaFailureKind kind);

// Field name to the first message the server gave for it, in the server's order.
using FieldErrors = std::vector<std::pair<std::string, std::string>>;

class SorviaException : public std::exception {
 public:
  explicit SorviaException(SorviaFailureKind kind);
  SorviaException(SorviaFailureKind kind, std::string message, FieldErrors fieldErrors = {});

  SorviaFailureKind kind() const { return kind_; }
  // Shown to the user as it stands.
  const std::string& message() const { return message_; }
  const FieldErrors& fieldErrors() const { return fieldErrors_; }

  // "SorviaException(SorviaFailureKind.<kind>)"
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  SorviaFailureKind kind_;
  std::string message_;
  FieldErrors fieldErrors_;
  std::string text_;
};

}  // namespace sorvia
