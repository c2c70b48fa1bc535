/*
 * Puts the full-window viewer over the gallery and ties it back to the editor. The photos are
 * taken from the editor's state once, at opening; after that, index changes reach the editor
 * through onIndexChanged, and closing runs through onClose. Both callbacks hold QPointers, because
 * the viewer, the editor and the gallery may be destroyed in any order.
 */
#include "ui/viewer/viewer_open.h"

#include <algorithm>

#include <QPointer>

#include "ui/editor/editor_controller.h"
#include "ui/kit/overlay_host.h"
#include "ui/shell/shell_scope.h"
#include "ui/viewer/viewer_bridge.h"
#include "ui/viewer/viewer_overlay.h"

namespace sorvia::ui {

void openPhotoViewer(QWidget* screen, FinishEditorController& editor, std::string photoId,
                     std::vector<std::string> shownIds) {
  if (!screen) return;
  const auto chosen = std::find(shownIds.begin(), shownIds.end(), photoId);
  if (chosen == shownIds.end()) return;
  const int start = static_cast<int>(chosen - shownIds.begin());
  std::vector<ViewerPhoto> photos = viewerPhotos(editor.state(), shownIds);
  // Decided once: a viewer opened while the editor is busy only shows, whatever happens later.
  std::optional<ViewerCulling> culling;
  if (!editor.state().busy()) culling = editorCulling(editor);

  auto* viewer = new PhotoViewerOverlay(std::move(photos), start, std::move(culling), true);
  QPointer<PhotoViewerOverlay> view(viewer);
  QPointer<FinishEditorController> alive(&editor);
  QPointer<QWidget> gallery(screen);
  QPointer<ShellController> shell(ShellScope::maybeOf(screen));

  // shownIds is moved away here, so anything that reads the list, or the iterator chosen, has to
  // stay above this line.
  viewer->onIndexChanged = [alive, ids = std::move(shownIds)](int index) {
    if (!alive || alive->disposed()) return;
    alive->update([&](FinishEditorState& state) { followViewer(state, ids, index); });
  };
  viewer->onClose = [view, alive, gallery, shell] {
    if (!view) return;
    if (shell) {
      // Cleared only while the shell still holds this viewer, so a late close leaves an overlay
      // that has replaced it alone.
      if (shell->overlay() == view) shell->setOverlay(nullptr);
    } else if (auto* host = qobject_cast<kit::OverlayHost*>(view->parentWidget())) {
      host->remove(view);
    }
    if (alive && !alive->disposed() && gallery) gallery->setFocus(Qt::OtherFocusReason);
  };

  if (shell) {
    shell->setOverlay(viewer);
  } else {
    // Outside the shell the window's own overlay layer holds it, over everything.
    kit::OverlayHost::of(screen)->insert(viewer);
  }
}

}  // namespace sorvia::ui
