#pragma once
// A root view for the gates' tests, over the account service and update policy a test made,
// shown at 1280 x 720 in the offscreen platform's light scheme.

#include <filesystem>
#include <functional>
#include <memory>

#include "core/project/preferences.h"
#include "core/project/project_repository.h"
#include "ui/app/lumorra.h"
#include "ui/kit/testing.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/account/auth_test_support.h"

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

// A root view over a data folder of its own, signed in as the scripted server's user, with an
// update policy over the same server. fill runs first, over the data folder (to put projects
// there).
struct SignedInRoot {
  SignedInRoot(kit::Clock& clock, kit::JobRegistry& jobs,
               const std::function<void(const std::filesystem::path&)>& fill = {})
      : scripted(dir.path()) {
    if (fill) fill(dir.path());
    scripted.account->restore();
    scripted.account->signIn("ada", "correct horse");
    policy = std::make_shared<UpdatePolicy>(scripted.api, dir.path(), scripted.scheduler);
    view = std::make_unique<RootView>(dir.path(), scripted.account, policy, clock, jobs);
  }
  // The view goes before the services it holds.
  ~SignedInRoot() { view.reset(); }
  SignedInRoot(const SignedInRoot&) = delete;
  SignedInRoot& operator=(const SignedInRoot&) = delete;

  Lumorra& root() const { return *view->root; }

  sorvia::test::TempDir dir;
  sorvia::test::SignInAccount scripted;
  std::shared_ptr<UpdatePolicy> policy;
  std::unique_ptr<RootView> view;
};

}  // namespace sorvia::app::test
