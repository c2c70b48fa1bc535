#pragma once
// The interactive arrange and undo flows. Both talk to the engine only through an
// ArrangeServices record, open their dialogs over the calling screen through the blurred
// dialog host, and end with a result whose message the caller shows. Each stops without a
// message once its screen has gone away.

#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/arrange/arrange_plan.h"
#include "core/arrange/catalog.h"
#include "core/arrange/undo.h"
#include "core/package/issued_packages.h"
#include "core/project/project.h"
#include "core/selection/import_store.h"
#include "ui/workspace/arrange_services.h"

namespace sorvia::ui {

struct ArrangeFlowResult {
  bool ok = false;
  std::optional<QString> message;         // what the caller shows; nothing shows nothing
  std::optional<std::string> outputPath;  // the arranged folder after a successful arrangement

  bool operator==(const ArrangeFlowResult&) const = default;
};

// The project's saved output folder when it still exists, else the one the user picks (saved
// at once); nothing when the user gave none. change skips the saved folder. A failure to save
// the picked folder is raised.
QCoro::Task<std::optional<std::string>> chooseOutputFolder(QWidget* screen, Project project, ArrangeServices services,
                                                           bool change = false);

// Checks, confirms and runs one arrangement of selection. pages are the photographer's pages,
// or nothing. Raises only a failure to save a picked output folder.
QCoro::Task<ArrangeFlowResult> runArrangeFlow(QWidget* screen, IssuedPackageRecord record, DraftPages pages,
                                              Project project, ImportedSelection selection, ArrangeServices services);
// The same, calling onRun once the photographer confirmed, as the copying starts.
QCoro::Task<ArrangeFlowResult> runArrangeFlowWithStart(QWidget* screen, IssuedPackageRecord record, DraftPages pages,
                                                       Project project, ImportedSelection selection,
                                                       ArrangeServices services, std::function<void()> onRun);

// Checks, confirms and runs the undo of one arrangement, or explains why it can't be undone.
// A failure of the check is raised.
QCoro::Task<ArrangeFlowResult> runUndoFlow(QWidget* screen, ArrangementInfo arrangement, Project project,
                                           ArrangeServices services);

// The text of one issue: its message and at most its first four details.
QString describeIssue(const ArrangeIssue& issue);
// The text of an undo that is not a success; for external changes, the first conflicts.
QString describeUndoProblem(const UndoResult& result);

}  // namespace sorvia::ui
