#pragma once
// The two dialogs of the page operations: renaming a page and picking the page that photos go
// to. Both open through the blurred dialog host and change the draft only through the editor
// state, once the dialog has answered and the editor still exists.

#include <cstdint>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/editor/editor_controller.h"
#include "ui/kit/blurred_dialog.h"

namespace sorvia::ui {

// The rename dialog's content; it closes with the field's text (a QString).
QWidget* renamePageContent(kit::BlurredDialog& dialog, const RenamePrompt& prompt);
// The page picker's content; it closes with a page index or FinishEditorState::kNewPage.
QWidget* pagePickerContent(kit::BlurredDialog& dialog, const std::string& title, const std::vector<PageChoice>& choices);

// Asks for the page's new name and stores it. True when the dialog gave an answer and the
// editor was still there to take it (the caller hands the focus back to the gallery then).
QCoro::Task<bool> renamePageFlow(FinishEditorController* editor, QWidget* context, std::int64_t index);
// Asks which page the photos go to (or a new one) and moves them there, with the room check.
QCoro::Task<bool> pickPageFlow(FinishEditorController* editor, QWidget* context, PhotoIds ids);

}  // namespace sorvia::ui
