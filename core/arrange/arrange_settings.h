#pragma once
// The output folder the photographer chose last for a project, in arrange_settings.json.

#include <filesystem>
#include <optional>
#include <string>

namespace sorvia {

class ArrangeSettingsStore {
 public:
  explicit ArrangeSettingsStore(std::filesystem::path projectDirectory)
      : projectDirectory_(std::move(projectDirectory)) {}

  // The saved folder as stored; nothing when there is none, it is blank or the file is not
  // readable. Never throws.
  std::optional<std::string> outputFolder() const noexcept;

  // Replaces the file through a flushed temporary; the path is kept as given. Throws
  // std::filesystem::filesystem_error, leaving the old file as it was.
  void saveOutputFolder(const std::string& path) const;

 private:
  std::filesystem::path projectDirectory_;
};

}  // namespace sorvia
