#pragma once
// The finish editor's correction rounds: sending the arrangement back to the customer with a
// note, taking an open round back, the dialog of the project's rounds, and the banner shown
// while a round waits. The flows open their dialogs over screen and stop without a word once
// screen (or the editor) has gone away; the state changes go through editor.update.

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/editor/correction_rounds_state.h"
#include "ui/editor/editor_controller.h"

namespace sorvia::ui {

// "Send for correction": the note dialog, the saved draft made into a round and recorded as
// open, published when the services can, then the result dialog.
QCoro::Task<> sendCorrection(QWidget* screen, FinishEditorController& editor);

// "Take it back": confirms, cancels the open round and withdraws it when the services can.
QCoro::Task<> cancelRound(QWidget* screen, FinishEditorController& editor);

// "Correction rounds": the project's rounds, newest first.
QCoro::Task<> showRounds(QWidget* screen, FinishEditorController& editor);

// The banner of the waiting round, a child of screen that shows and hides itself as the
// editor changes. Its buttons stay usable while the editor is busy: they are the way out.
QWidget* makeRoundBanner(QWidget* screen, FinishEditorController& editor);

}  // namespace sorvia::ui
