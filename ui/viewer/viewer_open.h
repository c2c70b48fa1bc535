#pragma once
// The gallery's way into the photo viewer: shows the photos the gallery lists, one at a time,
// over the whole window, with keep/reject culling unless the editor is busy. Returns at once;
// the viewer runs on its own until it is closed.

#include <string>
#include <vector>

#include <QWidget>

namespace sorvia::ui {

class FinishEditorController;

// screen: the gallery; the viewer covers its window and hands the keyboard focus back to it on
// close. shownIds: the gallery's photo list as it last built it (state().shownIds); the viewer
// starts on photoId and does nothing when photoId is not in the list. While the viewer shows a
// photo the gallery's selection follows it.
void openPhotoViewer(QWidget* screen, FinishEditorController& editor, std::string photoId,
                     std::vector<std::string> shownIds);

}  // namespace sorvia::ui
