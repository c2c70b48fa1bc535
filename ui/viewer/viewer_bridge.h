#pragma once
// What the finish editor hands the photo viewer: its photos with their details, the culling
// hooks over the editor's draft, and the gallery selection that follows the shown photo.

#include <string>
#include <vector>

#include "ui/editor/editor_state.h"
#include "ui/viewer/viewer_state.h"

namespace sorvia::ui {

class FinishEditorController;

// One entry per id, in that order, with the details the editor knows now.
std::vector<ViewerPhoto> viewerPhotos(const FinishEditorState& state, const PhotoIds& ids);

// Makes the photo at index of ids the gallery's only selected photo, its anchor and cursor;
// an index outside ids changes nothing.
void followViewer(FinishEditorState& state, const PhotoIds& ids, int index);

// Keep and reject as single-photo restores and bin moves, undo and redo of the editor's
// history; each is one undoable edit saved like any other. Once the editor is gone the hooks
// change nothing and undo and redo give nothing.
ViewerCulling editorCulling(FinishEditorController& editor);

}  // namespace sorvia::ui
