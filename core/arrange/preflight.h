#pragma once
// Works out the plan of an arrangement before anything is written: reads the photo folder,
// the output folder and the project's earlier arrangement records, and writes nothing.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrange/arrange_environment.h"
#include "core/arrange/arrange_plan.h"
#include "core/package/issued_packages.h"
#include "core/selection/import_store.h"

namespace sorvia {

struct ArrangePreflight {
  std::filesystem::path projectDirectory;
  std::string projectName;
  std::optional<std::string> sourceFolder;  // the photo folder as the project stores it
  std::shared_ptr<const ArrangeEnvironment> environment;

  // Every problem becomes an issue of the returned plan. Throws only for file-system errors
  // it does not expect: resolving an existing photo or output folder, or listing the
  // project's arrangements folder.
  ArrangePlan build(const std::optional<std::vector<std::vector<std::string>>>& pages,
                    const std::set<std::string>& binnedPhotoIds, std::string_view outputFolder,
                    const IssuedPackageRecord& record, const ImportedSelection& selection,
                    const std::optional<std::string>& runFolderName = std::nullopt) const;

  ArrangePlan build(const ArrangeRequest& request,
                    const std::optional<std::string>& runFolderName = std::nullopt) const;
};

}  // namespace sorvia
