#pragma once
// A root view for the gates' tests, over the account service and update policy a test made,
// shown at 1280 x 720 in the offscreen platform's light scheme.

#include <filesystem>
#include <memory>

#include "core/project/preferences.h"
#include "core/project/project_repository.h"
#include "ui/app/lumorra.h"
#include "ui/kit/testing.h"

namespace sorvia::app::test {

struct RootView {
  RootView(const std::filesystem::path& dataFolder, std::shared_ptr<AccountService> account,
           std::shared_ptr<UpdatePolicy> policy, kit::Clock& clock, kit::JobRegistry& jobs)
      : preferences(std::make_shared<AppPreferences>(dataFolder)), scheme(offscreen()) {
    root = std::make_unique<Lumorra>(std::make_shared<ProjectRepository>(dataFolder / "projects", systemNow),
                                     std::nullopt, std::nullopt, std::nullopt, std::move(account), preferences,
                                     std::move(policy), scheme, clock, jobs);
    root->resize(1280, 720);
    root->show();
    kit::settleEvents();
  }
  // What the view deleted later goes before the services do.
  ~RootView() {
    root.reset();
    kit::settleEvents();
  }
  RootView(const RootView&) = delete;
  RootView& operator=(const RootView&) = delete;

  Lumorra* operator->() const { return root.get(); }

  std::shared_ptr<AppPreferences> preferences;
  ui::SystemColorScheme scheme;
  std::unique_ptr<Lumorra> root;

 private:
  static ui::SystemSchemeInputs offscreen() {
    ui::SystemSchemeInputs inputs;
    inputs.offscreen = true;
    return inputs;
  }
};

}  // namespace sorvia::app::test
