#pragma once
// The workspace's long steps run as jobs of the process's job registry, keyed by project id:
// one job per project at a time, so a second press, a second window or a reopened page never
// starts a second writer of the project's files; it is handed the running job instead.
//
// A long member of the records answers at once with the registry's Started {job, fresh}:
// fresh false means nothing new was started and job is the project's running job (its kind()
// says which). The job's result<T>() is the member's result once it has finished, or its
// error() is what the core raised. Progress comes as the job's progressChanged(done, total).

#include <string_view>

#include <QString>

#include "ui/kit/job_registry.h"

namespace sorvia::ui {

using JobStart = kit::JobRegistry::Started;

// Kinds of the workspace's jobs, with what each one's result<T>() holds and what a gate
// switch does to it.
namespace jobkind {
inline constexpr std::string_view scan = "scan";                // ScanResult; cancelled: error() is ScanCancelledException
inline constexpr std::string_view previews = "previews";        // ProcessingResult; cancelled: its cancelled flag
inline constexpr std::string_view package = "package";          // PackageResult; cannot stop, so a switch waits for it
inline constexpr std::string_view import = "import";            // SelectionImportStoreResult; waited for
inline constexpr std::string_view arrangement = "arrangement";  // ArrangeResult; waited for
inline constexpr std::string_view undo = "undo";                // UndoResult; waited for
}  // namespace jobkind

// Why a step did not start: the project's job of kind still runs, and the registry refused a
// second writer.
inline QString projectBusyText(const QString& kind) {
  auto is = [&kind](std::string_view name) {
    return kind == QLatin1String(name.data(), static_cast<qsizetype>(name.size()));
  };
  QString what = QStringLiteral("Another step of this project is still running.");
  if (is(jobkind::scan)) what = QStringLiteral("The photo folder of this project is being scanned.");
  if (is(jobkind::previews)) what = QStringLiteral("Previews of this project are being made.");
  if (is(jobkind::package)) what = QStringLiteral("The project package is being created.");
  if (is(jobkind::import)) what = QStringLiteral("A customer selection is being imported into this project.");
  if (is(jobkind::arrangement)) what = QStringLiteral("Photos of this project are being arranged.");
  if (is(jobkind::undo)) what = QStringLiteral("An arrangement of this project is being undone.");
  return what + QStringLiteral(" Nothing was changed. Try again when it has finished.");
}

}  // namespace sorvia::ui
