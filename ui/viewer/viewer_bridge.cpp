/*
 * Connects the finish editor to the photo viewer in both directions. viewerPhotos() copies the
 * editor's details out, followViewer() writes the shown photo back as the gallery selection, and
 * editorCulling() wraps the editor's edits in callbacks. The photo list is a copy and goes stale
 * after an edit, whereas the callbacks reach the live editor.
 */
#include "ui/viewer/viewer_bridge.h"

#include <QPointer>

#include "ui/editor/editor_controller.h"

namespace sorvia::ui {

namespace {

std::optional<std::string> found(const std::unordered_map<std::string, std::string>& paths, const std::string& id) {
  auto it = paths.find(id);
  if (it == paths.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::vector<ViewerPhoto> viewerPhotos(const FinishEditorState& state, const PhotoIds& ids) {
  std::vector<ViewerPhoto> out;
  out.reserve(ids.size());
  const FinishDraftPtr& draft = state.draft();
  for (const auto& id : ids) {
    ViewerPhoto photo;
    photo.id = id;
    photo.name = state.name(id);
    photo.preview = found(state.previews, id);
    photo.thumb = found(state.thumbs, id);
    // An id the state has no entry for still gets its place in the list, with these details left
    // at their defaults, so positions keep matching ids.
    if (const SubmissionPhotoV2* entry = state.photo(id)) {
      photo.highlight = entry->highlight;
      photo.creation = entry->creation;
      photo.caption = entry->caption;
    }
    if (draft) {
      if (const auto page = draft->pageOf(id)) photo.page = draft->titleOf(*page);
    }
    out.push_back(std::move(photo));
  }
  return out;
}

void followViewer(FinishEditorState& state, const PhotoIds& ids, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= ids.size()) return;
  const std::string& id = ids[static_cast<std::size_t>(index)];
  state.selected = {id};
  state.anchor = id;
  state.cursor = GalleryItem(id);
}

// The hooks hold a QPointer, so they may outlive the editor. Those that edit or step through
// history also test disposed(), since an editor can be disposed before it is destroyed.
ViewerCulling editorCulling(FinishEditorController& editor) {
  QPointer<FinishEditorController> alive(&editor);
  auto shown = [alive] { return alive && !alive->disposed(); };
  ViewerCulling culling;
  // Read once here, unlike the hooks, so it does not follow a later switch into or out of the bin.
  culling.inBin = editor.state().inBin();
  culling.isRejected = [alive](const std::string& id) {
    // Asked of the draft current now, which the viewer's own steps have changed.
    if (!alive || !alive->state().draft()) return false;
    return alive->state().draft()->isBinned(id);
  };
  culling.keep = [alive, shown](const std::string& id) {
    if (shown()) alive->update([&](FinishEditorState& state) { state.restore({id}); });
  };
  culling.reject = [alive, shown](const std::string& id) {
    if (shown()) alive->update([&](FinishEditorState& state) { state.binPhotos({id}); });
  };
  culling.undo = [alive, shown]() -> std::optional<std::string> {
    if (!shown()) return std::nullopt;
    return alive->undo();
  };
  culling.redo = [alive, shown]() -> std::optional<std::string> {
    if (!shown()) return std::nullopt;
    return alive->redo();
  };
  return culling;
}

}  // namespace sorvia::ui
