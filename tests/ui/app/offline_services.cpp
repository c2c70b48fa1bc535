/*
 * Builds a complete StartedServices by hand over one data folder. The account and the update
 * policy share one api object and one manual scheduler, so neither has a connection or a timer of
 * its own.
 */
#include "tests/ui/app/offline_services.h"

#include "core/account/http_sorvia_api.h"
#include "core/util/scheduler.h"
#include "tests/account/account_test_support.h"

namespace sorvia::app {

StartedServices offlineServices(const std::filesystem::path& dataFolder) {
  StartedServices services;
  services.projectsRoot = dataFolder / "projects";
  // A loopback address, so even a request made by mistake stays on this machine.
  auto api = std::make_shared<HttpSorviaApi>("http://127.0.0.1:9/api/v1");
  auto scheduler = std::make_shared<ManualScheduler>();
  // A session stored by an earlier run: restoring it makes no request.
  auto credentials = std::make_shared<test::MemoryCredentialStore>();
  // Has to come before restore(), which signs in from this stored session.
  test::storeEarlierSession(*credentials, dataFolder, "offline-token");
  services.account = std::make_shared<AccountService>(api, credentials, dataFolder, scheduler, std::string("Test computer"));
  services.account->restore();
  services.preferences = std::make_shared<AppPreferences>(dataFolder);
  services.updatePolicy = std::make_shared<UpdatePolicy>(api, dataFolder, scheduler);
  services.reports.arrange = ArrangeStartupReport{};
  services.reports.retention = RetentionReport{{"Old wedding"}, {}};
  return services;
}

}  // namespace sorvia::app
