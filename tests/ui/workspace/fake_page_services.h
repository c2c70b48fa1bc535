#pragma once
// The workspace page's services over the in-memory records, with the page's own two
// operations answered by the test and every project's folder under "/root".

#include <optional>
#include <string>

#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/workspace/workspace_controller.h"

namespace sorvia::ui::testing {

inline WorkspacePageServices fakePageServices(FakeWorkspaceServices& fake,
                                              FakeOp<Project, std::string, std::string>& updateSourceFolder,
                                              FakeOp<std::optional<std::string>, std::string>& readAccessCode,
                                              kit::JobRegistry& jobs) {
  WorkspacePageServices services;
  services.workspace = fake.services();
  services.updateSourceFolder = updateSourceFolder.member();
  services.readAccessCode = readAccessCode.member();
  services.projectFolder = [](const std::string& id) { return "/root/" + id; };
  services.jobs = &jobs;
  return services;
}

}  // namespace sorvia::ui::testing
