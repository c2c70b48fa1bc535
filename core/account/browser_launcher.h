#pragma once
// Opens web addresses in the user's default browser. Addresses may come from the server, so
// only plain absolute web addresses are passed on.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account/secure_credential_store.h"

namespace sorvia {

// True for an absolute http: or https: address with a host and without blanks, quotes or
// control characters (nor malformed UTF-8).
bool isLaunchableAddress(std::string_view address);

// Hands a checked address to the system; false when the system reports that it could not.
// Throws (std::system_error) when the helper program cannot be started at all.
using BrowserOpener = std::function<bool(const std::string& address)>;

// xdg-open on Linux, waited for; ShellExecuteExW on Windows (platform::openInBrowser).
BrowserOpener systemBrowserOpener();

// Runs the program (by absolute path) with the leading arguments and the address, without a
// shell, and waits: exit code 0 is success.
BrowserOpener programBrowserOpener(std::filesystem::path program, std::vector<std::string> leadingArguments);

// Blocks until the browser has been asked. Throws DriveAuthException (unknown, "could not open
// the browser") when the address is refused or the opener reports failure; the error of a
// helper that cannot be started goes on unchanged.
void launchInSystemBrowser(const std::string& address);
void launchInSystemBrowser(const std::string& address, const BrowserOpener& opener);

}  // namespace sorvia
