#include "tests/ui/app/offline_services.h"

#include "core/account/http_sorvia_api.h"
#include "core/account/secure_credential_store.h"
#include "core/util/scheduler.h"

namespace sorvia::app {

namespace {

class NoCredentials : public SecureCredentialStore {
 public:
  std::optional<std::string> read(const std::string&) override { return std::nullopt; }
  void write(const std::string&, const std::string&) override {}
  void remove(const std::string&) override {}
};

}  // namespace

StartedServices offlineServices(const std::filesystem::path& dataFolder) {
  StartedServices services;
  services.projectsRoot = dataFolder / "projects";
  auto api = std::make_shared<HttpSorviaApi>("http://127.0.0.1:9/api/v1");
  auto scheduler = std::make_shared<ManualScheduler>();
  services.account = std::make_shared<AccountService>(api, std::make_shared<NoCredentials>(), dataFolder, scheduler,
                                                      std::string("Test computer"));
  services.preferences = std::make_shared<AppPreferences>(dataFolder);
  services.updatePolicy = std::make_shared<UpdatePolicy>(api, dataFolder, scheduler);
  services.reports.arrange = ArrangeStartupReport{};
  services.reports.retention = RetentionReport{{"Old wedding"}, {}};
  return services;
}

}  // namespace sorvia::app
