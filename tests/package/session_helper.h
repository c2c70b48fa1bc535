#pragma once
// A live session on the development server, for requests that need a bearer token.

#include <string>

#include "tests/support/devserver_process.h"

namespace sorvia::test {

// Registers a new account (the e-mailed code comes from the server's output) and returns
// the session token of its verification.
std::string signInNewAccount(DevServerProcess& server);

}  // namespace sorvia::test
