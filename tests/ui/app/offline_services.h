#pragma once
// Start-up services for the screens' tests and pictures that never reach a server: nothing is
// started, the scheduler is manual and the account is signed in from its stored session.

#include <filesystem>

#include "ui/app/core_startup.h"

namespace sorvia::app {

// Over the data folder, with its projects root inside; the account signed in as "Ada Tester";
// reports: an empty arrangement recovery and one erased project, "Old wedding".
StartedServices offlineServices(const std::filesystem::path& dataFolder);

}  // namespace sorvia::app
