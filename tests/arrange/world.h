#pragma once
// A small world for the arrangement tests: a projects root with one project whose photo
// folder holds real files, the issued record of its package, an imported selection of that
// package and an empty output folder, all under one temporary folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/arrange/arrange_environment.h"
#include "core/arrange/preflight.h"
#include "core/package/issued_packages.h"
#include "core/project/project.h"
#include "core/selection/import_store.h"
#include "core/selection/selection_submission.h"
#include "tests/support/temp_dir.h"

namespace sorvia::test {

// A clock and a free-space answer fixed by the test; remembers the paths it was asked about.
class FixedArrangeEnvironment final : public ArrangeEnvironment {
 public:
  explicit FixedArrangeEnvironment(Timestamp now, std::optional<std::uint64_t> free = std::uint64_t{1} << 40)
      : now_(now), free_(free) {}

  Timestamp now() const override { return now_; }
  std::optional<std::uint64_t> freeBytes(const std::filesystem::path& path) const override {
    asked_.push_back(path);
    return free_;
  }

  void setFreeBytes(std::optional<std::uint64_t> free) { free_ = free; }
  const std::vector<std::filesystem::path>& asked() const { return asked_; }

 private:
  Timestamp now_;
  std::optional<std::uint64_t> free_;
  mutable std::vector<std::filesystem::path> asked_;
};

struct WorldPhoto {
  std::string photoId;
  std::string originalFilename;
  std::string relativePath;  // below the photo folder, "/" separators
  std::string bytes;         // the original's content
  std::int64_t size = 0;
  bool selected = true;
  bool highlight = false;
  bool creation = false;
};

struct WorldOptions {
  // Selected photos, then rejected ones; sizes grow with the index so that every file differs.
  int selectedCount = 6;
  int rejectedCount = 2;
  SubmissionMode mode = SubmissionMode::photographerFinish;
  // Customer pages of a complete_it_myself selection: this many photos per page.
  int customerPageSize = 3;
  std::optional<std::int64_t> sheetMin = 1;
  std::optional<std::int64_t> sheetMax = 4;
  std::string projectName = "Summer Wedding";
  // File names of the first originals, in photo order; the others are IMG_<number>.JPG.
  std::vector<std::string> originalNames = {};
};

// Writes the original of photo `index` itself (large generated files) and returns its size;
// the photo's `bytes` then stay empty.
using OriginalWriter = std::function<std::int64_t(const std::filesystem::path& file, int index)>;

class World {
 public:
  explicit World(WorldOptions options = {}, const OriginalWriter& writeOriginal = {});
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  std::filesystem::path root() const { return temp_.path(); }
  std::filesystem::path projectsRoot() const { return temp_.path() / "projects"; }
  std::filesystem::path photoFolder() const { return temp_.path() / "photos"; }
  std::filesystem::path outputFolder() const { return temp_.path() / "output"; }
  std::filesystem::path projectDirectory() const { return projectsRoot() / project.projectId; }

  // The photo's original in the photo folder.
  std::filesystem::path originalOf(const WorldPhoto& photo) const;

  std::vector<std::string> selectedIds() const;
  std::vector<std::string> rejectedIds() const;
  // The selected ids in runs of perPage.
  std::vector<std::vector<std::string>> pagesOf(std::size_t perPage) const;

  // Rebuilds the selection value after a test changed `submission`, as an import would have
  // made it; the stored files stay as they were imported.
  void reimport();

  // A preflight over this project with the fixed environment.
  ArrangePreflight preflight() const;

  Project project;
  std::vector<WorldPhoto> photos;
  IssuedPackageRecord record;
  SelectionSubmissionV2 submission;
  ImportedSelection selection;
  std::shared_ptr<FixedArrangeEnvironment> environment;

 private:
  TempDir temp_;
};

// 2026-03-14T13:31:00Z.
Timestamp worldTime();

}  // namespace sorvia::test
