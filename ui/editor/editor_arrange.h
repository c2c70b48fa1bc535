#pragma once
// Arranging from the finish editor and the steps around it: the pending saves first, then the
// arrange flow over the draft shown, the notices, the output folder's status and the question
// whether the project is finished. The undo results of the arrangements list land here too.
// No widget of its own: the flows open their dialogs over the screen they are given, and every
// step stops once the editor's controller has gone or been disposed.

#include <functional>
#include <optional>
#include <string>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/editor/editor_controller.h"
#include "ui/workspace/arrange_flows.h"
#include "ui/workspace/completion.h"

namespace sorvia::ui {

inline constexpr std::string_view kMarkCompleteFailedText = "Couldn't mark the project complete. Please try again.";
inline constexpr std::string_view kNothingArrangedText = "Nothing has been arranged from this selection yet.";

// The interactive steps arranging goes through; tests put their own in place of the dialogs.
struct EditorArrangeSteps {
  std::function<QCoro::Task<ArrangeFlowResult>(QWidget* screen, IssuedPackageRecord, DraftPages, Project,
                                               ImportedSelection, ArrangeServices)>
      flow = runArrangeFlow;
  std::function<QCoro::Task<bool>(QWidget* screen)> askFinished = askProjectFinished;
};

// The pages of the draft as the engine takes them, page order kept.
DraftPages draftPagesOf(const FinishDraft& draft);

// "Arrange Photos". Does nothing without a draft or a package record, or while busy. A failure
// of the flow or of reading the output folder again shows nothing; busy clears in every case.
QCoro::Task<> arrangeFromEditor(QWidget* screen, FinishEditorController& editor, EditorArrangeSteps steps = {});

// Tests the output folder again and stores whether it is missing.
QCoro::Task<> refreshOutputStatus(FinishEditorController& editor);

// After a successful arrangement of a project not yet complete: asks, and marks it complete.
// False when marking it failed: that error is shown and stays until it is closed.
QCoro::Task<bool> askFinished(QWidget* screen, FinishEditorController& editor, EditorArrangeSteps steps = {});

// An undo run from the arrangements list has ended; a result without a message changes nothing.
void takeUndoResult(FinishEditorController& editor, const ArrangeFlowResult& result);
// The editor stays busy while the list runs an undo.
void setUndoRunning(FinishEditorController& editor, bool running);

// "Open folder" under the success notice; the opener's failure goes to the window's message bar.
QCoro::Task<> openArrangedFolder(QWidget* screen, FinishEditorController& editor, std::string path);

// How many arrangements of the project were made from this editor's selection.
QCoro::Task<int> countArrangements(FinishEditorController& editor);

}  // namespace sorvia::ui
