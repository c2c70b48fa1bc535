#pragma once
// An account service for the account screens' tests, over the scripted server client, in-memory
// credentials and a scheduler whose periodic checks run only when the test says so.

#include <filesystem>
#include <memory>

#include "core/account/account_service.h"
#include "core/util/scheduler.h"
#include "tests/account/account_test_support.h"

namespace sorvia::test {

struct SignInAccount {
  explicit SignInAccount(const std::filesystem::path& folder);
  // Signs in (on the calling thread) as the server's user.
  void signIn();

  std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<AccountService> account;
};

}  // namespace sorvia::test
