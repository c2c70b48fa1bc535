#include "tests/ui/account/auth_test_support.h"

namespace sorvia::test {

SignInAccount::SignInAccount(const std::filesystem::path& folder)
    : account(std::make_shared<AccountService>(api, std::make_shared<MemoryCredentialStore>(), folder, scheduler,
                                               std::string("Test computer"))) {}

void SignInAccount::signIn() { account->signIn("ana", "a password"); }

}  // namespace sorvia::test
