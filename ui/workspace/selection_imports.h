#pragma once
// The customer-selection operations of the workspace: pick a selection file, import its bytes,
// list a project's imports.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/selection/import_store.h"
#include "ui/kit/job_registry.h"
#include "ui/workspace/workspace_jobs.h"

namespace sorvia::ui {

// One byte more than the import accepts, so an oversized file is refused as too large.
inline constexpr std::size_t kSelectionFileReadLimit = 16'777'217;

struct PickedSelectionFile {
  std::string name;   // the file's base name
  std::string bytes;  // at most kSelectionFileReadLimit

  bool operator==(const PickedSelectionFile&) const = default;
};

// Asks the user for one file (title, name filter such as "*.json"); none when cancelled or
// when parent went away first.
using FileQuestion = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString filter)>;

// The platform's file dialog, opened window-modally without a nested event loop.
FileQuestion dialogFileQuestion();

// Blocks on the file; run it on the pool. Read errors reach the caller.
PickedSelectionFile readSelectionFile(const std::filesystem::path& file);

// The dialog titled "Choose the customer's selection file", then the file read on the pool.
QCoro::Task<std::optional<PickedSelectionFile>> _pickJsonFile(QWidget* parent, FileQuestion ask);

struct SelectionImports {
  std::function<QCoro::Task<std::optional<PickedSelectionFile>>(QWidget* parent)> pickFile;
  // A job of kind import for projectId (see workspace_jobs.h).
  std::function<JobStart(std::string bytes, std::string projectId, std::string sourceFilename)> importBytes;
  std::function<QCoro::Task<std::vector<ImportedSelection>>(std::string projectId)> list;

  // One import store over the projects root with the validator of the local projects and
  // the system clock.
  static SelectionImports real(std::filesystem::path projectsRoot, kit::JobRegistry& jobs = kit::JobRegistry::instance(),
                               FileQuestion ask = dialogFileQuestion());
};

}  // namespace sorvia::ui
