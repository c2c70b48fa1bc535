#pragma once
// The stand-alone photo viewer: started with "--photo-viewer" and a hand-off file, it shows
// the file's photos in the viewer, view only, on the dark theme, and nothing else runs.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/viewer/viewer_handoff.h"

namespace sorvia::ui {

inline constexpr const char* kNoPhotoText = "There is no photo to show.";

// The window's one page: the viewer without hooks or close button, or the text that there is
// nothing to show. Esc calls quit.
class PhotoViewerPage : public QWidget {
  Q_OBJECT
 public:
  PhotoViewerPage(ViewerHandOff handOff, std::function<void()> quit, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Only while there is nothing to show; the viewer handles its own Esc.
  std::function<void()> quit_;
};

// Reads the hand-off file the arguments name from the folder (loadHandOff: at once, deleting
// it once read), then dresses the application in the dark theme and fills window with the
// page; the caller shows the window afterwards, so nothing is on screen before the read.
// quit ends the process with exit code 0; by default it ends the event loop with 0. Once shown,
// a frame the desktop draws around the window is fitted inside the screen's work area too.
void showPhotoViewerWindow(const std::vector<std::string>& arguments, QWidget& window,
                           std::function<void()> quit = {}, const std::filesystem::path& folder = handOffFolder());

}  // namespace sorvia::ui
