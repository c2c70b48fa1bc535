/*
 * Turns a failure kind into two texts: a short name for what() and a sentence to show the user.
 * The exception builds its what() text from the kind alone, so neither the message nor the field
 * errors appear there.
 */
#include "core/account/sorvia_exception.h"

namespace sorvia {

const char* failureKindName(SorviaFailureKind kind) {
  switch (kind) {
    case SorviaFailureKind::network: return "network";
    case SorviaFailureKind::invalid: return "invalid";
    case SorviaFailureKind::unauthorized: return "unauthorized";
    case SorviaFailureKind::disabled: return "disabled";
    case SorviaFailureKind::rateLimited: return "rateLimited";
    case SorviaFailureKind::notFound: return "notFound";
    case SorviaFailureKind::server: return "server";
  }
  // Reached only by a value outside the enumerators. With no default label above, compilers can
  // warn when a new kind lacks its case.
  return "server";
}

// Returns a reference, which stays valid because the strings are static and not locals of the
// call.
const std::string& defaultFailureMessage(SorviaFailureKind kind) {
  static const std::string network = "Can't reach Sorvia. Check your internet connection and try again.";
  static const std::string invalid = "Please check what you typed.";
  static const std::string unauthorized = "Please sign in again.";
  static const std::string disabled = "This account has been disabled. Please contact support.";
  static const std::string rateLimited = "Too many tries. Please wait a minute and try again.";
  static const std::string notFound = "Not found.";
  static const std::string server = "Sorvia had a problem. Please try again in a little while.";
  switch (kind) {
    case SorviaFailureKind::network: return network;
    case SorviaFailureKind::invalid: return invalid;
    case SorviaFailureKind::unauthorized: return unauthorized;
    case SorviaFailureKind::disabled: return disabled;
    case SorviaFailureKind::rateLimited: return rateLimited;
    case SorviaFailureKind::notFound: return notFound;
    case SorviaFailureKind::server: return server;
  }
  return server;
}

// Delegates, so what() is put together in one constructor only; the field errors stay empty.
SorviaException::SorviaException(SorviaFailureKind kind) : SorviaException(kind, defaultFailureMessage(kind)) {}

// Builds text_ here because what() is noexcept and returns a pointer into it.
SorviaException::SorviaException(SorviaFailureKind kind, std::string message, FieldErrors fieldErrors)
    : kind_(kind),
      message_(std::move(message)),
      fieldErrors_(std::move(fieldErrors)),
      text_(std::string("SorviaException(SorviaFailureKind.") + failureKindName(kind) + ")") {}

}  // namespace sorvia
