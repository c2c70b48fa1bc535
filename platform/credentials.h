#pragma once
// Generic credentials of the Windows Credential Manager, by target name. Linux keeps its
// secrets in the Secret Service, which the core's credential store reaches through libsecret
// itself, so these exist on Windows only. Every function may be called from any thread.

#ifdef _WIN32

#include <optional>
#include <string>

namespace sorvia::platform {

// The secret's bytes as stored; nothing when there is no credential of that target or the
// Credential Manager cannot be reached.
std::optional<std::string> readCredential(const std::string& target);

// Creates or replaces the credential, kept for this user on this computer, with the user name
// shown for it. The copy made for the call is wiped before it returns. False when the
// Credential Manager refuses it.
bool writeCredential(const std::string& target, const std::string& userName, const std::string& secret);

// Removes the credential; a missing one is no failure, and failures are not reported.
void removeCredential(const std::string& target);

}  // namespace sorvia::platform

#endif  // _WIN32
