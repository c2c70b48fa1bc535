#pragma once
// For the tests over the development server: a new account there, signed in on an account
// service of its own, as the shell's account is once the photographer has signed in.

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

#include "core/account/account_service.h"
#include "core/account/http_sorvia_api.h"
#include "core/util/scheduler.h"
#include "tests/account/account_test_support.h"
#include "tests/support/devserver_process.h"

namespace sorvia::ui::testing {

struct SignedInAccount {
  explicit SignedInAccount(const test::DevServerProcess& server) {
    auto http = std::make_shared<HttpSorviaApi>(server.apiBaseUrl());
    const std::string email = test::uniqueEmail();
    test::createAccount(*http, email);
    service = std::make_shared<AccountService>(http, std::make_shared<test::MemoryCredentialStore>(),
                                               std::filesystem::path(folder.path().toStdString()), scheduler,
                                               "Studio PC");
    service->signIn(email, test::kPassword);
    scheduler->runPending();
  }

  QTemporaryDir folder;
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<AccountService> service;
};

}  // namespace sorvia::ui::testing
